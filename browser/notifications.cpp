/*
 * Turns the engine's load and menu events into notifications for the script thread. Each
 * frame-load event posts named notifications through postNotification, passing the Browser's
 * serial and a value list. deliverNotification later finds the record by that serial, builds the
 * error from the list and calls the Browser's property of that name. A failed load clears the
 * engine's proxy and sets proxyCleared, and the next finished load restores the system proxy.
 */
#include "browser/notifications.h"

#include <cstdio>
#include <string>

#include "browser/browser_record.h"
#include "browser/system_proxy.h"
#include "browser/values.h"
#include "browser/webengine/context_menu.h"
#include "browser/webengine/web_engine.h"
#include "browser/webengine/web_view.h"

namespace {

// Runs on the script thread: a = the record's serial, b = the notification name, c = the list.
void deliverNotification(void* serial, void* name, void* list, void*) {
  // Takes ownership first, so the list is freed on every return, including the early one when the
  // Browser is gone.
  ValueList values(static_cast<ValueNode*>(list));
  // Null when the Browser was destructed after posting; the notification is then dropped.
  CallbackRecord* record = liveCallbackRecord(reinterpret_cast<uintptr_t>(serial));
  if (!record) return;
  txMachine* the = record->machine;
  const char* property = static_cast<const char*>(name);
  fxBeginHost(the);
  try {
    txSlot error = fxUndefined(the);
    // The first node is the code and the optional second is the description, so the list (-199,
    // text) becomes Nuv.Error.Native(-199, text).
    if (const ValueNode* first = values.get()) {
      txSlot code = valueFromNode(the, first);
      txSlot text = first->next ? valueFromNode(the, first->next) : fxUndefined(the);
      txSlot nuvError = fxGetID(the, fxGetID(the, fxGlobal(the), fxID(the, "Nuv")), fxID(the, "Error"));
      error = fxNew(the, fxGetID(the, nuvError, fxID(the, "Native")), {code, text});
    }
    txSlot browser = record->target;
    txSlot target = fxGetID(the, browser, fxID(the, "callbackTarget"));
    txSlot callback = fxGetID(the, browser, fxID(the, property));
    // A notification nobody listens to (the property is null) ends here, as an exception would.
    if (fxTypeOf(the, callback) == kTypeFunction) {
      try {
        fxCallID(the, callback, fxID(the, "call"), {target, error});
      } catch (const txException& e) {
        // A throwing callback is reported to the trace, not passed on; converting its value may
        // itself throw, hence the inner try.
        std::string text = "NuvBrowser: " + std::string(property) + " threw: ";
        try {
          text += fxToString(the, e.value());
        } catch (const txException&) {
          text += "(an exception that cannot be shown)";
        }
        fxTrace(the, text + "\n");
      }
    }
  } catch (const txException&) {
    // The delivery ends; nothing is passed on.
  }
  // Reached after either catch, so a script exception does not leave the host bracket open.
  fxEndHost(the);
}

}  // namespace

int mapLoadError(const webengine::WebError& error) {
  if (error.domain.empty()) return error.code == 7 ? kNuvErrorNotConnected : error.code;
  if (error.domain == webengine::kURLErrorDomain) {
    if (error.code == webengine::kURLErrorNotConnected) return kNuvErrorNotConnected;
    if (error.code == webengine::kURLErrorCancelled) return kNuvErrorCancelled;
  }
  return error.code;
}

void postNotification(const CallbackRecord* record, const char* name, ValueList list) {
  if (!record) return;
  // Ownership leaves the list here; if posting fails the delivery never runs, so the list is freed
  // below.
  ValueNode* values = list.release();
  // The serial, not the record pointer, travels with the post so that delivery can detect a
  // destructed Browser.
  if (NuvThreadPostCallback(record->thread, deliverNotification,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(record->serial)),
                            const_cast<char*>(name), values, nullptr) != 0) {
    freeValueList(values);
  }
}

void BrowserFrameLoadDelegate::didStartProvisionalLoad(webengine::WebView&) {
  postNotification(callbacks_, kSizedCallback, nullptr);
  postNotification(callbacks_, kLoadingCallback, nullptr);
}

void BrowserFrameLoadDelegate::didCommitLoad(webengine::WebView&, const std::string& url) {
  postNotification(callbacks_, kSizedCallback, nullptr);
  // Stored now, so the notification just posted sees the new URI when it is delivered.
  void* block = nullptr;
  // On allocation failure the sized notification is already posted and the previous URI stays.
  if (NuvMemPtrNew(url.size() + 1, &block) != 0) return;
  NuvMemCopy(block, url.c_str(), url.size() + 1);
  BrowserRecord* browser = callbacks_->browser;
  NuvMemPtrDispose(browser->uri);
  browser->uri = static_cast<char*>(block);
}

void BrowserFrameLoadDelegate::didReceiveTitle(webengine::WebView&) {
  postNotification(callbacks_, kSizedCallback, nullptr);
}

void BrowserFrameLoadDelegate::didReceiveIcon(webengine::WebView&) {
  postNotification(callbacks_, kSizedCallback, nullptr);
}

void BrowserFrameLoadDelegate::didFinishLoad(webengine::WebView&) {
  postNotification(callbacks_, kSizedCallback, nullptr);
  postNotification(callbacks_, kLoadedCallback, nullptr);
  // Restores the system proxy after a failed load cleared it; without a system proxy the
  // preferences keep the cleared settings.
  if (proxyCleared) {
    applySystemProxy();
    proxyCleared = false;
  }
}

void BrowserFrameLoadDelegate::failedLoad(webengine::WebView& view, const webengine::WebError& error) {
  view.stopLoading();
  ValueListBuilder list;
  list.append(newValueNode(kValueNumber, std::to_string(mapLoadError(error))));
  if (error.description) list.append(newValueNode(kValueString, *error.description));
  webengine::setProxy("", "", "");
  proxyCleared = true;
  postNotification(callbacks_, kNotLoadedCallback, list.finish());
}

void BrowserUIDelegate::contextMenuItemsForElement(webengine::WebView&, webengine::ContextMenu& menu) {
  int position = 0;
  // Deleting shifts later items down, so the position advances only past a kept item; items
  // without an identifier are kept.
  while (position < menu.itemCount()) {
    std::optional<int> identifier = menu.itemIdentifier(position);
    if (!identifier || *identifier == webengine::kMenuItemCopy ||
        *identifier == webengine::kMenuItemCut || *identifier == webengine::kMenuItemPaste) {
      ++position;
    } else {
      menu.deleteItem(position);
    }
  }
}
