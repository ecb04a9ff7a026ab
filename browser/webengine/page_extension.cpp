// The page extension: loaded by the engine into each of its page processes. It defines the
// application's published functions on the window object of every frame, and carries each call
// of one to the view (page_messages.h), waiting with the process's main loop running until the
// view replies, so the page's script sees the application's result as the call's value.
//
// Entries. At every new window object the extension asks the view for the published functions
// and, for each (newest first), walks its dotted name from the window object: a missing object
// on the way is created empty, an existing one is kept; the last segment is defined as a new
// function object only when the property is undefined (a page's own function of that name stays).
// The function object most recently defined for an entry is the only one that calls it: a
// function object of an earlier page, or of a frame defined earlier, answers undefined, as does
// one whose entry was withdrawn.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/value_node.h"
#include "browser/webengine/page_messages.h"

namespace {

struct Entry {
  uint64_t identifier;
  std::string name;
};

WebKitWebExtension* gExtension = nullptr;
std::vector<Entry> gEntries;  // as the view last listed them, newest first
// The function object most recently defined for each entry.
std::unordered_map<uint64_t, JSObjectRef> gPageFunctions;
// The page of each global context that holds published functions (page identifiers: a page may
// be gone by the time one of its functions is called).
std::unordered_map<JSGlobalContextRef, uint64_t> gContextPages;

// Owner of one JSStringRef.
class PageString {
 public:
  explicit PageString(const char* utf8) : string_(JSStringCreateWithUTF8CString(utf8)) {}
  explicit PageString(JSStringRef adopted) : string_(adopted) {}
  PageString(const PageString&) = delete;
  PageString& operator=(const PageString&) = delete;
  ~PageString() {
    if (string_) JSStringRelease(string_);
  }
  JSStringRef get() const { return string_; }
  std::string utf8() const {
    if (!string_) return {};
    std::string text(JSStringGetMaximumUTF8CStringSize(string_), '\0');
    size_t written = JSStringGetUTF8CString(string_, text.data(), text.size());
    text.resize(written ? written - 1 : 0);
    return text;
  }

 private:
  JSStringRef string_;
};

// Sends `message` to the view and runs the main loop until the reply (null when none came).
GVariant* sendAndWait(WebKitWebPage* page, WebKitUserMessage* message) {
  struct Pending {
    bool done = false;
    GVariant* parameters = nullptr;
  } pending;
  webkit_web_page_send_message_to_view(
      page, message, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        WebKitUserMessage* reply =
            webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
        if (reply) {
          if (GVariant* parameters = webkit_user_message_get_parameters(reply)) {
            pending->parameters = g_variant_ref(parameters);
          }
          g_object_unref(reply);
        }
        pending->done = true;
      },
      &pending);
  while (!pending.done) g_main_context_iteration(nullptr, TRUE);
  return pending.parameters;
}

ValueNode* nodeFromPageValue(JSContextRef context, JSValueRef value) {
  switch (JSValueGetType(context, value)) {
    case kJSTypeUndefined:
      return newValueNode(kValueUndefined);
    case kJSTypeNull:
      return newValueNode(kValueNull);
    case kJSTypeBoolean:
      return newBooleanNode(JSValueToBoolean(context, value));
    case kJSTypeNumber:
    case kJSTypeString: {
      PageString text(JSValueToStringCopy(context, value, nullptr));
      return newValueNode(JSValueIsNumber(context, value) ? kValueNumber : kValueString,
                          text.utf8());
    }
    case kJSTypeObject:
      return newValueNode(kValueObject);
    default:
      return newValueNode(kValueUndefined);
  }
}

JSValueRef pageValueFromNode(JSContextRef context, const ValueNode* node) {
  switch (node ? node->kind : kValueUndefined) {
    case kValueNull:
      return JSValueMakeNull(context);
    case kValueBoolean:
      return JSValueMakeBoolean(context, node->payload.boolean != 0);
    case kValueNumber: {
      PageString text(node->payload.text);
      return JSValueMakeNumber(context,
                               JSValueToNumber(context, JSValueMakeString(context, text.get()), nullptr));
    }
    case kValueString: {
      PageString text(node->payload.text);
      return JSValueMakeString(context, text.get());
    }
    default:
      return JSValueMakeUndefined(context);
  }
}

JSValueRef pageFunctionCallback(JSContextRef context, JSObjectRef function, JSObjectRef,
                                size_t argumentCount, const JSValueRef arguments[], JSValueRef*) {
  const Entry* entry = nullptr;
  for (const Entry& candidate : gEntries) {
    auto found = gPageFunctions.find(candidate.identifier);
    if (found != gPageFunctions.end() && found->second == function) {
      entry = &candidate;
      break;
    }
  }
  auto page = gContextPages.find(JSContextGetGlobalContext(context));
  WebKitWebPage* webPage =
      page == gContextPages.end() ? nullptr : webkit_web_extension_get_page(gExtension, page->second);
  if (!entry || !webPage) return JSValueMakeUndefined(context);

  ValueListBuilder list;
  for (size_t i = 0; i < argumentCount; ++i) list.append(nodeFromPageValue(context, arguments[i]));
  ValueList argumentList = list.finish();
  GVariant* parameters = g_variant_new("(t@a(is))", static_cast<guint64>(entry->identifier),
                                       webengine::variantFromList(argumentList.get()));
  GVariant* reply = sendAndWait(webPage, webkit_user_message_new(webengine::kMessageCall, parameters));
  ValueList result(webengine::nodeFromVariant(reply));
  if (reply) g_variant_unref(reply);
  return pageValueFromNode(context, result.get());
}

void refreshEntries(WebKitWebPage* page) {
  GVariant* reply = sendAndWait(page, webkit_user_message_new(webengine::kMessageFunctions, nullptr));
  std::vector<Entry> entries;
  if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("a(ts)"))) {
    GVariantIter iter;
    g_variant_iter_init(&iter, reply);
    guint64 identifier = 0;
    const char* name = nullptr;
    while (g_variant_iter_next(&iter, "(t&s)", &identifier, &name)) entries.push_back({identifier, name});
  }
  if (reply) g_variant_unref(reply);
  std::unordered_map<uint64_t, JSObjectRef> kept;
  for (const Entry& entry : entries) {
    auto found = gPageFunctions.find(entry.identifier);
    if (found != gPageFunctions.end()) kept.insert(*found);
  }
  gPageFunctions.swap(kept);
  gEntries.swap(entries);
}

void installPageFunctions(JSGlobalContextRef context, JSObjectRef window) {
  for (const Entry& entry : gEntries) {
    JSObjectRef object = window;
    size_t start = 0;
    for (size_t dot; (dot = entry.name.find('.', start)) != std::string::npos; start = dot + 1) {
      PageString segment(entry.name.substr(start, dot - start).c_str());
      JSValueRef value = JSObjectGetProperty(context, object, segment.get(), nullptr);
      if (!value || JSValueIsUndefined(context, value)) {
        JSObjectRef created = JSObjectMake(context, nullptr, nullptr);
        JSObjectSetProperty(context, object, segment.get(), created, kJSPropertyAttributeNone, nullptr);
        object = created;
      } else {
        object = JSValueToObject(context, value, nullptr);
        if (!object) break;
      }
    }
    if (!object) continue;
    PageString last(entry.name.substr(start).c_str());
    JSValueRef existing = JSObjectGetProperty(context, object, last.get(), nullptr);
    if (existing && !JSValueIsUndefined(context, existing)) continue;
    JSObjectRef function = JSObjectMakeFunctionWithCallback(context, last.get(), pageFunctionCallback);
    JSObjectSetProperty(context, object, last.get(), function, kJSPropertyAttributeNone, nullptr);
    gPageFunctions[entry.identifier] = function;
  }
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  refreshEntries(page);
  if (gEntries.empty()) return;
  // The page's script engine is driven through its C interface, whose context this accessor
  // alone gives.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!context) return;
  gContextPages[context] = webkit_web_page_get_id(page);
  installPageFunctions(context, JSContextGetGlobalObject(context));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  gExtension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
