// The web engine part's export (browser_engine.h).
#include "browser/browser_engine.h"

#include "browser/browser_host.h"
#include "browser/browser_record.h"
#include "browser/page_bridge.h"
#include "browser/webengine/web_engine.h"
#include "runtime-interface/nuv_extension.h"

namespace {

// The page bridge is always installed; the web context is made only when a display was
// initialised.
void start(bool display) {
  installPageBridge();
  if (display) webengine::engineContext();
}

// Expanding the host rows through these gives one array element per row, so functions[i] matches
// row i.
#define ENGINE_FUNCTION(index, maker, path, count, callback) callback,
#define ENGINE_OBJECT(index, path, destructor) nullptr,

}  // namespace

extern "C" NUV_EXPORT const BrowserEngine nuvBrowserEngine = {
    {NUV_BROWSER_HOST_ROWS(ENGINE_FUNCTION, ENGINE_OBJECT)},
    releaseBrowserRecord,
    start,
    webengine::shutDown,
};
