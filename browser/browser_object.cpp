// The Browser object: its host data, the creation of its view in a runtime window, and teardown.
#include <string>

#include "browser/browser_host.h"
#include "browser/browser_record.h"
#include "browser/navigation.h"
#include "browser/notifications.h"
#include "browser/system_proxy.h"
#include "browser/webengine/web_engine.h"
#include "browser/webengine/web_view.h"
#include "database/extension-frame/host.h"

namespace {

// Creates the view in `window` at the rectangle, with the standard preferences (cookie storage,
// scripts), the frame-load delegate, the system proxy and the UI delegate. The record stays
// without a view when the engine cannot make one.
void createView(BrowserRecord* record, NuvWindow* window, NuvRect rect, const std::string& cookiePath) {
  record->window = window;
  webengine::WebView* view = webengine::WebView::create();
  if (!cookiePath.empty()) webengine::setCookieStoragePath(cookiePath);
  webengine::setScriptsEnabled(true);
  if (view) {
    auto* delegate = new BrowserFrameLoadDelegate(record->callbacks);
    view->setFrameLoadDelegate(delegate);
    view->setHostWindow(NuvWindowGetContainer(window));
    view->initWithFrame(rect.x, rect.y, rect.width, rect.height);
    record->webView = view;
    delegate->release();
  }
  applySystemProxy();
  if (view) {
    auto* delegate = new BrowserUIDelegate;
    view->setUIDelegate(delegate);
    delegate->release();
  }
}

}  // namespace

void Browser(txMachine* the) {
  std::string uri;
  bool hasURI = hasArg(the, 0);
  if (hasURI) {
    txSlot value = fxArg(the, 0);
    if (fxTypeOf(the, value) != kTypeString) fxThrowMessage(the, "TypeError", "Browser: the URI must be a string");
    uri = fxToString(the, value);
  }
  HostBlock block = allocateBlock(the, sizeof(BrowserRecord), true);
  auto* record = reinterpret_cast<BrowserRecord*>(block.get());
  if (hasURI) storeURI(the, record, uri);
  try {
    fxSetHostData(the, fxThis(the), block.get());
  } catch (...) {
    NuvMemPtrDispose(record->uri);
    throw;
  }
  block.release();
  registerBrowserRecord(record);
}

void browserConstruct(txMachine* the) {
  BrowserRecord* record = receiverRecord(the);
  if (record->callbacks) fxThrowMessage(the, "Error", "_construct: the Browser already has a view");
  txSlot windowObject = fxArg(the, 0);
  NuvWindow* window = fxIsObject(the, windowObject)
                          ? NuvWindowFromHostData(fxGetHostData(the, windowObject))
                          : nullptr;
  if (!window) fxThrowMessage(the, "TypeError", "_construct: the window is not an open runtime window");
  NuvRect rect = {argInteger(the, 1), argInteger(the, 2), argInteger(the, 3), argInteger(the, 4)};

  record->callbacks = newCallbackRecord(the, nullptr, fxThis(the), record);
  record->callbacks->loadingName = kLoadingCallback;
  record->callbacks->loadedName = kLoadedCallback;
  record->callbacks->notLoadedName = kNotLoadedCallback;
  std::string cookiePath = fxToString(the, fxGetID(the, fxThis(the), fxID(the, "cookiePath")));
  createView(record, window, rect, cookiePath);

  NuvECMAScriptThrowIf(the, NuvWindowExcludeAdd(record->window, rect, &record->exclusion));
  lastViewRect = {rect.x, rect.y, rect.width, rect.height};

  if (char* agent = NuvEnvironmentApply("[http-user-agent]")) {
    if (NuvStrLen(agent) > 0 && record->webView) record->webView->setApplicationNameForUserAgent(agent);
    NuvMemPtrDispose(agent);
  }
  loadCurrentURI(record);
  if (fxArgc(the) > 5) showView(record, fxToBoolean(the, fxArg(the, 5)));
}

void browserDestruct(txMachine* the) {
  BrowserRecord* record = browserRecordOf(the, fxThis(the));
  if (record) destructBrowser(the, record);
}

void browserClose(txMachine* the) {
  txSlot self = fxThis(the);
  BrowserRecord* record = browserRecordOf(the, self);
  if (!record) return;
  // A Browser closed while it has a view is destructed first: its view and delegates would
  // otherwise outlive the record they write to.
  if (record->callbacks || record->webView) destructBrowser(the, record);
  fxSetHostData(the, self, nullptr);
  releaseBrowserRecord(record);
}
