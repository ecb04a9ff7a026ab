// A web view: the engine's view widget placed in a runtime window's view container, with the
// operations the browser uses. Once its window is closed the widget is destroyed and every
// operation does nothing (an evaluation answers "not evaluated"). Reference counted: `create` returns one reference; the widget
// leaves its container and is destroyed when the last reference goes.
//
// Page calls. A page calls a published function through the view's channel: the view asks the
// process's PageBridge for the published functions when a page's window object is made, and
// hands each call to it with a PageReply that the bridge answers (at once or later, on this
// thread). A reply not sent when the PageReply is destroyed answers undefined.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/value_node.h"
#include "browser/webengine/ref_counted.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserMessage WebKitUserMessage;

namespace webengine {

class FrameLoadDelegate;
class UIDelegate;

class PageReply {
 public:
  explicit PageReply(WebKitUserMessage* message);  // takes a reference
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  ~PageReply();
  // Sends the result (null: undefined). Later calls do nothing.
  void send(const ValueNode* result);

 private:
  WebKitUserMessage* message_;  // referenced until sent
};

struct PublishedFunction {
  uint64_t identifier;
  std::string name;
};

class WebView;

class PageBridge {
 public:
  virtual ~PageBridge() = default;
  // The functions pages define on their window object, newest first.
  virtual std::vector<PublishedFunction> publishedFunctions() = 0;
  virtual void pageCall(WebView& view, uint64_t identifier, ValueList arguments,
                        std::unique_ptr<PageReply> reply) = 0;
};
// The bridge of the process (not owned; null: page calls answer undefined).
void setPageBridge(PageBridge* bridge);

// The result of evaluating a script in the page: `evaluated` false when it could not be run at
// all; otherwise `text` holds the result's text when it is a string, number or boolean, and is
// empty for any other result and for a script that threw.
struct Evaluation {
  bool evaluated = false;
  std::optional<std::string> text;
};

class WebView final : public RefCounted {
 public:
  // A new view using the engine context and the standard preferences; null when the engine
  // cannot make one.
  static WebView* create();

  void setFrameLoadDelegate(FrameLoadDelegate* delegate);  // null detaches
  void setUIDelegate(UIDelegate* delegate);
  // The container (a GtkFixed of a runtime window) the view is placed in by initWithFrame.
  void setHostWindow(GtkWidget* container);
  // Places the view in its container at the rectangle, shown.
  void initWithFrame(int x, int y, int width, int height);
  void setApplicationNameForUserAgent(const std::string& name);

  void loadURL(const std::string& url);
  void stopLoading();
  bool canGoBack() const;
  bool canGoForward() const;
  void goBack();
  void goForward();

  // Runs `script` in the page and waits for its result, running the thread's main loop meanwhile.
  Evaluation evaluate(const std::string& script);
  // Runs `script` in the page without waiting.
  void evaluateAndForget(const std::string& script);
  // The scroll width or height of the document element; nothing when there is none.
  std::optional<int> documentScrollSize(bool height);

  void move(int x, int y, int width, int height);
  void show(bool visible);
  bool isVisible() const;

  WebKitWebView* widget() const { return view_; }

 private:
  explicit WebView(WebKitWebView* view);
  ~WebView() override;
  static void onLoadChanged(WebKitWebView*, int event, WebView* self);
  static int onLoadFailed(WebKitWebView*, int event, char* uri, void* error, WebView* self);
  static void onTitle(WebKitWebView*, void*, WebView* self);
  static void onIcon(WebKitWebView*, void*, WebView* self);
  static int onContextMenu(WebKitWebView*, void* menu, void* event, void* hit, WebView* self);
  static int onUserMessage(WebKitWebView*, WebKitUserMessage* message, WebView* self);

  WebKitWebView* view_;  // referenced (sunk)
  GtkWidget* container_ = nullptr;  // the runtime's; referenced while the view is in it
  FrameLoadDelegate* frameLoadDelegate_ = nullptr;  // referenced
  UIDelegate* uiDelegate_ = nullptr;                // referenced
  bool committed_ = false;  // the load in progress has committed
  bool failed_ = false;     // the load in progress has failed
  // The widget was destroyed (its window closed): every operation does nothing from then on.
  bool destroyed_ = false;
  // A view that never loaded anything has no page to run scripts in (the engine would not
  // answer an evaluation).
  bool everLoaded_ = false;
};

}  // namespace webengine
