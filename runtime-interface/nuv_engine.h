// Script-engine operations of the host runtime (libnuv), as extensions and the runtime's own
// globals call them. The engine is JavaScriptCore; its types stay hidden behind txSlot.
//
// Conventions
// - Every operation takes the machine (`the`) first. A machine wraps one global context and is
//   used only on the thread that created it.
// - A txSlot is an engine value. Slots on the C++ stack are seen by the engine's collector; a
//   slot stored anywhere else (a heap block, a global) must be protected with fxRemember until
//   fxForget.
// - Failures are C++ exceptions of type txException holding the script exception. The runtime's
//   host-call wrapper turns one that leaves a host function into a script exception; a script
//   exception met by any operation below (a call, a property getter, a conversion) is rethrown as
//   txException. A "try frame" is therefore a C++ try/catch around these calls.
// - A host function is `void f(txMachine* the)`. It reads its receiver and arguments, and sets its
//   result, through the frame operations; setting nothing returns undefined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

typedef const struct OpaqueJSValue* txSlot;  // the engine's value type

struct txMachine;
using txCallback = void (*)(txMachine* the);
using txDestructor = void (*)(void* data);
using txID = int32_t;  // index into the machine's symbol table, see fxID

// A script exception travelling through native code. Keeps its value protected while it exists.
class txException {
 public:
  txException(txMachine* the, txSlot value);
  txException(const txException& other);
  txException& operator=(const txException&) = delete;
  ~txException();
  txSlot value() const { return value_; }

 private:
  txMachine* the_;
  txSlot value_;
};

// Property attributes for fxPutID. 8 hides a property from enumeration; a hidden property can
// still be deleted (the extension's temporary container "@" is stored with 8 and deleted later).
enum : int {
  kAttrNone = 0,
  kAttrReadOnly = 2,
  kAttrDontDelete = 4,
  kAttrDontEnum = 8,
};

// Type codes returned by fxTypeOf.
enum : int {
  kTypeUndefined = 0,
  kTypeNull = 1,
  kTypeBoolean = 2,
  kTypeInteger = 3,  // a number that is a signed 32-bit integer
  kTypeNumber = 4,
  kTypeObject = 5,
  kTypeFunction = 6,
  kTypeString = 7,
};

// --- Frame of the host call in progress --------------------------------------------------------
txSlot fxThis(txMachine* the);
int fxArgc(txMachine* the);
// Argument i from 0; an index at or beyond the count raises the engine's argument error (fxCheckArg).
txSlot fxArg(txMachine* the, int i);
void fxResult(txMachine* the, txSlot value);
// Name of the host function in progress ("" outside one); used in error messages.
const char* fxHostName(txMachine* the);

// --- Values and conversions --------------------------------------------------------------------
txSlot fxUndefined(txMachine* the);
txSlot fxNull(txMachine* the);
txSlot fxBoolean(txMachine* the, bool value);
txSlot fxInteger(txMachine* the, int32_t value);
txSlot fxNumber(txMachine* the, double value);
txSlot fxString(txMachine* the, std::string_view utf8);

int fxTypeOf(txMachine* the, txSlot value);
bool fxIsUndefined(txMachine* the, txSlot value);
bool fxIsObject(txMachine* the, txSlot value);
int32_t fxToInteger(txMachine* the, txSlot value);  // ECMAScript ToInt32
double fxToNumber(txMachine* the, txSlot value);
bool fxToBoolean(txMachine* the, txSlot value);
std::string fxToString(txMachine* the, txSlot value);  // UTF-8
bool fxStrictEquals(txMachine* the, txSlot a, txSlot b);
// Array.isArray(value), and whether `value` is a Date object (whatever its prototype says).
bool fxIsArray(txMachine* the, txSlot value);
bool fxIsDate(txMachine* the, txSlot value);
// Text as UTF-16 code units: unlike fxToString and fxString, these keep lone surrogates.
std::u16string fxToStringUTF16(txMachine* the, txSlot value);
txSlot fxStringUTF16(txMachine* the, std::u16string_view units);

// --- Properties and calls ----------------------------------------------------------------------
// Symbol of a name, cached in the machine: repeated calls with the same name are cheap.
txID fxID(txMachine* the, const char* name);
txSlot fxGlobal(txMachine* the);
txSlot fxGetID(txMachine* the, txSlot object, txID id);
void fxSetID(txMachine* the, txSlot object, txID id, txSlot value);
// Defines (or redefines) a property with the attributes selected by `mask` taken from `flags`.
void fxPutID(txMachine* the, txSlot object, txID id, txSlot value, int flags, int mask);
bool fxHasID(txMachine* the, txSlot object, txID id);
void fxDeleteID(txMachine* the, txSlot object, txID id);
txSlot fxGetAt(txMachine* the, txSlot object, uint32_t index);
void fxSetAt(txMachine* the, txSlot object, uint32_t index, txSlot value);
// Calls object[id](args...) with `object` as receiver.
txSlot fxCallID(txMachine* the, txSlot object, txID id, std::initializer_list<txSlot> args);
txSlot fxCall(txMachine* the, txSlot function, txSlot receiver, std::initializer_list<txSlot> args);
// new (global[id])(args...), for global constructors such as Chunk and Error.
txSlot fxNewID(txMachine* the, txID id, std::initializer_list<txSlot> args);
txSlot fxNew(txMachine* the, txSlot constructor, std::initializer_list<txSlot> args);
// How many calls fxCall, fxCallID, fxNew and fxNewID have made so far: while it is unchanged, no
// script ran through them (a getter or valueOf may still have run), and a host function may keep
// what it read from script objects before.
uint64_t fxCallCount(txMachine* the);
// A plain object whose prototype is `prototype`.
txSlot fxNewInstanceOf(txMachine* the, txSlot prototype);
txSlot fxNewObject(txMachine* the);
txSlot fxNewArray(txMachine* the);
txSlot fxGetPrototype(txMachine* the, txSlot object);
// `object instanceof constructor`
bool fxIsInstanceOf(txMachine* the, txSlot object, txSlot constructor);

// --- Host functions, constructors, objects -----------------------------------------------------
// `length` is the declared argument count the engine reports; it does not limit the arguments.
txSlot fxNewHostFunction(txMachine* the, txCallback callback, int length, const char* name);
// Instances made by `new` carry host data (initially none) and inherit from the constructor's
// `prototype` property (the object prototype until one is set). The callback runs with the new
// instance as receiver; the instance is the result of `new`.
txSlot fxNewHostConstructor(txMachine* the, txCallback callback, int length, const char* name);
// A host object whose destructor releases the host data of it and of every instance that has it
// as nearest host prototype.
txSlot fxNewHostObject(txMachine* the, txDestructor destructor);

// Host data: the one native block of a host object (nullptr when none or not a host object).
// The block must come from NuvMemPtrAlloc/NuvMemPtrNew; the object owns it from then on.
void* fxGetHostData(txMachine* the, txSlot object);
// Replaces the block (the former one is not released: the caller owns what it replaces).
// Raises a TypeError when `object` is not a host object.
void fxSetHostData(txMachine* the, txSlot object, void* data);
bool fxIsHostObject(txMachine* the, txSlot object);
// Where the host data of `object` is kept (nullptr when it is not a host object): the address
// stays valid as long as the object lives, and reading it is no engine call, so a caller that
// keeps the object alive (a slot on its stack) can tell later whether the data was replaced.
void* const* fxHostDataAddress(txMachine* the, txSlot object);
// Tells the collector that `bytes` of native memory now hang off script objects, so that it
// collects before native blocks pile up. Called by the runtime for host data it is given.
void fxReportNativeMemory(txMachine* the, size_t bytes);

// --- Buffer addresses --------------------------------------------------------------------------
// A native address travels through scripts as a number holding it exactly (user-space addresses
// of x86-64 and arm64 Linux fit in 53 bits).
txSlot fxAddress(txMachine* the, const void* address);
void* fxToAddress(txMachine* the, txSlot value);

// --- Byte views --------------------------------------------------------------------------------
// The bytes of an ArrayBuffer or typed array (false for any other value). Valid until the next
// engine call that may collect or resize.
bool fxGetBytes(txMachine* the, txSlot value, void** bytes, size_t* size);
// A new ArrayBuffer holding a copy of `size` bytes.
txSlot fxNewArrayBuffer(txMachine* the, const void* bytes, size_t size);
// The elements of an Int32Array (false for any other value). Valid as the bytes of fxGetBytes.
bool fxGetInt32Array(txMachine* the, txSlot value, const int32_t** items, size_t* count);
// A new Int32Array holding a copy of `count` integers.
txSlot fxNewInt32Array(txMachine* the, const int32_t* items, size_t count);

// --- Failures ----------------------------------------------------------------------------------
// Raises the engine error carrying a platform error code: an Error whose `code` property is
// `code` and whose message names the host function in progress and the code's system text.
[[noreturn]] void fxError(txMachine* the, int code);
// Raises with errno, or with `fallback` when errno is 0 (no platform call recorded a failure).
[[noreturn]] void fxErrorErrno(txMachine* the, int fallback);
[[noreturn]] void fxThrow(txMachine* the, txSlot exception);
// Constructs global[constructorName](message) and throws it ("Error", "TypeError", ...).
[[noreturn]] void fxThrowMessage(txMachine* the, const char* constructorName, std::string_view message);
void fxTrace(txMachine* the, std::string_view text);

// --- Keeping values alive and entering the engine ----------------------------------------------
void fxRemember(txMachine* the, txSlot value);
void fxForget(txMachine* the, txSlot value);
// Owner of one fxRemember: forgets the value when it goes out of scope or is moved from.
class txRemembered {
 public:
  txRemembered(txMachine* the, txSlot value) : the_(the), value_(value) { fxRemember(the, value); }
  txRemembered(txRemembered&& other) noexcept : the_(other.the_), value_(other.value_) {
    other.value_ = nullptr;
  }
  txRemembered(const txRemembered&) = delete;
  txRemembered& operator=(const txRemembered&) = delete;
  txRemembered& operator=(txRemembered&&) = delete;
  ~txRemembered() {
    if (value_) fxForget(the_, value_);
  }
  txSlot get() const { return value_; }

 private:
  txMachine* the_;
  txSlot value_;
};
// Bracket entry into the engine from a runtime callback (a posted callback, a timer).
void fxBeginHost(txMachine* the);
void fxEndHost(txMachine* the);

// --- XML grammars ------------------------------------------------------------------------------
// Serializes `value` as XML text with the grammars of its prototypes. Writes at most `capacity`
// bytes to `buffer` (none when buffer is null) and returns the full byte count; the count is the
// same whether or not a buffer is given. No terminator is written.
size_t fxSerializeBuffer(txMachine* the, txSlot value, char* buffer, size_t capacity);
// Parses XML text into a value. `grammars` are grammar objects, searched in order; more than
// kMaxGrammars raise an Error. `flag` 1: an element that is neither plain data nor in the
// grammars is an error; 0: it is read as a plain object; other bits raise a RangeError. `path`
// and `line` (of the text's first line) locate failures in the Error's message.
constexpr int kMaxGrammars = 8;
txSlot fxParseBuffer(txMachine* the, const char* buffer, size_t size, const char* path, int line,
                     int flag, const txSlot* grammars, int grammarCount);

// --- Scripts -----------------------------------------------------------------------------------
// Evaluates source text as a classic script in the global scope; returns its completion value.
txSlot fxEvaluate(txMachine* the, std::string_view source, const char* path, int line = 1);
