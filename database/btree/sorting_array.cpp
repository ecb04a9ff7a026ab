// Sorting arrays: per index, the rank of each record identifier's key in ascending key order
// (0 for the smallest key, one rank per key), -1 for an identifier the index does not hold. Host
// data: a block of signed 32-bit ranks indexed by identifier; script properties `length` (ranks
// in the block) and `index` (the next rank while the array is built).
//
// Identifiers are not trusted to lie within the block: one outside it (negative, too large, or
// any identifier of an array whose allocation failed) has no key; setValue grows the block for
// large ones.
#include <algorithm>

#include "database/btree/btree_host.h"
#include "database/btree/id_list.h"

using namespace btree;

namespace {

constexpr int32_t kGrowth = 1024;  // ranks added at a time by setValue

struct Ranks {
  int32_t* values;
  int32_t length;  // within the block, whatever the script's `length` says
  int32_t at(int32_t id) const { return id >= 0 && id < length ? values[id] : -1; }
};

Ranks ranksOf(txMachine* the, txSlot array) {
  Ranks ranks{static_cast<int32_t*>(fxGetHostData(the, array)), 0};
  if (ranks.values) {
    int64_t declared = std::max(integerProperty(the, array, "length"), 0);
    ranks.length = int32_t(std::min<int64_t>(declared, int64_t(blockCapacity(ranks.values) / 4)));
  }
  return ranks;
}

}  // namespace

const int32_t* sortingArrayRanks(txMachine* the, txSlot array, int32_t* length) {
  Ranks ranks = ranksOf(the, array);
  *length = ranks.length;
  return ranks.values;
}

// SortingArray(theNextID): theNextID ranks, all -1. A failure (no memory, a negative length)
// leaves the object without a block and does not reach the caller.
void newSortingArray(txMachine* the) {
  HostBlock block;
  try {
    int32_t n = argInteger(the, 0);
    if (n < 0) raiseBadData(the);
    block = allocateBlock(the, size_t(n) * 4);
    std::memset(block.get(), 0xFF, size_t(n) * 4);
    txSlot self = fxThis(the);
    giveHostData(the, self, std::move(block));
    setProperty(the, self, "length", fxInteger(the, n));
    setProperty(the, self, "index", fxInteger(the, 0));
  } catch (const txException&) {
  }
}

// compare(a, b): rank of a minus rank of b.
void sortingArrayCompare(txMachine* the) {
  Ranks ranks = ranksOf(the, fxThis(the));
  int64_t difference = int64_t{ranks.at(argInteger(the, 0))} - ranks.at(argInteger(the, 1));
  fxResult(the, difference == int32_t(difference) ? fxInteger(the, int32_t(difference))
                                                  : fxNumber(the, double(difference)));
}

// setValue(theIndex, theValue): grows the block by steps of 1024 ranks (new ranks 0) until
// theIndex fits, then stores theValue there. A negative index raises the engine error.
void sortingArraySetValue(txMachine* the) {
  txSlot self = fxThis(the);
  int32_t i = argInteger(the, 0);
  int32_t value = argInteger(the, 1);
  if (i < 0) raiseBadData(the);
  Ranks ranks = ranksOf(the, self);
  if (i >= ranks.length) {
    int64_t steps = (int64_t{i} - ranks.length) / kGrowth + 1;
    int64_t length = ranks.length + steps * kGrowth;
    if (length > INT32_MAX / 4) raiseError(the, ENOMEM);
    auto* grown = static_cast<int32_t*>(NuvMemPtrReallocC(ranks.values, size_t(length) * 4));
    if (!grown) raisePlatformError(the, ENOMEM);
    std::fill(grown + ranks.length, grown + length, 0);
    fxSetHostData(the, self, grown);
    setProperty(the, self, "length", fxInteger(the, int32_t(length)));
    ranks = {grown, int32_t(length)};
  }
  ranks.values[i] = value;
}

// buildSortingNode(theArray, thePage): in-order walk giving every identifier of each key the
// next rank. Ranks are kept in a local between children and stored in theArray.index around
// each child call.
void indexBuildSortingNode(txMachine* the) {
  txSlot index = fxThis(the);
  txSlot array = fxArg(the, 0);
  NodeRef node = nodeOf(the, fxArg(the, 1));
  bool branch = node.page.isBranch();
  int32_t rank = integerProperty(the, array, "index");
  auto child = [&](int i) {
    setProperty(the, array, "index", fxInteger(the, rank));
    NodeRef page = readNode(the, index, node.page.child(i));
    callMethod(the, index, "buildSortingNode", {array, page.object});
    rank = integerProperty(the, array, "index");
  };
  for (int i = 0; i < node.page.count(); ++i) {
    if (branch) child(i);
    Ranks ranks = ranksOf(the, array);
    if (node.page.unique()) {
      int32_t id = node.page.id(i);
      if (id >= 0 && id < ranks.length) ranks.values[id] = rank;
    } else {
      forEachIdentifier(the, index, node.page, i, [&](int32_t id) {
        if (id >= 0 && id < ranks.length) ranks.values[id] = rank;
      });
    }
    ++rank;
  }
  if (branch) child(node.page.count());
  setProperty(the, array, "index", fxInteger(the, rank));
}
