/*
 * Implements the Browser's navigation and view host functions over its BrowserRecord. Each host
 * function starts with receiverRecord, so a closed Browser raises an Error before any argument is
 * read. Most then act only when the record has a web view; without one they return quietly or
 * answer false or 0. The URI is kept as a runtime block in the record and loaded through
 * urlForURI, which turns a path to an existing file into a file URL. setView and showView keep the
 * view's exclusion area and the shared lastViewRect in step.
 */
#include "browser/navigation.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdio>

#include "browser/browser_host.h"
#include "browser/browser_record.h"
#include "browser/webengine/web_view.h"
#include "database/extension-frame/host.h"

namespace {

webengine::WebView* receiverView(txMachine* the) { return receiverRecord(the)->webView; }

// The URI argument: a string, or a TypeError.
std::string uriArgument(txMachine* the, int index) {
  txSlot value = fxArg(the, index);
  if (fxTypeOf(the, value) != kTypeString) {
    fxThrowMessage(the, "TypeError", std::string(fxHostName(the)) + ": the URI must be a string");
  }
  return fxToString(the, value);
}

}  // namespace

std::string urlForURI(const std::string& uri) {
  struct stat info;
  if (uri.empty() || ::stat(uri.c_str(), &info) != 0) return uri;
  char* absolute = g_canonicalize_filename(uri.c_str(), nullptr);
  char* url = g_filename_to_uri(absolute, nullptr, nullptr);
  g_free(absolute);
  if (!url) return uri;
  std::string result = url;
  g_free(url);
  return result;
}

void loadCurrentURI(BrowserRecord* record) {
  // With no view yet, the URI stays stored, and browserConstruct loads it once the view exists.
  if (!record->webView || !record->uri) return;
  record->webView->loadURL(urlForURI(record->uri));
}

void storeURI(txMachine* the, BrowserRecord* record, const std::string& text) {
  // The new block is filled before the old one is disposed, so a failed allocation leaves the
  // record's previous URI in place.
  HostBlock block = allocateBlock(the, text.size() + 1);
  NuvMemCopy(block.get(), text.c_str(), text.size() + 1);
  NuvMemPtrDispose(record->uri);
  record->uri = reinterpret_cast<char*>(block.release());
}

void browserSetURI(txMachine* the) {
  BrowserRecord* record = receiverRecord(the);
  storeURI(the, record, uriArgument(the, 0));
  loadCurrentURI(record);
}

void browserGetURI(txMachine* the) {
  BrowserRecord* record = receiverRecord(the);
  fxResult(the, fxString(the, record->uri ? record->uri : ""));
}

void browserDoNavigate(txMachine* the) {
  webengine::WebView* view = receiverView(the);
  // With no argument this is false, so doNavigate() goes forward.
  bool backward = fxArgc(the) > 0 && fxToBoolean(the, fxArg(the, 0));
  if (!view) return;
  if (backward) {
    view->goBack();
  } else {
    view->goForward();
  }
}

void browserCanNavigate(txMachine* the) {
  webengine::WebView* view = receiverView(the);
  bool backward = fxArgc(the) > 0 && fxToBoolean(the, fxArg(the, 0));
  // Without a view the answer is false in both directions.
  fxResult(the, fxBoolean(the, view && (backward ? view->canGoBack() : view->canGoForward())));
}

// canStop() and doStop(): one function that does nothing, so canStop() answers undefined.
void browserCanStop(txMachine* the) { receiverRecord(the); }

void browserSetView(txMachine* the) {
  BrowserRecord* record = receiverRecord(the);
  NuvRect rect = {argInteger(the, 0), argInteger(the, 1), argInteger(the, 2), argInteger(the, 3)};
  if (record->webView) record->webView->move(rect.x, rect.y, rect.width, rect.height);
  // The area is moved only when one exists, that is, while the view is shown. lastViewRect is
  // updated only together with it.
  if (record->exclusion) {
    NuvWindowExcludeSetBounds(record->window, record->exclusion, rect);
    lastViewRect = {rect.x, rect.y, rect.width, rect.height};
  }
}

void browserShowView(txMachine* the) {
  BrowserRecord* record = receiverRecord(the);
  showView(record, fxToBoolean(the, fxArg(the, 0)));
}

void showView(BrowserRecord* record, bool show) {
  if (record->webView) record->webView->show(show);
  // One area per view: showing a shown view moves its area to lastViewRect instead of leaving a
  // second one behind that nothing would ever remove.
  NuvWindowExcludeRemove(record->window, record->exclusion);
  record->exclusion = 0;
  // The new area takes lastViewRect, which is shared by every Browser and set by the latest
  // _construct or setView of a shown view.
  if (show) {
    NuvRect rect = {lastViewRect.x, lastViewRect.y, lastViewRect.width, lastViewRect.height};
    NuvWindowExcludeAdd(record->window, rect, &record->exclusion);
  }
}

void browserScrollTo(txMachine* the) {
  webengine::WebView* view = receiverView(the);
  int32_t x = argInteger(the, 0), y = argInteger(the, 1);
  if (!view) return;
  // The document's scrolling element: the body of a page in quirks mode, the root element of a
  // standards-mode page, where the body's offsets do not scroll.
  char text[160];
  // The template plus two int32 values of at most 11 characters each comes to about 122 bytes,
  // within the 160-byte buffer.
  std::snprintf(text, sizeof text,
                "(function (e) { e.scrollLeft = '%d'; e.scrollTop = '%d'; })"
                "(document.scrollingElement || document.body);",
                x, y);
  view->evaluateAndForget(text);
}

void browserGetDocumentWidth(txMachine* the) {
  webengine::WebView* view = receiverView(the);
  // Without a view, or when the view gives no size, the answer is 0.
  fxResult(the, fxInteger(the, view ? view->documentScrollSize(false).value_or(0) : 0));
}

void browserGetDocumentHeight(txMachine* the) {
  webengine::WebView* view = receiverView(the);
  fxResult(the, fxInteger(the, view ? view->documentScrollSize(true).value_or(0) : 0));
}
