// What crosses the boundary between native code and script, and what the script sees: every
// failure of a host function becomes one script exception, whatever native code threw.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/engine/machine.h"

namespace {

struct Crossing {
  const char* what;
  txCallback callback;
  bool constructor;
  const char* call;      // script that uses the host function `f`
  const char* expected;  // what the script sees: its completion value, or "threw ..."
};

// What a script sees of a caught value: its kind, then its message or the value itself.
constexpr char kDescribe[] =
    "function describe(e) {"
    "  if (!(e instanceof Error)) return 'value ' + typeof e + ' ' + String(e);"
    "  return e.name + ': ' + e.message + ('code' in e ? ' (code ' + e.code + ')' : '');"
    "}";

const Crossing kCrossings[] = {
    {"a result", [](txMachine* the) { fxResult(the, fxInteger(the, fxArgc(the))); }, false,
     "f(1, 2)", "2"},
    {"no result is undefined", [](txMachine*) {}, false, "typeof f()", "undefined"},
    {"a script error of the host's own",
     [](txMachine* the) { fxThrowMessage(the, "RangeError", "out of range"); }, false,
     "try { f(); } catch (e) { describe(e); }", "RangeError: out of range"},
    {"the engine error with a platform code", [](txMachine* the) { fxError(the, ENOENT); },
     false, "try { f(); } catch (e) { describe(e); }",
     "Error: f: No such file or directory (code 2)"},
    {"a std::runtime_error",
     [](txMachine*) { throw std::runtime_error("the disk is on fire"); }, false,
     "try { f(); } catch (e) { describe(e); }", "Error: f: the disk is on fire"},
    {"an unknown exception", [](txMachine*) { throw 42; }, false,
     "try { f(); } catch (e) { describe(e); }", "Error: f: unknown native failure"},
    {"an argument beyond those passed", [](txMachine* the) { fxArg(the, 1); }, false,
     "try { f(0); } catch (e) { describe(e); }", "RangeError: f: no argument 1"},
    // A script exception met by a call passes through the host function unchanged.
    {"a script exception of a callback, passed on",
     [](txMachine* the) { fxCall(the, fxArg(the, 0), fxUndefined(the), {}); }, false,
     "var o = {}; try { f(function () { throw o; }); } catch (e) { e === o; }", "true"},
    {"a thrown string, passed on",
     [](txMachine* the) { fxCall(the, fxArg(the, 0), fxUndefined(the), {}); }, false,
     "try { f(function () { throw 'text'; }); } catch (e) { describe(e); }",
     "value string text"},
    {"calling what is not a function",
     [](txMachine* the) { fxCallID(the, fxArg(the, 0), fxID(the, "missing"), {}); }, false,
     "try { f({}); } catch (e) { describe(e); }", "TypeError: missing is not a function"},
    {"a constructor that completes", [](txMachine* the) {
       fxSetID(the, fxThis(the), fxID(the, "made"), fxBoolean(the, true));
     }, true, "new f().made", "true"},
    {"a throw inside a constructor",
     [](txMachine*) { throw std::runtime_error("cannot make it"); }, true,
     "var made; try { made = new f(); } catch (e) { describe(e) + ', made ' + typeof made; }",
     "Error: f: cannot make it, made undefined"},
    {"a script error inside a constructor",
     [](txMachine* the) { fxThrowMessage(the, "TypeError", "wrong kind"); }, true,
     "try { new f(); } catch (e) { describe(e); }", "TypeError: wrong kind"},
};

class Engine : public ::testing::TestWithParam<Crossing> {
 protected:
  txMachine* the() { return machine_.get(); }

  std::string run(const char* source) {
    try {
      return fxToString(the(), fxEvaluate(the(), source, "engine_test"));
    } catch (const txException& e) {
      return "threw " + fxToString(the(), e.value());
    }
  }

  std::unique_ptr<txMachine, void (*)(txMachine*)> machine_ = fxCreateMachine();
};

TEST_P(Engine, WhatTheScriptSees) {
  const Crossing& crossing = GetParam();
  txSlot f = crossing.constructor ? fxNewHostConstructor(the(), crossing.callback, 0, "f")
                                  : fxNewHostFunction(the(), crossing.callback, 0, "f");
  fxSetID(the(), fxGlobal(the()), fxID(the(), "f"), f);
  run(kDescribe);
  EXPECT_EQ(run(crossing.call), crossing.expected);
  // Nothing is left half-done: the machine is outside any host call again.
  EXPECT_EQ(std::string(fxHostName(the())), "");
  EXPECT_EQ(run("f.name + ' ' + f.length"), "f 0");
}

INSTANTIATE_TEST_SUITE_P(Crossings, Engine, ::testing::ValuesIn(kCrossings),
                         [](const ::testing::TestParamInfo<Crossing>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// A host function called from a host function's script callback: the frames nest and each sees
// its own name and arguments.
TEST(EngineFrames, NestedHostCallsSeeTheirOwnFrame) {
  auto machine = fxCreateMachine();
  txMachine* the = machine.get();
  fxSetID(the, fxGlobal(the), fxID(the, "outer"),
          fxNewHostFunction(the, [](txMachine* the) {
            std::string before = fxHostName(the);
            txSlot inner = fxCall(the, fxArg(the, 0), fxUndefined(the), {});
            fxResult(the, fxString(the, before + " " + fxToString(the, inner) + " " +
                                            fxHostName(the) + " " + std::to_string(fxArgc(the))));
          }, 1, "outer"));
  fxSetID(the, fxGlobal(the), fxID(the, "inner"),
          fxNewHostFunction(the, [](txMachine* the) {
            fxResult(the, fxString(the, std::string(fxHostName(the)) + "/" +
                                            std::to_string(fxArgc(the))));
          }, 0, "inner"));
  EXPECT_EQ(fxToString(the, fxEvaluate(the, "outer(function () { return inner(1, 2, 3); })",
                                       "engine_test")),
            "outer inner/3 outer 1");
}

// Properties by name from native code (fxSetID, fxGetID, fxHasID, fxDeleteID) are the properties
// a script sees by the same name, for names of every kind, also after a script replaced
// Object.keys (which the machine uses to make its property keys).
TEST(EngineProperties, NativeAccessByNameIsTheScriptsProperty) {
  auto machine = fxCreateMachine();
  txMachine* the = machine.get();
  fxEvaluate(the, "var o = {}; var probe = function (name) { return name in o ? typeof o[name] + ' ' + o[name] : 'absent'; }", "engine_test");
  struct Name {
    const char* name;
    bool replacedKeys;  // the name is first used after a script replaced Object.keys
  };
  const Name kNames[] = {{"plain", false}, {"0", false}, {"12", false}, {"", false},
                         {"\u00e9t\u00e9 \u2603", false}, {"length", false},
                         {"later", true}, {"7", true}};
  txSlot o = fxGetID(the, fxGlobal(the), fxID(the, "o"));
  for (const Name& n : kNames) {
    SCOPED_TRACE(n.name);
    if (n.replacedKeys) fxEvaluate(the, "Object.keys = function () { return ['wrong']; }", "engine_test");
    txID id = fxID(the, n.name);
    EXPECT_FALSE(fxHasID(the, o, id));
    fxSetID(the, o, id, fxInteger(the, 42));
    EXPECT_TRUE(fxHasID(the, o, id));
    EXPECT_EQ(fxToInteger(the, fxGetID(the, o, id)), 42);
    EXPECT_EQ(fxToString(the, fxCall(the, fxGetID(the, fxGlobal(the), fxID(the, "probe")),
                                     fxUndefined(the), {fxString(the, n.name)})),
              "number 42");
    fxDeleteID(the, o, id);
    EXPECT_FALSE(fxHasID(the, o, id));
  }
  // "__proto__" names the accessor of the prototype, from native code as from script.
  txSlot proto = fxEvaluate(the, "var p = { inherited: 1 }; p", "engine_test");
  fxSetID(the, o, fxID(the, "__proto__"), proto);
  EXPECT_EQ(fxToString(the, fxEvaluate(the, "Object.getPrototypeOf(o) === p && o.inherited", "engine_test")),
            "1");
  EXPECT_TRUE(fxStrictEquals(the, fxGetID(the, o, fxID(the, "__proto__")), proto));
}

// A name is known by its text, not by where it lies: one buffer rewritten with other names (as
// names built at run time are) gives each its own identifier, and the same text at two addresses
// the same one.
TEST(EngineProperties, NameIdentifiersFollowTheTextNotTheBuffer) {
  auto machine = fxCreateMachine();
  txMachine* the = machine.get();
  char buffer[16];
  const char* kTexts[] = {"first", "second", "first", "third", "second"};
  std::vector<txID> ids;
  for (const char* text : kTexts) {
    std::strcpy(buffer, text);
    ids.push_back(fxID(the, buffer));
  }
  std::string copy = "third";
  EXPECT_EQ(ids[0], ids[2]);
  EXPECT_EQ(ids[1], ids[4]);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[3]);
  EXPECT_NE(ids[0], ids[3]);
  EXPECT_EQ(fxID(the, copy.c_str()), ids[3]);
  EXPECT_EQ(fxID(the, "first"), ids[0]);
}

}  // namespace
