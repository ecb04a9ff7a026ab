/*
 * Keeps the process-wide registries behind Browser host data: a map from serial to each live
 * CallbackRecord, and the set of registered BrowserRecords. newCallbackRecord remembers both
 * script values before entering the map. releaseCallbackRecord leaves the map first, then forgets
 * and frees. browserRecordOf checks host data against the set before treating it as a Browser's.
 * destructBrowser tears down what _construct built, while releaseBrowserRecord frees the URI and
 * the record itself.
 */
#include "browser/browser_record.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "browser/page_bridge.h"
#include "browser/webengine/web_view.h"
#include "database/extension-frame/host.h"

ViewRect lastViewRect = {0, 0, 0, 0};
bool proxyCleared = false;

namespace {

// Serials start at 1 and only grow, so a later record never takes the serial of a released one.
uint64_t gNextSerial = 1;
std::unordered_map<uint64_t, CallbackRecord*> gLiveRecords;
// Every BrowserRecord that is some Browser's host data: a host function called on another object
// (one with host data of another kind) is refused instead of reading that data as a Browser's.
std::unordered_set<BrowserRecord*> gBrowserRecords;

}  // namespace

CallbackRecord* newCallbackRecord(txMachine* the, txSlot function, txSlot target,
                                  BrowserRecord* browser) {
  // The block is cleared, so fields the caller does not set stay null, such as the three
  // notification names in a published function's record.
  auto* record = reinterpret_cast<CallbackRecord*>(allocateBlock(the, sizeof(CallbackRecord), true).release());
  record->function = function;
  record->target = target;
  record->machine = the;
  record->browser = browser;
  record->thread = NuvThreadGetCurrent();
  record->serial = gNextSerial++;
  if (function) fxRemember(the, function);
  if (target) fxRemember(the, target);
  gLiveRecords[record->serial] = record;
  return record;
}

void releaseCallbackRecord(CallbackRecord* record) {
  if (!record) return;
  // The record leaves the map before anything is released, so work posted with its serial finds
  // nothing from here on.
  gLiveRecords.erase(record->serial);
  if (record->function) fxForget(record->machine, record->function);
  if (record->target) fxForget(record->machine, record->target);
  NuvMemPtrDispose(record);
}

CallbackRecord* liveCallbackRecord(uint64_t serial) {
  auto found = gLiveRecords.find(serial);
  return found == gLiveRecords.end() ? nullptr : found->second;
}

void registerBrowserRecord(BrowserRecord* record) { gBrowserRecords.insert(record); }

BrowserRecord* browserRecordOf(txMachine* the, txSlot object) {
  auto* record = static_cast<BrowserRecord*>(fxGetHostData(the, object));
  // Null host data passes through as a closed Browser; only a non-null pointer missing from the
  // set raises.
  if (record && !gBrowserRecords.count(record)) {
    fxThrowMessage(the, "TypeError", std::string(fxHostName(the)) + ": not a Browser");
  }
  return record;
}

BrowserRecord* receiverRecord(txMachine* the) {
  BrowserRecord* record = browserRecordOf(the, fxThis(the));
  if (!record) {
    fxThrowMessage(the, "Error", std::string(fxHostName(the)) + ": the Browser is closed");
  }
  return record;
}

void destructBrowser(txMachine* the, BrowserRecord* record) {
  (void)the;
  removePublishedFunctions("");
  NuvWindowExcludeRemove(record->window, record->exclusion);
  record->exclusion = 0;
  if (webengine::WebView* view = record->webView) {
    // The field is cleared and both delegates detached before the view's reference is dropped, so
    // nothing in the record still points at a released view.
    record->webView = nullptr;
    view->setFrameLoadDelegate(nullptr);
    view->setUIDelegate(nullptr);
    view->release();
  }
  if (CallbackRecord* callbacks = record->callbacks) {
    record->callbacks = nullptr;
    releaseCallbackRecord(callbacks);
  }
}

void releaseBrowserRecord(void* data) {
  auto* record = static_cast<BrowserRecord*>(data);
  if (!record) return;
  // The record leaves the set before it is freed, so a later block at the same address is not
  // taken for a Browser.
  gBrowserRecords.erase(record);
  NuvMemPtrDispose(record->uri);
  NuvMemPtrDispose(record);
}
