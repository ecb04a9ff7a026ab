/*
 * Sends trace text to one sink: the file NUV_TRACE names, opened for appending, or else stderr.
 * traceWrite takes a lock, writes and flushes, and both the script global trace and fxTrace go
 * through it.
 */
#include "runtime/globals/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "runtime-interface/nuv_engine.h"

namespace {

std::mutex gTraceLock;

// The trace file, opened on first use. Owned by this file for the life of the process.
FILE* traceFile() {
  // The sink is chosen once; a NUV_TRACE that is unset, empty or cannot be opened falls back to
  // stderr.
  static FILE* file = [] {
    const char* path = std::getenv("NUV_TRACE");
    if (path && *path) {
      if (FILE* opened = std::fopen(path, "a")) return opened;
    }
    return stderr;
  }();
  return file;
}

void traceFunction(txMachine* the) {
  std::string text;
  // The arguments are joined as strings with no separator.
  for (int i = 0; i < fxArgc(the); ++i) text += fxToString(the, fxArg(the, i));
  traceWrite(text);
}

}  // namespace

void traceWrite(std::string_view text) {
  std::lock_guard<std::mutex> lock(gTraceLock);
  FILE* file = traceFile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

void defineTrace(txMachine* the) {
  fxPutID(the, fxGlobal(the), fxID(the, "trace"), fxNewHostFunction(the, traceFunction, 1, "trace"),
          kAttrDontEnum, kAttrDontEnum);
}

void fxTrace(txMachine*, std::string_view text) { traceWrite(text); }
