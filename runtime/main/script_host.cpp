/*
 * Builds a machine with runtime globals and extensions, runs script files in it, and turns engine
 * exceptions into text. An engine exception during setup becomes std::runtime_error carrying its
 * description, and the destructor closes this machine's windows before machine_ ends it.
 */
#include "runtime/main/script_host.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/engine/machine.h"
#include "runtime/globals/globals.h"
#include "runtime/main/extensions.h"
#include "runtime/window/window.h"

ScriptHost::ScriptHost(const std::vector<std::string>& argv) : machine_(fxCreateMachine()) {
  std::string failure;
  try {
    defineRuntimeGlobals(machine(), argv);
    loadExtensions(machine(), extensionsFolder());
    return;
  } catch (const txException& e) {
    failure = describe(e.value());
  }
  // Reached only when setup raised; the success path returns inside the try.
  throw std::runtime_error(failure);
}

ScriptHost::~ScriptHost() { nuvWindowCloseAll(machine()); }

std::string describeException(txMachine* the, txSlot exception) {
  try {
    std::string text = fxToString(the, exception);
    // Only objects are asked for a stack; an undefined or empty stack adds nothing, so a thrown
    // string reads as its text alone.
    if (fxIsObject(the, exception)) {
      txSlot stack = fxGetID(the, exception, fxID(the, "stack"));
      if (!fxIsUndefined(the, stack)) {
        std::string trace = fxToString(the, stack);
        if (!trace.empty()) text += "\n" + trace;
      }
    }
    return text;
  } catch (const txException&) {
    return "(an exception that cannot be shown)";
  }
}

int ScriptHost::runFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "nuv: cannot read %s\n", path.c_str());
    return 1;
  }
  std::stringstream source;
  // The whole file is read as bytes; an empty file is evaluated as empty source and gives 0.
  source << file.rdbuf();
  try {
    fxEvaluate(machine(), source.str(), path.c_str());
    return 0;
  } catch (const txException& e) {
    std::fprintf(stderr, "%s: uncaught exception: %s\n", path.c_str(), describe(e.value()).c_str());
    return 1;
  }
}
