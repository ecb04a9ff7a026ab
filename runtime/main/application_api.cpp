// Nuv.application: the script side of Application (the table of its members is in
// application.h).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "runtime/globals/host_methods.h"
#include "runtime/main/application.h"
#include "runtime/globals/path_text.h"

namespace {

// Every Nuv.application method reaches the Application through this helper, so a call after
// NuvMainTerminate (when current() is null) raises an Error instead of using an object that is
// gone.
Application& application(txMachine* the) {
  Application* current = Application::current();
  if (!current) fxThrowMessage(the, "Error", "the application has ended");
  return *current;
}

void applicationHold(txMachine* the) { application(the).hold(); }

void applicationRelease(txMachine* the) {
  if (!application(the).release()) {
    fxThrowMessage(the, "Error", "Nuv.application.release: nothing is held");
  }
}

void applicationQuit(txMachine* the) {
  Application& current = application(the);
  std::optional<int> status;
  // An omitted or undefined status leaves the optional empty, so quit() keeps the current
  // exitStatus; any other value is converted with fxToInteger, e.g. quit(2.7) passes the integer
  // fxToInteger gives.
  if (fxArgc(the) > 0 && !fxIsUndefined(the, fxArg(the, 0))) status = fxToInteger(the, fxArg(the, 0));
  current.quit(status);
}

void applicationSetTimeout(txMachine* the) {
  Application& current = application(the);
  txSlot function = fxArg(the, 0);
  if (fxTypeOf(the, function) != kTypeFunction) {
    fxThrowMessage(the, "TypeError", "Nuv.application.setTimeout: not a function");
  }
  // A missing delay is 0; any other value goes to Application::setTimeout as converted by
  // fxToNumber, without clamping here.
  const double delay = fxArgc(the) > 1 ? fxToNumber(the, fxArg(the, 1)) : 0;
  fxResult(the, fxInteger(the, current.setTimeout(function, delay)));
}

void applicationClearTimeout(txMachine* the) {
  Application& current = application(the);
  // Only integer-typed ids reach Application::clearTimeout; strings, objects or a missing argument
  // are ignored without error.
  if (fxArgc(the) > 0 && fxTypeOf(the, fxArg(the, 0)) == kTypeInteger) {
    current.clearTimeout(fxToInteger(the, fxArg(the, 0)));
  }
}

void applicationInterrupted(txMachine* the) {
  fxResult(the, fxInteger(the, application(the).interruption()));
}

// Builds a new array, one element per string in order; an empty vector gives an empty array.
txSlot stringArray(txMachine* the, const std::vector<std::string>& strings) {
  txSlot array = fxNewArray(the);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    fxSetAt(the, array, static_cast<uint32_t>(i), fxPathString(the, strings[i]));
  }
  return array;
}

void applicationAskRelease(txMachine* the) {
  Application& current = application(the);
  txSlot list = fxArgc(the) > 0 ? fxArg(the, 0) : fxUndefined(the);
  if (!fxIsArray(the, list)) fxThrowMessage(the, "TypeError", "Nuv.application.askRelease: not an array");
  std::vector<std::string> paths;
  // The whole list is read and checked before askRelease is called, so one bad element throws and
  // no request is made.
  const auto count = static_cast<uint32_t>(fxToInteger(the, fxGetID(the, list, fxID(the, "length"))));
  for (uint32_t i = 0; i < count; ++i) {
    std::string path = fxToPath(the, fxGetAt(the, list, i));
    // Rejects relative, empty and NUL-holding paths, e.g. "notes/a.txt" or ""; the path must begin
    // with '/'.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
      fxThrowMessage(the, "TypeError", "Nuv.application.askRelease: not an absolute path: " + path);
    }
    paths.push_back(std::move(path));
  }
  fxResult(the, fxBoolean(the, current.askRelease(paths)));
}

void applicationAcceptReleaseRequests(txMachine* the) {
  Application& current = application(the);
  // A missing argument counts as false, so acceptReleaseRequests() turns release requests off.
  current.acceptReleaseRequests(fxArgc(the) > 0 && fxToBoolean(the, fxArg(the, 0)));
}

void applicationReleaseRequests(txMachine* the) {
  fxResult(the, stringArray(the, application(the).releaseRequests()));
}

void applicationPause(txMachine* the) {
  constexpr double kLongestPauseMs = 1000;
  // Called only for its check: pause raises like the other methods once the application has ended.
  application(the);
  const double milliseconds = fxArgc(the) > 0 ? fxToNumber(the, fxArg(the, 0)) : 0;
  // The negated comparison also catches NaN, so pause("x"), pause(0) and pause(-5) return at once;
  // pause(1500) sleeps 1000 ms.
  if (!(milliseconds > 0)) return;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(
      std::min(milliseconds, kLongestPauseMs)));
}

constexpr HostMethod kMethods[] = {
    {"hold", applicationHold, 0},
    {"release", applicationRelease, 0},
    {"quit", applicationQuit, 1},
    {"setTimeout", applicationSetTimeout, 2},
    {"clearTimeout", applicationClearTimeout, 1},
    {"interrupted", applicationInterrupted, 0},
    {"askRelease", applicationAskRelease, 1},
    {"acceptReleaseRequests", applicationAcceptReleaseRequests, 1},
    {"releaseRequests", applicationReleaseRequests, 0},
    {"pause", applicationPause, 1},
};

}  // namespace

// info.arguments must point to live StartArguments; onInterrupt and onOpenDocuments start as null
// and exitStatus as 0 before the methods are added.
txSlot defineApplicationObject(txMachine* the, const ApplicationInfo& info) {
  txSlot object = fxNewObject(the);
  fxSetID(the, object, fxID(the, "name"), fxString(the, info.name));
  fxSetID(the, object, fxID(the, "folder"), fxString(the, info.folder));
  fxSetID(the, object, fxID(the, "arguments"), stringArray(the, info.arguments->arguments));
  fxSetID(the, object, fxID(the, "options"), stringArray(the, info.arguments->options));
  fxSetID(the, object, fxID(the, "documents"), stringArray(the, info.arguments->documents));
  fxSetID(the, object, fxID(the, "firstInstance"), fxBoolean(the, info.firstInstance));
  fxSetID(the, object, fxID(the, "onInterrupt"), fxNull(the));
  fxSetID(the, object, fxID(the, "exitStatus"), fxInteger(the, 0));
  fxSetID(the, object, fxID(the, "onOpenDocuments"), fxNull(the));
  defineHostMethods(the, object, kMethods);
  // The global Nuv object must already exist, since the new object is stored as its application
  // property.
  fxSetID(the, fxGetID(the, fxGlobal(the), fxID(the, "Nuv")), fxID(the, "application"), object);
  return object;
}
