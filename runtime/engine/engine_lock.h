// The engine's lock, held by a host call for its whole duration.
//
// The engine's C API releases its lock entirely around every host callback it calls, and every
// C API call takes it again: a host function that makes 100 API calls acquired and released the
// lock (and the heap access that goes with it) 100 times from zero, which was a quarter to a third
// of the processor time of the database's operations. Holding the lock once for the callback
// makes those acquisitions re-entrant (a counter increment). The engine library exports its lock
// holder (JSC::JSLockHolder, constructed from the global object, which is what a JSContextRef
// points to); when the build finds it missing (NUV_ENGINE_LOCK_HOLDER undefined), the callback
// runs without it, correct and slower.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#ifdef NUV_ENGINE_LOCK_HOLDER
namespace JSC {
class JSGlobalObject;
// The engine's own class, declared with its layout (one reference to the engine's VM).
class JSLockHolder {
 public:
  explicit JSLockHolder(JSGlobalObject*);
  ~JSLockHolder();
  JSLockHolder(const JSLockHolder&) = delete;
  JSLockHolder& operator=(const JSLockHolder&) = delete;

 private:
  void* vm_;
};
}  // namespace JSC

class EngineLock {
 public:
  explicit EngineLock(JSContextRef context)
      : holder_(reinterpret_cast<JSC::JSGlobalObject*>(const_cast<OpaqueJSContext*>(context))) {}

 private:
  JSC::JSLockHolder holder_;
};
#else
class EngineLock {
 public:
  explicit EngineLock(JSContextRef) {}
};
#endif
