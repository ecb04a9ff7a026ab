// xdb.result.sort and xdb.result.unique: result lists ordered by index keys.
#include "database/results/sorting_keys.h"

#include <algorithm>
#include <array>

#include "database/btree/btree_host.h"
#include "database/extension-frame/host.h"
#include "database/results/result_adder.h"
#include "database/results/result_list.h"
#include "database/results/results_host.h"

int compareByKeys(const SortKeyTable& table, int32_t a, int32_t b) {
  for (int i = 0; i < table.count; ++i) {
    const SortKey& key = table.keys[i];
    int32_t va = sortValue(key, a);
    int32_t vb = sortValue(key, b);
    if (va != vb) return (key.order < 0 ? vb < va : va < vb) ? -1 : 1;
  }
  return 0;
}

void sortByKeys(const SortKeyTable& table, int32_t* ids, int32_t count) {
  if (table.count == 0) return;  // every comparison is 0: no order to establish
  std::sort(ids, ids + count,
            [&table](int32_t a, int32_t b) { return compareByKeys(table, a, b) < 0; });
}

std::vector<int32_t> firstOfEachValue(const SortKey& key, const int32_t* ids, int32_t count) {
  std::vector<int32_t> chosen;
  int32_t previous = -1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = sortValue(key, ids[i]);
    if (value != previous) chosen.push_back(ids[i]);
    previous = value;
  }
  return chosen;
}

namespace {

// A sorting array's ranks as a key. REQUIRES: no script runs between this and the key's use.
SortKey sortKeyOf(txMachine* the, txSlot array, int32_t order) {
  int32_t size = 0;
  const int32_t* values = sortingArrayRanks(the, array, &size);
  if (!values) raiseMessage(the, "xdb.result: a sort key's sorting array has no ranks");
  return {values, size, order};
}

// The receiver's list after its build(); the slot keeps the list alive while its entries are
// used.
ResultList builtList(txMachine* the, txSlot self, txSlot* contents) {
  callMethod(the, self, "build", {});
  *contents = getProperty(the, self, "contents");
  return resultListOf(the, *contents);
}

}  // namespace

void resultSort(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot database = getProperty(the, self, "database");
  // Slots on the stack keep the arrays alive; their blocks are looked up only once the last
  // script call (build) is over, as a script may grow or drop them.
  std::array<txSlot, kMaxSortKeys> arrays;
  std::array<int32_t, kMaxSortKeys> orders;
  int keys = 0;
  for (int i = 0, argc = fxArgc(the); i < argc; ++i) {
    txSlot key = fxArg(the, i);
    txSlot array = callMethod(the, database, "getSortingArray", {key});
    if (!fxToBoolean(the, array)) break;
    if (keys == kMaxSortKeys) raiseMessage(the, "xdb.result.sort: more than 256 sort keys");
    arrays[keys] = array;
    orders[keys] = fxToInteger(the, callMethod(the, database, "getSortingOrder", {key}));
    ++keys;
  }
  txSlot contents;
  ResultList list = builtList(the, self, &contents);
  SortKeyTable table;
  for (int i = 0; i < keys; ++i) table.keys[i] = sortKeyOf(the, arrays[i], orders[i]);
  table.count = keys;
  sortByKeys(table, list.ids, list.count);
  fxResult(the, self);
}

void resultUnique(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot contents;
  builtList(the, self, &contents);
  txSlot database = getProperty(the, self, "database");
  txSlot key = fxArg(the, 0);
  txSlot array = callMethod(the, database, "getSortingArray", {key});
  if (!fxToBoolean(the, array)) raiseMessage(the, "xdb.result.unique: the key has no sorting array");
  int32_t order = fxToInteger(the, callMethod(the, database, "getSortingOrder", {key}));
  ResultList list = resultListOf(the, contents);
  SortKeyTable table;
  table.keys[0] = sortKeyOf(the, array, order);
  table.count = 1;
  sortByKeys(table, list.ids, list.count);
  std::vector<int32_t> chosen = firstOfEachValue(table.keys[0], list.ids, list.count);

  txSlot xdb = getProperty(the, fxGlobal(the), "xdb");
  txSlot unique = fxNew(the, getProperty(the, xdb, "Result"), {database});
  ResultAdder adder(the, unique);
  for (int32_t id : chosen) adder.add(id);
  fxResult(the, unique);
}
