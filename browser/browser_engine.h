// The web engine part of the browser extension: the code of browser/ and webengine/, which links
// the web engine, built as libnuvbrowserengine.so beside NuvBrowser.so. NuvBrowser.so (the
// extension the runtime loads: host table, script program) opens it with dlopen only when it is
// needed, so that a process whose scripts never touch a Browser does not load the web engine:
// in nuvLoad when there is a display (the web context must exist before the process's first
// script engine, or its page processes never answer; the library is opened before the toolkit
// connects to the display), else at the first call of a host function.
//
// The part exports one symbol, kBrowserEngineSymbol: a BrowserEngine, valid while the library
// stays loaded (for the life of the process).
#pragma once

#include "browser/host_rows.h"
#include "runtime-interface/nuv_engine.h"

inline constexpr char kBrowserEngineLibrary[] = "libnuvbrowserengine.so";
inline constexpr char kBrowserEngineSymbol[] = "nuvBrowserEngine";

struct BrowserEngine {
  // The callbacks of the host table's function and constructor rows, by row index; null at the
  // object row.
  txCallback functions[kBrowserHostTableSize];
  txDestructor releaseRecord;  // the destructor of the host data of Browsers
  // Sets the part up; with `display` (GTK initialised) also the web context. Once, before any
  // other call.
  void (*start)(bool display);
  void (*shutDown)();
};
