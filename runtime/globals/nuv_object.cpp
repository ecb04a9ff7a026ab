// The global Nuv and Color.
//
//   Nuv.argv                 the script's arguments, as strings
//   Nuv.exit(code)           ends the process with `code` (output flushed)
//   Nuv.getenv(name)         an environment variable, or undefined
//   Nuv.include(path)        evaluates a script file in the global scope
//   Nuv.print(text...)       writes the texts as given to standard output
//   Nuv.isTerminal(fd)       whether descriptor fd (0, 1, 2) is a terminal
//   Nuv.terminalColumns(fd)  the width of the terminal at fd, or undefined
//   Nuv.homeFolder()         $HOME, or the user's home folder from the password database when
//                            HOME is unset or empty; undefined when neither is known
//   Nuv.version              the runtime's version text
// Texts printed go out as the bytes of paths (runtime/core/utf.h): a file name that is not
// valid UTF-8 is printed as it is on disk.
//   Nuv.Error.Native(code, text)  an Error carrying a platform error code
//   Nuv.wait(ms[, until])    runs the script thread's main loop (windows, timers, posted
//                            callbacks) for at most ms milliseconds, returning early with true
//                            once until() returns a true value; false when the time ran out
//   Nuv.spawn(program, args) starts a program (found through PATH) with the array of argument
//                            strings and does not wait for it; an Error when it cannot start
//   Nuv.Window               runtime windows (runtime/window/window_object.cpp)
//   Nuv.words, Nuv.roffText, Nuv.roffEscapes  scans of whole texts (text_scan.cpp)
//   Nuv.Postings             identifiers grouped by word (postings.cpp)
//   Color.white
#include <glib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <pwd.h>
#include <sys/ioctl.h>
#include <string>
#include <vector>
#include <unistd.h>

#include "runtime-interface/nuv_engine.h"
#include "runtime/core/threads.h"
#include "runtime/globals/globals.h"
#include "runtime/window/window_object.h"
#include "runtime/globals/path_text.h"

namespace {

void nuvExit(txMachine* the) {
  int code = fxArgc(the) > 0 ? fxToInteger(the, fxArg(the, 0)) : 0;
  std::fflush(nullptr);
  ::_exit(code);
}

void nuvGetenv(txMachine* the) {
  const char* value = std::getenv(fxToString(the, fxArg(the, 0)).c_str());
  if (value) fxResult(the, fxString(the, value));
}

void nuvInclude(txMachine* the) {
  std::string path = fxToString(the, fxArg(the, 0));
  std::ifstream file(path, std::ios::binary);
  if (!file) fxThrowMessage(the, "Error", "Nuv.include: cannot read " + path);
  std::stringstream source;
  source << file.rdbuf();
  fxResult(the, fxEvaluate(the, source.str(), path.c_str()));
}

void nuvPrint(txMachine* the) {
  std::string text;
  for (int i = 0; i < fxArgc(the); ++i) text += fxToPath(the, fxArg(the, i));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void nuvIsTerminal(txMachine* the) {
  fxResult(the, fxBoolean(the, ::isatty(fxToInteger(the, fxArg(the, 0))) == 1));
}

// A one-shot timer on the script thread's context that sets `over` when it fires; destroyed
// with its owner.
class WaitTimer {
 public:
  WaitTimer(GMainContext* context, guint milliseconds) : source_(g_timeout_source_new(milliseconds)) {
    g_source_set_callback(source_, onOver, &over_, nullptr);
    g_source_attach(source_, context);
  }
  ~WaitTimer() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;
  bool over() const { return over_; }

 private:
  static gboolean onOver(gpointer over) {
    *static_cast<bool*>(over) = true;
    return G_SOURCE_REMOVE;
  }
  GSource* source_;
  bool over_ = false;
};

void nuvWait(txMachine* the) {
  const double milliseconds = fxArgc(the) > 0 ? fxToNumber(the, fxArg(the, 0)) : 0;
  if (!(milliseconds >= 0 && milliseconds <= 24.0 * 3600 * 1000)) {
    fxThrowMessage(the, "RangeError", "Nuv.wait: milliseconds must be from 0 to 86400000");
  }
  txSlot until = fxArgc(the) > 1 ? fxArg(the, 1) : fxUndefined(the);
  const bool hasUntil = !fxIsUndefined(the, until);
  if (hasUntil && fxTypeOf(the, until) != kTypeFunction) {
    fxThrowMessage(the, "TypeError", "Nuv.wait: until must be a function");
  }
  auto done = [&] { return hasUntil && fxToBoolean(the, fxCall(the, until, fxUndefined(the), {})); };
  GMainContext* context = nuvThreadContext();
  WaitTimer timer(context, static_cast<guint>(std::ceil(milliseconds)));
  bool reached = false;
  while (!(reached = done()) && !timer.over()) g_main_context_iteration(context, TRUE);
  fxResult(the, fxBoolean(the, reached));
}

void nuvTerminalColumns(txMachine* the) {
  winsize size{};
  if (::ioctl(fxToInteger(the, fxArg(the, 0)), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    fxResult(the, fxInteger(the, size.ws_col));
  }
}

void nuvHomeFolder(txMachine* the) {
  if (const char* home = std::getenv("HOME"); home && *home) {
    fxResult(the, fxPathString(the, home));
    return;
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    fxResult(the, fxPathString(the, found->pw_dir));
  }
}

void nuvSpawn(txMachine* the) {
  std::string program = fxToString(the, fxArg(the, 0));
  if (program.empty()) fxThrowMessage(the, "TypeError", "Nuv.spawn: the program must be named");
  std::vector<std::string> texts{program};
  txSlot args = fxArg(the, 1);
  if (fxIsObject(the, args)) {
    uint32_t count = static_cast<uint32_t>(fxToInteger(the, fxGetID(the, args, fxID(the, "length"))));
    for (uint32_t i = 0; i < count; ++i) texts.push_back(fxToString(the, fxGetAt(the, args, i)));
  }
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the child is reaped by GLib: nothing is left behind.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    std::string message = "Nuv.spawn: cannot start " + program + ": " + error->message;
    g_error_free(error);
    fxThrowMessage(the, "Error", message);
  }
}

constexpr const char* kPrelude = R"JS(
(function (Nuv) {
  Nuv.Error = {
    Native: function (code, text) {
      var error = new Error(text);
      error.code = code;
      return error;
    }
  };
})(Nuv);
var Color = { white: 0xFFFFFF, black: 0x000000 };
)JS";

}  // namespace

void defineNuv(txMachine* the, const std::vector<std::string>& argv) {
  txSlot nuv = fxNewObject(the);
  txSlot arguments = fxNewArray(the);
  for (size_t i = 0; i < argv.size(); ++i) {
    fxSetAt(the, arguments, static_cast<uint32_t>(i), fxString(the, argv[i]));
  }
  fxSetID(the, nuv, fxID(the, "argv"), arguments);
  fxSetID(the, nuv, fxID(the, "exit"), fxNewHostFunction(the, nuvExit, 1, "exit"));
  fxSetID(the, nuv, fxID(the, "getenv"), fxNewHostFunction(the, nuvGetenv, 1, "getenv"));
  fxSetID(the, nuv, fxID(the, "include"), fxNewHostFunction(the, nuvInclude, 1, "include"));
  fxSetID(the, nuv, fxID(the, "print"), fxNewHostFunction(the, nuvPrint, 1, "print"));
  fxSetID(the, nuv, fxID(the, "isTerminal"), fxNewHostFunction(the, nuvIsTerminal, 1, "isTerminal"));
  fxSetID(the, nuv, fxID(the, "wait"), fxNewHostFunction(the, nuvWait, 2, "wait"));
  fxSetID(the, nuv, fxID(the, "spawn"), fxNewHostFunction(the, nuvSpawn, 2, "spawn"));
  defineWindow(the, nuv);
  defineTextScan(the, nuv);
  definePostings(the, nuv);
  fxSetID(the, nuv, fxID(the, "terminalColumns"),
          fxNewHostFunction(the, nuvTerminalColumns, 1, "terminalColumns"));
  fxSetID(the, nuv, fxID(the, "homeFolder"), fxNewHostFunction(the, nuvHomeFolder, 0, "homeFolder"));
  fxSetID(the, nuv, fxID(the, "version"), fxString(the, NUV_VERSION));
  fxPutID(the, fxGlobal(the), fxID(the, "Nuv"), nuv, kAttrDontEnum, kAttrDontEnum);
  fxEvaluate(the, kPrelude, "nuv:prelude");
}
