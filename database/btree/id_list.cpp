#include "database/btree/id_list.h"

#include "database/btree/btree_host.h"

namespace btree {
namespace {

// The longest chain an index file of `dataSize` bytes can hold: one entry per 12 bytes (the
// smallest overflow entry), so a walk of a damaged, cyclic chain ends.
int64_t chainLimit(txMachine* the, txSlot index) {
  int64_t dataSize = integerProperty(the, index, "dataSize");
  return dataSize > 0 ? dataSize / overflowEntrySize(1) + 1 : int64_t{INT32_MAX};
}

bool hasChain(const NodePage& page, int i) { return page.overflowPage(i) != 0; }

// A position in a chain: a page object, its offset and an entry number.
struct ChainPosition {
  OverflowRef ref;
  int32_t offset = 0;
  int entry = -1;
  bool set() const { return entry >= 0; }
};

}  // namespace

ChainCursor::ChainCursor(txMachine* the, txSlot index, int32_t pageOffset, int entry)
    : the_(the),
      index_(index),
      page_(readOverflow(the, index, pageOffset)),
      offset_(pageOffset),
      entry_(entry & 0xFFFF),
      remaining_(chainLimit(the, index)) {
  require(the, entry >= 0 && entry_ < page_.page.count());
}

bool ChainCursor::next() {
  int32_t nextPage = page_.page.nextPage(entry_);
  if (nextPage == 0) return false;
  int nextSlot = page_.page.nextSlot(entry_);
  if (nextPage != offset_) {
    page_ = readOverflow(the_, index_, nextPage);
    offset_ = nextPage;
    ++pagesRead_;
  }
  entry_ = nextSlot;
  require(the_, entry_ < page_.page.count() && --remaining_ > 0);
  return true;
}

ListCounts countEntryIdentifiers(txMachine* the, txSlot index, const NodePage& page, int i) {
  ListCounts counts;
  for (int j = 0; j < page.idsPerEntry(); ++j) {
    if (page.inlineId(i, j) != 0) ++counts.identifiers;
  }
  if (!hasChain(page, i)) return counts;
  ChainCursor cursor(the, index, page.overflowPage(i), page.overflowSlot(i));
  do {
    counts.identifiers += cursor.page().page.used(cursor.entry());
    ++counts.entriesVisited;
  } while (cursor.next());
  counts.pagesRead = cursor.pagesRead();
  return counts;
}

void addIdentifier(txMachine* the, txSlot index, NodePage& page, int i, int32_t id) {
  if (id == 0) return;
  if (hasChain(page, i)) {
    OverflowRef head = readOverflow(the, index, page.overflowPage(i));
    callMethod(the, head.object, "addEntry",
               {index, fxInteger(the, page.overflowSlot(i)), fxInteger(the, id)});
    return;
  }
  for (int j = 0; j < page.idsPerEntry(); ++j) {
    if (page.inlineId(i, j) == 0) {
      page.setInlineId(i, j, id);
      return;
    }
  }
  // Inline slots full: the list starts a chain in the index's current overflow page. A page
  // without a free entry would make the chain head a used entry of another chain, so it is
  // refused before anything changes.
  OverflowRef overflow = getOverflow(the, index);
  int free = overflow.page.firstFree();
  require(the, free >= 0);
  page.setChain(i, offsetProperty(the, overflow.object), free);
  callMethod(the, overflow.object, "addEntry",
             {index, fxInteger(the, free), fxInteger(the, id)});
}

namespace {

// After a removal from the chain of slot i: forgets the chain when it is empty and frees the
// head's page when none of its entries is in use. True when slot i changed.
bool closeEmptyChain(txMachine* the, txSlot index, NodePage& page, int i, const OverflowPage& head) {
  int headEntry = page.overflowSlot(i) & 0xFFFF;
  if (!head.anyInUse()) {
    addFree(the, index, page.overflowPage(i));
  } else if (!head.entryFree(headEntry)) {
    return false;
  }
  page.setChain(i, 0, 0);
  return true;
}

}  // namespace

void removeIdentifier(txMachine* the, txSlot index, const NodeRef& node, int i, int32_t id) {
  NodePage page = node.page;
  if (id == 0) return;
  int ids = page.idsPerEntry();
  int j = 0;
  while (j < ids && page.inlineId(i, j) != id) ++j;
  if (j < ids) {
    for (; j + 1 < ids; ++j) page.setInlineId(i, j, page.inlineId(i, j + 1));
    if (!hasChain(page, i)) {
      page.setInlineId(i, ids - 1, 0);
    } else {
      // The chain's first identifier moves inline, so the inline part stays full.
      OverflowRef head = readOverflow(the, index, page.overflowPage(i));
      int headEntry = page.overflowSlot(i) & 0xFFFF;
      require(the, headEntry < head.page.count());
      int32_t first = head.page.id(headEntry, 0);
      page.setInlineId(i, ids - 1, first);
      callMethod(the, head.object, "removeEntry",
                 {index, fxInteger(the, headEntry), fxInteger(the, first)});
      closeEmptyChain(the, index, page, i, head.page);
    }
    writePage(the, node.object, index);
    return;
  }
  if (!hasChain(page, i)) return;
  OverflowRef head = readOverflow(the, index, page.overflowPage(i));
  callMethod(the, head.object, "removeEntry",
             {index, fxInteger(the, page.overflowSlot(i)), fxInteger(the, id)});
  if (closeEmptyChain(the, index, page, i, head.page)) writePage(the, node.object, index);
}

void releaseChain(txMachine* the, txSlot index, NodePage& page, int i) {
  if (!hasChain(page, i)) return;
  ChainCursor cursor(the, index, page.overflowPage(i), page.overflowSlot(i));
  // Each page of a chain is met in one run of entries; it is settled when the walk leaves it.
  auto settle = [&](const OverflowRef& ref, int32_t offset) {
    if (ref.page.anyInUse()) {
      writePage(the, ref.object, index);
    } else {
      addFree(the, index, offset);
    }
  };
  for (;;) {
    OverflowRef ref = cursor.page();
    int32_t offset = cursor.pageOffset();
    int entry = cursor.entry();
    int32_t nextPage = ref.page.nextPage(entry);
    bool more = cursor.next();
    for (int k = 0; k < ref.page.idsPerEntry(); ++k) ref.page.setId(entry, k, 0);
    ref.page.setNext(entry, 0, 0);
    if (!more) {
      settle(ref, offset);
      break;
    }
    if (nextPage != offset) settle(ref, offset);
  }
  page.setChain(i, 0, 0);
}

txSlot entryValue(txMachine* the, txSlot index, const NodePage& page, int i) {
  if (page.unique()) return fxInteger(the, page.id(i));
  txSlot array = fxNewArray(the);
  uint32_t n = 0;
  forEachIdentifier(the, index, page, i, [&](int32_t id) { fxSetAt(the, array, n++, fxInteger(the, id)); });
  return array;
}

txSlot addEntryToResult(txMachine* the, txSlot index, const NodePage& page, int i, txSlot result,
                        ResultAdder& adder) {
  if (page.unique()) {
    if (!fxIsUndefined(the, result)) adder.add(page.id(i));
    return fxInteger(the, page.id(i));
  }
  forEachIdentifier(the, index, page, i, [&](int32_t id) { adder.add(id); });
  return result;
}

}  // namespace btree

using namespace btree;

// addEntry(theIndex, slot, id): adds id to the chain that begins at entry `slot` of this page.
void overflowAddEntry(txMachine* the) {
  txSlot index = fxArg(the, 0);
  int entry = argInteger(the, 1) & 0xFFFF;
  int32_t id = argInteger(the, 2);
  OverflowRef page = overflowOf(the, fxThis(the));
  require(the, entry < page.page.count());
  int32_t offset = offsetProperty(the, page.object);
  int64_t remaining = chainLimit(the, index);
  if (id != 0) {
    for (;;) {
      OverflowPage& p = page.page;
      int k = 0;
      while (k < p.idsPerEntry() && p.id(entry, k) != 0 && p.id(entry, k) != id) ++k;
      if (k < p.idsPerEntry()) {
        p.setId(entry, k, id);
        break;
      }
      int32_t nextPage = p.nextPage(entry);
      if (nextPage == 0) {
        // The chain is full: extend it inside this page while it has a free entry.
        int free = p.firstFree();
        if (free >= 0) {
          p.setNext(entry, offset, free);
          p.setId(free, 0, id);
          break;
        }
        OverflowRef other = getOverflow(the, index);
        int otherFree = other.page.firstFree();
        require(the, otherFree >= 0);  // refused before the chain changes
        other.page.setId(otherFree, 0, id);
        writePage(the, other.object, index);
        p.setNext(entry, offsetProperty(the, other.object), otherFree);
        break;
      }
      int nextSlot = p.nextSlot(entry);
      if (nextPage != offset) {
        page = readOverflow(the, index, nextPage);
        offset = nextPage;
      }
      entry = nextSlot;
      require(the, entry < page.page.count() && --remaining > 0);
    }
  }
  fxResult(the, writePage(the, page.object, index));
}

void overflowIsFull(txMachine* the) {
  OverflowRef page = overflowOf(the, fxThis(the));
  fxResult(the, fxBoolean(the, page.page.firstFree() < 0));
}

// removeEntry(theIndex, slot, id): removes id from the chain that begins at entry `slot` of this
// page. The chain's last identifier takes the place of the removed one.
void overflowRemoveEntry(txMachine* the) {
  txSlot index = fxArg(the, 0);
  int entry = argInteger(the, 1) & 0xFFFF;
  int32_t id = argInteger(the, 2);
  OverflowRef start = overflowOf(the, fxThis(the));
  require(the, entry < start.page.count());
  if (id == 0) return;
  int64_t remaining = chainLimit(the, index);
  ChainPosition current{start, offsetProperty(the, start.object), entry};
  ChainPosition previous, found;
  int foundSlot = 0;
  for (;;) {
    const OverflowPage& p = current.ref.page;
    if (!found.set()) {
      for (int k = 0; k < p.idsPerEntry(); ++k) {
        if (p.id(current.entry, k) == id) {
          found = current;
          foundSlot = k;
          break;
        }
      }
    }
    int32_t nextPage = p.nextPage(current.entry);
    if (nextPage == 0) break;
    int nextSlot = p.nextSlot(current.entry);
    previous = current;
    if (nextPage != current.offset) {
      current.ref = readOverflow(the, index, nextPage);
      current.offset = nextPage;
    }
    current.entry = nextSlot;
    require(the, current.entry < current.ref.page.count() && --remaining > 0);
  }
  if (!found.set()) return;
  OverflowPage& last = current.ref.page;
  int n = last.used(current.entry);
  require(the, n >= 1);
  found.ref.page.setId(found.entry, foundSlot, last.id(current.entry, n - 1));
  last.setId(current.entry, n - 1, 0);
  if (last.entryFree(current.entry) && previous.set()) {
    previous.ref.page.setNext(previous.entry, 0, 0);
    if (last.anyInUse()) {
      writePage(the, current.ref.object, index);
    } else {
      addFree(the, index, current.offset);
    }
  } else {
    writePage(the, current.ref.object, index);
  }
  if (previous.set() && previous.offset != current.offset) {
    writePage(the, previous.ref.object, index);
  }
  if (found.offset != current.offset && !(previous.set() && found.offset == previous.offset)) {
    writePage(the, found.ref.object, index);
  }
}
