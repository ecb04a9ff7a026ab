// The write side of the tree for adding: single-pass top-down insertion into a B-tree of minimum
// degree t (the pages' order). A full root is split before the descent, and every full child
// before the descent enters it, so the page that receives the key always has room; the tree grows
// in height only at the root. Pages come from the index's readNode and makeNode and are marked
// with their write.
#include <vector>

#include "database/btree/btree_host.h"
#include "database/btree/id_list.h"

using namespace btree;

namespace {

[[noreturn]] void raiseDuplicateKey(txMachine* the) { raiseMessage(the, "BTree duplicate key!"); }

// The identifier argument of an insertion: one identifier, or an array or Int32Array of them (in
// order) for a key of a non-unique index, all added in one descent. Read before the descent, so
// that no script runs between the descent's steps.
std::vector<int32_t> identifierArgument(txMachine* the, txSlot value) {
  if (!fxIsObject(the, value)) return {fxToInteger(the, value)};
  const int32_t* items = nullptr;
  size_t count = 0;
  if (fxGetInt32Array(the, value, &items, &count)) return std::vector<int32_t>(items, items + count);
  if (!fxIsArray(the, value)) return {fxToInteger(the, value)};
  int32_t length = integerProperty(the, value, "length");
  std::vector<int32_t> ids;
  ids.reserve(size_t(length > 0 ? length : 0));
  for (int32_t j = 0; j < length; ++j) ids.push_back(fxToInteger(the, fxGetAt(the, value, uint32_t(j))));
  return ids;
}

// Makes slot i hold `key` with `ids`: a unique entry takes the one identifier, a default entry
// adds each to its list (the key is stored unless the slot already has a chain).
void storeEntry(txMachine* the, txSlot index, NodePage& page, int i, const KeyValue& key,
                const std::vector<int32_t>& ids) {
  if (page.unique()) {
    page.setId(i, ids.front());
    storeEntryKey(page, i, key);
    return;
  }
  if (page.overflowPage(i) == 0) storeEntryKey(page, i, key);
  addIdentifiers(the, index, page, i, ids.data(), ids.size());
}

}  // namespace

// insert(theKey, theID): splits a full root under a new root first (the only place the tree grows
// in height), then index.insertNode(page, theKey, theID).
void indexInsert(txMachine* the) {
  txSlot index = fxThis(the);
  txSlot rootSlot = getProperty(the, index, "root");
  setProperty(the, index, "sortingArray", fxUndefined(the));
  NodeRef root = nodeOf(the, rootSlot);
  // Refused before a full root is split, so that a refused key leaves every page as it was.
  if (root.page.keyKind() == KeyKind::kNumber &&
      !KeyArgument(the, fxArg(the, 0), KeyKind::kNumber).ordered()) {
    raiseUnorderedKey(the);
  }
  txSlot page = root.object;
  if (root.page.isFull()) {
    NodeRef top = makeNode(the, index);
    require(the, sameShape(top.page, root.page) && top.page.count() == 0);
    setProperty(the, index, "root", top.object);
    setProperty(the, index, "changes", fxInteger(the, 1));
    top.page.setFlags(uint16_t((top.page.flags() & ~kLeafPage) | kBranchPage));
    top.page.setChild(0, callGetOffset(the, root.object));
    callMethod(the, index, "splitNode", {top.object, fxInteger(the, 0), root.object});
    page = top.object;
  }
  fxResult(the, callMethod(the, index, "insertNode", {page, fxArg(the, 0), fxArg(the, 1)}));
}

// insertNode(thePage, theKey, theID): descends from thePage to the page that takes the key,
// splitting full children on the way. A unique index refuses a key it holds with
// "BTree duplicate key!" before the page at hand changes; a default index adds the identifier to
// the key's entry. theID may also be an array (or Int32Array) of identifiers: a default index adds
// them in order (an empty one stores the key alone, as identifier 0 does; an error part way leaves
// the ones before it added); a unique index takes an array of exactly one (a RangeError otherwise,
// before the descent). A NaN key of a number index is refused with "BTree NaN key!" before any page
// changes.
// Result: that of the final write.
void indexInsertNode(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  KeyArgument key(the, fxArg(the, 1), node.page.keyKind());
  if (!key.ordered()) raiseUnorderedKey(the);
  std::vector<int32_t> ids = identifierArgument(the, fxArg(the, 2));
  if (node.page.unique() && ids.size() != 1) {
    fxThrowMessage(the, "RangeError", "BTree insert: a unique index takes one identifier per key");
  }
  for (int depth = 0;; ++depth) {
    require(the, depth < kMaxTreeDepth);
    NodePage& page = node.page;
    InsertPosition at = findInsertPosition(page, key.value());
    if (at.last >= 0 && at.comparison == 0) {
      if (page.unique()) raiseDuplicateKey(the);
      storeEntry(the, index, page, at.last, key.value(), ids);
      break;
    }
    int a = at.last + 1;
    require(the, !page.isFull());
    if (page.isLeaf()) {
      insertEntryGap(page, a);
      storeEntry(the, index, page, a, key.value(), ids);
      break;
    }
    NodeRef child = readNode(the, index, page.child(a));
    require(the, sameShape(page, child.page));
    if (child.page.isFull()) {
      callMethod(the, index, "splitNode", {node.object, fxInteger(the, a), child.object});
      int c = compareEntryKey(page, a, key.value());
      if (c == 0) {
        if (page.unique()) raiseDuplicateKey(the);
        storeEntry(the, index, page, a, key.value(), ids);
        break;
      }
      if (c < 0) {
        child = readNode(the, index, page.child(a + 1));
        require(the, sameShape(page, child.page));
      }
    }
    node = child;
  }
  fxResult(the, writePage(the, node.object, index));
}

// splitNode(theParent, thePosition, theChild): theChild (full, 2t-1 keys) keeps its first t-1
// keys, a new page takes the last t-1 and theChild's right-most child, and the median with its
// identifiers (inline part and chain head alike) moves up into slot thePosition of theParent.
void indexSplitNode(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef parent = nodeOf(the, fxArg(the, 0));
  int i = argInteger(the, 1);
  NodeRef left = nodeOf(the, fxArg(the, 2));
  require(the, sameShape(parent.page, left.page) && left.page.isFull() && !parent.page.isFull() &&
                   i >= 0 && i <= parent.page.count());
  NodeRef right = makeNode(the, index);
  require(the, sameShape(right.page, left.page) && right.page.count() == 0);
  int t = right.page.order();
  right.page.setFlags(left.page.flags());
  std::memcpy(right.page.slot(0), left.page.slot(t), size_t(t) * size_t(left.page.entrySize()));
  right.page.setCount(t - 1);
  left.page.setCount(t - 1);
  // Slots i..count move up by one; slot i then takes the median, between theChild and the new page.
  insertEntryGap(parent.page, i);
  parent.page.setChild(i, callGetOffset(the, left.object));
  parent.page.setChild(i + 1, callGetOffset(the, right.object));
  copyEntryBody(parent.page, i, left.page, t - 1);
  writePage(the, left.object, index);
  writePage(the, right.object, index);
  fxResult(the, writePage(the, parent.object, index));
}

// updateNode(thePage, theKey, theID): gives a key of a unique index a new identifier; marks the
// page written only when the identifier changes. A default entry is left alone: its identifier
// field is the chain head, which an update must not overwrite.
void indexUpdateNode(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  KeyArgument key(the, fxArg(the, 1), node.page.keyKind());
  int32_t id = argInteger(the, 2);
  for (int depth = 0;; ++depth) {
    KeyPosition at = findKeyPosition(node.page, key.value());
    if (at.found) {
      if (node.page.unique() && node.page.id(at.position) != id) {
        node.page.setId(at.position, id);
        writePage(the, node.object, index);
      }
      return;
    }
    if (node.page.isLeaf()) return;
    NodeRef child = readNode(the, index, node.page.child(at.position));
    require(the, sameShape(node.page, child.page) && depth < kMaxTreeDepth);
    node = child;
  }
}
