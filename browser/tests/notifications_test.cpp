// Rules of the notifications that need no page: the codes scripts receive for load errors, and
// the context menu reduced to Cut, Copy and Paste.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "browser/notifications.h"
#include "browser/tests/test_support.h"
#include "browser/webengine/context_menu.h"
#include "browser/webengine/web_view.h"

namespace {

// Plain WebError values: code 7 with an empty domain and -1009 in CFURLErrorDomain become -199,
// -999 in CFURLErrorDomain becomes -17, and every other code or domain passes through unchanged;
// the domain must match exactly, so "CFURLErrorDomainX" keeps -1009.
TEST(MapLoadError, TranslatesTheEngineCodesScriptsKnow) {
  struct Case {
    const char* domain;
    int code;
    int mapped;
  } cases[] = {
      {"", 7, -199},
      {"", 8, 8},
      {"", -999, -999},
      {"CFURLErrorDomain", -1009, -199},
      {"CFURLErrorDomain", -999, -17},
      {"CFURLErrorDomain", -1001, -1001},
      {"CFURLErrorDomain", 7, 7},
      {"WebKitNetworkError", -999, -999},
      {"g-io-error-quark", 1, 1},
      {"CFURLErrorDomainX", -1009, -1009},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapLoadError({c.domain, c.code, std::nullopt}), c.mapped) << c.domain << " " << c.code;
  }
}

// Real GErrors go through webErrorFromGError first: cancellation from WebKit or GIO becomes -17, a
// refused connection, unreachable host or unresolved name becomes -199, and other codes stay as
// they are; the GError message becomes the description.
TEST(MapLoadError, EngineErrorsBecomeURLDomainErrors) {
  struct Case {
    GQuark domain;
    int code;
    int mapped;
  } cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, -17},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, -17},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, -199},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, -199},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, -199},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, G_IO_ERROR_NOT_FOUND},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL},
  };
  for (const Case& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "described");
    webengine::WebError web = webengine::webErrorFromGError(error);
    EXPECT_EQ(mapLoadError(web), c.mapped) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(web.description, "described");
    // Each case frees its own GError after both checks.
    g_error_free(error);
  }
}

TEST(ContextMenu, BrowserKeepsOnlyTheEditItemsItHolds) {
  // A display and a live view are needed because contextMenuItemsForElement takes a view.
  ASSERT_TRUE(openDisplay());
  webengine::WebView* view = webengine::WebView::create();
  ASSERT_NE(view, nullptr);
  struct Case {
    std::vector<WebKitContextMenuAction> items;
    std::vector<int> kept;
  } cases[] = {
      {{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       {webengine::kMenuItemCut, webengine::kMenuItemCopy, webengine::kMenuItemPaste}},
      {{WEBKIT_CONTEXT_MENU_ACTION_COPY}, {webengine::kMenuItemCopy}},
      {{WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (WebKitContextMenuAction action : c.items) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
    }
    // Every case ends with a separator, the empty case included, and none of the expected lists
    // holds one, so separators are dropped along with every action other than Cut, Copy and Paste.
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webengine::ContextMenu items(menu);
    auto* delegate = new BrowserUIDelegate;
    delegate->contextMenuItemsForElement(*view, items);
    // The delegate and this case's menu are released before the next case; the view is released
    // once after the loop.
    delegate->release();
    std::vector<int> kept;
    // The kept identifiers are read in menu order, so the first case expects Cut, Copy, Paste in
    // the order they were appended.
    for (int i = 0; i < items.itemCount(); ++i) kept.push_back(*items.itemIdentifier(i));
    EXPECT_EQ(kept, c.kept);
    g_object_unref(menu);
  }
  view->release();
}

}  // namespace
