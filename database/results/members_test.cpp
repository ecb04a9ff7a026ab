// Sets of either form (a list of identifiers or a bit block) against a model: building them in
// any order, around the limit where a list becomes a block, and every combining operation over
// sparse, dense and mixed operands.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/results/bitmap.h"

namespace {

using Model = std::set<int32_t>;

enum class Order { kAscending, kDescending, kShuffled };

// A set of maximum maxID holding `ids`, added in `order` (each twice when `repeat`). With
// `dense`, the set is first made to pass its limit and then emptied again, so that it holds the
// same members as a bit block.
BitmapOwner makeSet(int32_t maxID, const Model& ids, Order order, bool dense, bool repeat = false) {
  BitmapOwner record = newResultBitmap(maxID);
  if (dense) {
    for (int32_t id = 0; id <= sparseLimit(maxID); ++id) EXPECT_EQ(addMember(*record, id), 0);
    for (int32_t id = 0; id <= sparseLimit(maxID); ++id) removeMember(*record, id);
    EXPECT_FALSE(isSparse(*record));
  }
  std::vector<int32_t> list(ids.begin(), ids.end());
  if (order == Order::kDescending) std::reverse(list.begin(), list.end());
  if (order == Order::kShuffled) std::shuffle(list.begin(), list.end(), std::mt19937(7));
  for (int32_t id : list) {
    EXPECT_EQ(addMember(*record, id), 0);
    if (repeat) {
      EXPECT_EQ(addMember(*record, id), 0);
    }
  }
  return record;
}

// `count` identifiers spread over 1 to maxID.
Model spread(int32_t maxID, int32_t count, unsigned seed) {
  Model ids;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> pick(1, maxID);
  while (static_cast<int32_t>(ids.size()) < count) ids.insert(pick(random));
  return ids;
}

void expectMembers(BitmapRecord& record, const Model& model, const std::string& what) {
  EXPECT_EQ(countMembers(record), static_cast<int32_t>(model.size())) << what;
  std::vector<int32_t> listed(model.size() + 1, -1);
  int32_t filled = listMembers(record, listed.data(), static_cast<int32_t>(listed.size()));
  listed.resize(static_cast<size_t>(std::max(filled, 0)));
  EXPECT_EQ(listed, std::vector<int32_t>(model.begin(), model.end())) << what;
  for (int32_t id = -1; id <= record.maxID + 1; ++id) {
    ASSERT_EQ(hasMember(record, id), model.count(id) == 1) << what << ", identifier " << id;
  }
}

TEST(SetMembers, BuiltInAnyOrderAroundTheLimit) {
  constexpr int32_t kMax = 10000;
  const int32_t limit = sparseLimit(kMax);
  ASSERT_EQ(limit, 78);
  struct Case {
    int32_t count;
    bool sparse;  // the form the set has after adding them
  };
  const Case cases[] = {{0, true}, {1, true}, {limit - 1, true}, {limit, true}, {limit + 1, false}, {2000, false}};
  for (const Case& c : cases) {
    for (Order order : {Order::kAscending, Order::kDescending, Order::kShuffled}) {
      for (bool repeat : {false, true}) {
        std::string what = std::to_string(c.count) + " ids, order " +
                           std::to_string(static_cast<int>(order)) + (repeat ? ", each twice" : "");
        // The ends of the range, 0 and maxID, are members whenever there are two or more.
        Model model = spread(kMax - 1, std::max(c.count - 2, 0), 11);
        if (c.count >= 1) model.insert(0);
        if (c.count >= 2) model.insert(kMax);
        BitmapOwner set = makeSet(kMax, model, order, false, repeat);
        int32_t expected = static_cast<int32_t>(model.size());
        ASSERT_EQ(expected, c.count);
        EXPECT_EQ(isSparse(*set), c.sparse) << what;
        expectMembers(*set, model, what);
        // Removing every other member, some absent identifiers and some outside the range.
        int i = 0;
        for (auto it = model.begin(); it != model.end();) {
          if (i++ % 2) {
            removeMember(*set, *it);
            it = model.erase(it);
          } else {
            ++it;
          }
        }
        for (int32_t id : {-1, 3, kMax + 1, INT32_MAX}) {
          removeMember(*set, id);
          model.erase(id);
        }
        expectMembers(*set, model, what + ", after removals");
      }
    }
  }
}

TEST(SetMembers, AdjustingKeepsEitherForm) {
  for (bool dense : {false, true}) {
    Model model = {0, 5, 100};
    BitmapOwner set = makeSet(100, model, Order::kShuffled, dense);
    ASSERT_EQ(adjustBitmap(*set, 50000), 0);
    EXPECT_EQ(isSparse(*set), !dense);
    EXPECT_EQ(addMember(*set, 50000), 0);
    model.insert(50000);
    expectMembers(*set, model, dense ? "dense" : "sparse");
  }
}

// Expected members of each operation: m is the largest identifier that the target and the
// operands concerned all cover; the target's members above m stay.
Model modelAnd(const Model& t, int32_t maxT, const Model& a, int32_t maxA, const Model& b, int32_t maxB) {
  int32_t m = std::min({maxT, maxA, maxB});
  Model out;
  for (int32_t id : a) {
    if (id <= m && b.count(id)) out.insert(id);
  }
  for (int32_t id : t) {
    if (id > m) out.insert(id);
  }
  return out;
}
Model modelOr(const Model& t, int32_t maxT, const Model& a, int32_t maxA, const Model& b, int32_t maxB) {
  int32_t m = std::min(maxT, std::max(maxA, maxB));
  Model out;
  for (const Model* operand : {&a, &b}) {
    for (int32_t id : *operand) {
      if (id <= m) out.insert(id);
    }
  }
  for (int32_t id : t) {
    if (id > m) out.insert(id);
  }
  return out;
}
Model modelNot(int32_t maxT, const Model& a) {
  Model out;
  for (int32_t id = 0; id <= maxT; ++id) {
    if (!a.count(id)) out.insert(id);
  }
  return out;
}

struct Operand {
  const char* name;
  int32_t maxID;
  int32_t count;
  bool dense;
};

TEST(SetMembers, CombiningMatchesTheModel) {
  const int32_t limit = sparseLimit(10000);
  const Operand operands[] = {
      {"empty", 10000, 0, false},
      {"sparse", 10000, 20, false},
      {"sparse at the limit", 10000, limit, false},
      {"dense past the limit", 10000, limit + 1, false},
      {"dense holding few", 10000, 20, true},
      {"dense, half", 10000, 5000, false},
      {"sparse, smaller range", 700, 30, false},
      {"dense, smaller range", 700, 30, true},
      {"sparse, larger range", 40000, 40, false},
  };
  const int32_t targets[] = {10000, 700, 40000};
  unsigned seed = 1;
  for (const Operand& x : operands) {
    for (const Operand& y : operands) {
      Model a = spread(x.maxID, x.count, seed++), b = spread(y.maxID, y.count, seed++);
      // Shared members, so that and has something to find.
      for (int32_t id : a) {
        if (b.size() < static_cast<size_t>(y.count) + 10 && id <= y.maxID && id % 2) b.insert(id);
      }
      std::string pair = std::string(x.name) + " with " + y.name;
      for (int32_t maxT : targets) {
        std::string what = pair + ", target to " + std::to_string(maxT);
        BitmapOwner setA = makeSet(x.maxID, a, Order::kShuffled, x.dense);
        BitmapOwner setB = makeSet(y.maxID, b, Order::kShuffled, y.dense);
        BitmapOwner target = newResultBitmap(maxT);
        ASSERT_EQ(andMembers(*target, *setA, *setB), 0);
        expectMembers(*target, modelAnd({}, maxT, a, x.maxID, b, y.maxID), "and: " + what);
        target = newResultBitmap(maxT);
        ASSERT_EQ(orMembers(*target, *setA, *setB), 0);
        expectMembers(*target, modelOr({}, maxT, a, x.maxID, b, y.maxID), "or: " + what);
        target = newResultBitmap(maxT);
        ASSERT_EQ(notMembers(*target, *setA), 0);
        expectMembers(*target, modelNot(maxT, a), "not: " + what);
        if (maxT == targets[0]) {
          expectMembers(*setA, a, "a, unchanged: " + what);
          expectMembers(*setB, b, "b, unchanged: " + what);
        }
      }
      // The target is the first operand (complements are taken as not, then and with the set of
      // every record); operands of one range, as a set and the database's are.
      if (x.maxID == y.maxID) {
        BitmapOwner setA = makeSet(x.maxID, a, Order::kShuffled, x.dense);
        BitmapOwner setB = makeSet(y.maxID, b, Order::kShuffled, y.dense);
        ASSERT_EQ(andMembers(*setA, *setA, *setB), 0);
        expectMembers(*setA, modelAnd(a, x.maxID, a, x.maxID, b, y.maxID), "a = a and b: " + pair);
        setA = makeSet(x.maxID, a, Order::kShuffled, x.dense);
        ASSERT_EQ(orMembers(*setA, *setA, *setB), 0);
        expectMembers(*setA, modelOr(a, x.maxID, a, x.maxID, b, y.maxID), "a = a or b: " + pair);
        setA = makeSet(x.maxID, a, Order::kShuffled, x.dense);
        ASSERT_EQ(notMembers(*setA, *setA), 0);
        expectMembers(*setA, modelNot(x.maxID, a), "a = not a: " + pair);
      }
    }
  }
}

// A target holding members above the operands' range keeps them.
TEST(SetMembers, TargetMembersAboveTheOperandsStay) {
  for (bool dense : {false, true}) {
    Model t = {3, 9000, 9500};
    Model a = {3, 4, 600}, b = {3, 600, 650};
    BitmapOwner target = makeSet(10000, t, Order::kAscending, dense);
    BitmapOwner setA = makeSet(700, a, Order::kAscending, false);
    BitmapOwner setB = makeSet(700, b, Order::kAscending, false);
    ASSERT_EQ(andMembers(*target, *setA, *setB), 0);
    expectMembers(*target, {3, 600, 9000, 9500}, dense ? "and, dense target" : "and");
    target = makeSet(10000, t, Order::kAscending, dense);
    ASSERT_EQ(orMembers(*target, *setA, *setB), 0);
    expectMembers(*target, {3, 4, 600, 650, 9000, 9500}, dense ? "or, dense target" : "or");
  }
}

// A dense set made by a combining operation is listed again once it holds few identifiers; the
// complement of a small set stays a block.
TEST(SetMembers, CombinedSetsTakeTheFormOfTheirSize) {
  const int32_t limit = sparseLimit(10000);
  Model half = spread(10000, 5000, 3), other = spread(10000, 5000, 4);
  BitmapOwner a = makeSet(10000, half, Order::kAscending, false);
  BitmapOwner b = makeSet(10000, other, Order::kAscending, false);
  BitmapOwner few = newResultBitmap(10000);
  ASSERT_EQ(notMembers(*few, *a), 0);
  EXPECT_FALSE(isSparse(*few));
  ASSERT_EQ(andMembers(*few, *few, *a), 0);  // nothing is both
  EXPECT_TRUE(isSparse(*few));
  EXPECT_EQ(countMembers(*few), 0);
  BitmapOwner both = newResultBitmap(10000);
  ASSERT_EQ(andMembers(*both, *a, *b), 0);
  EXPECT_EQ(isSparse(*both), countMembers(*both) <= limit / 2);
  BitmapOwner small = makeSet(10000, {1, 2}, Order::kAscending, false);
  BitmapOwner many = newResultBitmap(10000);
  ASSERT_EQ(notMembers(*many, *small), 0);
  EXPECT_FALSE(isSparse(*many));
}

}  // namespace
