// Machine creation, the call frame, values, conversions, properties and calls.
#include "runtime/engine/machine.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>

#include "runtime/core/utf.h"

namespace {

// Guards gMachines, which maps each global context to its machine for callbacks on any thread.
std::mutex gMachinesLock;
std::unordered_map<JSGlobalContextRef, txMachine*> gMachines;
// The last context seen by fxMachineOf (as passed to a callback) and its machine: host calls
// arrive with the same context again and again.
thread_local JSContextRef tCachedContext = nullptr;
thread_local txMachine* tCachedMachine = nullptr;

// Unregisters first, so fxMachineOf can no longer return the machine, then releases states, keys
// and the saved Object.keys before the context itself.
void destroyMachine(txMachine* the) {
  if (!the) return;
  {
    std::lock_guard<std::mutex> lock(gMachinesLock);
    gMachines.erase(the->context);
  }
  if (tCachedMachine == the) {
    tCachedContext = nullptr;
    tCachedMachine = nullptr;
  }
  // Every fxBeginHost must have had its fxEndHost by now.
  assert(the->hostDepth == 0);
  // Each state is released while the context still exists, since release is given the machine.
  for (auto& [type, state] : the->states) state->release(the);
  the->states.clear();
  for (JSValueRef key : the->keys) JSValueUnprotect(the->context, key);
  the->keys.clear();
  if (the->objectKeys) JSValueUnprotect(the->context, the->objectKeys);
  the->symbols.clear();
  JSGlobalContextRelease(the->context);
  delete the;
}

// An object value is its own object; anything else goes through the engine's conversion (which
// throws for undefined and null).
JSObjectRef toObject(txMachine* the, txSlot value) {
  if (JSValueIsObject(the->context, value)) return asObject(value);
  JSValueRef exception = nullptr;
  JSObjectRef object = JSValueToObject(the->context, value, &exception);
  fxCheck(the, exception);
  return object;
}

// Calls `function` (any value) with `receiver`; a value that cannot be called raises a TypeError
// naming what `name()` returns (asked only then).
template <typename Name>
txSlot callValue(txMachine* the, JSValueRef function, JSObjectRef receiver,
                 std::initializer_list<txSlot> args, Name&& name) {
  JSContextRef ctx = the->context;
  if (!JSValueIsObject(ctx, function)) {
    fxThrowMessage(the, "TypeError", std::string(name()) + " is not a function");
  }
  JSValueRef exception = nullptr;
  // Counted before the call, so failed calls count too.
  ++the->calls;
  JSValueRef result = JSObjectCallAsFunction(ctx, const_cast<JSObjectRef>(function), receiver,
                                             args.size(), args.begin(), &exception);
  // A script exception from the callee is raised unchanged, before the result is looked at.
  fxCheck(the, exception);
  // A null result without an exception is reported as not callable, like a non-object.
  if (!result) fxThrowMessage(the, "TypeError", std::string(name()) + " is not a function");
  return result;
}

// ECMAScript ToInt32.
int32_t toInt32(double number) {
  if (!std::isfinite(number)) return 0;
  double truncated = std::trunc(number);
  // For example 4294967297.5 truncates to 4294967297 and wraps to 1; -1 becomes 4294967295, which
  // reads back as the int32 -1.
  double modulo = std::fmod(truncated, 4294967296.0);
  if (modulo < 0) modulo += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(modulo));
}

}  // namespace

JsString::JsString(std::string_view utf8) {
  // Converted here rather than with the UTF-8 creator, so the view need not end in a NUL and may
  // contain one.
  std::u16string units = utf8ToUtf16(utf8);
  ref_ = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

JsString& JsString::operator=(JsString&& other) noexcept {
  // Self-move leaves the reference in place instead of releasing it.
  if (this != &other) {
    if (ref_) JSStringRelease(ref_);
    ref_ = other.ref_;
    other.ref_ = nullptr;
  }
  return *this;
}

std::string JsString::toUtf8(JSStringRef ref) {
  // Reads the UTF-16 units in place and converts them, with no intermediate UTF-8 buffer from the
  // engine.
  const JSChar* units = JSStringGetCharactersPtr(ref);
  size_t length = JSStringGetLength(ref);
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units), length));
}

std::unique_ptr<txMachine, void (*)(txMachine*)> fxCreateMachine() {
  auto* the = new txMachine;
  the->context = JSGlobalContextCreate(nullptr);
  the->global = JSContextGetGlobalObject(the->context);
  // Object.keys is captured once and protected here, so a script that later replaces it does not
  // change how keys are made; when it is absent objectKeys stays null and keys are plain strings.
  JSValueRef object = JSObjectGetProperty(the->context, the->global, JsString("Object").get(), nullptr);
  JSValueRef keys = object && JSValueIsObject(the->context, object)
                        ? JSObjectGetProperty(the->context, asObject(object), JsString("keys").get(), nullptr)
                        : nullptr;
  if (keys && JSValueIsObject(the->context, keys)) {
    the->objectKeys = asObject(keys);
    JSValueProtect(the->context, the->objectKeys);
  }
  {
    std::lock_guard<std::mutex> lock(gMachinesLock);
    gMachines[the->context] = the;
  }
  return {the, destroyMachine};
}

txMachine* fxMachineOf(JSContextRef context) {
  // A hit skips the mutex; the miss path caches its result, null included, for the next call on
  // this thread.
  if (context == tCachedContext && tCachedMachine) return tCachedMachine;
  // Callbacks can get a context that is not the global one, so the registry is searched by its
  // global context.
  JSGlobalContextRef global = JSContextGetGlobalContext(context);
  std::lock_guard<std::mutex> lock(gMachinesLock);
  auto found = gMachines.find(global);
  txMachine* the = found == gMachines.end() ? nullptr : found->second;
  tCachedContext = context;
  tCachedMachine = the;
  return the;
}

// --- txException -------------------------------------------------------------------------------

txException::txException(txMachine* the, txSlot value) : the_(the), value_(value) {
  // Protected so the thrown value survives collection while the exception propagates; each copy
  // protects again and each destructor unprotects once, keeping the count balanced.
  JSValueProtect(the_->context, value_);
}
txException::txException(const txException& other) : the_(other.the_), value_(other.value_) {
  JSValueProtect(the_->context, value_);
}
txException::~txException() { JSValueUnprotect(the_->context, value_); }

// --- Frame -------------------------------------------------------------------------------------

txSlot fxThis(txMachine* the) {
  // Outside any host call the receiver is the global object.
  return the->frame ? the->frame->receiver : JSContextGetGlobalObject(the->context);
}

int fxArgc(txMachine* the) { return the->frame ? static_cast<int>(the->frame->argc) : 0; }

txSlot fxArg(txMachine* the, int i) {
  // With argc 1, asking for argument 1 of f raises "RangeError: f: no argument 1".
  if (!the->frame || i < 0 || static_cast<size_t>(i) >= the->frame->argc) {
    fxThrowMessage(the, "RangeError",
                   std::string(fxHostName(the)) + ": no argument " + std::to_string(i));
  }
  return the->frame->argv[i];
}

void fxResult(txMachine* the, txSlot value) {
  // Ignored outside any host call; within one, the last value set is the result.
  if (the->frame) the->frame->result = value;
}

const char* fxHostName(txMachine* the) {
  // Empty outside any host call.
  return the->frame && the->frame->function ? the->frame->function->name.c_str() : "";
}

// --- Values ------------------------------------------------------------------------------------

txSlot fxUndefined(txMachine* the) { return JSValueMakeUndefined(the->context); }
txSlot fxNull(txMachine* the) { return JSValueMakeNull(the->context); }
txSlot fxBoolean(txMachine* the, bool value) { return JSValueMakeBoolean(the->context, value); }
txSlot fxInteger(txMachine* the, int32_t value) { return JSValueMakeNumber(the->context, value); }
txSlot fxNumber(txMachine* the, double value) { return JSValueMakeNumber(the->context, value); }
txSlot fxString(txMachine* the, std::string_view utf8) {
  JsString text(utf8);
  return JSValueMakeString(the->context, text.get());
}

int fxTypeOf(txMachine* the, txSlot value) {
  switch (JSValueGetType(the->context, value)) {
    case kJSTypeUndefined:
      return kTypeUndefined;
    case kJSTypeNull:
      return kTypeNull;
    case kJSTypeBoolean:
      return kTypeBoolean;
    case kJSTypeNumber: {
      double number = JSValueToNumber(the->context, value, nullptr);
      // An integer must be whole, within int32 and not -0: 3.0 is an integer, while 2147483648 and
      // -0 are numbers.
      bool integer = number == std::trunc(number) && number >= INT32_MIN && number <= INT32_MAX &&
                     !(number == 0 && std::signbit(number));
      return integer ? kTypeInteger : kTypeNumber;
    }
    case kJSTypeString:
      return kTypeString;
    case kJSTypeObject:
      return JSObjectIsFunction(the->context, asObject(value))
                 ? kTypeFunction
                 : kTypeObject;
    default:  // symbols and big integers count as objects
      return kTypeObject;
  }
}

bool fxIsUndefined(txMachine* the, txSlot value) {
  return JSValueIsUndefined(the->context, value);
}
bool fxIsObject(txMachine* the, txSlot value) { return JSValueIsObject(the->context, value); }

double fxToNumber(txMachine* the, txSlot value) {
  JSValueRef exception = nullptr;
  double number = JSValueToNumber(the->context, value, &exception);
  fxCheck(the, exception);
  return number;
}

// ToNumber first, so "12" gives 12, then wraps to 32 bits.
int32_t fxToInteger(txMachine* the, txSlot value) { return toInt32(fxToNumber(the, value)); }

bool fxToBoolean(txMachine* the, txSlot value) { return JSValueToBoolean(the->context, value); }

std::string fxToString(txMachine* the, txSlot value) {
  JSValueRef exception = nullptr;
  JSStringRef text = JSValueToStringCopy(the->context, value, &exception);
  fxCheck(the, exception);
  // adopt takes over the copy, which is released once converted.
  return JsString::adopt(text).utf8();
}

bool fxStrictEquals(txMachine* the, txSlot a, txSlot b) {
  return JSValueIsStrictEqual(the->context, a, b);
}

// --- Properties --------------------------------------------------------------------------------

namespace {

// The key of machine.keys for `name`: the name as Object.keys gives it back from an object
// without a prototype that has it as its only property, which is a string made from the engine's
// identifier (without a prototype, no setter of Object.prototype, "__proto__"'s included, takes
// the assignment). Should that fail, a plain string of the name works the same at the cost of the
// lookup per access.
JSValueRef makeKey(txMachine* the, JSStringRef name) {
  JSContextRef ctx = the->context;
  JSValueRef key = nullptr;
  if (the->objectKeys) {
    JSObjectRef holder = JSObjectMake(ctx, nullptr, nullptr);
    // Without a prototype, no setter of Object.prototype, "__proto__" included, intercepts the
    // assignment below.
    JSObjectSetPrototype(ctx, holder, JSValueMakeNull(ctx));
    JSObjectSetProperty(ctx, holder, name, JSValueMakeNull(ctx), kJSPropertyAttributeNone, nullptr);
    JSValueRef argument = holder;
    // Any exception here is ignored; the plain string below is used instead.
    JSValueRef list = JSObjectCallAsFunction(ctx, the->objectKeys, nullptr, 1, &argument, nullptr);
    if (list && JSValueIsObject(ctx, list)) {
      key = JSObjectGetPropertyAtIndex(ctx, asObject(list), 0, nullptr);
      if (key && !JSValueIsString(ctx, key)) key = nullptr;
    }
  }
  if (!key) key = JSValueMakeString(ctx, name);
  // Protected for the machine's life; destroyMachine unprotects each key.
  JSValueProtect(ctx, key);
  return key;
}

}  // namespace

txID fxID(txMachine* the, const char* name) {
  uintptr_t address = reinterpret_cast<uintptr_t>(name);
  txMachine::NameSeen& seen =
      the->namesSeen[(address ^ (address >> 9)) % txMachine::kNamesSeen];
  // A hit needs both the same address and the same text, so a buffer rewritten with another name
  // misses and gets that name's own identifier.
  if (seen.address == name && std::strcmp(seen.name->c_str(), name) == 0) return seen.id;
  auto found = the->symbolIndex.find(std::string_view(name));
  if (found == the->symbolIndex.end()) {
    // Identifiers are dense indices; symbols and keys grow together, so keys[id] is the key of
    // symbols[id].
    txID id = static_cast<txID>(the->symbols.size());
    the->symbols.emplace_back(std::string_view(name));
    the->keys.push_back(makeKey(the, the->symbols.back().get()));
    found = the->symbolIndex.emplace(name, id).first;
  }
  // The slot remembers the index's own copy of the text for the comparison above.
  seen = {name, &found->first, found->second};
  return found->second;
}

txSlot fxGlobal(txMachine* the) { return the->global; }

txSlot fxGetID(txMachine* the, txSlot object, txID id) {
  JSValueRef exception = nullptr;
  // The id must come from fxID on this machine, since it indexes that machine's keys; a non-object
  // is converted, and undefined or null throws.
  JSValueRef value = JSObjectGetPropertyForKey(the->context, toObject(the, object),
                                               the->keys[size_t(id)], &exception);
  fxCheck(the, exception);
  return value;
}

void fxSetID(txMachine* the, txSlot object, txID id, txSlot value) {
  JSValueRef exception = nullptr;
  JSObjectSetPropertyForKey(the->context, toObject(the, object), the->keys[size_t(id)], value,
                            kJSPropertyAttributeNone, &exception);
  fxCheck(the, exception);
}

void fxPutID(txMachine* the, txSlot object, txID id, txSlot value, int flags, int mask) {
  // Object.defineProperty semantics: an inherited read-only property does not refuse it, and an
  // existing own property takes the new attributes.
  int attributes = flags & mask;
  txSlot descriptor = fxNewObject(the);
  fxSetID(the, descriptor, fxID(the, "value"), value);
  fxSetID(the, descriptor, fxID(the, "writable"), fxBoolean(the, !(attributes & kAttrReadOnly)));
  fxSetID(the, descriptor, fxID(the, "enumerable"), fxBoolean(the, !(attributes & kAttrDontEnum)));
  fxSetID(the, descriptor, fxID(the, "configurable"),
          fxBoolean(the, !(attributes & kAttrDontDelete)));
  txSlot objectConstructor = fxGetID(the, fxGlobal(the), fxID(the, "Object"));
  // Passes the same key fxSetID uses, so both reach the same property.
  fxCallID(the, objectConstructor, fxID(the, "defineProperty"),
           {toObject(the, object), the->keys[size_t(id)], descriptor});
}

// An exception of the object's own lookup (a proxy's has trap) reads as absent.
bool fxHasID(txMachine* the, txSlot object, txID id) {
  JSValueRef exception = nullptr;
  return JSObjectHasPropertyForKey(the->context, toObject(the, object), the->keys[size_t(id)],
                                   &exception);
}

void fxDeleteID(txMachine* the, txSlot object, txID id) {
  JSValueRef exception = nullptr;
  JSObjectDeletePropertyForKey(the->context, toObject(the, object), the->keys[size_t(id)],
                               &exception);
  // Only an exception from the delete is raised; a property that is absent is no failure.
  fxCheck(the, exception);
}

txSlot fxGetAt(txMachine* the, txSlot object, uint32_t index) {
  JSValueRef exception = nullptr;
  JSValueRef value =
      JSObjectGetPropertyAtIndex(the->context, toObject(the, object), index, &exception);
  fxCheck(the, exception);
  return value;
}

void fxSetAt(txMachine* the, txSlot object, uint32_t index, txSlot value) {
  JSValueRef exception = nullptr;
  JSObjectSetPropertyAtIndex(the->context, toObject(the, object), index, value, &exception);
  fxCheck(the, exception);
}

// --- Calls -------------------------------------------------------------------------------------

txSlot fxCall(txMachine* the, txSlot function, txSlot receiver,
              std::initializer_list<txSlot> args) {
  // A primitive receiver is not passed on: with null, the engine uses the global object as `this`.
  JSObjectRef self =
      JSValueIsObject(the->context, receiver) ? const_cast<JSObjectRef>(receiver) : nullptr;
  // A non-callable value is reported as "value is not a function".
  return callValue(the, function, self, args, [] { return "value"; });
}

txSlot fxCallID(txMachine* the, txSlot object, txID id, std::initializer_list<txSlot> args) {
  JSObjectRef target = toObject(the, object);
  // The receiver is the object the method was read from; a failure is named by the property, as in
  // "missing is not a function".
  return callValue(the, fxGetID(the, target, id), target, args,
                   [&] { return the->symbols[id].utf8(); });
}

txSlot fxNew(txMachine* the, txSlot constructor, std::initializer_list<txSlot> args) {
  JSObjectRef target = toObject(the, constructor);
  // Undefined and null fail in toObject before this check.
  if (!JSObjectIsConstructor(the->context, target)) {
    fxThrowMessage(the, "TypeError", "not a constructor");
  }
  JSValueRef exception = nullptr;
  ++the->calls;
  JSObjectRef result =
      JSObjectCallAsConstructor(the->context, target, args.size(), args.begin(), &exception);
  fxCheck(the, exception);
  return result;
}

txSlot fxNewID(txMachine* the, txID id, std::initializer_list<txSlot> args) {
  // The constructor is looked up on the global object at each call.
  return fxNew(the, fxGetID(the, fxGlobal(the), id), args);
}

// Counts calls and `new`s made through fxCall, fxCallID and fxNew.
uint64_t fxCallCount(txMachine* the) { return the->calls; }

txSlot fxNewObject(txMachine* the) { return JSObjectMake(the->context, nullptr, nullptr); }

txSlot fxNewArray(txMachine* the) {
  JSValueRef exception = nullptr;
  JSObjectRef array = JSObjectMakeArray(the->context, 0, nullptr, &exception);
  fxCheck(the, exception);
  return array;
}

txSlot fxNewInstanceOf(txMachine* the, txSlot prototype) {
  JSObjectRef object = JSObjectMake(the->context, nullptr, nullptr);
  // Sets the prototype given, replacing the default one the new object starts with.
  JSObjectSetPrototype(the->context, object, prototype);
  return object;
}

txSlot fxGetPrototype(txMachine* the, txSlot object) {
  return JSObjectGetPrototype(the->context, toObject(the, object));
}

bool fxIsInstanceOf(txMachine* the, txSlot object, txSlot constructor) {
  // A non-object constructor gives false rather than an exception.
  if (!JSValueIsObject(the->context, constructor)) return false;
  JSValueRef exception = nullptr;
  bool result =
      JSValueIsInstanceOfConstructor(the->context, object, toObject(the, constructor), &exception);
  fxCheck(the, exception);
  return result;
}

// --- Keeping values alive ----------------------------------------------------------------------

void fxRemember(txMachine* the, txSlot value) { JSValueProtect(the->context, value); }
void fxForget(txMachine* the, txSlot value) { JSValueUnprotect(the->context, value); }
// JavaScriptCore locks its context on every call, so the bracket needs no lock of its own; the
// depth checks that every fxBeginHost is ended.
void fxBeginHost(txMachine* the) { ++the->hostDepth; }
void fxEndHost(txMachine* the) {
  assert(the->hostDepth > 0);
  --the->hostDepth;
}

// --- Scripts -----------------------------------------------------------------------------------

txSlot fxEvaluate(txMachine* the, std::string_view source, const char* path, int line) {
  JsString script(source);
  // A null path becomes an empty URL; `line` is passed as the script's starting line.
  JsString url(path ? path : "");
  JSValueRef exception = nullptr;
  JSValueRef result =
      JSEvaluateScript(the->context, script.get(), nullptr, url.get(), line, &exception);
  fxCheck(the, exception);
  // The result is the script's completion value; a script exception is raised through fxCheck.
  return result;
}
