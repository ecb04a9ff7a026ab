// The page-script bridge: functions of the application published to every page under dotted
// names, and calls of page functions by name.
//
// functionRegistry: one process-wide list of FunctionEntry, newest first, shared by every
// Browser. A page calls an entry's function through its view (webengine/web_view.h); the call is
// posted to the script thread and runs there as function.apply(target, [arguments]) inside the
// engine's host bracket, while the page waits. A function that throws gives the page undefined;
// the exception is written to the trace.
#pragma once

#include <cstddef>
#include <string>

// Each segment of a published name before its last dot holds at most this many bytes.
inline constexpr size_t kMaxNameSegment = 71;
// callJSFunction passes at most this many arguments.
inline constexpr int kMaxCallArguments = 65535;

// Withdraws every published function whose name begins with `prefix` (the empty prefix: all).
void removePublishedFunctions(const std::string& prefix);

// The text that calls page function `name` with the elements of `args` (see callJSFunction).
struct txMachine;
typedef const struct OpaqueJSValue* txSlot;
std::string composeCall(txMachine* the, const std::string& name, txSlot args);

// Makes the registry answer the views' page calls (done once, at load).
void installPageBridge();
