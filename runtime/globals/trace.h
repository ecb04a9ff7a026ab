// The runtime's trace: text written as given to stderr, or appended to the file NUV_TRACE names.
#pragma once

#include <string_view>

struct txMachine;

void traceWrite(std::string_view text);
// Defines the global function trace(text).
void defineTrace(txMachine* the);
