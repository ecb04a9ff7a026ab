// Ordering identifiers by several index keys, and picking one identifier per sort value.
#include "database/results/sorting_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SortKey key(const std::vector<int32_t>& values, int32_t order) {
  return {values.data(), static_cast<int32_t>(values.size()), order};
}

std::vector<int32_t> sorted(std::initializer_list<SortKey> keys, std::vector<int32_t> ids) {
  SortKeyTable table;
  for (const SortKey& k : keys) table.keys[table.count++] = k;
  sortByKeys(table, ids.data(), static_cast<int32_t>(ids.size()));
  return ids;
}

// Sort values by identifier 0..6 (-1: not in the index).
const std::vector<int32_t> kFirst = {-1, 2, 1, 2, 0, 1, -1};
const std::vector<int32_t> kSecond = {-1, 0, 5, 3, 9, 4, 1};

TEST(SortingKeys, SeveralKeysEachAscendingOrDescending) {
  struct Case {
    int32_t firstOrder, secondOrder;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {1, 1, {0, 6, 4, 5, 2, 1, 3}},     // ties of the first key broken by the second
      {1, -1, {6, 0, 4, 2, 5, 3, 1}},
      {-1, 1, {1, 3, 5, 2, 4, 0, 6}},    // a descending first key reverses the primary order only
      {0, 1, {0, 6, 4, 5, 2, 1, 3}},     // order 0 counts as ascending
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted({key(kFirst, c.firstOrder), key(kSecond, c.secondOrder)}, {1, 2, 3, 4, 5, 6, 0}),
              c.expected)
        << c.firstOrder << "/" << c.secondOrder;
  }
}

TEST(SortingKeys, NoKeyLeavesTheOrder) {
  EXPECT_EQ(sorted({}, {3, 1, 2}), (std::vector<int32_t>{3, 1, 2}));
}

// Identifiers beyond the array (such as those of a complement) have no key: value -1.
TEST(SortingKeys, IdentifiersOutsideTheArrayHaveNoKey) {
  SortKey k = key(kSecond, 1);
  EXPECT_EQ(sortValue(k, 7), -1);
  EXPECT_EQ(sortValue(k, 1000000), -1);
  EXPECT_EQ(sortValue(k, -5), -1);
  EXPECT_EQ(sorted({k}, {4, 1000000, 2}), (std::vector<int32_t>{1000000, 2, 4}));
}

TEST(SortingKeys, FirstOfEachValue) {
  std::vector<int32_t> values = {-1, -1, -1, -1, -1, 2, 2, 3};
  SortKey k = key(values, 1);
  std::vector<int32_t> ids = {5, 6, 7};
  EXPECT_EQ(firstOfEachValue(k, ids.data(), 3), (std::vector<int32_t>{5, 7}));
  // Identifiers without a key are dropped when they come first, kept once when they come later.
  std::vector<int32_t> ascending = {1, 5, 7};
  EXPECT_EQ(firstOfEachValue(k, ascending.data(), 3), (std::vector<int32_t>{5, 7}));
  std::vector<int32_t> descending = {7, 5, 6, 1, 2};
  EXPECT_EQ(firstOfEachValue(key(values, -1), descending.data(), 5), (std::vector<int32_t>{7, 5, 1}));
}

}  // namespace
