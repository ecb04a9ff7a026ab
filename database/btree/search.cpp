// The read side of the tree: finding a key, walking every key in order (to call a function, to
// filter, to match a text prefix, to count), range searches and gathering statistics. Walks visit
// each child by calling the index's readNode and then the method itself by name on the index, so
// that the script layer caches pages and an index object may override any of these methods;
// count, prefix and range searches walk the pages themselves while the methods they would call
// are the index's own (tree_access.h: NodeWalkReader, WalkPages).
#include <algorithm>
#include <optional>

#include "database/btree/btree_host.h"
#include "database/btree/id_list.h"
#include "database/btree/key_text.h"

using namespace btree;

namespace {

// In-order walk of one page: child 0, key 0, child 1, ..., key count-1, child count. `child` gets
// each child page object (branch pages only), `key` each slot number.
template <typename Child, typename Key>
void walkInOrder(txMachine* the, txSlot index, const NodeRef& node, Child&& child, Key&& key) {
  bool branch = node.page.isBranch();
  for (int i = 0; i < node.page.count(); ++i) {
    if (branch) child(readNode(the, index, node.page.child(i)).object);
    key(i);
  }
  if (branch) child(readNode(the, index, node.page.child(node.page.count())).object);
}

// The descent of a search for `key` from `node`: the page where the key is (`at` found there) or
// the leaf where it would be (`at` not found); each child from `child(offset, depth)`.
template <typename Child>
NodeRef descend(txMachine* the, NodeRef node, const KeyValue& key, KeyPosition& at,
                Child&& child) {
  for (int depth = 0;; ++depth) {
    at = findKeyPosition(node.page, key);
    if (at.found || node.page.isLeaf()) return node;
    NodeRef next = child(node.page.child(at.position), depth + 1);
    require(the, sameShape(node.page, next.page) && depth < kMaxTreeDepth);
    node = next;
  }
}

}  // namespace

// searchNode(thePage, theKey, theResult): the key's identifier (unique index) or theResult after
// adding the key's identifiers to it; undefined when the key is absent. theResult is taken only
// when exactly three arguments are passed. While readNode and readOverflow are the index's own
// (and the result set, when there is one, takes identifiers directly), the descent takes its pages
// through WalkPages, which leaves leaves outside the cache; otherwise from readNode, by name.
void indexSearchNode(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  KeyArgument key(the, fxArg(the, 1), node.page.keyKind());
  txSlot result = fxArgc(the) == 3 ? fxArg(the, 2) : fxUndefined(the);
  std::optional<ResultAdder> adder;
  if (!fxIsUndefined(the, result)) adder.emplace(the, result);
  std::optional<WalkPages> pages;
  if ((!adder || adder->direct()) && isOwnMethod(the, index, "readNode", "_ownReadNode") &&
      isOwnMethod(the, index, "readOverflow", "_ownReadOverflow")) {
    pages.emplace(the, index);
  }
  KeyPosition at;
  node = descend(the, node, key.value(), at, [&](int32_t offset, int depth) {
    return pages ? pages->atCachingBranches(offset, depth) : readNode(the, index, offset);
  });
  if (at.found) {
    if (!adder) adder.emplace(the, result);
    fxResult(the, addEntryToResult(the, index, node.page, at.position, result, *adder));
  }
  if (pages) pages->finish();
}

namespace {

// What a key of a page adds to a count: 1 when it still has an identifier (onlyKey), else its
// identifiers (a unique page holds one per key).
double countEntry(txMachine* the, txSlot index, const NodePage& page, int i, bool onlyKey) {
  if (onlyKey) return entryIsLive(page, i) ? 1 : 0;
  if (page.unique()) return 1;
  return countEntryIdentifiers(the, index, page, i).identifiers;
}

// What the keys of one page add to a count.
double countPageEntries(txMachine* the, txSlot index, const NodePage& page, bool onlyKey) {
  if (onlyKey && page.unique()) return page.count();
  double sum = 0;
  for (int i = 0; i < page.count(); ++i) sum += countEntry(the, index, page, i, onlyKey);
  return sum;
}

// The count of the subtree below `page`, at `depth`, read through `pages`.
double countSubtree(txMachine* the, txSlot index, NodeWalkReader& pages, const NodePage& page,
                    int depth, bool onlyKey) {
  double sum = countPageEntries(the, index, page, onlyKey);
  int count = page.count();
  if (page.isBranch()) {
    for (int i = 0; i <= count; ++i) {
      NodePage child = pages.at(page.child(i), depth + 1);
      sum += countSubtree(the, index, pages, child, depth + 1, onlyKey);
    }
  }
  return sum;
}

// countSubtree for a count that reads no overflow page: a sum does not depend on the order of
// the pages, so the tree is read a level at a time, each level's pages in file order, which lets
// the reader take pages lying together in one transfer. More pages than the file holds is a
// damaged tree (a page that is the child of several, or a cycle).
double countByLevels(txMachine* the, txSlot index, NodeWalkReader& pages, const NodePage& top,
                     bool onlyKey) {
  double sum = 0;
  std::vector<int32_t> level, next;
  size_t pagesLeft = pages.mostPages();
  auto countPage = [&](const NodePage& page) {
    sum += countPageEntries(the, index, page, onlyKey);
    int count = page.count();
    if (page.isBranch()) {
      if (size_t(count) + 1 > pagesLeft) raiseBadData(the);
      pagesLeft -= size_t(count) + 1;
      for (int i = 0; i <= count; ++i) next.push_back(page.child(i));
    }
  };
  countPage(top);
  for (int depth = 1; !next.empty(); ++depth) {
    level.swap(next);
    next.clear();
    std::sort(level.begin(), level.end());
    pages.visitSorted(level, depth, countPage);
  }
  return sum;
}

}  // namespace

// countNode(thePage, onlyKey): keys that still have an identifier (onlyKey true), or identifiers,
// of the subtree. While countNode and readNode are the index's own, the subtree is walked here
// (NodeWalkReader); otherwise each child is read by readNode and counted by countNode, by name.
void indexCountNode(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  txSlot onlyKeySlot = fxArg(the, 1);
  bool onlyKey = fxToBoolean(the, onlyKeySlot);
  double sum = 0;
  if (isOwnMethod(the, index, "countNode", "_ownCountNode") &&
      isOwnMethod(the, index, "readNode", "_ownReadNode")) {
    // Only the overflow pages of identifier lists are read by name, through the cache.
    bool readsOverflows = !onlyKey && !node.page.unique();
    NodeWalkReader pages(the, index, readsOverflows);
    sum = readsOverflows ? countSubtree(the, index, pages, node.page, 0, onlyKey)
                         : countByLevels(the, index, pages, node.page, onlyKey);
    pages.finish();
  } else {
    walkInOrder(
        the, index, node,
        [&](txSlot child) {
          sum += fxToNumber(the, callMethod(the, index, "countNode", {child, onlyKeySlot}));
        },
        [&](int i) { sum += countEntry(the, index, node.page, i, onlyKey); });
  }
  fxResult(the, sum <= INT32_MAX ? fxInteger(the, int32_t(sum)) : fxNumber(the, sum));
}

// eachUpNode(theFunction, thePage): index.eachUpLeaf(theFunction, key, value) for every key of the
// subtree in ascending order.
void indexEachUpNode(txMachine* the) {
  txSlot index = fxThis(the);
  txSlot function = fxArg(the, 0);
  NodeRef node = nodeOf(the, fxArg(the, 1));
  txID eachUpLeaf = fxID(the, "eachUpLeaf");
  walkInOrder(
      the, index, node,
      [&](txSlot child) { callMethod(the, index, "eachUpNode", {function, child}); },
      [&](int i) {
        txSlot key = entryKeyValue(the, node.page, i);
        txSlot value = entryValue(the, index, node.page, i);
        fxCallID(the, index, eachUpLeaf, {function, key, value});
      });
}

namespace {

// The keys of a unique integer subtree, in ascending order, into `adder`.
void addKeys(txMachine* the, NodeWalkReader& pages, const NodePage& page, int depth,
             ResultAdder& adder) {
  require(the, page.unique() && page.keyKind() == KeyKind::kInteger);
  bool branch = page.isBranch();
  int count = page.count();
  for (int i = 0; i < count; ++i) {
    if (branch) addKeys(the, pages, pages.at(page.child(i), depth + 1), depth + 1, adder);
    adder.add(load32(page.key(i)));
  }
  if (branch) addKeys(the, pages, pages.at(page.child(count), depth + 1), depth + 1, adder);
}

}  // namespace

// _addKeysTo(thePage, theResult): what eachUpNode(f, thePage) does when f adds each key to
// theResult (a full scan of the primary index), without a call into script per key: true when
// done, false (nothing done) unless the page is of a unique integer index, readNode is the
// index's own and theResult takes identifiers directly. The pages are read as countNode's walk
// reads them (NodeWalkReader), counted as readNode would count them.
void indexAddKeysTo(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  ResultAdder adder(the, fxArg(the, 1));
  if (!node.page.unique() || node.page.keyKind() != KeyKind::kInteger || !adder.direct() ||
      !isOwnMethod(the, index, "readNode", "_ownReadNode")) {
    fxResult(the, fxBoolean(the, false));
    return;
  }
  NodeWalkReader pages(the, index, false);
  addKeys(the, pages, node.page, 0, adder);
  pages.finish();
  fxResult(the, fxBoolean(the, true));
}

// _searchEach(theKeys): what search(key) gives for each integer key of an Int32Array, in one host
// call: an Int32Array of the keys' values (0 for a key the index does not hold). Only for a unique
// index of integer keys (the primary) whose readNode is its own; undefined otherwise, for the
// caller to search key by key. A key that lies between the first and last keys of the leaf found
// last is looked up in that leaf alone: no other page of a tree holds a key between two keys of
// one leaf, and nothing that runs between the lookups changes the tree (the cache's _cachedPage
// and readNode only find and cache pages). Keys in ascending order so share the leaves' reads.
void indexSearchEach(txMachine* the) {
  txSlot index = fxThis(the);
  const int32_t* items = nullptr;
  size_t count = 0;
  if (!fxGetInt32Array(the, fxArg(the, 0), &items, &count)) raiseBadData(the);
  // The array's elements are valid only until the next engine call.
  std::vector<int32_t> keys(items, items + count);
  NodeRef root = nodeOf(the, getProperty(the, index, "root"));
  if (!root.page.unique() || root.page.keyKind() != KeyKind::kInteger ||
      !isOwnMethod(the, index, "readNode", "_ownReadNode")) {
    fxResult(the, fxUndefined(the));
    return;
  }
  WalkPages pages(the, index);
  std::vector<int32_t> values(count, 0);
  NodeRef leaf;
  bool haveLeaf = false;
  for (size_t k = 0; k < count; ++k) {
    KeyValue key;
    key.kind = KeyKind::kInteger;
    key.integer = keys[k];
    int last = haveLeaf ? leaf.page.count() - 1 : -1;
    bool inLeaf = last >= 0 && compareEntryKey(leaf.page, 0, key) <= 0 &&
                  compareEntryKey(leaf.page, last, key) >= 0;
    KeyPosition at;
    NodeRef node = descend(the, inLeaf ? leaf : root, key, at, [&](int32_t offset, int depth) {
      return pages.atCachingBranches(offset, depth);
    });
    if (at.found) values[k] = node.page.id(at.position);
    if (node.page.isLeaf()) {
      leaf = node;
      haveLeaf = true;
    }
  }
  pages.finish();
  fxResult(the, fxNewInt32Array(the, values.data(), values.size()));
}

// filterSearchNode(theFunction, thePage, theResult): adds the identifiers of every key for which
// theFunction.call(undefined, key) is true (every key when theFunction is undefined).
void indexFilterSearchNode(txMachine* the) {
  txSlot index = fxThis(the);
  txSlot function = fxArg(the, 0);
  NodeRef node = nodeOf(the, fxArg(the, 1));
  txSlot result = fxArg(the, 2);
  bool filtered = !fxIsUndefined(the, function);
  txID call = fxID(the, "call");
  ResultAdder adder(the, result);
  walkInOrder(
      the, index, node,
      [&](txSlot child) { callMethod(the, index, "filterSearchNode", {function, child, result}); },
      [&](int i) {
        if (filtered) {
          txSlot keep = fxCallID(the, function, call, {fxUndefined(the), entryKeyValue(the, node.page, i)});
          if (!fxToBoolean(the, keep)) return;
        }
        fxResult(the, addEntryToResult(the, index, node.page, i, result, adder));
      });
}

// partialSearchNode(thePage, thePrefix, theLength, theResult): adds the identifiers of every
// string key whose first theLength bytes equal those of the prefix. The comparison never reaches
// beyond the key field: a prefix longer than the key size is compared over the key size, as the
// keys themselves were cut to it.
//
// Keys are ordered by strncmp over the key field, and comparing only their first bytes keeps that
// order, so the matching keys are one run of the tree's order. Child i of a branch holds only keys
// between keys i - 1 and i: it is visited only when key i - 1 does not already follow the prefix
// and key i does not still precede it.
//
// While partialSearchNode, readNode and readOverflow are the index's own and the result set takes
// identifiers directly, the subtree is walked here through WalkPages (no page object for a page
// outside the cache); otherwise each child is read by readNode and searched by partialSearchNode,
// by name. Either way the result is that of the last key of thePage itself that matched.
void indexPartialSearchNode(txMachine* the) {
  txSlot index = fxThis(the);
  txSlot pageSlot = fxArg(the, 0);
  NodeRef node = nodeOf(the, pageSlot);
  txSlot prefixSlot = fxArg(the, 1);
  txSlot lengthSlot = fxArg(the, 2);
  txSlot result = fxArg(the, 3);
  std::string prefix = keyText(the, prefixSlot);
  int32_t length = fxToInteger(the, lengthSlot);
  if (node.page.keyKind() != KeyKind::kString) return;
  ResultAdder adder(the, result);
  std::optional<WalkPages> pages;
  if (adder.direct() && isOwnMethod(the, index, "partialSearchNode", "_ownPartialSearchNode") &&
      isOwnMethod(the, index, "readNode", "_ownReadNode") &&
      isOwnMethod(the, index, "readOverflow", "_ownReadOverflow")) {
    pages.emplace(the, index);
  }
  // The keys of `page` that match, and the children that may hold more; the subtree's result is
  // that of its last matching key.
  auto visit = [&](auto& self, const NodePage& page, int depth) -> txSlot {
    txSlot found = nullptr;
    size_t compared = size_t(std::clamp(length, 0, page.keySize()));
    bool branch = page.isBranch();
    int count = page.count();
    // Whether the keys before the current slot may still match: false once one follows it.
    bool open = true;
    for (int i = 0; i <= count && open; ++i) {
      int c = i < count ? NuvStrCompareWithLength(reinterpret_cast<const char*>(page.key(i)),
                                                  prefix.c_str(), compared)
                        : 1;
      if (branch && c >= 0) {
        if (pages) {
          NodeRef child = pages->at(page.child(i), depth + 1);
          if (child.page.keyKind() == KeyKind::kString) self(self, child.page, depth + 1);
        } else {
          txSlot child = readNode(the, index, page.child(i)).object;
          callMethod(the, index, "partialSearchNode", {child, prefixSlot, lengthSlot, result});
        }
      }
      if (c == 0) found = addEntryToResult(the, index, page, i, result, adder);
      if (c > 0) open = false;
    }
    return found;
  };
  if (txSlot found = visit(visit, node.page, 0)) fxResult(the, found);
  if (pages) pages->finish();
}

namespace {

// A bound of a range search; `open` when the argument was undefined or null (that side unbounded).
struct RangeBound {
  bool open;
  KeyArgument key;
  RangeBound(txMachine* the, txSlot value, KeyKind kind)
      : open(fxIsUndefined(the, value) || fxTypeOf(the, value) == kTypeNull),
        key(the, open ? fxUndefined(the) : value, open ? KeyKind::kNone : kind) {}
};

struct RangeSearch {
  txMachine* the;
  txSlot index;
  txSlot result;
  const RangeBound& low;
  const RangeBound& high;
  ResultAdder& adder;
  WalkPages* pages;  // the walk's pages, or nullptr for readNode by name

  bool belowHigh(const NodePage& page, int i) const {
    return high.open || compareEntryKey(page, i, high.key.value()) < 0;
  }

  // Slots before the first key at or above `low` hold smaller keys, and so do the children before
  // it; from there keys are added, and children visited, until a key reaches `high`: child i
  // holds only keys between keys i - 1 and i.
  void visit(const NodeRef& node, int depth) const {
    const NodePage& page = node.page;
    int count = page.count();
    int i = low.open ? 0 : findKeyPosition(page, low.key.value()).position;
    for (; i <= count; ++i) {
      if (page.isBranch()) {
        NodeRef child =
            pages ? pages->at(page.child(i), depth + 1) : readNode(the, index, page.child(i));
        require(the, sameShape(page, child.page) && depth < kMaxTreeDepth);
        visit(child, depth + 1);
      }
      if (i == count || !belowHigh(page, i)) return;
      addEntryToResult(the, index, page, i, result, adder);
    }
  }
};

// True when no key lies in [low, high): high at or below low, or a NaN bound of a number index.
bool emptyRange(const RangeBound& low, const RangeBound& high, KeyKind kind) {
  const KeyValue& a = low.key.value();
  const KeyValue& b = high.key.value();
  if (kind == KeyKind::kNumber && ((!low.open && a.number != a.number) ||
                                   (!high.open && b.number != b.number))) {
    return true;
  }
  if (low.open || high.open) return false;
  switch (kind) {
    case KeyKind::kInteger: return a.integer >= b.integer;
    case KeyKind::kNumber: return a.number >= b.number;
    default: return false;  // string bounds are ordered by the pages' own comparison
  }
}

}  // namespace

// rangeSearchNode(thePage, theLow, theHigh, theResult): adds the identifiers of every key k of
// the subtree with theLow <= k < theHigh, in key order, and returns theResult; an undefined or
// null bound leaves that side open. Only the pages that can hold such keys are read, through
// WalkPages while readNode and readOverflow are the index's own and the result set takes
// identifiers directly, else by readNode, by name. String
// bounds are key text compared over the key field, as stored keys are (a bound longer than the
// key size is compared over its first keySize bytes).
void indexRangeSearchNode(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  KeyKind kind = node.page.keyKind();
  RangeBound low(the, fxArg(the, 1), kind);
  RangeBound high(the, fxArg(the, 2), kind);
  txSlot result = fxArg(the, 3);
  fxResult(the, result);
  if (emptyRange(low, high, kind)) return;
  ResultAdder adder(the, result);
  std::optional<WalkPages> pages;
  if (adder.direct() && isOwnMethod(the, index, "readNode", "_ownReadNode") &&
      isOwnMethod(the, index, "readOverflow", "_ownReadOverflow")) {
    pages.emplace(the, index);
  }
  RangeSearch{the, index, result, low, high, adder, pages ? &*pages : nullptr}.visit(node, 0);
  if (pages) pages->finish();
  fxResult(the, result);
}

// statsNode(thePage, theStatistics, theDepth): theStatistics.add(identifiers, overflow pages
// read, overflow entries visited, key length) per key; theStatistics.depth ends as the height.
void indexStatsNode(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  txSlot statistics = fxArg(the, 1);
  int32_t depth = fxToInteger(the, fxArg(the, 2)) + 1;
  require(the, depth <= kMaxTreeDepth);
  txSlot depthSlot = fxInteger(the, depth);
  txID add = fxID(the, "add");
  walkInOrder(
      the, index, node,
      [&](txSlot child) { callMethod(the, index, "statsNode", {child, statistics, depthSlot}); },
      [&](int i) {
        int keyLength = node.page.keyKind() == KeyKind::kString ? stringKeyLength(node.page, i)
                                                                : node.page.keySize();
        ListCounts counts;
        if (node.page.unique()) {
          counts.identifiers = 1;
        } else {
          counts = countEntryIdentifiers(the, index, node.page, i);
        }
        fxCallID(the, statistics, add,
                 {fxInteger(the, counts.identifiers), fxInteger(the, counts.pagesRead),
                  fxInteger(the, counts.entriesVisited), fxInteger(the, keyLength)});
      });
  if (integerProperty(the, statistics, "depth") < depth) {
    setProperty(the, statistics, "depth", depthSlot);
  }
}
