// The browser extension's host table and its grammar record, exported as `nuvGrammar`, with the
// load hooks `nuvLoad` and `nuvUnload`. Every host function forwards to the web engine part
// (browser_engine.h), loaded on first need.
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "browser/browser_engine.h"
#include "database/extension-frame/host_table.h"
#include "runtime-interface/nuv_extension.h"

extern const char NuvBrowserProgram[];
extern const long NuvBrowserProgramSize;
extern const unsigned char NuvBrowserSymbols[];
extern const long NuvBrowserSymbolsSize;

namespace {

const BrowserEngine* gEngine = nullptr;  // once opened; the library stays loaded
bool gStarted = false;

// The folder of this library, where the web engine part lies beside it.
std::string thisFolder() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&thisFolder), &info) || !info.dli_fname) return ".";
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Opens the web engine part; on failure returns null and sets *error.
const BrowserEngine* openEngine(std::string* error) {
  if (gEngine) return gEngine;
  const std::string path = thisFolder() + "/" + kBrowserEngineLibrary;
  // Kept open for the life of the process, as extensions are.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  gEngine = library ? static_cast<const BrowserEngine*>(::dlsym(library, kBrowserEngineSymbol))
                    : nullptr;
  if (!gEngine) {
    const char* reason = ::dlerror();
    *error = reason ? reason : path + " lacks " + kBrowserEngineSymbol;
  }
  return gEngine;
}

// Opens the part and starts it, once; null with *error set when it cannot be opened.
const BrowserEngine* startEngine(bool display, std::string* error) {
  const BrowserEngine* engine = openEngine(error);
  if (engine && !gStarted) {
    engine->start(display);
    gStarted = true;
  }
  return engine;
}

const BrowserEngine& engineOf(txMachine* the) {
  std::string error;
  const BrowserEngine* engine = startEngine(false, &error);
  if (!engine) fxThrowMessage(the, "Error", "the browser's web engine cannot be loaded: " + error);
  return *engine;
}

template <int kIndex>
void forward(txMachine* the) {
  engineOf(the).functions[kIndex](the);
}

// Browsers exist only once the part is loaded: without it there is nothing to release.
void releaseRecord(void* data) {
  if (gEngine) gEngine->releaseRecord(data);
}

#define THIN_FUNCTION(index, maker, path, count, callback) maker(path, count, forward<index>),
#define THIN_OBJECT(index, path, destructor) hostObject(path, releaseRecord),

constexpr HostTableRow kBrowserHostTable[] = {NUV_BROWSER_HOST_ROWS(THIN_FUNCTION, THIN_OBJECT)};
static_assert(std::size(kBrowserHostTable) == kBrowserHostTableSize, "one row per entry");
static_assert(pathsAreUnique(kBrowserHostTable), "every row is stored under a path of its own");

void buildNuvBrowser(txMachine* the) {
  buildHostContainer(the, kBrowserHostTable, kBrowserHostTableSize);
}

const NuvGrammar kGrammar = {buildNuvBrowser,    NuvBrowserSymbols,     NuvBrowserSymbolsSize,
                             NuvBrowserProgram,  NuvBrowserProgramSize, "NuvBrowser"};

}  // namespace

extern "C" {
NUV_EXPORT const NuvGrammar* nuvGrammar = &kGrammar;
// The runtime calls nuvLoad before it creates its first script engine: with a display, the web
// engine part is loaded and its web context made now, as it must be (browser_engine.h). Without
// one there are no views, and the part waits for the first host call that needs it. When the
// environment names a display, the part is opened before the toolkit connects to it, the order
// the libraries had when the extension linked the web engine: opened after, the sanitizer
// build's leak check faults at the end of a windowed process.
NUV_EXPORT int nuvLoad(void) {
  std::string error;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 && *x11) || (wayland && *wayland)) openEngine(&error);
  if (gtk_init_check(nullptr, nullptr) && !startEngine(true, &error)) {
    std::fprintf(stderr, "# WARNING: NuvBrowser: %s\n", error.c_str());
  }
  return 0;
}
NUV_EXPORT int nuvUnload(void) {
  if (gEngine) gEngine->shutDown();
  return 0;
}
}
