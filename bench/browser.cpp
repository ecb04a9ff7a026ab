// Benchmark of the browser extension: bench-browser [CALLS]
//
// Prints, over CALLS calls each (10,000 by default), the median and 99th percentile of
//   - a page-to-application call: a page script calls a published function and gets its result
//     (the interval between successive calls of a page loop, as the application sees them);
//   - callJSFunction: the application calls a page function and gets its result;
// and the time from setURI of a local page to its "loadedCallback" (median of 50 loads).
// Without a display it runs itself again under xvfb-run.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime/main/script_host.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string eval(txMachine* the, const std::string& source) {
  try {
    return fxToString(the, fxEvaluate(the, source, "bench"));
  } catch (const txException& e) {
    std::fprintf(stderr, "bench-browser: %s\n", fxToString(the, e.value()).c_str());
    std::exit(1);
  }
}

void report(const char* what, std::vector<double> microseconds) {
  std::sort(microseconds.begin(), microseconds.end());
  double median = microseconds[microseconds.size() / 2];
  double p99 = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
  std::printf("%-44s median %8.1f us   99th percentile %8.1f us   (%zu)\n", what, median, p99,
              microseconds.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("NUV_BENCH_NO_XVFB")) {
    ::setenv("NUV_BENCH_NO_XVFB", "1", 1);
    std::vector<char*> command = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) command.push_back(argv[i]);
    command.push_back(nullptr);
    ::execvp("xvfb-run", command.data());
    std::perror("bench-browser: xvfb-run");
    return 1;
  }
  const int calls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
  char folder[] = "/tmp/nuv-bench-browser-XXXXXX";
  if (!g_mkdtemp(folder)) return 1;
  std::string page = std::string(folder) + "/page.html";
  g_file_set_contents(page.c_str(),
                      "<!DOCTYPE html><title>bench</title><script>"
                      "function twice(x) { return 2 * x; }"
                      "function measure(n) { for (var i = 0; i < n; i++) app.ping(i); return n; }"
                      "</script>",
                      -1, nullptr);

  ScriptHost host({});
  txMachine* the = host.machine();
  fxSetID(the, fxGlobal(the), fxID(the, "benchNow"),
          fxNewHostFunction(the, [](txMachine* the) {
            fxResult(the, fxNumber(the, std::chrono::duration<double, std::micro>(
                                            Clock::now().time_since_epoch()).count()));
          }, 0, "benchNow"));
  eval(the, "var win = new Nuv.Window({width: 400, height: 300}); win.show();"
            "var loaded = 0;"
            "var b = new Browser(); b.construct(win, 0, 0, 400, 300, {}, null, "
            "  function () { loaded++; }, null, null);"
            "var pings = [];"
            "b.addJSFunction('app.ping', function (x) { pings.push(benchNow()); return x + 1; }); 'ok'");

  std::vector<double> loads;
  for (int i = 0; i < 50; ++i) {
    Clock::time_point start = Clock::now();
    eval(the, "var before = loaded; b.setURI(" + std::string("\"") + page +
                  "\"); Nuv.wait(20000, function () { return loaded > before; })");
    loads.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }

  eval(the, "b.callJSFunction('measure', [" + std::to_string(calls + 1) + "])");
  std::string times = eval(the, "pings.slice(1).map(function (t, i) { return t - pings[i]; }).join()");
  std::vector<double> pageCalls;
  for (const char* at = times.c_str(); *at;) {
    char* end = nullptr;
    pageCalls.push_back(std::strtod(at, &end));
    at = *end ? end + 1 : end;
  }

  std::vector<double> applicationCalls;
  for (int i = 0; i < calls; ++i) {
    Clock::time_point start = Clock::now();
    eval(the, "b.callJSFunction('twice', [21])");
    applicationCalls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  eval(the, "b.destruct(win); b.close(); win.close(); 'ok'");

  report("page calls an application function", pageCalls);
  report("callJSFunction of a page function", applicationCalls);
  report("setURI of a local page to loadedCallback", loads);
  std::remove(page.c_str());
  ::rmdir(folder);
  return 0;
}
