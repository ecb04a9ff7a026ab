// Host functions, host constructors, host objects and their host data.
//
// Three engine classes:
// - HostFunction: callable; private record = HostFunctionRecord (callback and name).
// - HostConstructor: callable and constructible; same record. `new` makes a HostInstance whose
//   prototype is the constructor's `prototype` property and runs the callback on it.
// - HostInstance: private record = HostRecord (host data and destructor). Made by host
//   constructors and by fxNewHostObject (kind-2 entries, then flagged `prototype`).
#include <malloc.h>

#include <cerrno>
#include <cstdint>

#include "runtime-interface/nuv_runtime.h"
#include "runtime/engine/engine_lock.h"
#include "runtime/engine/machine.h"

extern "C" void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);  // exported by the engine

namespace {

// The private data of both host functions and host constructors; the object owns it until
// finalizeFunction deletes it.
const HostFunctionRecord* functionRecord(JSObjectRef function) {
  return static_cast<const HostFunctionRecord*>(JSObjectGetPrivate(function));
}

// Shared by calls and `new`: it pushes a frame, runs the callback under fxGuard and pops the
// frame; a null return tells the engine the call failed.
JSValueRef runHost(JSContextRef ctx, const HostFunctionRecord* record, JSObjectRef receiver,
                   size_t argc, const JSValueRef argv[], JSValueRef* exception) {
  // Held for the whole callback, so the API calls the callback makes re-enter the lock instead of
  // taking it afresh.
  EngineLock lock(ctx);
  txMachine* the = fxMachineOf(ctx);
  // The frame links to the one it replaces, so a host function called from a host function's
  // script callback sees its own name and arguments, and the outer one sees its own again
  // afterwards.
  txFrame frame{the->frame, record, receiver, argc, argv, nullptr};
  the->frame = &frame;
  bool ok = fxGuard(the, exception, [&] { record->callback(the); });
  // Restored before `ok` is checked, so a failing callback also leaves the machine outside its
  // frame.
  the->frame = frame.previous;
  if (!ok) return nullptr;
  // A callback that never calls fxResult gives undefined.
  return frame.result ? frame.result : JSValueMakeUndefined(ctx);
}

JSValueRef callFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef receiver, size_t argc,
                        const JSValueRef argv[], JSValueRef* exception) {
  return runHost(ctx, functionRecord(function), receiver, argc, argv, exception);
}

void finalizeFunction(JSObjectRef function) { delete functionRecord(function); }

void finalizeInstance(JSObjectRef object) {
  auto* record = static_cast<HostRecord*>(JSObjectGetPrivate(object));
  if (!record) return;
  // With no destructor of its own, the host data is freed with NuvMemPtrDispose; null data frees
  // nothing.
  if (record->data) (record->destructor ? record->destructor : NuvMemPtrDispose)(record->data);
  delete record;
}

JSClassRef hostFunctionClass() {
  // Created once per process on first use and shared by every machine; without an automatic
  // prototype, shapeAsFunction supplies Function.prototype.
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "HostFunction";
    definition.attributes = kJSClassAttributeNoAutomaticPrototype;
    definition.callAsFunction = callFunction;
    definition.finalize = finalizeFunction;
    return JSClassCreate(&definition);
  }();
  return cls;
}

// Destructor of the nearest host prototype on the chain of `object`.
txDestructor inheritedDestructor(JSContextRef ctx, JSValueRef prototype) {
  while (JSValueIsObject(ctx, prototype)) {
    JSObjectRef object = asObject(prototype);
    if (JSValueIsObjectOfClass(ctx, object, fxHostInstanceClass())) {
      auto* record = static_cast<HostRecord*>(JSObjectGetPrivate(object));
      // Only records flagged `prototype` (those made by fxNewHostObject) count, so plain instances
      // on the chain are passed over; with none found the instance ends up freed by
      // NuvMemPtrDispose.
      if (record && record->prototype) return record->destructor;
    }
    prototype = JSObjectGetPrototype(ctx, object);
  }
  return nullptr;
}

JSObjectRef construct(JSContextRef ctx, JSObjectRef constructor, size_t argc,
                      const JSValueRef argv[], JSValueRef* exception) {
  EngineLock lock(ctx);
  txMachine* the = fxMachineOf(ctx);
  JSValueRef prototype = nullptr;
  bool ok = fxGuard(the, exception, [&] {
    // Reading `prototype` can run a getter that throws; the guard turns that into the `new`
    // expression's exception.
    prototype = fxGetID(the, constructor, fxID(the, "prototype"));
  });
  if (!ok) return nullptr;
  // A `prototype` that is not an object falls back to Object.prototype.
  if (!JSValueIsObject(ctx, prototype)) {
    JSValueRef objectConstructor =
        JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), JsString("Object").get(), nullptr);
    prototype = JSObjectGetProperty(ctx, JSValueToObject(ctx, objectConstructor, nullptr),
                                    JsString("prototype").get(), nullptr);
  }
  // The record exists before the callback runs, so fxSetHostData on `this` works inside it; when
  // the callback fails the instance is dropped and its finalizer frees the record.
  auto* record = new HostRecord{nullptr, inheritedDestructor(ctx, prototype), false};
  JSObjectRef instance = JSObjectMake(ctx, fxHostInstanceClass(), record);
  JSObjectSetPrototype(ctx, instance, prototype);
  // The receiver is the new instance; when the callback fails the script gets the exception and no
  // object.
  if (!runHost(ctx, functionRecord(constructor), instance, argc, argv, exception)) return nullptr;
  return instance;
}

bool hasInstance(JSContextRef ctx, JSObjectRef constructor, JSValueRef candidate,
                 JSValueRef* exception) {
  EngineLock lock(ctx);
  txMachine* the = fxMachineOf(ctx);
  JSValueRef prototype = nullptr;
  if (!fxGuard(the, exception,
               [&] { prototype = fxGetID(the, constructor, fxID(the, "prototype")); })) {
    return false;
  }
  // The walk starts at the candidate's prototype, not the candidate: if C.prototype is P and o was
  // made by `new C`, o's prototype is P and the first step matches; a non-object candidate or
  // prototype gives false.
  if (!JSValueIsObject(ctx, candidate) || !JSValueIsObject(ctx, prototype)) return false;
  JSValueRef current = JSObjectGetPrototype(ctx, asObject(candidate));
  while (JSValueIsObject(ctx, current)) {
    if (JSValueIsStrictEqual(ctx, current, prototype)) return true;
    current = JSObjectGetPrototype(ctx, asObject(current));
  }
  return false;
}

JSClassRef hostConstructorClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "HostConstructor";
    definition.attributes = kJSClassAttributeNoAutomaticPrototype;
    definition.callAsFunction = callFunction;
    definition.callAsConstructor = construct;
    definition.hasInstance = hasInstance;
    definition.finalize = finalizeFunction;
    return JSClassCreate(&definition);
  }();
  return cls;
}

// Gives a callable host object the shape of a function: Function.prototype, length and name.
void shapeAsFunction(txMachine* the, JSObjectRef function, int length, const char* name) {
  // The own properties come first: Function.prototype's read-only `length` and `name` would
  // refuse them once it is the prototype.
  JSContextRef ctx = the->context;
  // Read-only and not enumerable, as on ordinary functions.
  unsigned hidden = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum;
  JSObjectSetProperty(ctx, function, JsString("length").get(), JSValueMakeNumber(ctx, length),
                      hidden, nullptr);
  JSObjectSetProperty(ctx, function, JsString("name").get(), fxString(the, name ? name : ""),
                      hidden, nullptr);
  JSValueRef functionConstructor = fxGetID(the, fxGlobal(the), fxID(the, "Function"));
  JSObjectSetPrototype(ctx, function, fxGetID(the, functionConstructor, fxID(the, "prototype")));
}

HostRecord* instanceRecord(txMachine* the, txSlot object) {
  // Any object not of the HostInstance class, host functions included, gives null.
  if (!JSValueIsObjectOfClass(the->context, object, fxHostInstanceClass())) return nullptr;
  return static_cast<HostRecord*>(
      JSObjectGetPrivate(asObject(object)));
}

// A function without a callback would crash when called; it is refused when it is made.
void refuseMissingCallback(txMachine* the, txCallback callback, const char* name) {
  if (!callback) {
    fxThrowMessage(the, "TypeError",
                   std::string(name ? name : "") + ": host function without a callback");
  }
}

}  // namespace

JSClassRef fxHostInstanceClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "HostObject";
    definition.attributes = kJSClassAttributeNoAutomaticPrototype;
    definition.finalize = finalizeInstance;
    return JSClassCreate(&definition);
  }();
  return cls;
}

txSlot fxNewHostFunction(txMachine* the, txCallback callback, int length, const char* name) {
  refuseMissingCallback(the, callback, name);
  // The name is copied into the record, so the caller's buffer need not outlive the function; a
  // null name becomes "".
  auto* record = new HostFunctionRecord{callback, name ? name : ""};
  JSObjectRef function = JSObjectMake(the->context, hostFunctionClass(), record);
  shapeAsFunction(the, function, length, name);
  return function;
}

txSlot fxNewHostConstructor(txMachine* the, txCallback callback, int length, const char* name) {
  refuseMissingCallback(the, callback, name);
  auto* record = new HostFunctionRecord{callback, name ? name : ""};
  JSObjectRef constructor = JSObjectMake(the->context, hostConstructorClass(), record);
  shapeAsFunction(the, constructor, length, name);
  return constructor;
}

txSlot fxNewHostObject(txMachine* the, txDestructor destructor) {
  // Flagged `prototype`: instances made by a host constructor whose prototype chain reaches this
  // object take its destructor.
  auto* record = new HostRecord{nullptr, destructor, true};
  JSObjectRef object = JSObjectMake(the->context, fxHostInstanceClass(), record);
  // Object.prototype is read through the global `Object` at call time.
  JSValueRef objectConstructor = fxGetID(the, fxGlobal(the), fxID(the, "Object"));
  JSObjectSetPrototype(the->context, object,
                       fxGetID(the, objectConstructor, fxID(the, "prototype")));
  return object;
}

// True only for HostInstance objects; host functions and constructors report false.
bool fxIsHostObject(txMachine* the, txSlot object) { return instanceRecord(the, object); }

void* fxGetHostData(txMachine* the, txSlot object) {
  HostRecord* record = instanceRecord(the, object);
  return record ? record->data : nullptr;
}

void* const* fxHostDataAddress(txMachine* the, txSlot object) {
  HostRecord* record = instanceRecord(the, object);
  // Points into the record, which lives as long as the object.
  return record ? &record->data : nullptr;
}

void fxSetHostData(txMachine* the, txSlot object, void* data) {
  HostRecord* record = instanceRecord(the, object);
  // fxThrowMessage throws, so the assignment below never runs on a null record.
  if (!record) fxThrowMessage(the, "TypeError", std::string(fxHostName(the)) + ": not a host object");
  record->data = data;
  // The usable size of the block is what is reported, so data must come from the malloc family.
  if (data) fxReportNativeMemory(the, malloc_usable_size(data));
}

// Host data is reported to the engine as extra memory, which its collection heuristics count:
// that alone keeps a loop making a million 1 KB host objects below about 8,000 live blocks
// (bench-host-calls).
void fxReportNativeMemory(txMachine* the, size_t bytes) {
  // Only reported to the engine; no count of this memory is kept here.
  JSReportExtraMemoryCost(the->context, bytes);
}

txSlot fxAddress(txMachine* the, const void* address) {
  // Exact only for addresses below 2^53, the range fxToAddress accepts back.
  return JSValueMakeNumber(the->context,
                           static_cast<double>(reinterpret_cast<uintptr_t>(address)));
}

void* fxToAddress(txMachine* the, txSlot value) {
  double number = fxToNumber(the, value);
  // NaN fails both comparisons and is refused; -1 and 2^53 are refused too, and 4096 gives the
  // pointer 0x1000.
  if (!(number >= 0 && number < 9007199254740992.0)) {
    fxThrowMessage(the, "TypeError", std::string(fxHostName(the)) + ": not a buffer address");
  }
  return reinterpret_cast<void*>(static_cast<uintptr_t>(number));
}

bool fxGetBytes(txMachine* the, txSlot value, void** bytes, size_t* size) {
  JSContextRef ctx = the->context;
  if (!JSValueIsObject(ctx, value)) return false;
  JSObjectRef object = asObject(value);
  JSValueRef exception = nullptr;
  // A failing type query raises its exception through fxCheck before any type is used.
  JSTypedArrayType type = JSValueGetTypedArrayType(ctx, object, &exception);
  fxCheck(the, exception);
  // Plain objects and other non-buffer objects give false with outputs untouched.
  if (type == kJSTypedArrayTypeNone) return false;
  if (type == kJSTypedArrayTypeArrayBuffer) {
    *bytes = JSObjectGetArrayBufferBytesPtr(ctx, object, &exception);
    fxCheck(the, exception);
    *size = JSObjectGetArrayBufferByteLength(ctx, object, &exception);
  } else {
    *bytes = static_cast<char*>(JSObjectGetTypedArrayBytesPtr(ctx, object, &exception)) +
             JSObjectGetTypedArrayByteOffset(ctx, object, nullptr);
    fxCheck(the, exception);
    *size = JSObjectGetTypedArrayByteLength(ctx, object, &exception);
  }
  fxCheck(the, exception);
  return true;
}

bool fxGetInt32Array(txMachine* the, txSlot value, const int32_t** items, size_t* count) {
  JSContextRef ctx = the->context;
  if (!JSValueIsObject(ctx, value)) return false;
  JSValueRef exception = nullptr;
  // Only Int32Array is accepted; other typed arrays give false and their outputs stay untouched.
  if (JSValueGetTypedArrayType(ctx, value, &exception) != kJSTypedArrayTypeInt32Array) {
    fxCheck(the, exception);
    return false;
  }
  JSObjectRef array = asObject(value);
  *items = reinterpret_cast<const int32_t*>(
      static_cast<char*>(JSObjectGetTypedArrayBytesPtr(ctx, array, &exception)) +
      JSObjectGetTypedArrayByteOffset(ctx, array, nullptr));
  fxCheck(the, exception);
  *count = JSObjectGetTypedArrayLength(ctx, array, nullptr);
  return true;
}

txSlot fxNewInt32Array(txMachine* the, const int32_t* items, size_t count) {
  JSValueRef exception = nullptr;
  JSObjectRef array =
      JSObjectMakeTypedArray(the->context, kJSTypedArrayTypeInt32Array, count, &exception);
  fxCheck(the, exception);
  // With a count of zero no byte pointer is asked for and nothing is copied.
  if (count) {
    void* bytes = JSObjectGetTypedArrayBytesPtr(the->context, array, &exception);
    fxCheck(the, exception);
    // Copies count * 4 bytes, the size of the array just made.
    NuvMemCopy(bytes, items, count * sizeof(int32_t));
  }
  return array;
}

txSlot fxNewArrayBuffer(txMachine* the, const void* bytes, size_t size) {
  // At least one byte, so an empty buffer still has a block of its own for the deallocator to
  // free.
  void* copy = NuvMemPtrAlloc(size ? size : 1);
  if (!copy) fxError(the, ENOMEM);
  if (size) NuvMemCopy(copy, bytes, size);
  JSValueRef exception = nullptr;
  // The buffer owns the copy from here on and frees it through the deallocator.
  JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
      the->context, copy, size, [](void* block, void*) { NuvMemPtrDispose(block); }, nullptr,
      &exception);
  // On failure the engine never took the block, so it is freed here before fxCheck raises the
  // exception.
  if (!buffer) NuvMemPtrDispose(copy);
  fxCheck(the, exception);
  return buffer;
}
