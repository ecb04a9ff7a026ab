// The global Nuv and Color.
//
//   Nuv.argv                 the script's arguments, as strings
//   Nuv.exit(code)           ends the process with `code` (output flushed)
//   Nuv.getenv(name)         an environment variable, or undefined
//   Nuv.include(path)        evaluates a script file in the global scope
//   Nuv.print(text...)       writes the texts as given to standard output
//   Nuv.isTerminal(fd)       whether descriptor fd (0, 1, 2) is a terminal
//   Nuv.Error.Native(code, text)  an Error carrying a platform error code
//   Color.white
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "runtime-interface/nuv_engine.h"
#include "runtime/globals/globals.h"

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
  for (int i = 0; i < fxArgc(the); ++i) text += fxToString(the, fxArg(the, i));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void nuvIsTerminal(txMachine* the) {
  fxResult(the, fxBoolean(the, ::isatty(fxToInteger(the, fxArg(the, 0))) == 1));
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
  fxPutID(the, fxGlobal(the), fxID(the, "Nuv"), nuv, kAttrDontEnum, kAttrDontEnum);
  fxEvaluate(the, kPrelude, "nuv:prelude");
}
