// Raising failures as script exceptions (also for extensions: NuvECMAScriptThrowIf).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime-interface/nuv_runtime.h"
#include "runtime/engine/machine.h"

namespace {

// The constructor is looked up by name on the global object at each call, and the message is its
// one argument.
txSlot makeError(txMachine* the, const char* constructorName, std::string_view message) {
  return fxNewID(the, fxID(the, constructorName), {fxString(the, message)});
}

}  // namespace

void fxError(txMachine* the, int code) {
  std::string message = fxHostName(the);
  if (!message.empty()) message += ": ";
  // A zero code gives the message "failed"; inside host function f, ENOENT gives "f: No such file
  // or directory" with a code property of 2.
  message += code ? std::strerror(code) : "failed";
  txSlot error = makeError(the, "Error", message);
  fxSetID(the, error, fxID(the, "code"), fxInteger(the, code));
  throw txException(the, error);
}

void fxErrorErrno(txMachine* the, int fallback) {
  // errno is read before anything else runs, since any later call could change it.
  int code = errno;
  fxError(the, code ? code : fallback);
}

void fxThrow(txMachine* the, txSlot exception) { throw txException(the, exception); }

void fxThrowMessage(txMachine* the, const char* constructorName, std::string_view message) {
  throw txException(the, makeError(the, constructorName, message));
}

JSValueRef fxNativeFailure(txMachine* the, const char* what) {
  try {
    // Returns the error instead of throwing it; if building it throws, that exception's value is
    // returned in its place.
    return makeError(the, "Error", std::string(fxHostName(the)) + ": " + what);
  } catch (const txException& e) {
    return e.value();
  }
}

extern "C" void NuvECMAScriptThrowIf(txMachine* the, NuvErr code) {
  if (code != 0) fxError(the, code);
}
