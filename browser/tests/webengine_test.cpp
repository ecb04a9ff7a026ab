// The web-engine layer on real pages: load events in order, committed URLs after redirects,
// errors of failed and cancelled loads, evaluation results, page calls through the bridge, and
// the context menu.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/tests/http_test_server.h"
#include "browser/tests/test_support.h"
#include "browser/webengine/context_menu.h"
#include "browser/webengine/delegates.h"
#include "browser/webengine/web_engine.h"
#include "browser/webengine/web_view.h"

namespace {

using webengine::WebView;

class RecordingDelegate final : public webengine::FrameLoadDelegate {
 public:
  std::vector<std::string> events;  // without titles, which may come before or after a finish
  int titles = 0;
  bool done = false;
  std::string committedURL;
  webengine::WebError error;

  void didStartProvisionalLoad(WebView&) override {
    events.push_back("start");
    done = false;
  }
  void didReceiveServerRedirectForProvisionalLoad(WebView&) override { events.push_back("redirect"); }
  void didFailProvisionalLoad(WebView&, const webengine::WebError& e) override {
    events.push_back("failProvisional");
    error = e;
    done = true;
  }
  void didCommitLoad(WebView&, const std::string& url) override {
    events.push_back("commit");
    committedURL = url;
  }
  void didReceiveTitle(WebView&) override { ++titles; }
  void didFinishLoad(WebView&) override {
    events.push_back("finish");
    done = true;
  }
  void didFailLoad(WebView&, const webengine::WebError& e) override {
    events.push_back("fail");
    error = e;
    done = true;
  }
  bool ended() const { return done; }
};

class EchoBridge final : public webengine::PageBridge {
 public:
  std::vector<webengine::PublishedFunction> functions;
  std::vector<std::string> calls;
  std::vector<webengine::PublishedFunction> publishedFunctions() override { return functions; }
  void pageCall(WebView&, uint64_t identifier, ValueList arguments,
                std::unique_ptr<webengine::PageReply> reply) override {
    std::string call = std::to_string(identifier) + ":";
    for (const ValueNode* node = arguments.get(); node; node = node->next) {
      call += " " + std::to_string(node->kind);
      if (node->kind == kValueNumber || node->kind == kValueString) call += "=" + std::string(node->payload.text);
    }
    calls.push_back(call);
    // Answers the first argument back, later (from the loop), as the browser does.
    ValueNode* first = arguments.release();
    if (first) {
      freeValueList(first->next);
      first->next = nullptr;
    }
    auto* pending = new std::pair<std::unique_ptr<webengine::PageReply>, ValueList>(std::move(reply), ValueList(first));
    g_idle_add_once(
        [](gpointer data) {
          std::unique_ptr<std::pair<std::unique_ptr<webengine::PageReply>, ValueList>> owned(
              static_cast<std::pair<std::unique_ptr<webengine::PageReply>, ValueList>*>(data));
          owned->first->send(owned->second.get());
        },
        pending);
  }
};

class WebEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(openDisplay());
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    container_ = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window_), container_);
    gtk_widget_show_all(window_);
    view_ = WebView::create();
    ASSERT_NE(view_, nullptr);
    delegate_ = new RecordingDelegate;
    view_->setFrameLoadDelegate(delegate_);
    view_->setHostWindow(container_);
    view_->initWithFrame(0, 0, 400, 300);
    webengine::setPageBridge(&bridge_);
    folder_ = testFolder("webengine");
  }
  void TearDown() override {
    webengine::setPageBridge(nullptr);
    if (view_) view_->release();
    if (delegate_) delegate_->release();
    if (window_) gtk_widget_destroy(window_);
  }
  // Loads `url` and runs until the load ends.
  void load(const std::string& url) {
    delegate_->events.clear();
    delegate_->done = false;
    view_->loadURL(url);
    ASSERT_TRUE(runUntil([this] { return delegate_->ended(); })) << url;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* container_ = nullptr;
  WebView* view_ = nullptr;
  RecordingDelegate* delegate_ = nullptr;
  EchoBridge bridge_;
  std::string folder_;
};

TEST_F(WebEngineTest, LoadEventsArriveInOrderWithTheCommittedURL) {
  std::string file = folder_ + "/a.html";
  writeFile(file, "<!DOCTYPE html><title>A</title><p>a</p>");
  load("file://" + file);
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start", "commit", "finish"}));
  EXPECT_EQ(delegate_->committedURL, "file://" + file);
  EXPECT_TRUE(runUntil([this] { return delegate_->titles > 0; }));

  TestHttpServer server;
  load(server.url("/redirect"));
  EXPECT_EQ(delegate_->committedURL, server.url("/page?redirected"));
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start", "redirect", "commit", "finish"}));
}

TEST_F(WebEngineTest, FailedLoadsCarryTheURLDomainCodes) {
  load("http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/");
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start", "failProvisional"}));
  EXPECT_EQ(delegate_->error.domain, webengine::kURLErrorDomain);
  EXPECT_EQ(delegate_->error.code, webengine::kURLErrorNotConnected);
  EXPECT_TRUE(delegate_->error.description.has_value());

  TestHttpServer server;
  delegate_->events.clear();
  delegate_->done = false;
  view_->loadURL(server.url("/slow"));
  ASSERT_TRUE(runUntil([this] { return !delegate_->events.empty() && delegate_->events.back() == "commit"; }));
  view_->stopLoading();
  ASSERT_TRUE(runUntil([this] { return delegate_->ended(); }));
  EXPECT_EQ(delegate_->events.back(), "fail");
  EXPECT_EQ(delegate_->error.domain, webengine::kURLErrorDomain);
  EXPECT_EQ(delegate_->error.code, webengine::kURLErrorCancelled);
}

TEST_F(WebEngineTest, EvaluationGivesTextOfSimpleResultsOnly) {
  std::string file = folder_ + "/e.html";
  writeFile(file, "<!DOCTYPE html><title>E</title><div style='width:3000px;height:2000px'></div>");
  load("file://" + file);
  struct Case {
    const char* script;
    bool evaluated;
    std::optional<std::string> text;
  } cases[] = {
      {"'a' + 'b'", true, "ab"},
      {"1.5 * 2", true, "3"},
      {"0.1", true, "0.1"},
      {"true", true, "true"},
      {"undefined", true, std::nullopt},
      {"({a: 1})", true, std::nullopt},
      {"throw new Error('no')", true, std::nullopt},
      {"this is not a script", true, std::nullopt},
  };
  for (const Case& c : cases) {
    webengine::Evaluation result = view_->evaluate(c.script);
    EXPECT_EQ(result.evaluated, c.evaluated) << c.script;
    EXPECT_EQ(result.text, c.text) << c.script;
  }
  EXPECT_GE(view_->documentScrollSize(false).value_or(0), 3000);
  EXPECT_GE(view_->documentScrollSize(true).value_or(0), 2000);
}

TEST_F(WebEngineTest, PageCallsReachTheBridgeAndReturnItsReply) {
  bridge_.functions = {{7, "app.echo"}, {8, "plain"}};
  std::string file = folder_ + "/call.html";
  writeFile(file, "<!DOCTYPE html><title>call</title>");
  load("file://" + file);
  struct Case {
    const char* script;
    std::optional<std::string> result;
    const char* call;
  } cases[] = {
      {"app.echo(1.5, 'two', true, null, undefined, {})", "1.5", "7: 3=1.5 4=two 2 1 0 6"},
      {"typeof plain('x')", "string", "8: 4=x"},
      {"String(plain())", "undefined", "8:"},
      {"plain(false) === false", "true", "8: 2"},
  };
  for (const Case& c : cases) {
    bridge_.calls.clear();
    webengine::Evaluation result = view_->evaluate(c.script);
    EXPECT_EQ(result.text, c.result) << c.script;
    ASSERT_EQ(bridge_.calls.size(), 1u) << c.script;
    EXPECT_EQ(bridge_.calls[0], c.call) << c.script;
  }
}

TEST(ContextMenu, KeepsOnlyCutCopyAndPasteOfTheStockItems) {
  ASSERT_TRUE(openDisplay());
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action :
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}) {
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
  }
  webengine::ContextMenu items(menu);
  std::vector<int> identifiers;
  for (int i = 0; i < items.itemCount(); ++i) identifiers.push_back(*items.itemIdentifier(i));
  EXPECT_EQ(identifiers[1], webengine::kMenuItemCut);
  EXPECT_EQ(identifiers[3], webengine::kMenuItemCopy);
  EXPECT_EQ(identifiers[5], webengine::kMenuItemPaste);
  EXPECT_FALSE(items.itemIdentifier(7).has_value());
  g_object_unref(menu);
}

}  // namespace
