// The browser extension's host table and its grammar record, exported as `nuvGrammar`, with the
// load hooks `nuvLoad` and `nuvUnload`. Every host function forwards to the web engine part
// (browser_engine.h), loaded on first need.
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>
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

const BrowserEngine* gEngine = nullptr;  // set once loaded; the library stays loaded

// The folder of this library, where the web engine part lies beside it.
std::string thisFolder() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&thisFolder), &info) || !info.dli_fname) return ".";
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Loads and starts the web engine part; on failure returns null and sets *error.
const BrowserEngine* loadEngine(bool display, std::string* error) {
  if (gEngine) return gEngine;
  const std::string path = thisFolder() + "/" + kBrowserEngineLibrary;
  // Kept open for the life of the process, as extensions are.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto* engine = library ? static_cast<const BrowserEngine*>(::dlsym(library, kBrowserEngineSymbol))
                               : nullptr;
  if (!engine) {
    const char* reason = ::dlerror();
    *error = reason ? reason : path + " lacks " + kBrowserEngineSymbol;
    return nullptr;
  }
  engine->start(display);
  gEngine = engine;
  return gEngine;
}

const BrowserEngine& engineOf(txMachine* the) {
  std::string error;
  const BrowserEngine* engine = loadEngine(false, &error);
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
// one there are no views, and the part waits for the first host call that needs it.
NUV_EXPORT int nuvLoad(void) {
  if (!gtk_init_check(nullptr, nullptr)) return 0;
  std::string error;
  if (!loadEngine(true, &error)) std::fprintf(stderr, "# WARNING: NuvBrowser: %s\n", error.c_str());
  return 0;
}
NUV_EXPORT int nuvUnload(void) {
  if (gEngine) gEngine->shutDown();
  return 0;
}
}
