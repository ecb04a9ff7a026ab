// Model-based test of the B-tree indexes: long random sequences of insertions, removals (of keys
// and of single identifiers), searches, counts, walks, updates and sorting arrays run through the
// script layer against a reference model kept here. After every step the index is flushed and its
// file checked by an independent reader (tests/index_file_checker.h): tree invariants, packed
// identifier lists, every page accounted for once, and the same content as the model. The file is
// closed and reopened at random points.
//
// Pages are tiny (order 2 or 3, two inline identifiers, three per overflow entry), so splits,
// borrows, merges, root growth and shrinking and overflow chains happen all the time.
//
// NUV_SOAK_OPS sets the operations per configuration (default 2000); NUV_BTREE_SEED replays a
// seed (each configuration prints the one it uses).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "database/btree/removal_step.h"
#include "database/btree/tests/index_file_checker.h"
#include "database/btree/tree_access.h"
#include "database/extension-frame/host.h"
#include "runtime/main/script_host.h"

namespace {

using namespace btree_test;
namespace fs = std::filesystem;

// From the build: __FILE__ may be relative to a folder other than the test's own.
const fs::path kSourceFolder = fs::path(NUV_SOURCE_DIR) / "database/btree";

// How often each removal step ran in the configuration under test. The index's removeKeyNode is
// wrapped so that before each level of a removal observeRemoval(index, page, key) reads the pages
// the step is chosen from and counts the step they call for.
std::array<int, btree::kRemovalStepCount> gStepsSeen;

void observeRemoval(txMachine* the) {
  using namespace btree;
  txSlot index = fxArg(the, 0);
  NodeRef node = nodeOf(the, fxArg(the, 1));
  KeyArgument key(the, fxArg(the, 2), node.page.keyKind());
  KeyPosition at = findKeyPosition(node.page, key.value());
  int i = at.position, t = node.page.order();
  auto count = [&](int child) { return readNode(the, index, node.page.child(child)).page.count(); };
  RemovalStep step = RemovalStep::kNone;
  if (node.page.isLeaf()) {
    if (at.found) step = RemovalStep::kFromLeaf;
  } else if (at.found) {
    step = stepForKeyInBranch(t, count(i), count(i + 1));
  } else {
    step = stepForKeyBelow(t, count(i), i > 0 ? count(i - 1) : -1,
                           i < node.page.count() ? count(i + 1) : -1);
  }
  ++gStepsSeen[size_t(step)];
}

const char* const kStepNames[] = {
    "none", "from leaf", "replace by predecessor", "replace by successor", "merge around key",
    "descend", "borrow from left", "borrow from right", "merge with left", "merge with right"};
static_assert(std::size(kStepNames) == btree::kRemovalStepCount);

// One engine for every configuration, released when the tests end (before static destructors,
// which the engine's finalizers may still need) so that every host object it holds is collected
// and releases its block: what the leak check reports then is a leak.
std::unique_ptr<ScriptHost> gScriptHost;

ScriptHost& scriptHost() {
  if (!gScriptHost) {
    gScriptHost = std::make_unique<ScriptHost>(std::vector<std::string>{});
    std::ifstream fixture(kSourceFolder / "tests/btree_fixture.js");
    if (!fixture) throw std::runtime_error("cannot read btree_fixture.js");
    std::stringstream source;
    source << fixture.rdbuf();
    txMachine* the = gScriptHost->machine();
    fxEvaluate(the, source.str(), "btree_fixture.js");
    setProperty(the, fxGlobal(the), "observeRemoval",
                fxNewHostFunction(the, observeRemoval, 3, "observeRemoval"));
  }
  return *gScriptHost;
}

class ReleaseScriptHost : public ::testing::Environment {
 public:
  void TearDown() override { gScriptHost.reset(); }
};
[[maybe_unused]] const auto* const kReleaseScriptHost =
    ::testing::AddGlobalTestEnvironment(new ReleaseScriptHost);

struct Config {
  Kind kind;
  bool unique;
  int32_t order;  // index flags for the byte order: 0, 4, 256, 4 | 256
  int minimumDegree;
  const char* name;
};

const char* kindName(Kind kind) {
  return kind == Kind::kInteger ? "integer" : kind == Kind::kNumber ? "number" : "string";
}

struct KeyLess {
  Kind kind;
  bool operator()(const Key& a, const Key& b) const { return compareKeys(kind, a, b) < 0; }
};

constexpr int kStringKeySize = 8;
constexpr int kInlineIds = 2;
constexpr int kOverflowIds = 3;

int32_t envInteger(const char* name, int32_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? int32_t(std::strtol(value, nullptr, 10)) : fallback;
}

class BtreeModelTest : public ::testing::TestWithParam<Config> {
 protected:
  void SetUp() override {
    the_ = scriptHost().machine();
    config_ = GetParam();
    gStepsSeen.fill(0);
    model_ = std::map<Key, std::vector<int32_t>, KeyLess>(KeyLess{config_.kind});
    originals_ = std::map<Key, Key, KeyLess>(KeyLess{config_.kind});
    path_ = (fs::temp_directory_path() / ("btree-model-" + std::to_string(::getpid()) + "-" + config_.name + ".xdi")).string();
  }
  void TearDown() override {
    fxEvaluate(the_, "if (typeof modelIndex != 'undefined' && modelIndex) modelIndex.close(); modelIndex = undefined;", "teardown");
    fs::remove(path_);
  }

  txSlot index() { return getProperty(the_, fxGlobal(the_), "modelIndex"); }
  txSlot call(const char* name, std::initializer_list<txSlot> args) { return callMethod(the_, index(), name, args); }

  void create() {
    // Page size 12 + (2t+1)*entrySize exactly: defaultSize of that size.
    int keySize = config_.kind == Kind::kInteger ? 4 : config_.kind == Kind::kNumber ? 8 : kStringKeySize;
    int entry = config_.unique ? keySize + 8 : keySize + 4 * kInlineIds + 12;
    int defaultSize = 12 + (2 * config_.minimumDegree + 1) * entry;
    std::ostringstream script;
    script << "modelIndex = makeTestIndex('" << kindName(config_.kind) << "', {flags: "
           << (config_.order | (config_.unique ? 1 : 0)) << ", keySize: " << keySize
           << ", defaultSize: " << defaultSize << ", pageEntries: " << kInlineIds
           << ", overflowEntries: " << kOverflowIds << ", cacheSize: 3});"
           << "modelIndex.create(" << '"' << path_ << '"' << ");";
    fxEvaluate(the_, script.str(), "create");
    observeRemovals();
  }

  void reopen() {
    std::ostringstream script;
    script << "modelIndex.close(); modelIndex = makeTestIndex('" << kindName(config_.kind)
           << "', {}); modelIndex.open(\"" << path_ << "\");";
    fxEvaluate(the_, script.str(), "reopen");
    observeRemovals();
  }

  void observeRemovals() {
    fxEvaluate(the_,
               "modelIndex.removeKeyNode = function (thePage, theKey) {"
               "  observeRemoval(this, thePage, theKey);"
               "  return xdbBtree.index.removeKeyNode.apply(this, arguments); };",
               "observeRemovals");
  }

  Key randomKey() {
    Key key;
    int range = config_.unique ? 400 : 60;
    std::uniform_int_distribution<int> pick(-range, range);
    switch (config_.kind) {
      case Kind::kInteger: key.integer = pick(random_); break;
      case Kind::kNumber: key.number = pick(random_) * 0.25; break;
      case Kind::kString: {
        static const char* kPieces[] = {"a", "b", "c", "\xC3\xA9", "z"};
        int pieces = std::uniform_int_distribution<int>(0, config_.unique ? 6 : 3)(random_);
        for (int i = 0; i < pieces; ++i) key.text += kPieces[random_() % 5];
        break;
      }
    }
    return key;
  }
  txSlot keyValue(const Key& key) {
    switch (config_.kind) {
      case Kind::kInteger: return fxInteger(the_, key.integer);
      case Kind::kNumber: return fxNumber(the_, key.number);
      default: return fxString(the_, key.text);
    }
  }
  // The key as the index keeps it: strings cut to the key field.
  Key stored(Key key) {
    if (key.text.size() > size_t(kStringKeySize)) key.text.resize(kStringKeySize);
    return key;
  }
  Key anyKnownOrRandomKey() {
    if (!model_.empty() && random_() % 4 != 0) {
      auto it = model_.begin();
      std::advance(it, random_() % model_.size());
      return originals_.at(it->first);
    }
    return randomKey();
  }

  void erase(Key key) {
    model_.erase(key);
    originals_.erase(key);
  }

  std::vector<int32_t> searchIds(const Key& key) {
    std::vector<int32_t> ids;
    if (config_.unique) {
      txSlot found = call("search", {keyValue(key)});
      if (!fxIsUndefined(the_, found)) ids.push_back(fxToInteger(the_, found));
      return ids;
    }
    txSlot list = fxEvaluate(the_, "new IdList()", "list");
    call("search", {keyValue(key), list});
    txSlot array = getProperty(the_, list, "ids");
    int32_t length = integerProperty(the_, array, "length");
    for (int32_t i = 0; i < length; ++i) ids.push_back(fxToInteger(the_, fxGetAt(the_, array, uint32_t(i))));
    return ids;
  }

  void step(std::string* what) {
    int choice = int(random_() % 100);
    Key key = choice < 45 && random_() % 5 != 0 ? randomKey() : anyKnownOrRandomKey();
    if (std::getenv("NUV_BTREE_TRACE")) {
      std::printf("op %d key %d %g '%s'\n", choice, key.integer, key.number, key.text.c_str());
    }
    Key kept = stored(key);
    auto found = model_.find(kept);
    if (choice < 45) {
      int32_t id;
      if (config_.unique) {
        id = int32_t(random_() % 100000) + 1;
      } else {
        // Identifiers come from 1..300 so that keys share them; a key that already holds all of
        // them takes one from a wider range, or the choice would never end.
        size_t held = found != model_.end() ? found->second.size() : 0;
        uint32_t range = held < 300 ? 300 : uint32_t(held) + 300;
        do id = int32_t(random_() % range) + 1;
        while (found != model_.end() &&
               std::find(found->second.begin(), found->second.end(), id) != found->second.end());
      }
      *what = "insert";
      // A default index also takes several new identifiers of a key in one insertion.
      std::vector<int32_t> ids{id};
      if (!config_.unique && random_() % 3 == 0) {
        *what = "insert several";
        for (int more = int(random_() % 40); more > 0; --more) {
          int32_t other = int32_t(random_() % 300) + 1;
          bool known = std::find(ids.begin(), ids.end(), other) != ids.end() ||
                       (found != model_.end() &&
                        std::find(found->second.begin(), found->second.end(), other) != found->second.end());
          if (!known) ids.push_back(other);
        }
      }
      txSlot value = fxInteger(the_, id);
      if (ids.size() > 1) {
        value = fxNewArray(the_);
        for (size_t j = 0; j < ids.size(); ++j) fxSetAt(the_, value, uint32_t(j), fxInteger(the_, ids[j]));
      }
      bool duplicate = false;
      try {
        call("insert", {keyValue(key), value});
      } catch (const txException& e) {
        duplicate = fxToString(the_, e.value()).find("BTree duplicate key!") != std::string::npos;
        if (!duplicate) throw;
      }
      ASSERT_EQ(duplicate, config_.unique && found != model_.end()) << "duplicate key refusal";
      if (!duplicate) {
        auto& list = model_[kept];
        list.insert(list.end(), ids.begin(), ids.end());
        originals_.emplace(kept, key);
      }
    } else if (choice < 75) {
      *what = "remove";
      if (config_.unique) {
        call("remove", {keyValue(key)});
        erase(kept);
      } else if (choice < 72) {
        int32_t id = found != model_.end() && !found->second.empty() && random_() % 5 != 0
                         ? found->second[random_() % found->second.size()]
                         : int32_t(random_() % 300) + 1;
        txSlot result = call("remove", {keyValue(key), fxInteger(the_, id)});
        (void)result;
        if (found != model_.end()) {
          auto& ids = found->second;
          auto it = std::find(ids.begin(), ids.end(), id);
          if (it != ids.end()) ids.erase(it);
        }
      } else {
        *what = "removeKey";
        call("removeKey", {keyValue(key)});
        erase(kept);
      }
    } else if (choice < 87) {
      *what = "search";
      std::vector<int32_t> ids = searchIds(key);
      std::vector<int32_t> expected = found != model_.end() ? found->second : std::vector<int32_t>{};
      std::sort(ids.begin(), ids.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(ids, expected) << "search";
    } else if (choice < 90) {
      *what = "count";
      size_t identifiers = 0, liveKeys = 0;
      for (auto& [k, ids] : model_) {
        identifiers += ids.size();
        if (!ids.empty()) ++liveKeys;  // a key whose identifiers were all removed is not counted
      }
      ASSERT_EQ(fxToInteger(the_, call("count", {fxBoolean(the_, true)})), int32_t(liveKeys));
      ASSERT_EQ(fxToInteger(the_, call("count", {fxBoolean(the_, false)})), int32_t(identifiers));
    } else if (choice < 93) {
      *what = "eachUp";
      txSlot keys = fxEvaluate(the_, "(function () { var a = []; modelIndex.eachUp(function (k, v) { a.push(v.length === undefined ? 1 : v.length); }); return a; })()", "eachUp");
      std::vector<int32_t> sizes, expected;
      int32_t length = integerProperty(the_, keys, "length");
      for (int32_t i = 0; i < length; ++i) sizes.push_back(fxToInteger(the_, fxGetAt(the_, keys, uint32_t(i))));
      for (auto& [k, ids] : model_) {
        if (!ids.empty()) expected.push_back(int32_t(ids.size()));
      }
      ASSERT_EQ(sizes, expected) << "eachUp";
    } else if (choice < 96 && config_.unique && found != model_.end()) {
      *what = "update";
      int32_t id = int32_t(random_() % 100000) + 1;
      call("update", {keyValue(key), fxInteger(the_, id)});
      found->second = {id};
    } else if (choice < 98) {
      *what = "sortingArray";
      checkSortingArray();
    } else {
      *what = "reopen";
      reopen();
    }
  }

  // Every identifier gets the rank of the last key (in key order) that holds it; one rank per key,
  // keys with empty lists included. compare(id, 0) is rank(id) + 1, as 0 is never stored.
  void checkSortingArray() {
    int32_t length = config_.unique ? 100001 : 301;
    for (auto& [k, ids] : model_) {
      for (int32_t id : ids) length = std::max(length, id + 1);
    }
    txSlot array = call("getSortingArray", {fxInteger(the_, length)});
    std::map<int32_t, int32_t> expected;
    int32_t rank = 0;
    for (auto& [k, ids] : model_) {
      for (int32_t id : ids) expected[id] = rank;
      ++rank;
    }
    expected[length - 1] = expected.count(length - 1) ? expected[length - 1] : -1;
    for (auto [id, want] : expected) {
      int32_t r = fxToInteger(the_, callMethod(the_, array, "compare", {fxInteger(the_, id), fxInteger(the_, 0)}));
      ASSERT_EQ(r - 1, want) << "sorting array rank of " << id;
    }
  }

  void checkFile(const std::string& after) {
    call("flush", {});
    CheckResult result = IndexFileChecker(path_, config_.kind).run();
    ASSERT_EQ(result.error, "") << "after " << after;
    ASSERT_EQ(result.entries.size(), model_.size()) << "keys after " << after;
    auto it = model_.begin();
    for (const Entry& entry : result.entries) {
      ASSERT_EQ(compareKeys(config_.kind, entry.key, it->first), 0) << "key order after " << after;
      std::vector<int32_t> ids = entry.ids, expected = it->second;
      std::sort(ids.begin(), ids.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(ids, expected) << "identifiers after " << after;
      ++it;
    }
    maxHeight_ = std::max(maxHeight_, result.height);
    maxOverflowPages_ = std::max(maxOverflowPages_, result.overflowPages);
    maxFreePages_ = std::max(maxFreePages_, result.freePages);
  }

  txMachine* the_ = nullptr;
  Config config_{};
  std::map<Key, std::vector<int32_t>, KeyLess> model_{KeyLess{Kind::kInteger}};
  // For each key of the model, a text that was inserted under it (a stored string key may end
  // inside a character, which no script string can name).
  std::map<Key, Key, KeyLess> originals_{KeyLess{Kind::kInteger}};
  std::string path_;
  std::mt19937 random_;
  int maxHeight_ = 0, maxOverflowPages_ = 0, maxFreePages_ = 0;
};

TEST_P(BtreeModelTest, RandomOperationsKeepTheTreeSound) {
  uint32_t seed = uint32_t(envInteger("NUV_BTREE_SEED", int32_t(std::random_device{}() & 0x7FFFFFFF)));
  int32_t operations = envInteger("NUV_SOAK_OPS", 2000);
  std::printf("[ seed ] %s NUV_BTREE_SEED=%u\n", config_.name, seed);
  random_.seed(seed);
  SCOPED_TRACE("NUV_BTREE_SEED=" + std::to_string(seed));
  try {
    create();
    checkFile("create");
    for (int32_t n = 0; n < operations; ++n) {
      std::string what;
      step(&what);
      if (HasFatalFailure()) return;
      checkFile(what + " (operation " + std::to_string(n) + ")");
      if (HasFatalFailure()) return;
      // Drain the index now and then, so that shrinking and merges get their turn.
      if (n % 700 == 650) {
        for (int k = 0; k < 400 && !model_.empty(); ++k) {
          auto it = model_.begin();
          std::advance(it, random_() % model_.size());
          txSlot original = keyValue(originals_.at(it->first));
          call(config_.unique ? "remove" : "removeKey", {original});
          erase(it->first);
        }
        checkFile("drain");
        if (HasFatalFailure()) return;
      }
    }
  } catch (const txException& e) {
    FAIL() << "script exception: " << fxToString(the_, e.value());
  }
  EXPECT_GE(maxHeight_, 3) << "the tree never grew";
  if (!config_.unique) {
    EXPECT_GT(maxOverflowPages_, 0) << "no overflow chain was made";
  }
  EXPECT_GT(maxFreePages_, 0) << "no page was freed";
  for (int step = 1; step < btree::kRemovalStepCount; ++step) {
    EXPECT_GT(gStepsSeen[size_t(step)], 0) << "removal step never ran: " << kStepNames[step];
  }
}

const Config kConfigs[] = {
    {Kind::kInteger, true, 0, 2, "integer_unique_big"},
    {Kind::kInteger, true, 4, 3, "integer_unique_little"},
    {Kind::kInteger, false, 0, 2, "integer_default_big"},
    {Kind::kInteger, false, 4, 3, "integer_default_little"},
    {Kind::kNumber, true, 0, 3, "number_unique_big"},
    {Kind::kNumber, true, 4, 2, "number_unique_little"},
    {Kind::kNumber, true, 256, 2, "number_unique_big_float_words"},
    {Kind::kNumber, true, 4 | 256, 3, "number_unique_little_float_words"},
    {Kind::kNumber, false, 0, 2, "number_default_big"},
    {Kind::kNumber, false, 4, 3, "number_default_little"},
    {Kind::kNumber, false, 256, 3, "number_default_big_float_words"},
    {Kind::kNumber, false, 4 | 256, 2, "number_default_little_float_words"},
    {Kind::kString, true, 0, 2, "string_unique_big"},
    {Kind::kString, true, 4, 3, "string_unique_little"},
    {Kind::kString, false, 0, 3, "string_default_big"},
    {Kind::kString, false, 4, 2, "string_default_little"},
};

INSTANTIATE_TEST_SUITE_P(Configurations, BtreeModelTest, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config>& info) { return std::string(info.param.name); });

}  // namespace
