// The build callback over a small table of its own: which kinds make what, and what is skipped.
#include <gtest/gtest.h>

#include <cstring>

#include "database/extension-frame/host.h"
#include "database/extension-frame/host_table.h"
#include "runtime/engine/machine.h"
#include "runtime/globals/globals.h"

// Exported by the engine, not declared by its public headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef);

namespace {

int gReleased = 0;

void countArguments(txMachine* the) { fxResult(the, fxInteger(the, fxArgc(the))); }

// Gives the new instance a 4-byte block holding its first argument.
void makeTagged(txMachine* the) {
  HostBlock block = allocateBlock(the, sizeof(int32_t));
  int32_t tag = hasArg(the, 0) ? argInteger(the, 0) : 0;
  std::memcpy(block.get(), &tag, sizeof tag);
  fxSetHostData(the, fxThis(the), block.release());
}

void readTag(txMachine* the) {
  int32_t tag;
  std::memcpy(&tag, requireHostData(the, fxThis(the)), sizeof tag);
  fxResult(the, fxInteger(the, tag));
}

void countRelease(void* data) {
  ++gReleased;
  NuvMemPtrDispose(data);
}

// Kinds 0, 1 and 2, interleaved with entries the build must skip.
const HostTableRow kTable[] = {
    hostFunction("test.countArguments", 3, countArguments),                // 0
    HostTableRow(static_cast<HostKind>(7), 1, countArguments, "test.unknown"),  // 1
    HostTableRow(kHostNotBuilt, 2, nullptr, "test.notBuilt"),              // 2
    hostConstructor("test.Tagged", 2, makeTagged),                         // 3
    hostObject("test.tagged", countRelease),                               // 4
    hostFunction("test.tagged.getTag", 0, readTag),                        // 5
};
constexpr int kTableSize = sizeof kTable / sizeof kTable[0];

class BuildCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    defineRuntimeGlobals(the(), {});
    buildHostContainer(the(), kTable, kTableSize);
  }

  txMachine* the() { return machine_.get(); }

  // Evaluates `source` and returns its completion value as text.
  std::string run(const char* source) {
    try {
      return fxToString(the(), fxEvaluate(the(), source, "build_callback_test"));
    } catch (const txException& e) {
      return "threw " + fxToString(the(), e.value());
    }
  }

  std::unique_ptr<txMachine, void (*)(txMachine*)> machine_ = fxCreateMachine();
};

TEST_F(BuildCallback, UnknownKindsLeaveTheirElementEmptyAndTheBuildContinues) {
  EXPECT_EQ(run("var at = this['@']; [0, 1, 2, 3, 4, 5].map(function (i) { return i in at; })"
                ".join()"),
            "true,false,false,true,true,true");
  EXPECT_EQ(run("this['@'].length"), "6");
}

TEST_F(BuildCallback, BuiltEntriesAreAlsoStoredUnderTheirPath) {
  EXPECT_EQ(run("var at = this['@']; [at['test.countArguments'] === at[0],"
                " at['test.Tagged'] === at[3], at['test.tagged'] === at[4],"
                " at['test.tagged.getTag'] === at[5], 'test.unknown' in at,"
                " 'test.notBuilt' in at].join()"),
            "true,true,true,true,false,false");
  // The function's name is the last name of its path.
  EXPECT_EQ(run("var at = this['@']; [at[0].name, at[3].name, at[5].name].join()"),
            "countArguments,Tagged,getTag");
}

TEST_F(BuildCallback, EachKindMakesItsValueWithTheDeclaredLength) {
  EXPECT_EQ(run("var at = this['@']; [typeof at[0], at[0].length, at[0] instanceof Function,"
                " typeof at[3], at[3].length, typeof at[4], at[5].length].join()"),
            "function,3,true,function,2,object,0");
}

TEST_F(BuildCallback, DeclaredCountDoesNotLimitTheArguments) {
  EXPECT_EQ(run("this['@'][0]()"), "0");
  EXPECT_EQ(run("this['@'][0](1, 2, 3, 4, 5)"), "5");
}

TEST_F(BuildCallback, ConstructorInstancesTakeThePrototypeTheProgramSets) {
  // Before the program sets `prototype`, instances inherit from the object prototype.
  EXPECT_EQ(run("Object.getPrototypeOf(new this['@'][3]()) === Object.prototype"), "true");
  EXPECT_EQ(run("var at = this['@']; var Tagged = at[3], tagged = at[4];"
                "tagged.getTag = at[5]; Tagged.prototype = tagged;"
                "var a = new Tagged(42);"
                "[a.getTag(), a instanceof Tagged, Object.getPrototypeOf(a) === tagged].join()"),
            "42,true,true");
}

// A function or constructor without its callback would crash when called: the build raises.
TEST_F(BuildCallback, RowsWithoutTheirCallbackAreRefused) {
  for (HostKind kind : {kHostFunction, kHostConstructor}) {
    const HostTableRow broken[] = {HostTableRow(kind, 0, nullptr, "test.broken")};
    try {
      buildHostContainer(the(), broken, 1);
      ADD_FAILURE() << "kind " << kind << " built without a callback";
    } catch (const txException& e) {
      EXPECT_EQ(fxToString(the(), e.value()),
                "TypeError: broken: host function without a callback");
    }
  }
}

TEST_F(BuildCallback, ContainerIsHiddenAndCanBeDeleted) {
  EXPECT_EQ(run("Object.keys(this).indexOf('@')"), "-1");
  EXPECT_EQ(run("Object.keys(this['@']).length"), "0");
  EXPECT_EQ(run("delete this['@']; typeof this['@']"), "undefined");
}

TEST_F(BuildCallback, CollectedInstancesReleaseTheirBlockWithTheInheritedDestructor) {
  gReleased = 0;
  run("(function (at) { at[3].prototype = at[4];"
      " for (var i = 0; i < 2000; i++) new at[3](i); })(this['@'])");
  JSSynchronousGarbageCollectForDebugging(the()->context);
  // The collector scans the stack conservatively: most, not necessarily all, are found.
  EXPECT_GT(gReleased, 1000);
}

}  // namespace
