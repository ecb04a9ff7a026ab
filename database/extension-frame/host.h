// Conventions shared by every host function of the extensions.
//
// - A host function receives only the machine; it reads `this` and its arguments through the
//   engine (reading beyond the count passed raises the argument error) and sets its result.
// - Its state is host data: its receiver's, an argument's, or that of an object stored under a
//   property. Never globals (the sort-key table of result lists is the one exception).
// - Failures of the platform or of a format check raise the engine error carrying the platform's
//   error code (raiseError). Where the platform recorded no code, the extension passes the code
//   that names the failure: EIO for a short read or write, EINVAL for data that fails a check.
// - Script methods are called by name on the object given (callMethod), so that an object
//   defining its own method of that name gets it called.
// - A temporary block held across script calls is a HostBlock: released on every path, also when
//   a call throws.
#pragma once

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"

// --- Arguments ---------------------------------------------------------------------------------

inline int32_t argInteger(txMachine* the, int i) { return fxToInteger(the, fxArg(the, i)); }
inline double argNumber(txMachine* the, int i) { return fxToNumber(the, fxArg(the, i)); }
// True when argument i was passed and is not undefined.
inline bool hasArg(txMachine* the, int i) {
  return fxArgc(the) > i && !fxIsUndefined(the, fxArg(the, i));
}

// --- Errors ------------------------------------------------------------------------------------

// The engine error with `code`.
[[noreturn]] inline void raiseError(txMachine* the, int code) { fxError(the, code); }
// Damaged or unexpected data.
[[noreturn]] inline void raiseBadData(txMachine* the) { fxError(the, EINVAL); }
// The engine error with the platform's last error code (ENOMEM/EIO when none was recorded).
[[noreturn]] inline void raisePlatformError(txMachine* the, int fallback) {
  fxErrorErrno(the, fallback);
}

// --- Host data ---------------------------------------------------------------------------------

// The host data of `object`; raises EINVAL when it has none.
template <typename T = unsigned char>
T* requireHostData(txMachine* the, txSlot object) {
  void* data = fxGetHostData(the, object);
  if (!data) raiseBadData(the);
  return static_cast<T*>(data);
}

// Hands `block` to `object` as its host data; the object owns it from then on and the returned
// address stays valid while it does. When the engine refuses (`object` is not a host object) it
// raises before anything changes hands, and `block` still releases what it holds.
template <typename Owner>
auto* giveHostData(txMachine* the, txSlot object, Owner&& block) {
  fxSetHostData(the, object, block.get());
  return block.release();
}

// --- Temporary blocks --------------------------------------------------------------------------

struct HostBlockRelease {
  void operator()(void* block) const { NuvMemPtrDispose(block); }
};
using HostBlock = std::unique_ptr<unsigned char, HostBlockRelease>;

// A new block of `size` bytes; raises ENOMEM when it cannot be had.
inline HostBlock allocateBlock(txMachine* the, size_t size, bool clear = false) {
  void* block = nullptr;
  if ((clear ? NuvMemPtrNewClear(size, &block) : NuvMemPtrNew(size, &block)) != 0) {
    raiseError(the, ENOMEM);
  }
  return HostBlock(static_cast<unsigned char*>(block));
}

// --- Calls by name -----------------------------------------------------------------------------

inline txSlot callMethod(txMachine* the, txSlot target, const char* name,
                         std::initializer_list<txSlot> args) {
  return fxCallID(the, target, fxID(the, name), args);
}

inline txSlot getProperty(txMachine* the, txSlot object, const char* name) {
  return fxGetID(the, object, fxID(the, name));
}

inline void setProperty(txMachine* the, txSlot object, const char* name, txSlot value) {
  fxSetID(the, object, fxID(the, name), value);
}

inline int32_t integerProperty(txMachine* the, txSlot object, const char* name) {
  return fxToInteger(the, getProperty(the, object, name));
}

// True while `object`'s method `name` is the system's own, kept under the non-enumerable property
// `own` beside it: a host function may then do that method's work without calling it by name.
inline bool isOwnMethod(txMachine* the, txSlot object, const char* name, const char* own) {
  txSlot method = getProperty(the, object, name);
  return fxIsObject(the, method) && fxStrictEquals(the, method, getProperty(the, object, own));
}

// A script error with a message of the extension's own, thrown through the global Error.
[[noreturn]] inline void raiseMessage(txMachine* the, const char* message) {
  fxThrowMessage(the, "Error", message);
}
