// The browser extension's host table, in binding order (index = element of "@"), and its grammar
// record, exported as `nuvGrammar`, with the load hooks `nuvLoad` and `nuvUnload`.
#include <gtk/gtk.h>

#include <iterator>

#include "browser/browser_host.h"
#include "browser/browser_record.h"
#include "browser/page_bridge.h"
#include "browser/webengine/web_engine.h"
#include "database/extension-frame/host_table.h"
#include "runtime-interface/nuv_extension.h"

extern const char NuvBrowserProgram[];
extern const long NuvBrowserProgramSize;
extern const unsigned char NuvBrowserSymbols[];
extern const long NuvBrowserSymbolsSize;

namespace {

constexpr int kBrowserHostTableSize = 19;

constexpr HostTableRow kBrowserHostTable[] = {
    hostObject("browser", releaseBrowserRecord),  // 0
    hostFunction("browser.close", 0, browserClose),  // 1
    hostFunction("browser._construct", 6, browserConstruct),  // 2
    hostFunction("browser._destruct", 1, browserDestruct),  // 3
    hostFunction("browser.getDocumentHeight", 0, browserGetDocumentHeight),  // 4
    hostFunction("browser.getDocumentWidth", 0, browserGetDocumentWidth),  // 5
    hostFunction("browser.setView", 4, browserSetView),  // 6
    hostFunction("browser.showView", 1, browserShowView),  // 7
    hostFunction("browser.scrollTo", 2, browserScrollTo),  // 8
    hostFunction("browser.canNavigate", 1, browserCanNavigate),  // 9
    hostFunction("browser.canStop", 0, browserCanStop),  // 10
    hostFunction("browser.doNavigate", 1, browserDoNavigate),  // 11
    hostFunction("browser.doStop", 0, browserCanStop),  // 12
    hostFunction("browser.getURI", 0, browserGetURI),  // 13
    hostFunction("browser.setURI", 1, browserSetURI),  // 14
    hostFunction("browser.addJSFunction", 2, browserAddJSFunction),  // 15
    hostFunction("browser.removeJSObject", 1, browserRemoveJSObject),  // 16
    hostFunction("browser.callJSFunction", 2, browserCallJSFunction),  // 17
    hostConstructor("Browser", 1, Browser),  // 18
};
static_assert(std::size(kBrowserHostTable) == kBrowserHostTableSize, "one row per entry");
static_assert(pathsAreUnique(kBrowserHostTable), "every row is stored under a path of its own");

void buildNuvBrowser(txMachine* the) {
  installPageBridge();
  buildHostContainer(the, kBrowserHostTable, kBrowserHostTableSize);
}

const NuvGrammar kGrammar = {buildNuvBrowser,    NuvBrowserSymbols,     NuvBrowserSymbolsSize,
                             NuvBrowserProgram,  NuvBrowserProgramSize, "NuvBrowser"};

}  // namespace

extern "C" {
NUV_EXPORT const NuvGrammar* nuvGrammar = &kGrammar;
// The runtime calls nuvLoad before it creates its first script engine. The web engine is set up
// here: once a script engine exists in the process, an engine context made later never gets its
// page processes started. Without a display there are no views, and nothing is set up.
NUV_EXPORT int nuvLoad(void) {
  if (gtk_init_check(nullptr, nullptr)) webengine::engineContext();
  return 0;
}
NUV_EXPORT int nuvUnload(void) {
  webengine::shutDown();
  return 0;
}
}
