// bench-host-calls: what crossing the native/script boundary costs, per call, in nanoseconds.
//
//   host call             a script loop calling a host function that does nothing
//   host call + by name   the host function calls a script method by name on its argument
//   new host object       a host constructor that attaches a 1 KB block to the instance
//
// Then a million 1 KB host objects made and dropped in a loop, with the peak resident memory
// (getrusage) before and after, and how many blocks were alive at most: native blocks must not
// pile up between collections.
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/engine/machine.h"
#include "runtime/globals/globals.h"

namespace {

constexpr int kBlockSize = 1024;
long gLiveBlocks = 0;
long gMostLiveBlocks = 0;

void nothing(txMachine*) {}

void callByName(txMachine* the) {
  static txID method = fxID(the, "method");
  fxCallID(the, fxArg(the, 0), method, {});
}

void makeBlock(txMachine* the) {
  void* block = nullptr;
  if (NuvMemPtrNew(kBlockSize, &block) != 0) fxError(the, ENOMEM);
  static_cast<char*>(block)[0] = 1;
  fxSetHostData(the, fxThis(the), block);
  if (++gLiveBlocks > gMostLiveBlocks) gMostLiveBlocks = gLiveBlocks;
}

void releaseBlock(void* block) {
  --gLiveBlocks;
  NuvMemPtrDispose(block);
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Nanoseconds per repetition of a loop: processor time of the script thread (the figure to
// compare: other processes and the engine's helper threads do not count) and elapsed time.
struct Cost {
  double cpu;
  double wall;
};

// Runs `loop`, a script that repeats its operation `count` times.
Cost costOf(txMachine* the, const std::string& loop, long count) {
  double cpuStart = threadSeconds();
  auto wallStart = std::chrono::steady_clock::now();
  fxEvaluate(the, loop, "bench");
  auto wall = std::chrono::steady_clock::now() - wallStart;
  double cpu = threadSeconds() - cpuStart;
  double n = static_cast<double>(count);
  return {cpu * 1e9 / n, std::chrono::duration<double, std::nano>(wall).count() / n};
}

void show(const char* what, Cost cost, const char* unit) {
  std::printf("  %-38s %8.1f ns/%s  (elapsed %.1f)\n", what, cost.cpu, unit, cost.wall);
}

std::string repeat(const char* body, long count) {
  return "(function () { var target = { method: function () {} };"
         " for (var i = 0; i < " + std::to_string(count) + "; i++) { " + body + " } })();";
}

}  // namespace

int main(int argc, char** argv) {
  long count = argc > 1 ? std::atol(argv[1]) : 1000000;
  auto machine = fxCreateMachine();
  txMachine* the = machine.get();
  try {
    defineRuntimeGlobals(the, {});
    txSlot global = fxGlobal(the);
    fxSetID(the, global, fxID(the, "nothing"), fxNewHostFunction(the, nothing, 0, "nothing"));
    fxSetID(the, global, fxID(the, "callByName"),
            fxNewHostFunction(the, callByName, 1, "callByName"));
    txSlot block = fxNewHostConstructor(the, makeBlock, 0, "Block");
    fxSetID(the, block, fxID(the, "prototype"), fxNewHostObject(the, releaseBlock));
    fxSetID(the, global, fxID(the, "Block"), block);

    // Warm up the engine's tiers before timing.
    fxEvaluate(the, repeat("nothing(); callByName(target); new Block();", 20000), "warm-up");

    std::printf("bench-host-calls: %ld repetitions each; script-thread processor time\n", count);
    show("script function call (reference)", costOf(the, repeat("target.method();", count), count),
         "call");
    show("host call", costOf(the, repeat("nothing();", count), count), "call");
    show("host call calling a script method",
         costOf(the, repeat("callByName(target);", count), count), "call");

    long before = peakResidentKilobytes();
    gMostLiveBlocks = gLiveBlocks;
    long objects = 1000000;
    show("new host object with a 1 KB block", costOf(the, repeat("new Block();", objects), objects),
         "object");
    long after = peakResidentKilobytes();
    std::printf("  %ld objects of 1 KB (%ld MB in all): peak RSS %ld MB before, %ld MB after;"
                " at most %ld blocks alive (%ld MB)\n",
                objects, objects * kBlockSize >> 20, before >> 10, after >> 10, gMostLiveBlocks,
                gMostLiveBlocks * kBlockSize >> 20);
  } catch (const txException& e) {
    std::fprintf(stderr, "bench-host-calls: %s\n", fxToString(the, e.value()).c_str());
    return 1;
  }
  return 0;
}
