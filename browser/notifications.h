// Load notifications: the frame-load and UI delegates of a Browser's view, and the delivery of
// the four notifications on the script thread.
//
// A delegate never runs script code: it posts (postNotification) and the runtime runs the
// delivery later on the script thread, in posting order. Delivery calls
// B[name].call(B.callbackTarget, error) on the Browser B, inside the engine's host bracket;
// `error` is undefined, or for "notLoadedCallback" a Nuv.Error.Native(code, description).
// A notification whose Browser has been destructed meanwhile is dropped.
#pragma once

#include "browser/value_node.h"
#include "browser/webengine/delegates.h"

struct CallbackRecord;

inline constexpr char kLoadingCallback[] = "loadingCallback";
inline constexpr char kLoadedCallback[] = "loadedCallback";
inline constexpr char kNotLoadedCallback[] = "notLoadedCallback";
inline constexpr char kSizedCallback[] = "sizedCallback";

// Runtime error codes a script receives in place of the engine's.
inline constexpr int kNuvErrorNotConnected = -199;
inline constexpr int kNuvErrorCancelled = -17;

// The code a failed load reports to scripts:
//
//   DOMAIN              CODE                            RESULT
//   none                7                               kNuvErrorNotConnected
//   none                any other                       the code
//   kURLErrorDomain     kURLErrorNotConnected (-1009)   kNuvErrorNotConnected
//   kURLErrorDomain     kURLErrorCancelled (-999)       kNuvErrorCancelled
//   kURLErrorDomain     any other                       the code
//   any other           any                             the code
int mapLoadError(const webengine::WebError& error);

// Posts notification `name` (one of the constants above) for `record` with `list` (owned by the
// delivery from now on; may be null).
void postNotification(const CallbackRecord* record, const char* name, ValueList list);

class BrowserFrameLoadDelegate final : public webengine::FrameLoadDelegate {
 public:
  explicit BrowserFrameLoadDelegate(CallbackRecord* callbacks) : callbacks_(callbacks) {}
  void didStartProvisionalLoad(webengine::WebView&) override;
  void didFailProvisionalLoad(webengine::WebView& view, const webengine::WebError& error) override {
    failedLoad(view, error);
  }
  void didCommitLoad(webengine::WebView&, const std::string& mainDocumentURL) override;
  void didReceiveTitle(webengine::WebView&) override;
  void didReceiveIcon(webengine::WebView&) override;
  void didFinishLoad(webengine::WebView&) override;
  void didFailLoad(webengine::WebView& view, const webengine::WebError& error) override {
    failedLoad(view, error);
  }

 private:
  void failedLoad(webengine::WebView& view, const webengine::WebError& error);
  CallbackRecord* callbacks_;  // the Browser's own record; not owned (the view is detached first)
};

// Reduces every context menu to the engine's Cut, Copy and Paste items that it holds.
class BrowserUIDelegate final : public webengine::UIDelegate {
 public:
  void contextMenuItemsForElement(webengine::WebView&, webengine::ContextMenu& menu) override;
};
