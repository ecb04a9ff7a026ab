#include "database/btree/id_list.h"

#include <new>
#include <unordered_map>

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

// An overflow entry named as one number: page offset and entry number (16 bits).
uint64_t entryKey(int32_t page, int entry) {
  return uint64_t(uint32_t(page)) << 16 | uint64_t(entry & 0xFFFF);
}

// Where the chains of an open index end, so that an identifier is appended to the last entry of
// its chain without walking it. A chain is known by its head (as its node entry names it); its
// tail is its last entry and `bound` is at least every identifier in it, so that an identifier
// above the bound cannot be in the chain and is appended without a search.
//
// Invariant: each recorded tail is the last entry of the chain of its head. Every tail has one
// head (headOfTail_), so the operations that move the end of a chain keep it: an append to a
// recorded tail moves the record to the new last entry, and freeing a recorded tail moves it to
// the entry before, or drops it when the chain is gone. A chain not recorded is walked once from
// its head and recorded then.
//
// Lifetime and owner: the table is the host data of a script object held, not enumerable, in the
// index's `_chainTails`. Every create and open of the index, and every assignment of its `cache`,
// sets `_chainTails` to null (the script's page cache), so a table describes one open session of
// one file and never pages that another session wrote, nor pages a replaced cache dropped
// unwritten. `_chainTails` is undefined while the index has never been opened or its cache was
// taken away.
class ChainTails {
 public:
  struct Tail {
    int32_t page;
    int entry;
    int32_t bound;
  };

  const Tail* find(uint64_t head) const {
    auto it = byHead_.find(head);
    return it == byHead_.end() ? nullptr : &it->second;
  }
  void record(uint64_t head, const Tail& tail) {
    forget(head);
    byHead_[head] = tail;
    headOfTail_[entryKey(tail.page, tail.entry)] = head;
  }
  void forget(uint64_t head) {
    auto it = byHead_.find(head);
    if (it == byHead_.end()) return;
    headOfTail_.erase(entryKey(it->second.page, it->second.entry));
    byHead_.erase(it);
  }
  // `id` went into the chain whose last entry was (page, entry); (newPage, newEntry) is its last
  // entry now (the same or the one the append started).
  void appended(int32_t page, int entry, int32_t newPage, int newEntry, int32_t id) {
    auto it = headOfTail_.find(entryKey(page, entry));
    if (it == headOfTail_.end()) return;
    uint64_t head = it->second;
    Tail tail = byHead_.at(head);
    tail.page = newPage;
    tail.entry = newEntry;
    if (id > tail.bound) tail.bound = id;
    record(head, tail);
  }
  // The entry (page, entry) was freed; `before` is the entry before it in its chain, unset when
  // the chain is gone.
  void freed(int32_t page, int entry, const ChainPosition& before) {
    auto it = headOfTail_.find(entryKey(page, entry));
    if (it == headOfTail_.end()) return;
    uint64_t head = it->second;
    if (!before.set()) {
      forget(head);
      return;
    }
    Tail tail = byHead_.at(head);
    tail.page = before.offset;
    tail.entry = before.entry;
    record(head, tail);
  }

 private:
  std::unordered_map<uint64_t, Tail> byHead_;
  std::unordered_map<uint64_t, uint64_t> headOfTail_;
};

void releaseChainTails(void* data) {
  std::destroy_at(static_cast<ChainTails*>(data));
  NuvMemPtrDispose(data);
}

// The chain table of the index's open session; with `make`, made when it has none. Null when the
// index has no session (`_chainTails` undefined) or, without `make`, no table yet.
ChainTails* chainTails(txMachine* the, txSlot index, bool make) {
  txID name = fxID(the, "_chainTails");
  txSlot holder = fxGetID(the, index, name);
  if (fxIsObject(the, holder) && fxIsHostObject(the, holder)) {
    return static_cast<ChainTails*>(fxGetHostData(the, holder));
  }
  if (!make || fxIsUndefined(the, holder)) return nullptr;
  HostBlock block = allocateBlock(the, sizeof(ChainTails));
  new (block.get()) ChainTails();
  holder = fxNewHostObject(the, releaseChainTails);
  // The holder owns the table from here and releases it when collected.
  auto* tails = reinterpret_cast<ChainTails*>(giveHostData(the, holder, std::move(block)));
  fxPutID(the, index, name, holder, kAttrDontEnum, kAttrDontEnum);
  return tails;
}

// What an append did: whether the identifier went in (it was not in the chain already), the
// chain's last entry after it, and the largest identifier the walk met, the new one included.
struct ChainEnd {
  bool added = false;
  int32_t page = 0;
  int entry = 0;
  int32_t largest = 0;
};

// Adds `id` to the chain from entry `entry` of `start` on: the walk goes to the chain's end,
// stopping early where it meets `id` (then nothing is added), and puts it in the first empty
// slot, else in a new entry of the last entry's page, else of the index's overflow page. The last
// page the walk read, and any page the chain was extended into, are marked written; the result of
// that last write goes to *written. `tails` (may be null) follows the chain's end.
ChainEnd addToChain(txMachine* the, txSlot index, OverflowRef start, int entry, int32_t id,
                    ChainTails* tails, txSlot* written) {
  OverflowRef page = start;
  int32_t offset = offsetProperty(the, page.object);
  int64_t remaining = chainLimit(the, index);
  ChainEnd end;
  end.largest = id;
  for (;;) {
    OverflowPage& p = page.page;
    int k = 0;
    while (k < p.idsPerEntry() && p.id(entry, k) != 0 && p.id(entry, k) != id) {
      if (p.id(entry, k) > end.largest) end.largest = p.id(entry, k);
      ++k;
    }
    if (k < p.idsPerEntry()) {
      end.added = p.id(entry, k) != id;
      p.setId(entry, k, id);
      end.page = offset;
      end.entry = entry;
      break;
    }
    int32_t nextPage = p.nextPage(entry);
    if (nextPage == 0) {
      end.added = true;
      // The chain is full: extend it inside this page while it has a free entry.
      int free = p.firstFree();
      if (free >= 0) {
        p.setNext(entry, offset, free);
        p.setId(free, 0, id);
        end.page = offset;
        end.entry = free;
      } else {
        OverflowRef other = getOverflow(the, index);
        int otherFree = other.page.firstFree();
        require(the, otherFree >= 0);  // refused before the chain changes
        other.page.setId(otherFree, 0, id);
        writePage(the, other.object, index);
        end.page = offsetProperty(the, other.object);
        end.entry = otherFree;
        p.setNext(entry, end.page, otherFree);
      }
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
  if (end.added && tails) tails->appended(offset, entry, end.page, end.entry, id);
  *written = writePage(the, page.object, index);
  return end;
}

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
  txSlot written;
  if (hasChain(page, i)) {
    int32_t headPage = page.overflowPage(i);
    int headEntry = page.overflowSlot(i) & 0xFFFF;
    uint64_t head = entryKey(headPage, headEntry);
    ChainTails* tails = chainTails(the, index, true);
    const ChainTails::Tail* tail = tails ? tails->find(head) : nullptr;
    if (tail && id > tail->bound) {
      ChainTails::Tail at = *tail;
      OverflowRef last = readOverflow(the, index, at.page);
      if (at.entry < last.page.count() && !last.page.entryFree(at.entry) &&
          last.page.nextPage(at.entry) == 0) {
        addToChain(the, index, last, at.entry, id, tails, &written);
        return;
      }
      tails->forget(head);  // no longer the chain's end: walked again below
    }
    OverflowRef first = readOverflow(the, index, headPage);
    require(the, headEntry < first.page.count());
    ChainEnd end = addToChain(the, index, first, headEntry, id, tails, &written);
    if (end.added && tails) tails->record(head, {end.page, end.entry, end.largest});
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
  int32_t offset = offsetProperty(the, overflow.object);
  page.setChain(i, offset, free);
  ChainTails* tails = chainTails(the, index, true);
  ChainEnd end = addToChain(the, index, overflow, free, id, tails, &written);
  if (tails) tails->record(entryKey(offset, free), {end.page, end.entry, end.largest});
}

void addIdentifiers(txMachine* the, txSlot index, NodePage& page, int i, const int32_t* ids,
                    size_t count) {
  size_t next = 0;
  while (next < count) {
    if (ids[next] != 0 && hasChain(page, i)) {
      // A run of identifiers, each above the chain's bound and the one before it, fills the empty
      // slots of the chain's last entry with one read and one write of its page.
      uint64_t head = entryKey(page.overflowPage(i), page.overflowSlot(i));
      ChainTails* tails = chainTails(the, index, true);
      const ChainTails::Tail* found = tails ? tails->find(head) : nullptr;
      if (found && ids[next] > found->bound) {
        ChainTails::Tail tail = *found;
        OverflowRef last = readOverflow(the, index, tail.page);
        OverflowPage& p = last.page;
        int k = tail.entry < p.count() && !p.entryFree(tail.entry) && p.nextPage(tail.entry) == 0
                    ? p.used(tail.entry)
                    : p.idsPerEntry();
        if (k < p.idsPerEntry()) {
          while (next < count && k < p.idsPerEntry() && ids[next] != 0 && ids[next] > tail.bound) {
            tail.bound = ids[next++];
            p.setId(tail.entry, k++, tail.bound);
          }
          tails->record(head, tail);
          writePage(the, last.object, index);
          continue;
        }
      }
    }
    addIdentifier(the, index, page, i, ids[next++]);
  }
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
  ChainTails* tails = chainTails(the, index, false);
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
    if (tails) tails->freed(offset, entry, ChainPosition{});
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
  if (id == 0) {
    fxResult(the, writePage(the, page.object, index));
    return;
  }
  txSlot written;
  addToChain(the, index, page, entry, id, chainTails(the, index, false), &written);
  fxResult(the, written);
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
  if (last.entryFree(current.entry)) {
    if (ChainTails* tails = chainTails(the, index, false)) {
      tails->freed(current.offset, current.entry, previous);
    }
  }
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
