// The write side of the tree for taking away: single-pass top-down deletion of keys from a B-tree
// of minimum degree t, and removal of one identifier from a key's list. Before the descent enters
// a child holding t-1 keys the child borrows a key from a sibling or is merged with one, so the key
// always leaves a leaf without underflow; a key found in a branch page is replaced by its
// predecessor or successor, or its two children are merged. Pages freed by merges go to the
// index's free list through addFree.
#include "database/btree/btree_host.h"
#include "database/btree/id_list.h"
#include "database/btree/key_text.h"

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

// removeKeyNode(thePage, theKey[, theRelease]): removes theKey from the subtree of thePage. When
// the third argument is given and false, the key's list lives on in another slot (a predecessor or
// successor moved up) and is not released.
void indexRemoveKeyNode(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef p = nodeOf(the, fxArg(the, 0));
  txSlot keySlot = fxArg(the, 1);
  bool release = fxArgc(the) < 3 || fxToBoolean(the, fxArg(the, 2));
  txSlot releaseSlot = fxBoolean(the, release);
  KeyArgument key(the, keySlot, p.page.keyKind());
  KeyPosition at = findKeyPosition(p.page, key.value());
  int pos = at.position;
  auto releaseList = [&](int i) {
    if (release && !p.page.unique()) releaseChain(the, index, p.page, i);
  };
  auto descend = [&](const NodeRef& page, txSlot theKey, txSlot theRelease) {
    callMethod(the, index, "removeKeyNode", {page.object, theKey, theRelease});
  };
  auto write = [&](const NodeRef& page) { writePage(the, page.object, index); };

  if (p.page.isLeaf()) {
    if (!at.found) return;
    releaseList(pos);
    removeEntryAt(p.page, pos);
    write(p);
    return;
  }
  if (!p.page.isBranch()) return;

  if (at.found) {
    NodeRef y = childOf(the, index, p, pos);
    NodeRef z = childOf(the, index, p, pos + 1);
    if (y.page.count() >= y.page.order()) {
      releaseList(pos);
      callMethod(the, index, "searchLeft", {p.object, fxInteger(the, pos), y.object});
      descend(y, keyForDescent(the, p.page, pos), fxBoolean(the, false));
      write(p);
    } else if (z.page.count() >= z.page.order()) {
      releaseList(pos);
      callMethod(the, index, "searchRight", {p.object, fxInteger(the, pos), z.object});
      descend(z, keyForDescent(the, p.page, pos), fxBoolean(the, false));
      write(p);
    } else if (y.page.count() == y.page.order() - 1 && z.page.count() == z.page.order() - 1) {
      // The key and z's keys join y, which then holds 2t-1 keys.
      copyEntryBody(y.page, y.page.count(), p.page, pos);
      y.page.setCount(y.page.count() + 1);
      removeEntryAt(p.page, pos);
      p.page.setChild(pos, offsetProperty(the, y.object));
      appendEntries(y.page, z.page);
      descend(y, keySlot, releaseSlot);
      write(p);
      write(y);
      addFree(the, index, offsetProperty(the, z.object));
    }
    return;
  }

  NodeRef x = childOf(the, index, p, pos);
  int t = x.page.order();
  if (x.page.count() != t - 1) {
    descend(x, keySlot, releaseSlot);
    return;
  }
  NodeRef left, right;
  if (pos > 0) left = childOf(the, index, p, pos - 1);
  if (pos < p.page.count()) right = childOf(the, index, p, pos + 1);
  bool hasLeft = pos > 0, hasRight = pos < p.page.count();

  // x takes the separator at its end and its former right-most child moves to the new last slot.
  auto separatorToEnd = [&](NodePage& page, int separator) {
    insertEntryGap(page, page.count());
    int last = page.count() - 1;
    copyEntryBody(page, last, p.page, separator);
    page.setChild(last, page.child(last + 1));
  };

  if (hasLeft && left.page.count() >= left.page.order()) {
    NodePage& l = left.page;
    insertEntryGap(x.page, 0);
    copyEntryBody(x.page, 0, p.page, pos - 1);
    x.page.setChild(0, l.child(l.count()));
    copyEntryBody(p.page, pos - 1, l, l.count() - 1);
    removeEntryAt(l, l.count());
    write(p);
    write(x);
    write(left);
    descend(x, keySlot, releaseSlot);
  } else if (hasRight && right.page.count() >= right.page.order()) {
    NodePage& r = right.page;
    separatorToEnd(x.page, pos);
    x.page.setChild(x.page.count(), r.child(0));
    copyEntryBody(p.page, pos, r, 0);
    removeEntryAt(r, 0);
    write(p);
    write(x);
    write(right);
    descend(x, keySlot, releaseSlot);
  } else if (hasLeft && left.page.count() == left.page.order() - 1) {
    separatorToEnd(left.page, pos - 1);
    appendEntries(left.page, x.page);
    removeEntryAt(p.page, pos - 1);
    p.page.setChild(pos - 1, callGetOffset(the, left.object));
    write(p);
    addFree(the, index, offsetProperty(the, x.object));
    write(left);
    descend(left, keySlot, releaseSlot);
  } else if (hasRight && right.page.count() == right.page.order() - 1) {
    // The merged keys stay in the right sibling's page, which the parent already links.
    separatorToEnd(x.page, pos);
    appendEntries(x.page, right.page);
    right.page.setCount(0);
    appendEntries(right.page, x.page);
    removeEntryAt(p.page, pos);
    write(p);
    addFree(the, index, offsetProperty(the, x.object));
    write(right);
    descend(right, keySlot, releaseSlot);
  }
}

void indexSearchLeft(txMachine* the) { replaceByNeighbour(the, true); }
void indexSearchRight(txMachine* the) { replaceByNeighbour(the, false); }

// removeKeyID(thePage, theKey, theID): removes one identifier from the key's list; true when the
// key is in the tree (whether or not it had the identifier). Keys and page structure stay. On a
// unique page, whose entries have no list, nothing changes.
void indexRemoveKeyID(txMachine* the) {
  txSlot index = fxThis(the);
  NodeRef node = nodeOf(the, fxArg(the, 0));
  KeyArgument key(the, fxArg(the, 1), node.page.keyKind());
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
  fxResult(the, callMethod(the, index, "removeKeyID", {child.object, fxArg(the, 1), fxArg(the, 2)}));
}
