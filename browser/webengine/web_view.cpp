/*
 * Wraps an engine view widget in the reference-counted WebView and forwards engine signals to its
 * frame-load and UI delegates. It also answers the page extension's messages through the
 * process-wide PageBridge. Each signal handler holds a ScopedRef on the view and on the delegate
 * it calls, so a delegate that drops references cannot free either mid-call. Page calls pass from
 * onUserMessage through listFromVariant to PageBridge::pageCall, together with a PageReply that
 * sends the result back. evaluate blocks by running the main loop through iterateUntil until the
 * engine's callback fills in its result.
 */
#include "browser/webengine/web_view.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>

#include "browser/webengine/context_menu.h"
#include "browser/webengine/delegates.h"
#include "browser/webengine/page_messages.h"
#include "browser/webengine/web_engine.h"

namespace webengine {

namespace {

// Set by setPageBridge. While it is null, the function list goes out empty and every call gets the
// undefined reply.
PageBridge* gBridge = nullptr;

// Holds a reference for the length of a scope: a delegate may drop the view's last other one.
template <typename T>
class ScopedRef {
 public:
  explicit ScopedRef(T* object) : object_(object) {
    if (object_) object_->addRef();
  }
  ScopedRef(const ScopedRef&) = delete;
  ScopedRef& operator=(const ScopedRef&) = delete;
  ~ScopedRef() {
    if (object_) object_->release();
  }
  T* get() const { return object_; }

 private:
  T* object_;
};

void replyToFunctions(WebKitUserMessage* message) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ts)"));
  if (gBridge) {
    // Functions go out in the order publishedFunctions returns them, each identifier widened to
    // guint64 for the "t" field.
    for (const PublishedFunction& function : gBridge->publishedFunctions()) {
      g_variant_builder_add(&builder, "(ts)", static_cast<guint64>(function.identifier),
                            function.name.c_str());
    }
  }
  WebKitUserMessage* reply =
      webkit_user_message_new(kMessageFunctions, g_variant_builder_end(&builder));
  webkit_user_message_send_reply(message, reply);
}

}  // namespace

// --- PageReply -----------------------------------------------------------------------------------

PageReply::PageReply(WebKitUserMessage* message)
    : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}

PageReply::~PageReply() { send(nullptr); }

void PageReply::send(const ValueNode* result) {
  if (!message_) return;
  // A null result makes variantFromNode send undefined. Clearing message_ afterwards makes later
  // calls, and the destructor's send, do nothing.
  webkit_user_message_send_reply(message_, webkit_user_message_new(kMessageCall, variantFromNode(result)));
  g_clear_object(&message_);
}

void setPageBridge(PageBridge* bridge) { gBridge = bridge; }

// --- WebView -------------------------------------------------------------------------------------

WebView* WebView::create() {
  WebKitWebContext* context = engineContext();
  if (!context) return nullptr;
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "settings", standardPreferences(), nullptr));
  if (!widget) return nullptr;
  // The new widget's floating reference is sunk, so the WebView holds a reference of its own,
  // which the destructor drops.
  return new WebView(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
}

WebView::WebView(WebKitWebView* view) : view_(view) {
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(onTitle), this);
  g_signal_connect(view_, "notify::favicon", G_CALLBACK(onIcon), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(onUserMessage), this);
  g_signal_connect(view_, "destroy", G_CALLBACK(+[](GtkWidget*, WebView* self) { self->destroyed_ = true; }),
                   this);
}

WebView::~WebView() {
  // Handlers are disconnected first, so removing and destroying the widget below emit nothing into
  // a view that is being deleted.
  g_signal_handlers_disconnect_by_data(view_, this);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_))) {
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
  }
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  if (frameLoadDelegate_) frameLoadDelegate_->release();
  if (uiDelegate_) uiDelegate_->release();
}

void WebView::setFrameLoadDelegate(FrameLoadDelegate* delegate) {
  // The new delegate is referenced before the old one is released, so setting the same delegate
  // again never drops its count to zero.
  if (delegate) delegate->addRef();
  if (frameLoadDelegate_) frameLoadDelegate_->release();
  frameLoadDelegate_ = delegate;
}

void WebView::setUIDelegate(UIDelegate* delegate) {
  if (delegate) delegate->addRef();
  if (uiDelegate_) uiDelegate_->release();
  uiDelegate_ = delegate;
}

void WebView::setHostWindow(GtkWidget* container) { container_ = container; }

void WebView::initWithFrame(int x, int y, int width, int height) {
  if (destroyed_) return;
  // Only a GtkFixed container can place the view at an x and y; without one the call does nothing.
  // Negative sizes are clamped to 0.
  if (!container_ || !GTK_IS_FIXED(container_)) return;
  gtk_widget_set_size_request(GTK_WIDGET(view_), std::max(width, 0), std::max(height, 0));
  gtk_fixed_put(GTK_FIXED(container_), GTK_WIDGET(view_), x, y);
  gtk_widget_show(GTK_WIDGET(view_));
}

void WebView::setApplicationNameForUserAgent(const std::string& name) {
  if (destroyed_) return;
  webkit_settings_set_user_agent_with_application_details(webkit_web_view_get_settings(view_),
                                                          name.c_str(), nullptr);
}

void WebView::loadURL(const std::string& url) {
  if (destroyed_) return;
  // From here on evaluations run; before the first load they return at once, unevaluated.
  everLoaded_ = true;
  WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
  webkit_web_view_load_request(view_, request);
  g_object_unref(request);
}

void WebView::stopLoading() {
  if (!destroyed_) webkit_web_view_stop_loading(view_);
}
bool WebView::canGoBack() const { return !destroyed_ && webkit_web_view_can_go_back(view_); }
bool WebView::canGoForward() const { return !destroyed_ && webkit_web_view_can_go_forward(view_); }
void WebView::goBack() {
  if (!destroyed_) webkit_web_view_go_back(view_);
}
void WebView::goForward() {
  if (!destroyed_) webkit_web_view_go_forward(view_);
}

Evaluation WebView::evaluate(const std::string& script) {
  // Lives on this frame. The callback gets its address, and iterateUntil does not return until the
  // callback has set done, so the frame outlives every use.
  struct Pending {
    bool done = false;
    Evaluation result;
  } pending;
  if (destroyed_ || !everLoaded_) return pending.result;
  // The main loop below may run delegates that release the view; this reference keeps it alive
  // until the result is returned.
  ScopedRef<WebView> keep(this);
  webkit_web_view_evaluate_javascript(
      view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          pending->result.evaluated = true;
          if (jsc_value_is_string(value) || jsc_value_is_number(value) ||
              jsc_value_is_boolean(value)) {
            char* text = jsc_value_to_string(value);
            pending->result.text = text;
            g_free(text);
          }
          g_object_unref(value);
        } else {
          // A script that threw still counts as evaluated, with no text; any other error means it
          // could not run.
          pending->result.evaluated =
              g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED);
          g_clear_error(&error);
        }
        pending->done = true;
      },
      &pending);
  iterateUntil(pending.done);
  return pending.result;
}

void WebView::evaluateAndForget(const std::string& script) {
  if (destroyed_ || !everLoaded_) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::optional<int> WebView::documentScrollSize(bool height) {
  Evaluation size = evaluate(height ? "document.documentElement.scrollHeight"
                                    : "document.documentElement.scrollWidth");
  if (!size.text) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(size.text->c_str(), &end, 10);
  // The whole text must be a base-10 integer: "1200" gives 1200, while "12.5" stops at '.' and an
  // empty text reads nothing, so both give nothing.
  if (end == size.text->c_str() || *end) return std::nullopt;
  return static_cast<int>(value);
}

void WebView::move(int x, int y, int width, int height) {
  if (destroyed_) return;
  GtkWidget* widget = GTK_WIDGET(view_);
  // The view is moved only while it sits in a GtkFixed; the size request applies in any case.
  if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && GTK_IS_FIXED(parent)) {
    gtk_fixed_move(GTK_FIXED(parent), widget, x, y);
  }
  gtk_widget_set_size_request(widget, std::max(width, 0), std::max(height, 0));
}

void WebView::show(bool visible) {
  if (!destroyed_) gtk_widget_set_visible(GTK_WIDGET(view_), visible);
}
bool WebView::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(view_)); }

// --- Engine events -------------------------------------------------------------------------------

void WebView::onLoadChanged(WebKitWebView* view, int event, WebView* self) {
  ScopedRef<WebView> keep(self);
  ScopedRef<FrameLoadDelegate> delegate(self->frameLoadDelegate_);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A new load starts with both flags cleared, so the commit or failure of an earlier load
      // does not carry over.
      self->committed_ = false;
      self->failed_ = false;
      if (delegate.get()) delegate.get()->didStartProvisionalLoad(*self);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      if (delegate.get()) delegate.get()->didReceiveServerRedirectForProvisionalLoad(*self);
      break;
    case WEBKIT_LOAD_COMMITTED: {
      self->committed_ = true;
      const char* uri = webkit_web_view_get_uri(view);
      if (delegate.get() && uri) delegate.get()->didCommitLoad(*self, uri);
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      // The engine ends a failed load with a finish too; the delegate hears of the failure only.
      if (!self->failed_ && delegate.get()) delegate.get()->didFinishLoad(*self);
      break;
  }
}

int WebView::onLoadFailed(WebKitWebView*, int event, char*, void* error, WebView* self) {
  ScopedRef<WebView> keep(self);
  ScopedRef<FrameLoadDelegate> delegate(self->frameLoadDelegate_);
  // Set before the delegate is called, so the finish event the engine sends after a failure is not
  // reported as didFinishLoad.
  self->failed_ = true;
  WebError web = webErrorFromGError(static_cast<GError*>(error));
  if (delegate.get()) {
    // A failure before commit is provisional. Once the load has committed, in this event or
    // earlier, it is a failure of the load itself.
    if (event == WEBKIT_LOAD_COMMITTED || self->committed_) {
      delegate.get()->didFailLoad(*self, web);
    } else {
      delegate.get()->didFailProvisionalLoad(*self, web);
    }
  }
  return TRUE;  // no error page
}

void WebView::onTitle(WebKitWebView*, void*, WebView* self) {
  ScopedRef<WebView> keep(self);
  ScopedRef<FrameLoadDelegate> delegate(self->frameLoadDelegate_);
  if (delegate.get()) delegate.get()->didReceiveTitle(*self);
}

void WebView::onIcon(WebKitWebView*, void*, WebView* self) {
  ScopedRef<WebView> keep(self);
  ScopedRef<FrameLoadDelegate> delegate(self->frameLoadDelegate_);
  if (delegate.get()) delegate.get()->didReceiveIcon(*self);
}

int WebView::onContextMenu(WebKitWebView*, void* menu, void*, void*, WebView* self) {
  ScopedRef<WebView> keep(self);
  ScopedRef<UIDelegate> delegate(self->uiDelegate_);
  if (delegate.get()) {
    // The delegate edits the engine's own menu through this wrapper.
    ContextMenu items(static_cast<WebKitContextMenu*>(menu));
    delegate.get()->contextMenuItemsForElement(*self, items);
  }
  return FALSE;  // show what is left
}

int WebView::onUserMessage(WebKitWebView*, WebKitUserMessage* message, WebView* self) {
  const char* name = webkit_user_message_get_name(message);
  // The function list is answered at once; returning TRUE tells the engine the message was
  // handled.
  if (g_strcmp0(name, kMessageFunctions) == 0) {
    replyToFunctions(message);
    return TRUE;
  }
  // Messages with other names are left to the engine.
  if (g_strcmp0(name, kMessageCall) != 0) return FALSE;
  // Made before the checks, so every early return below still answers: the PageReply's destructor
  // sends undefined.
  auto reply = std::make_unique<PageReply>(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!gBridge || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ta(is))"))) {
    return TRUE;  // the reply answers undefined
  }
  guint64 identifier = 0;
  GVariant* arguments = nullptr;
  g_variant_get(parameters, "(t@a(is))", &identifier, &arguments);
  ValueList list = listFromVariant(arguments);
  // listFromVariant only reads the children, so the reference g_variant_get gave is dropped here.
  g_variant_unref(arguments);
  ScopedRef<WebView> keep(self);
  // The bridge takes the reply and may send it now or later; until then the PageReply keeps the
  // message referenced.
  gBridge->pageCall(*self, identifier, std::move(list), std::move(reply));
  return TRUE;
}

}  // namespace webengine
