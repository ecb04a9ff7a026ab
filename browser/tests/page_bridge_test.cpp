// The page-script bridge on real pages: published functions under dotted names, what pages keep
// of their own, removal by prefix, the newest of two same-named functions, values both ways,
// throwing application functions, and calls of page functions by name.
#include <string>

#include "browser/tests/script_fixture.h"

namespace {

class PageBridge : public BrowserScriptTest {
 protected:
  void SetUp() override {
    BrowserScriptTest::SetUp();
    page_ = folder_ + "/bridge.html";
    // The page runs `probe` (given as its query) on load and keeps the outcome for `outcome()`.
    writeFile(page_,
              "<!DOCTYPE html><title>bridge</title><script>"
              "var outcome_ = 'none';"
              "function outcome() { return outcome_; }"
              "function echo() { return JSON.stringify(Array.prototype.slice.call(arguments)); }"
              "try { outcome_ = String(eval(decodeURIComponent(location.search.slice(1)))); }"
              "catch (e) { outcome_ = 'page threw ' + e; }"
              "</script>");
    eval("openBrowser(); calls = [];");
  }
  void TearDown() override {
    eval("b && b.removeJSObject('')");
    BrowserScriptTest::TearDown();
  }
  // Loads the page with `probe` run at its start and answers what it gave.
  std::string probe(const std::string& probe) {
    std::string url = "file://" + page_ + "?" + escape(probe);
    std::string ended = eval("load(" + quote(url) + ")");
    if (ended != "loaded") return "load " + ended;
    return eval("b.callJSFunction('outcome', [])");
  }
  static std::string escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      if (isalnum(c)) {
        out += static_cast<char>(c);
      } else {
        char hex[4];
        snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    return out;
  }
  std::string page_;
};

TEST_F(PageBridge, PublishedFunctionsRunWithTheirArgumentsAndThis) {
  eval("b.addJSFunction('app.math.sum', function () { calls.push([this === b, "
       "JSON.stringify(Array.prototype.slice.call(arguments))]); return 42.5; });"
       "var other = {name: 'other'};"
       "b.addJSFunction('withTarget', function (x) { return this.name + ':' + x; }, other);"
       "b.addJSFunction('giveObject', function () { return {a: 1}; });"
       "b.addJSFunction('giveNothing', function () {});"
       "b.addJSFunction('giveNull', function () { return null; });");
  EXPECT_EQ(probe("[typeof app, typeof app.math, typeof app.math.sum, app.math.sum(1, '2', true)].join()"),
            "object,object,function,42.5");
  EXPECT_EQ(eval("calls.join('|')"), "true,[1,\"2\",true]");
  EXPECT_EQ(probe("app.math.sum({x: 1}, [1], function () {}, null, undefined, 1e300, -0.5)"), "42.5");
  EXPECT_EQ(eval("calls[1][1]"), "[null,null,null,null,null,1e+300,-0.5]");
  EXPECT_EQ(probe("[withTarget('x'), typeof giveObject(), giveNothing(), giveNull()].join('/')"),
            "other:x/undefined//");
  EXPECT_EQ(probe("giveNull() === null && giveNothing() === undefined"), "true");
}

TEST_F(PageBridge, PagesKeepWhatTheyHave) {
  // `document` exists: the function goes inside it; `alert` exists: the page keeps its own.
  eval("b.addJSFunction('document.fromApp', function () { return 'app'; });"
       "b.addJSFunction('alert', function () { return 'not the page'; });");
  EXPECT_EQ(probe("[document.nodeType, document.fromApp(), String(alert).indexOf('native code') >= 0].join()"),
            "9,app,true");
  // Only pages loaded after a function is published have it.
  eval("b.addJSFunction('late', function () { return 'late'; })");
  EXPECT_EQ(eval("b.callJSFunction('typeof late === \"function\" && String', [])"), "false");
  EXPECT_EQ(probe("late()"), "late");
}

TEST_F(PageBridge, RemovalByPrefixAndTheNewestOfTwoNames) {
  eval("b.addJSFunction('app.x', function () { return 'x'; });"
       "b.addJSFunction('app.math.sum', function () { return 'sum'; });"
       "b.addJSFunction('apple', function () { return 'apple'; });"
       "b.addJSFunction('twice', function () { return 'older'; });"
       "b.addJSFunction('twice', function () { return 'newer'; });");
  EXPECT_EQ(probe("[app.x(), app.math.sum(), apple(), twice()].join()"), "x,sum,apple,newer");
  // A function withdrawn while the page shows it stays there and answers undefined.
  eval("b.removeJSObject('app.')");
  EXPECT_EQ(eval("b.callJSFunction('String', [])"), "");
  EXPECT_EQ(eval("b.callJSFunction('(function () { return String(app.x()) + \",\" + apple(); })', [])"),
            "undefined,apple");
  EXPECT_EQ(probe("[typeof app, typeof apple].join()"), "undefined,function");
  eval("b.removeJSObject('app')");
  EXPECT_EQ(probe("[typeof apple, twice()].join()"), "undefined,newer");
  // _destruct withdraws every published function of the process.
  eval("b.destruct(win); b.close(); openBrowser();");
  EXPECT_EQ(probe("typeof twice"), "undefined");
}

TEST_F(PageBridge, ThrowingApplicationFunctionGivesUndefinedAndBothEnginesGoOn) {
  eval("b.addJSFunction('fails', function () { throw new Error('application failure'); });"
       "b.addJSFunction('works', function (x) { return x * 2; });");
  EXPECT_EQ(probe("[String(fails(1)), works(21)].join()"), "undefined,42");
  EXPECT_EQ(eval("[1, 2].map(function (x) { return x + 1; }).join()"), "2,3");
  EXPECT_EQ(eval("b.callJSFunction('works', [4])"), "8");
}

TEST_F(PageBridge, CallJSFunctionComposesTheCallAndReturnsText) {
  EXPECT_EQ(probe("1"), "1");
  struct Case {
    const char* name;
    const char* args;
    const char* result;
  } cases[] = {
      {"echo", "[1, 'a b', true]", "[1,\"a b\",true]"},
      {"echo", "[]", "[]"},
      {"echo", "undefined", "[]"},
      {"echo", "[null, undefined, 2.5, -1]", "[null,null,2.5,-1]"},
      // Strings arrive whole, whatever characters they hold; objects arrive as their text.
      {"echo", "['say \"hi\"', 'back\\\\slash', 'line\\nbreak', '\\u00e9\\u2028']",
       "[\"say \\\"hi\\\"\",\"back\\\\slash\",\"line\\nbreak\",\"\u00e9\u2028\"]"},
      {"echo", "[{a: 1}, [1, 2]]", "[\"[object Object]\",\"1,2\"]"},
      {"echo", "['\"); outcome_ = \"injected\"; (\"']", "[\"\\\"); outcome_ = \\\"injected\\\"; (\\\"\"]"},
      {"document.title.toString", "[]", "bridge"},
      {"Math.max", "[3, 9]", "9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(std::string("b.callJSFunction(") + quote(c.name) + ", " + c.args + ")"), c.result)
        << c.args;
  }
  EXPECT_EQ(eval("b.callJSFunction('outcome', [])"), "1");
  // Results that have no text, and page errors, give undefined.
  for (const char* name : {"Object", "undefinedName", "(function () { throw 1; })", "syntax error("}) {
    EXPECT_EQ(eval(std::string("String(b.callJSFunction(") + quote(name) + ", []))"), "undefined") << name;
  }
  EXPECT_EQ(eval("b.callJSFunction('echo', {length: 1e9})"),
            "throws RangeError: callJSFunction: 1000000000 arguments, more than 65535");
  EXPECT_EQ(eval("b.callJSFunction('echo', {length: 2, 0: 'a', 1: 7})"), "[\"a\",7]");
}

TEST_F(PageBridge, PageCallsDuringCallJSFunctionAndBadNames) {
  eval("b.addJSFunction('app.double', function (x) { return x * 2; })");
  EXPECT_EQ(probe("1"), "1");
  // The page calls the application while the application waits on callJSFunction.
  EXPECT_EQ(eval("b.callJSFunction('(function (x) { return app.double(x) + 1; })', [20])"), "41");

  std::string longSegment(72, 's');
  EXPECT_EQ(eval("b.addJSFunction(" + quote(longSegment + ".f") + ", function () {})"),
            "throws RangeError: addJSFunction: the name segment \"" + longSegment +
                "\" is longer than 71 bytes");
  std::string fits(71, 's');
  EXPECT_EQ(eval("b.addJSFunction(" + quote(fits + "." + longSegment) + ", function () { return 'ok'; }); 'added'"),
            "added");
  EXPECT_EQ(probe(fits + "." + longSegment + "()"), "ok");
  EXPECT_EQ(eval("b.addJSFunction('x', 5)"), "throws TypeError: addJSFunction: x is not given a function");
  EXPECT_EQ(eval("b.addJSFunction('onlyName'); b.addJSFunction(); 'nothing'"), "nothing");
  EXPECT_EQ(probe("typeof onlyName"), "undefined");
}

}  // namespace
