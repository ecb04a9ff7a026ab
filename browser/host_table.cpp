// The browser extension's host table, in binding order (index = element of "@"), and its grammar
// record, exported as `nuvGrammar`, with the load hooks `nuvLoad` and `nuvUnload`.
#include <gtk/gtk.h>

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

template <typename F>
constexpr void* callback(F* function) {
  return reinterpret_cast<void*>(function);
}

constexpr int kBrowserHostTableSize = 19;

const HostEntry kBrowserHostTable[kBrowserHostTableSize] = {
    {kHostObject, 0, callback(releaseBrowserRecord), "browser"},                    // 0
    {kHostFunction, 0, callback(browserClose), "close"},                            // 1
    {kHostFunction, 6, callback(browserConstruct), "_construct"},                   // 2
    {kHostFunction, 1, callback(browserDestruct), "_destruct"},                     // 3
    {kHostFunction, 0, callback(browserGetDocumentHeight), "getDocumentHeight"},    // 4
    {kHostFunction, 0, callback(browserGetDocumentWidth), "getDocumentWidth"},      // 5
    {kHostFunction, 4, callback(browserSetView), "setView"},                        // 6
    {kHostFunction, 1, callback(browserShowView), "showView"},                      // 7
    {kHostFunction, 2, callback(browserScrollTo), "scrollTo"},                      // 8
    {kHostFunction, 1, callback(browserCanNavigate), "canNavigate"},                // 9
    {kHostFunction, 0, callback(browserCanStop), "canStop"},                        // 10
    {kHostFunction, 1, callback(browserDoNavigate), "doNavigate"},                  // 11
    {kHostFunction, 0, callback(browserCanStop), "doStop"},                         // 12
    {kHostFunction, 0, callback(browserGetURI), "getURI"},                          // 13
    {kHostFunction, 1, callback(browserSetURI), "setURI"},                          // 14
    {kHostFunction, 2, callback(browserAddJSFunction), "addJSFunction"},            // 15
    {kHostFunction, 1, callback(browserRemoveJSObject), "removeJSObject"},          // 16
    {kHostFunction, 2, callback(browserCallJSFunction), "callJSFunction"},          // 17
    {kHostConstructor, 1, callback(Browser), "Browser"},                            // 18
};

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
