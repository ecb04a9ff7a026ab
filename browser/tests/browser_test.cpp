// Browser objects from script on real pages: the life cycle and its failure rules, navigation,
// the four notifications, load errors, the proxy, the user agent, cookies and the view.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "browser/tests/http_test_server.h"
#include "browser/tests/script_fixture.h"

namespace {

std::string fileURL(const std::string& path) { return "file://" + path; }

class BrowserLifecycle : public BrowserScriptTest {};

TEST_F(BrowserLifecycle, ConstructedWithoutURIShowsNothingAndTearsDownTwice) {
  EXPECT_EQ(eval("openBrowser(); Nuv.wait(300); b.getURI() + '|' + log.length"), "|0");
  EXPECT_EQ(eval("b.getDocumentWidth() >= 0 && b.canNavigate(true)"), "false");
  EXPECT_EQ(eval("String(b.canStop())"), "undefined");
  EXPECT_EQ(eval("b.destruct(win); b.destruct(win); b.getURI()"), "");
  // After _destruct: no view, operations answer as the view-less rules say.
  EXPECT_EQ(eval("b.setURI('x:y'); [b.getURI(), b.canNavigate(), b.getDocumentHeight(), "
                 "b.callJSFunction('f', [])].join()"),
            "x:y,false,0,");
  EXPECT_EQ(eval("String(b.callJSFunction('f', []))"), "null");
  EXPECT_EQ(eval("b.close(); b.close(); b._destruct(win); 'ok'"), "ok");
  for (const char* operation : {"b.setURI('a')", "b.getURI()", "b.setView(0, 0, 1, 1)",
                                "b.showView(true)", "b.callJSFunction('f', [])",
                                "b.addJSFunction('f', function () {})", "b._construct(win, 0, 0, 1, 1)"}) {
    EXPECT_EQ(eval(std::string(operation) + "; 'no error'"), "throws Error: " +
                  std::string(operation).substr(2, std::string(operation).find('(') - 2) +
                  ": the Browser is closed")
        << operation;
  }
  eval("b = null");
}

TEST_F(BrowserLifecycle, BadArgumentsGetClearErrors) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"new Browser(42)", "throws TypeError: Browser: the URI must be a string"},
      {"new Browser().setURI({})", "throws TypeError: setURI: the URI must be a string"},
      {"new Browser()._construct({}, 0, 0, 10, 10)",
       "throws TypeError: _construct: the window is not an open runtime window"},
      {"new Browser()._construct(new Browser(), 0, 0, 10, 10)",
       "throws TypeError: _construct: the window is not an open runtime window"},
      {"new Browser()._construct(7, 0, 0, 10, 10)",
       "throws TypeError: _construct: the window is not an open runtime window"},
      {"var w2 = new Nuv.Window(); w2.close(); new Browser()._construct(w2, 0, 0, 10, 10)",
       "throws TypeError: _construct: the window is not an open runtime window"},
      {"new Browser()._construct(win, 0, 0, -5, 10)", "throws Error: "},
      // Host functions called on an object with host data of another kind.
      {"browser.getURI.call(win)", "throws TypeError: getURI: not a Browser"},
      {"browser.close.call(win)", "throws TypeError: close: not a Browser"},
      {"browser._destruct.call(win)", "throws TypeError: _destruct: not a Browser"},
  };
  for (const Case& c : cases) {
    std::string result = eval(c.script);
    EXPECT_EQ(result.substr(0, std::string(c.error).size()), c.error) << c.script;
  }
  // A second _construct would orphan the first view.
  EXPECT_EQ(eval("openBrowser(); b._construct(win, 0, 0, 10, 10)"),
            "throws Error: _construct: the Browser already has a view");
}

TEST_F(BrowserLifecycle, NotificationPostedBeforeDestructIsDropped) {
  std::string page = folder_ + "/p.html";
  writeFile(page, "<!DOCTYPE html><title>p</title>");
  // A load's start posts "sizedCallback" then "loadingCallback" together; destructing in the
  // first drops the second.
  eval("openBrowser(); b.sizedCallback = function () { log.push('sized'); b.destruct(win); };");
  eval("b.setURI(" + quote(page) + ")");
  ASSERT_TRUE(waitFor("log.length > 0"));
  eval("Nuv.wait(500)");
  EXPECT_EQ(eval("log.join()"), "sized");
}

TEST_F(BrowserLifecycle, CloseWithAViewTearsItDownFirst) {
  std::string page = folder_ + "/c.html";
  writeFile(page, "<!DOCTYPE html><title>c</title>");
  // Closed while its load runs: the view's later events find no Browser and nothing is delivered.
  eval("openBrowser(" + quote(page) + "); b.addJSFunction('gone', function () {}); b.close();");
  eval("Nuv.wait(1000)");
  EXPECT_EQ(eval("log.join()"), "");
  EXPECT_EQ(eval("b.getURI()"), "throws Error: getURI: the Browser is closed");
  // Its published functions went with it.
  EXPECT_EQ(eval("openBrowser(" + quote(page) + "); Nuv.wait(20000, function () { return ended(); }); "
                 "b.callJSFunction('(function () { return typeof gone; })', [])"),
            "undefined");
}

class BrowserNavigation : public BrowserScriptTest {};

TEST_F(BrowserNavigation, LocalPagesLoadWithNotificationsInOrder) {
  std::string page = folder_ + "/first page.html";
  writeFile(page, "<!DOCTYPE html><title>first</title><p>first</p>");
  EXPECT_EQ(eval("openBrowser(" + quote(page) + "); Nuv.wait(20000, function () { return ended(); }); "
                 "log.indexOf('loaded') > 0"),
            "true");
  std::string url = "file://" + folder_ + "/first%20page.html";
  EXPECT_EQ(eval("b.getURI()"), url);
  // start: sized (the URI as set), loading; commit: sized with the committed URL; finish: sized,
  // loaded. Titles add "sized" lines of their own anywhere after the commit.
  EXPECT_EQ(eval("log.slice(0, 3).join('|')"), "sized " + page + "|loading|sized " + url);
  EXPECT_EQ(eval("log.slice(log.indexOf('loaded') - 1, log.indexOf('loaded') + 1).join('|')"),
            "sized " + url + "|loaded");

  // A folder loads as its file URL; a text that names no file is loaded unchanged.
  EXPECT_EQ(eval("load(" + quote(folder_) + ")"), "loaded");
  EXPECT_EQ(eval("b.getURI()"), "file://" + folder_);
  EXPECT_EQ(eval("load(" + quote(fileURL(page)) + ")"), "loaded");
}

TEST_F(BrowserNavigation, RedirectsBackForwardAndDocumentSize) {
  TestHttpServer server;
  eval("openBrowser()");
  EXPECT_EQ(eval("load(" + quote(server.url("/redirect")) + ")"), "loaded");
  EXPECT_EQ(eval("b.getURI()"), server.url("/page?redirected"));
  EXPECT_EQ(eval("[b.canNavigate(true), b.canNavigate(false)].join()"), "false,false");

  std::string big = folder_ + "/big.html";
  writeFile(big, "<!DOCTYPE html><title>big</title><body style='margin:0'>"
                 "<div style='width:3000px;height:2000px'></div><script>function position() "
                 "{ return scrollX + ',' + scrollY; }</script>");
  EXPECT_EQ(eval("load(" + quote(big) + ")"), "loaded");
  EXPECT_EQ(eval("[b.canNavigate(true), b.canNavigate()].join()"), "true,false");
  EXPECT_EQ(eval("[b.getDocumentWidth(), b.getDocumentHeight()].join()"), "3000,2000");
  EXPECT_EQ(eval("b.scrollTo(10, 20); b.callJSFunction('position', [])"), "10,20");

  EXPECT_EQ(eval("var before = ended(); b.doNavigate(true); "
                 "Nuv.wait(20000, function () { return ended() > before; }); b.getURI()"),
            server.url("/page?redirected"));
  EXPECT_EQ(eval("[b.canNavigate(true), b.canNavigate(false)].join()"), "false,true");
  EXPECT_EQ(eval("var before = ended(); b.doNavigate(); "
                 "Nuv.wait(20000, function () { return ended() > before; }); b.getURI()"),
            fileURL(big));
  // doStop does not stop anything.
  EXPECT_EQ(eval("String(b.doStop())"), "undefined");
}

TEST_F(BrowserNavigation, FailedLoadsReportMappedCodes) {
  TestHttpServer server;
  eval("openBrowser()");
  std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/";
  EXPECT_EQ(eval("load(" + quote(refused) + ")"), "notLoaded -199 described");
  EXPECT_EQ(eval("b.getURI()"), refused);  // nothing committed

  // A load replaced by another while it runs is cancelled.
  eval("b.setURI(" + quote(server.url("/slow")) + ")");
  ASSERT_TRUE(waitFor("b.getURI() === " + quote(server.url("/slow")) + " && log.indexOf('sized " +
                      server.url("/slow") + "') >= 0"));
  eval("Nuv.wait(300)");
  EXPECT_EQ(eval("var before = ended(); b.setURI(" + quote(server.url("/page")) +
                 "); Nuv.wait(20000, function () { return log[log.length - 1] === 'loaded' && "
                 "log.join().indexOf('notLoaded') >= 0; }); "
                 "log.filter(function (x) { return x.indexOf('notLoaded') === 0; }).pop()"),
            "notLoaded -17 described");
}

TEST_F(BrowserNavigation, LongURIsLoadWhole) {
  TestHttpServer server;
  std::string query(5000, 'q');
  eval("openBrowser()");
  EXPECT_EQ(eval("load(" + quote(server.url("/page?" + query)) + ")"), "loaded");
  bool seen = false;
  for (const RecordedRequest& request : server.requests()) seen |= request.target == "/page?" + query;
  EXPECT_TRUE(seen);
}

class BrowserNetwork : public BrowserScriptTest {
 protected:
  void TearDown() override {
    BrowserScriptTest::TearDown();
    for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "NUV_HTTP_USER_AGENT"}) ::unsetenv(name);
  }
  static int proxied(const RecordingProxy& proxy, const std::string& url) {
    int count = 0;
    for (const RecordedRequest& request : proxy.requests()) count += request.target == url;
    return count;
  }
};

TEST_F(BrowserNetwork, ProxyIsClearedAfterAFailedLoadAndRestoredAfterTheNextFinishedOne) {
  TestHttpServer server;
  RecordingProxy proxy;
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  eval("openBrowser()");
  std::string first = server.url("/page?1"), second = server.url("/page?2"), third = server.url("/page?3");
  EXPECT_EQ(eval("load(" + quote(first) + ")"), "loaded");
  EXPECT_EQ(proxied(proxy, first), 1);

  // A load that fails before any proxy is asked: a missing local file.
  std::string missing = "file://" + folder_ + "/missing.html";
  EXPECT_EQ(eval("load(" + quote(missing) + ").split(' ')[0]"), "notLoaded");
  // Cleared: the next load goes straight to the server; finishing it restores the proxy. The
  // engine applies proxy settings in its network process without telling when: a load that
  // starts before may still go through the old settings, so each change gets a moment.
  eval("Nuv.wait(500)");
  EXPECT_EQ(eval("load(" + quote(second) + ")"), "loaded");
  EXPECT_EQ(proxied(proxy, second), 0);
  // The engine applies new proxy settings by restarting its network session, which cancels a load
  // that reaches it meanwhile: give the restore a moment before the next load.
  eval("Nuv.wait(500)");
  EXPECT_EQ(eval("load(" + quote(third) + ")"), "loaded");
  EXPECT_EQ(proxied(proxy, third), 1);

  // Without a system proxy the restore leaves the preferences as they are: a failed load leaves
  // later tests of this program without the proxy, which stops with this test.
  ::unsetenv("http_proxy");
  EXPECT_EQ(eval("load(" + quote(missing) + ").split(' ')[0]"), "notLoaded");
  eval("Nuv.wait(500)");
  EXPECT_EQ(eval("load(" + quote(server.url("/page?4")) + ")"), "loaded");
  EXPECT_EQ(proxied(proxy, server.url("/page?4")), 0);
}

TEST_F(BrowserNetwork, UserAgentNamesTheApplicationWhenSet) {
  TestHttpServer server;
  ::setenv("NUV_HTTP_USER_AGENT", "", 1);
  eval("openBrowser()");
  EXPECT_EQ(eval("load(" + quote(server.url("/echo-agent?1")) + ")"), "loaded");
  eval("b.destruct(win); b.close()");
  ::setenv("NUV_HTTP_USER_AGENT", "Bramwick-Test", 1);
  eval("openBrowser()");
  EXPECT_EQ(eval("load(" + quote(server.url("/echo-agent?2")) + ")"), "loaded");
  std::string plain, named;
  for (const RecordedRequest& request : server.requests()) {
    if (request.target == "/echo-agent?1") plain = request.userAgent;
    if (request.target == "/echo-agent?2") named = request.userAgent;
  }
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(plain.find("Bramwick-Test"), std::string::npos) << plain;
  EXPECT_NE(named.find("Bramwick-Test"), std::string::npos) << named;
}

TEST_F(BrowserNetwork, CookiesAreKeptInTheCookiePath) {
  TestHttpServer server;
  std::string cookies = folder_ + "/cookies";
  eval("openBrowser(undefined, " + quote(cookies) + ")");
  EXPECT_EQ(eval("load(" + quote(server.url("/cookie")) + ")"), "loaded");
  struct stat info;
  std::string file = cookies + "/cookies.sqlite";
  EXPECT_TRUE(runUntil([&] { return ::stat(file.c_str(), &info) == 0 && info.st_size > 0; })) << file;
}

TEST_F(BrowserNetwork, ViewMovesHidesAndShows) {
  std::string page = folder_ + "/v.html";
  writeFile(page, "<!DOCTYPE html><title>v</title><script>function size() { return innerWidth + 'x' + innerHeight; }</script>");
  eval("openBrowser(" + quote(page) + "); Nuv.wait(20000, function () { return ended(); })");
  EXPECT_EQ(eval("b.callJSFunction('size', [])"), "400x300");
  EXPECT_EQ(eval("b.setView(20, 10, 200, 100); Nuv.wait(20000, function () { return b.callJSFunction('size', []) === '200x100'; })"),
            "true");
  EXPECT_EQ(eval("b.showView(false); b.showView(true); b.showView(true); "
                 "b.setView(0, 0, 300, 200); "
                 "Nuv.wait(20000, function () { return b.callJSFunction('size', []) === '300x200'; })"),
            "true");
}

}  // namespace
