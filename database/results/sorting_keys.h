// Ordering result lists by index keys: the sort-key table and the key comparison behind
// `xdb.result.sort` and `xdb.result.unique`.
//
// A key's sort values are the ranks of a sorting array (`xdbBtree.sortingArray`, made by an
// index), reached through sortingArrayRanks (btree_host.h): signed 32-bit values indexed by record
// identifier, the rank of identifier x's key in ascending key order, -1 when the index does not
// hold x; bounded by the block the array really has, whatever its script `length` says.
// Identifiers outside the ranks (negative, or beyond them, as `not()` produces for identifiers
// never given out) have the sort value -1, like identifiers the index does not hold.
//
// Sort-key table (one per sort or unique call, filled at its start, read only by its sort):
//   FIELD          MEANING
//   count          keys in use, 0 to kMaxSortKeys
//   keys[i].values the sort values of key i (host data of its sorting array), not owned
//   keys[i].size   elements of values
//   keys[i].order  xdb.ascending (1) or 0 ascending; negative (xdb.descending, -1) descending
// No script runs while a table is in use, so the blocks it points to stay as they are.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kMaxSortKeys = 256;

struct SortKey {
  const int32_t* values;
  int32_t size;
  int32_t order;
};

struct SortKeyTable {
  int count = 0;
  SortKey keys[kMaxSortKeys];
};

inline int32_t sortValue(const SortKey& key, int32_t id) {
  return id >= 0 && id < key.size ? key.values[id] : -1;
}

// Negative, 0 or positive as identifier a orders before, with or after b: the first key whose
// values differ decides, reversed for a descending key; 0 when all agree or there is no key.
int compareByKeys(const SortKeyTable& table, int32_t a, int32_t b);

// Sorts `count` identifiers in place by the keys of `table` (not stable).
void sortByKeys(const SortKeyTable& table, int32_t* ids, int32_t count);

// The identifiers of a list sorted by `key` that begin a run of equal sort values, in order;
// identifiers of value -1 are dropped when they come first.
std::vector<int32_t> firstOfEachValue(const SortKey& key, const int32_t* ids, int32_t count);
