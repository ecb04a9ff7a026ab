// NuvECMAScriptThrowIf from a host function, as extensions raise the errors of their calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/engine/machine.h"

namespace {

// Host function under test: with a zero code it goes on to return "returned"; any other code is
// expected to throw before fxResult is reached.
void raise(txMachine* the) {
  NuvECMAScriptThrowIf(the, fxToInteger(the, fxArg(the, 0)));
  fxResult(the, fxString(the, "returned"));
}

TEST(ECMAScriptThrowIf, RaisesTheEngineErrorOfANonZeroCode) {
  auto machine = fxCreateMachine();
  txMachine* the = machine.get();
  fxSetID(the, fxGlobal(the), fxID(the, "raise"), fxNewHostFunction(the, raise, 1, "raise"));
  auto run = [&](const char* source) { return fxToString(the, fxEvaluate(the, source, "test.js")); };
  EXPECT_EQ(run("raise(0)"), "returned");
  // The message is expected to be the host function's name, a colon, then the system text for the
  // code.
  EXPECT_EQ(run("try { raise(2); 'none' } catch (e) {"
                "  [e instanceof Error, e.code, e.message].join('|') }"),
            "true|2|raise: No such file or directory");
  // A negative code is expected to reach the script unchanged in e.code.
  EXPECT_EQ(run("try { raise(-17); 'none' } catch (e) { e.code }"), "-17");
}

}  // namespace
