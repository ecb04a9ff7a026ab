// The write side of the tree for taking away: single-pass top-down deletion of keys from a B-tree
// of minimum degree t, and removal of one identifier from a key's list. Before the descent enters
// a child holding t-1 keys the child borrows a key from a sibling or is merged with one, so the key
// always leaves a leaf without underflow; a key found in a branch page is replaced by its
// predecessor or successor, or its two children are merged. Pages freed by merges go to the
// index's free list through addFree.
#include <cassert>

#include "database/btree/btree_host.h"
#include "database/btree/id_list.h"
#include "database/btree/key_text.h"
#include "database/btree/removal_step.h"

using namespace btree;

namespace {

// The key of slot i as the descent that removes it passes it on. A string key cut inside a
// character is not whole key text and would not come back from a script string byte for byte;
// it travels as an ArrayBuffer of its bytes instead (KeyArgument reads both).
txSlot keyForDescent(txMachine* the, const NodePage& page, int i) {
  txSlot key = entryKeyValue(the, page, i);
  if (page.keyKind() != KeyKind::kString) return key;
  std::string_view bytes(reinterpret_cast<const char*>(page.key(i)), size_t(stringKeyLength(page, i)));
  if (keyText(the, key) == bytes) return key;
  return fxNewArrayBuffer(the, bytes.data(), bytes.size());
}

NodeRef childOf(txMachine* the, txSlot index, const NodeRef& parent, int i) {
  NodeRef child = readNode(the, index, parent.page.child(i));
  require(the, sameShape(parent.page, child.page));
  return child;
}

// The leaf at the end of the right-most (or left-most) path below `start`.
NodeRef outermostLeaf(txMachine* the, txSlot index, NodeRef node, bool rightmost) {
  for (int depth = 0; !node.page.isLeaf(); ++depth) {
    require(the, depth < kMaxTreeDepth);
    node = childOf(the, index, node, rightmost ? node.page.count() : 0);
  }
  require(the, node.page.count() >= 1);
  return node;
}

// searchLeft / searchRight: slot thePosition of thePage takes the body of the predecessor (last
// key of the right-most leaf below theChild) or successor (first key of the left-most leaf).
void replaceByNeighbour(txMachine* the, bool predecessor) {
  txSlot index = fxThis(the);
  NodeRef page = nodeOf(the, fxArg(the, 0));
  int position = argInteger(the, 1);
  NodeRef child = nodeOf(the, fxArg(the, 2));
  require(the, sameShape(page.page, child.page) && position >= 0 && position < page.page.count());
  NodeRef leaf = outermostLeaf(the, index, child, predecessor);
  copyEntryBody(page.page, position, leaf.page, predecessor ? leaf.page.count() - 1 : 0);
  fxResult(the, leaf.object);
}

}  // namespace

// removeKey(theKey): removes the key with its identifiers; a root left as an empty branch gives
// way to its only child. On a default index the key's overflow chain is released with it. Like
// insert, it drops the index's sorting array.
void indexRemoveKey(txMachine* the) {
  txSlot index = fxThis(the);
  txSlot rootSlot = getProperty(the, index, "root");
  setProperty(the, index, "sortingArray", fxUndefined(the));
  callMethod(the, index, "removeKeyNode", {rootSlot, fxArg(the, 0)});
  NodeRef root = nodeOf(the, rootSlot);
  if (root.page.count() == 0 && root.page.isBranch()) {
    int32_t offset = offsetProperty(the, root.object);
    NodeRef child = childOf(the, index, root, 0);
    setProperty(the, index, "root", child.object);
    setProperty(the, index, "changes", fxInteger(the, 1));
    addFree(the, index, offset);
  }
}

namespace btree {

RemovalStep stepForKeyInBranch(int t, int beforeCount, int afterCount) {
  if (beforeCount >= t) return RemovalStep::kReplaceByPredecessor;
  if (afterCount >= t) return RemovalStep::kReplaceBySuccessor;
  if (beforeCount == t - 1 && afterCount == t - 1) return RemovalStep::kMergeAroundKey;
  return RemovalStep::kNone;
}

RemovalStep stepForKeyBelow(int t, int nextCount, int leftCount, int rightCount) {
  if (nextCount != t - 1) return RemovalStep::kDescend;
  if (leftCount >= t) return RemovalStep::kBorrowFromLeft;
  if (rightCount >= t) return RemovalStep::kBorrowFromRight;
  if (leftCount == t - 1) return RemovalStep::kMergeWithLeft;
  if (rightCount == t - 1) return RemovalStep::kMergeWithRight;
  return RemovalStep::kNone;
}

}  // namespace btree

namespace {

// One level of removeKeyNode: the page it was called on and the key going out of its subtree.
struct Removal {
  txMachine* the;
  txSlot index;
  NodeRef node;        // the page removeKeyNode was called on
  txSlot key;          // the key as removeKeyNode was given it
  bool release;        // the key's identifier list goes with it (not when it moved up elsewhere)
  txSlot releaseSlot;  // `release` as passed on down

  NodePage& page() { return node.page; }
  NodeRef child(int i) const { return childOf(the, index, node, i); }
  void write(const NodeRef& page) const { writePage(the, page.object, index); }
  void free(const NodeRef& page) const { addFree(the, index, offsetProperty(the, page.object)); }
  void releaseList(int i) {
    if (release && !page().unique()) releaseChain(the, index, page(), i);
  }
  // removeKeyNode on `page` with this level's key and release.
  void descendInto(const NodeRef& page) const {
    callMethod(the, index, "removeKeyNode", {page.object, key, releaseSlot});
  }
  // removeKeyNode on `page` with the key now in slot i of this level's page, whose list stays.
  void descendKeeping(const NodeRef& page, int i) const {
    callMethod(the, index, "removeKeyNode",
               {page.object, keyForDescent(the, node.page, i), fxBoolean(the, false)});
  }
};

// Gives `page` the separator `separator` of `parent` as a new last key, whose left child is the
// page's former right-most child (the right-most slot is the caller's to set).
// Before: page holds at most 2t-2 keys. After: one more, the separator last.
void appendSeparator(NodePage& page, const NodePage& parent, int separator) {
  insertEntryGap(page, page.count());
  int last = page.count() - 1;
  copyEntryBody(page, last, parent, separator);
  page.setChild(last, page.child(last + 1));
}

// Before: slot i of the leaf holds the key. After: the leaf holds one key fewer.
void removeFromLeaf(Removal& r, int i) {
  assert(i < r.page().count());
  r.releaseList(i);
  removeEntryAt(r.page(), i);
  r.write(r.node);
}

// Before: slot i holds the key; `before`, the child left of it, holds >= t keys.
// After: slot i holds the predecessor, removed from before's subtree with its list kept.
void replaceByPredecessor(Removal& r, int i, const NodeRef& before) {
  assert(before.page.count() >= before.page.order());
  r.releaseList(i);
  callMethod(r.the, r.index, "searchLeft", {r.node.object, fxInteger(r.the, i), before.object});
  r.descendKeeping(before, i);
  r.write(r.node);
}

// Before: slot i holds the key; `after`, the child right of it, holds >= t keys.
// After: slot i holds the successor, removed from after's subtree with its list kept.
void replaceBySuccessor(Removal& r, int i, const NodeRef& after) {
  assert(after.page.count() >= after.page.order());
  r.releaseList(i);
  callMethod(r.the, r.index, "searchRight", {r.node.object, fxInteger(r.the, i), after.object});
  r.descendKeeping(after, i);
  r.write(r.node);
}

// Before: slot i holds the key; the children around it, `before` and `after`, hold t-1 keys each.
// After: before holds 2t-1 keys (its own, the key, after's) and the key is removed from it; the
// page lost slot i and links before in its place; after's page is free.
void mergeAroundKey(Removal& r, int i, NodeRef& before, const NodeRef& after) {
  assert(before.page.count() == before.page.order() - 1);
  assert(after.page.count() == after.page.order() - 1);
  copyEntryBody(before.page, before.page.count(), r.page(), i);
  before.page.setCount(before.page.count() + 1);
  removeEntryAt(r.page(), i);
  r.page().setChild(i, offsetProperty(r.the, before.object));
  appendEntries(before.page, after.page);
  r.descendInto(before);
  r.write(r.node);
  r.write(before);
  r.free(after);
}

// Before: `next`, child i, holds t-1 keys; its left sibling `left` holds >= t.
// After: next holds t keys, separator i-1 first; the separator is left's former last key, and
// left's former right-most child is next's first.
void borrowFromLeft(Removal& r, int i, NodeRef& next, NodeRef& left) {
  assert(i > 0 && next.page.count() == next.page.order() - 1);
  assert(left.page.count() >= left.page.order());
  NodePage& l = left.page;
  insertEntryGap(next.page, 0);
  copyEntryBody(next.page, 0, r.page(), i - 1);
  next.page.setChild(0, l.child(l.count()));
  copyEntryBody(r.page(), i - 1, l, l.count() - 1);
  removeEntryAt(l, l.count());
  r.write(r.node);
  r.write(next);
  r.write(left);
  r.descendInto(next);
}

// Before: `next`, child i, holds t-1 keys; its right sibling `right` holds >= t.
// After: next holds t keys, separator i last; the separator is right's former first key, and
// right's former left-most child is next's right-most.
void borrowFromRight(Removal& r, int i, NodeRef& next, NodeRef& right) {
  assert(i < r.page().count() && next.page.count() == next.page.order() - 1);
  assert(right.page.count() >= right.page.order());
  NodePage& rp = right.page;
  appendSeparator(next.page, r.page(), i);
  next.page.setChild(next.page.count(), rp.child(0));
  copyEntryBody(r.page(), i, rp, 0);
  removeEntryAt(rp, 0);
  r.write(r.node);
  r.write(next);
  r.write(right);
  r.descendInto(next);
}

// Before: `next`, child i, and its left sibling `left` hold t-1 keys each.
// After: left holds 2t-1 keys (its own, separator i-1, next's); the page lost separator i-1 and
// links left in its place; next's page is free.
void mergeWithLeft(Removal& r, int i, const NodeRef& next, NodeRef& left) {
  assert(i > 0 && next.page.count() == next.page.order() - 1);
  assert(left.page.count() == left.page.order() - 1);
  appendSeparator(left.page, r.page(), i - 1);
  appendEntries(left.page, next.page);
  removeEntryAt(r.page(), i - 1);
  r.page().setChild(i - 1, callGetOffset(r.the, left.object));
  r.write(r.node);
  r.free(next);
  r.write(left);
  r.descendInto(left);
}

// Before: `next`, child i, and its right sibling `right` hold t-1 keys each.
// After: right holds 2t-1 keys (next's, separator i, its own), so that the page's link to it
// stays; the page lost separator i; next's page is free.
void mergeWithRight(Removal& r, int i, NodeRef& next, NodeRef& right) {
  assert(i < r.page().count() && next.page.count() == next.page.order() - 1);
  assert(right.page.count() == right.page.order() - 1);
  appendSeparator(next.page, r.page(), i);
  appendEntries(next.page, right.page);
  right.page.setCount(0);
  appendEntries(right.page, next.page);
  removeEntryAt(r.page(), i);
  r.write(r.node);
  r.free(next);
  r.write(right);
  r.descendInto(right);
}

// The key is slot i of a branch page.
void removeFromBranch(Removal& r, int i) {
  NodeRef before = r.child(i);
  NodeRef after = r.child(i + 1);
  switch (stepForKeyInBranch(r.page().order(), before.page.count(), after.page.count())) {
    case RemovalStep::kReplaceByPredecessor: return replaceByPredecessor(r, i, before);
    case RemovalStep::kReplaceBySuccessor: return replaceBySuccessor(r, i, after);
    case RemovalStep::kMergeAroundKey: return mergeAroundKey(r, i, before, after);
    default: return;
  }
}

// The key is below child i of a branch page: that child can spare a key before the descent
// enters it.
void removeBelow(Removal& r, int i) {
  NodeRef next = r.child(i);
  int t = next.page.order();
  if (next.page.count() != t - 1) return r.descendInto(next);
  bool hasLeft = i > 0, hasRight = i < r.page().count();
  NodeRef left, right;
  if (hasLeft) left = r.child(i - 1);
  if (hasRight) right = r.child(i + 1);
  switch (stepForKeyBelow(t, next.page.count(), hasLeft ? left.page.count() : -1,
                          hasRight ? right.page.count() : -1)) {
    case RemovalStep::kBorrowFromLeft: return borrowFromLeft(r, i, next, left);
    case RemovalStep::kBorrowFromRight: return borrowFromRight(r, i, next, right);
    case RemovalStep::kMergeWithLeft: return mergeWithLeft(r, i, next, left);
    case RemovalStep::kMergeWithRight: return mergeWithRight(r, i, next, right);
    default: return;
  }
}

}  // namespace

// removeKeyNode(thePage, theKey[, theRelease]): removes theKey from the subtree of thePage. When
// the third argument is given and false, the key's list lives on in another slot (a predecessor or
// successor moved up) and is not released.
void indexRemoveKeyNode(txMachine* the) {
  bool release = fxArgc(the) < 3 || fxToBoolean(the, fxArg(the, 2));
  Removal r{the, fxThis(the), nodeOf(the, fxArg(the, 0)), fxArg(the, 1), release,
            fxBoolean(the, release)};
  KeyArgument key(the, r.key, r.page().keyKind());
  // No page holds a NaN key: nothing to remove, and no page is rebalanced on the way down.
  if (!key.ordered()) return;
  KeyPosition at = findKeyPosition(r.page(), key.value());
  if (r.page().isLeaf()) {
    if (at.found) removeFromLeaf(r, at.position);
  } else if (r.page().isBranch()) {
    if (at.found) {
      removeFromBranch(r, at.position);
    } else {
      removeBelow(r, at.position);
    }
  }
}

void indexSearchLeft(txMachine* the) { replaceByNeighbour(the, true); }
void indexSearchRight(txMachine* the) { replaceByNeighbour(the, false); }

// removeKeyID(thePage, theKey, theID): removes one identifier from the key's list; true when the
// key is in the tree (whether or not it had the identifier). Keys and page structure stay. On a
// unique page, whose entries have no list, nothing changes. The descent calls removeKeyID on the
// child by name; while the index's removeKeyID is this function (looked at again after each
// readNode, which may run a script), it goes down here instead, as that call would.
void indexRemoveKeyID(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  KeyArgument key(the, fxArg(the, 1), node.page.keyKind());
  for (int depth = 0;; ++depth) {
    KeyPosition at = findKeyPosition(node.page, key.value());
    if (at.found) {
      if (!node.page.unique()) removeIdentifier(the, index, node, at.position, argInteger(the, 2));
      fxResult(the, fxBoolean(the, true));
      return;
    }
    if (!node.page.isBranch()) {
      fxResult(the, fxBoolean(the, false));
      return;
    }
    NodeRef child = childOf(the, index, node, at.position);
    if (!isOwnMethod(the, index, "removeKeyID", "_ownRemoveKeyID")) {
      fxResult(the,
               callMethod(the, index, "removeKeyID", {child.object, fxArg(the, 1), fxArg(the, 2)}));
      return;
    }
    require(the, depth < kMaxTreeDepth);
    node = child;
  }
}
