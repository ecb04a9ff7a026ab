// The database extension as its program binds it: every entry of the host table is built with its
// kind and declared count and stored where the program's objects expect it. The expected table is
// written out independently of kHostTable, so a row moved, dropped or given the wrong count shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "database/extension-frame/host_table.h"
#include "runtime/engine/machine.h"
#include "runtime/globals/globals.h"

// The program's source text and its length; SetUp evaluates exactly StrandelProgramSize characters
// of it through a string_view, so the text need not end in a terminator.
extern const char StrandelProgram[];
extern const long StrandelProgramSize;

namespace {

// One expected row, written out by hand: the element index in "@", the binding path, the kind, and
// the declared argument count.
struct Binding {
  int index;
  const char* path;
  HostKind kind;
  // Compared with the function's `length` as text; for kHostObject rows it is 0 and is not
  // checked.
  int count;
};

// Each row carries its own index, so a host table row that is moved, or given another path or
// count, fails against entries[index] even when the two lists have the same size.
const Binding kBindings[] = {
    {0, "xdbAtom.signatureIO.parse", kHostFunction, 1},
    {1, "xdbAtom.signatureIO.serialize", kHostFunction, 1},
    {2, "xdbAtom.atom", kHostObject, 0},
    {3, "xdbAtom.atom.getID", kHostFunction, 0},
    {4, "xdbAtom.atom.getSize", kHostFunction, 0},
    {5, "xdbAtom.atom.getType", kHostFunction, 0},
    {6, "xdbAtom.atom.read", kHostFunction, 1},
    {7, "xdbAtom.atom.setID", kHostFunction, 1},
    {8, "xdbAtom.atom.setSize", kHostFunction, 1},
    {9, "xdbAtom.atom.setType", kHostFunction, 1},
    {10, "xdbAtom.atom.swap", kHostFunction, 1},
    {11, "xdbAtom.atom.write", kHostFunction, 1},
    {12, "xdbAtom.AtomFromFile", kHostConstructor, 1},
    {13, "xdbAtom.atomFile.close", kHostFunction, 0},
    {14, "xdbAtom.atomFile.create", kHostFunction, 1},
    {15, "xdbAtom.atomFile.deleteFile", kHostFunction, 0},
    {16, "xdbAtom.atomFile.getOffset", kHostFunction, 0},
    {17, "xdbAtom.atomFile.getSize", kHostFunction, 0},
    {18, "xdbAtom.atomFile.open", kHostFunction, 2},
    {19, "xdbAtom.atomFile.readAtom", kHostFunction, 1},
    {20, "xdbAtom.atomFile.readData", kHostFunction, 2},
    {21, "xdbAtom.atomFile.readDataAt", kHostFunction, 3},
    {22, "xdbAtom.atomFile.readMolecule", kHostFunction, 1},
    {23, "xdbAtom.atomFile.readMoleculeSignature", kHostFunction, 0},
    {24, "xdbAtom.atomFile.setOffset", kHostFunction, 1},
    {25, "xdbAtom.atomFile.sizeMolecule", kHostFunction, 1},
    {26, "xdbAtom.atomFile.truncate", kHostFunction, 1},
    {27, "xdbAtom.atomFile.writeAtom", kHostFunction, 1},
    {28, "xdbAtom.atomFile.writeData", kHostFunction, 2},
    {29, "xdbAtom.atomFile.writeDataAt", kHostFunction, 3},
    {30, "xdbAtom.atomFile.writeMolecule", kHostFunction, 1},
    {31, "xdbBtree.defaultPage", kHostObject, 0},
    {32, "xdbBtree.defaultPage.read", kHostFunction, 1},
    {33, "xdbBtree.defaultPage.writeData", kHostFunction, 1},
    {34, "xdbBtree.overflowPage.addEntry", kHostFunction, 3},
    {35, "xdbBtree.overflowPage.isFull", kHostFunction, 0},
    {36, "xdbBtree.overflowPage.removeEntry", kHostFunction, 0},
    {37, "xdbBtree.index.buildSortingNode", kHostFunction, 2},
    {38, "xdbBtree.index.calculatePageSize", kHostFunction, 1},
    {39, "xdbBtree.index.countNode", kHostFunction, 2},
    {40, "xdbBtree.index.eachUpNode", kHostFunction, 2},
    {41, "xdbBtree.index.filterSearchNode", kHostFunction, 3},
    {42, "xdbBtree.index.insert", kHostFunction, 2},
    {43, "xdbBtree.index.insertNode", kHostFunction, 3},
    {44, "xdbBtree.index.partialSearchNode", kHostFunction, 4},
    {45, "xdbBtree.index.readFile", kHostFunction, 0},
    {46, "xdbBtree.index.readFree", kHostFunction, 1},
    {47, "xdbBtree.index.removeKey", kHostFunction, 1},
    {48, "xdbBtree.index.removeKeyID", kHostFunction, 3},
    {49, "xdbBtree.index.removeKeyNode", kHostFunction, 2},
    {50, "xdbBtree.index.searchLeft", kHostFunction, 3},
    {51, "xdbBtree.index.searchNode", kHostFunction, 3},
    {52, "xdbBtree.index.searchRight", kHostFunction, 3},
    {53, "xdbBtree.index.splitNode", kHostFunction, 3},
    {54, "xdbBtree.index.statsNode", kHostFunction, 1},
    {55, "xdbBtree.index.updateNode", kHostFunction, 3},
    {56, "xdbBtree.index.writeFileAux", kHostFunction, 0},
    {57, "xdbBtree.index.writeFree", kHostFunction, 2},
    {58, "xdbBtree.DefaultPage", kHostConstructor, 2},
    {59, "xdbBtree.DefaultOverflowPage", kHostConstructor, 2},
    {60, "xdbBtree.IntegerPage", kHostConstructor, 4},
    {61, "xdbBtree.NumberPage", kHostConstructor, 4},
    {62, "xdbBtree.StringPage", kHostConstructor, 5},
    {63, "xdbBtree.OverflowPage", kHostConstructor, 3},
    {64, "xdbBtree.sortingArray", kHostObject, 0},
    {65, "xdbBtree.sortingArray.compare", kHostFunction, 2},
    {66, "xdbBtree.sortingArray.setValue", kHostFunction, 2},
    {67, "xdbBtree.SortingArray", kHostConstructor, 1},
    {68, "xdb.rawAtom.makeObject", kHostFunction, 1},
    {69, "xdb.RawAtom", kHostConstructor, 2},
    {70, "xdb.rawZAtom.makeObject", kHostFunction, 1},
    {71, "xdb.RawZAtom", kHostConstructor, 2},
    {72, "xdb.xmlAtom.makeObject", kHostFunction, 1},
    {73, "xdb.XmlAtom", kHostConstructor, 2},
    {74, "xdb.xmlZAtom.makeObject", kHostFunction, 1},
    {75, "xdb.XmlZAtom", kHostConstructor, 2},
    {76, "xdb.freeAtom.write", kHostFunction, 1},
    {77, "xdb.freelist.readFreelist", kHostFunction, 1},
    {78, "xdb.freelist.writeFreelist", kHostFunction, 1},
    {79, "xdb.primary.getPlatformOrdering", kHostFunction, 0},
    {80, "xdb.secondaries.readIndex", kHostFunction, 1},
    {81, "xdb.secondaries.writeIndex", kHostFunction, 3},
    {82, "xdb.database.getPlatformOrdering", kHostFunction, 0},
    {83, "xdb.database.readDatabase", kHostFunction, 0},
    {84, "xdb.database.readHead", kHostFunction, 0},
    {85, "xdb.database.writeDatabase", kHostFunction, 0},
    {86, "xdb.result._content", kHostObject, 0},
    {87, "xdb.result._content.getAt", kHostFunction, 1},
    {88, "xdb.result._content.reverse", kHostFunction, 0},
    {89, "xdb.result._content.sort", kHostFunction, 1},
    {90, "xdb.result._Content", kHostConstructor, 1},
    {91, "xdb.result._result", kHostObject, 0},
    {92, "xdb.result._result.adjust", kHostFunction, 1},
    {93, "xdb.result._result.close", kHostFunction, 0},
    {94, "xdb.result._Result", kHostConstructor, 0},
    {95, "xdb.result._bitmap", kHostObject, 0},
    {96, "xdb.result._bitmap.adjust", kHostFunction, 1},
    {97, "xdb.result._bitmap.close", kHostFunction, 0},
    {98, "xdb.result._bitmap.flush", kHostFunction, 0},
    {99, "xdb.result._Bitmap", kHostConstructor, 2},
    {100, "xdb.result.addID", kHostFunction, 1},
    {101, "xdb.result._and", kHostFunction, 2},
    {102, "xdb.result.buildAux", kHostFunction, 1},
    {103, "xdb.result.count", kHostFunction, 0},
    {104, "xdb.result._not", kHostFunction, 1},
    {105, "xdb.result._or", kHostFunction, 2},
    {106, "xdb.result.removeID", kHostFunction, 1},
    {107, "xdb.result.sort", kHostFunction, 2},
    {108, "xdb.result.testID", kHostFunction, 1},
    {109, "xdb.result.unique", kHostFunction, 1},
    {110, "xdbBtree.index.rangeSearchNode", kHostFunction, 4},
    {111, "xdbBtree.index.bulkBuild", kHostFunction, 2},
    {112, "xdb.database._readRecordAt", kHostFunction, 2},
    {113, "xdb.database._scanHeads", kHostFunction, 2},
    {114, "xdb.database._copyAtoms", kHostFunction, 2},
    {115, "xdbBtree.index._addKeysTo", kHostFunction, 2},
    {116, "xdbBtree.index._searchEach", kHostFunction, 1},
};
// kHostTable is declared with kHostTableSize rows, so both lists are pinned to 117; a row added on
// one side only stops the build.
static_assert(std::size(kBindings) == kHostTableSize);

// Runs the program as the runtime loads an extension, keeping the container "@" reachable as
// `entries` after the program has deleted it.
class HostTable : public ::testing::Test {
 protected:
  // The order of steps matters: the working directory moves before any callback can touch files,
  // and "@" is built and captured as `entries` before the program runs and deletes it.
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("host_table_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // TearDown returns here before removing the folder, so the process is never left inside a
    // deleted directory.
    previous_ = std::filesystem::current_path();
    // Host functions called on a bare receiver may name files relative to here.
    std::filesystem::current_path(folder_);
    defineRuntimeGlobals(the(), {});
    // Builds all 117 rows of the real table; the test then checks them against kBindings.
    buildHostContainer(the(), kHostTable, kHostTableSize);
    // After the program runs, this variable is the only way to reach the container's elements by
    // index and by path.
    run("var entries = this['@'];");
    // Evaluated directly rather than through run(), so a program error is not turned into text for
    // the test to compare.
    fxEvaluate(the(), std::string_view(StrandelProgram, StrandelProgramSize), "Strandel.js");
    // bound walks a dotted path from globalThis and gives undefined at the first missing name
    // instead of throwing; isConstructor uses the value only as Reflect.construct's newTarget,
    // which throws for a non-constructor without calling it.
    run("function bound(thePath) {"
        "  return thePath.split('.').reduce(function (anObject, aName) {"
        "    return anObject === undefined ? undefined : anObject[aName]; }, globalThis); }"
        "function isConstructor(theValue) {"
        "  try { Reflect.construct(String, [], theValue); return true; }"
        "  catch (anError) { return false; } }");
  }
  // The directory is restored first, then the folder is removed.
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  txMachine* the() { return machine_.get(); }

  // Evaluates `source` and returns its completion value as text.
  std::string run(const std::string& source) {
    // Script errors come back as "threw <value>", so a failing expectation prints the error
    // instead of ending the test.
    try {
      return fxToString(the(), fxEvaluate(the(), source, "host_table_test"));
    } catch (const txException& e) {
      return "threw " + fxToString(the(), e.value());
    }
  }

  // Created when the fixture is constructed, before SetUp; as a member it is destroyed only after
  // TearDown.
  std::unique_ptr<txMachine, void (*)(txMachine*)> machine_ = fxCreateMachine();
  std::filesystem::path folder_, previous_;
};

TEST_F(HostTable, EveryEntryIsBuiltWithItsKindAndCountAndBoundToItsProperty) {
  // The program has deleted the global "@"; the checks below reach it through `entries`.
  EXPECT_EQ(run("typeof this['@']"), "undefined");
  for (const Binding& binding : kBindings) {
    SCOPED_TRACE(std::to_string(binding.index) + " " + binding.path);
    // For example, index 4 gives "entries[4]".
    std::string entry = "entries[" + std::to_string(binding.index) + "]";
    // The path as a script string literal, for example 'xdbAtom.atom.getSize'; no path contains a
    // quote.
    std::string path = std::string("'") + binding.path + "'";
    // The program stored element i at the place its path names.
    EXPECT_EQ(run("bound(" + path + ") === " + entry), "true");
    // "@" also holds the same value under the full dotted path as a property name.
    EXPECT_EQ(run("entries[" + path + "] === " + entry), "true");
    switch (binding.kind) {
      case kHostFunction:
      case kHostConstructor:
        EXPECT_EQ(run("typeof " + entry), "function");
        // This separates kHostConstructor rows from kHostFunction rows, which share the callback
        // type.
        EXPECT_EQ(run("isConstructor(" + entry + ")"),
                  binding.kind == kHostConstructor ? "true" : "false");
        // For example, row 62, xdb.StringPage, must report "5".
        EXPECT_EQ(run(entry + ".length"), std::to_string(binding.count));
        break;
      case kHostObject:
        EXPECT_EQ(run("typeof " + entry), "object");
        // typeof cannot tell a host object from a plain one, so the value is evaluated and checked
        // natively.
        EXPECT_TRUE(fxIsHostObject(the(), fxEvaluate(the(), entry, "host_table_test")));
        break;
      // kHostNotBuilt and any other kind land here; no row of kBindings uses them.
      default:
        ADD_FAILURE() << "every entry of the database extension is built";
    }
  }
}

// A call reaches the entry's callback: it returns or raises a script error, whatever it is given.
TEST_F(HostTable, EveryBoundFunctionCanBeCalled) {
  for (const Binding& binding : kBindings) {
    // Host objects are not callable, so they are skipped.
    if (binding.kind == kHostObject) continue;
    SCOPED_TRACE(std::to_string(binding.index) + " " + binding.path);
    // Constructors are called with new and no arguments; functions get an empty plain object as
    // `this` and no arguments, for example bound('xdb.result.count').call({}).
    std::string call = binding.kind == kHostConstructor
                           ? std::string("new (bound('") + binding.path + "'))()"
                           : std::string("bound('") + binding.path + "').call({})";
    // The try statement's completion value, 'returned' or a string from the catch, is what run()
    // returns; a thrown value that is not an Error gives 'other'.
    std::string outcome = run("try { " + call + "; 'returned'; }"
                              " catch (anError) { anError instanceof Error ? 'raised' : 'other'; }");
    // On failure the outcome is printed, which names 'other' or the text of an engine exception.
    EXPECT_TRUE(outcome == "returned" || outcome == "raised") << outcome;
  }
}

}  // namespace
