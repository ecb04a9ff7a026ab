#include "browser/tests/script_fixture.h"

#include "runtime/main/script_host.h"

ScriptHost* BrowserScriptTest::host_ = nullptr;

namespace {

// `b` is the test's Browser, `log` what its notifications reported, in order: "loading",
// "loaded", "notLoaded CODE[ described]", "sized URI" (the URI getURI gave at delivery).
constexpr char kPrelude[] = R"JS(
var b = null;
var log = [];
function openBrowser(theURI, theCookiePath) {
  b = theURI === undefined ? new Browser() : new Browser(theURI);
  if (theCookiePath) b.cookiePath = theCookiePath;
  log = [];
  b.construct(win, 0, 0, 400, 300, {},
    function () { log.push("loading"); },
    function () { log.push("loaded"); },
    function (e) { log.push("notLoaded " + e.code + (e.message ? " described" : "")); },
    function () { log.push("sized " + b.getURI()); });
  return b;
}
// The number of loads that ended (finished or failed).
function ended() {
  return log.filter(function (x) { return x === "loaded" || x.indexOf("notLoaded") === 0; }).length;
}
// Loads theURI and waits until that load ends; answers how it ended.
function load(theURI) {
  var before = ended();
  b.setURI(theURI);
  if (!Nuv.wait(20000, function () { return ended() > before; })) return "timeout";
  return log.filter(function (x) { return x === "loaded" || x.indexOf("notLoaded") === 0; })[before];
}
)JS";

}  // namespace

void BrowserScriptTest::SetUpTestSuite() {
  if (host_) return;
  host_ = new ScriptHost({});
  txMachine* the = host_->machine();
  fxEvaluate(the, kPrelude, "prelude");
}

void BrowserScriptTest::TearDownTestSuite() {
  delete host_;
  host_ = nullptr;
}

void BrowserScriptTest::SetUp() {
  ASSERT_TRUE(openDisplay());
  folder_ = testFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  ASSERT_EQ(eval("var win = new Nuv.Window({width: 400, height: 300}); win.show(); 'ok'"), "ok");
}

void BrowserScriptTest::TearDown() {
  eval("if (typeof b !== 'undefined' && b) { try { b.destruct(win); b.close(); } catch (e) {} } "
       "b = null; win.close();");
}

std::string BrowserScriptTest::eval(const std::string& source) {
  txMachine* the = host_->machine();
  try {
    return fxToString(the, fxEvaluate(the, source, "test"));
  } catch (const txException& e) {
    std::string text;
    try {
      text = fxToString(the, e.value());
    } catch (const txException&) {
      text = "(unprintable)";
    }
    return "throws " + text;
  }
}

bool BrowserScriptTest::waitFor(const std::string& condition, double seconds) {
  std::string result = eval("Nuv.wait(" + std::to_string(static_cast<int>(seconds * 1000)) +
                            ", function () { return " + condition + "; })");
  if (result != "true") ADD_FAILURE() << "waiting for " << condition << ": " << result;
  return result == "true";
}

std::string BrowserScriptTest::quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
