// Paths between scripts and the system: text in scripts, the file name's bytes on disk (the
// mapping is pathToUtf16 / utf16ToPath in runtime/core/utf.h).
#pragma once

#include <string>
#include <string_view>

#include "runtime-interface/nuv_engine.h"
#include "runtime/core/utf.h"

inline std::string fxToPath(txMachine* the, txSlot value) {
  return utf16ToPath(fxToStringUTF16(the, value));
}

inline txSlot fxPathString(txMachine* the, std::string_view bytes) {
  return fxStringUTF16(the, pathToUtf16(bytes));
}
