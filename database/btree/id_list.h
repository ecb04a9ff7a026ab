// Identifier lists of default entries: the inline slots of the entry, then a chain of overflow
// entries (formats in page.h).
//
// Invariants, kept by every operation here:
// - A chain exists only while all inline slots are used; an entry without one has overflowPage
//   and overflowSlot both 0.
// - Every entry of a chain but the last is full; the last holds at least one identifier. So the
//   only empty slots of a list are at its end.
// - An identifier occurs at most once in a chain (inline slots are not searched when adding).
// - Every overflow page in the file has at least one entry in use; a page whose last entry is
//   emptied goes to the free list at once.
// - Identifier 0 marks an empty slot: adding 0 changes nothing, and removing 0 finds nothing.
//
// Pages of a chain come from the index's readOverflow and getOverflow, and changed pages are
// marked with their write; nothing here writes a page to the file.
#pragma once

#include "database/btree/tree_access.h"
#include "database/results/result_adder.h"

namespace btree {

// Walks the entries of one chain, reading a page only when the chain moves to another page.
// Raises EINVAL on an entry number beyond its page or a chain longer than the file can hold.
class ChainCursor {
 public:
  ChainCursor(txMachine* the, txSlot index, int32_t pageOffset, int entry);
  const OverflowRef& page() const { return page_; }
  int32_t pageOffset() const { return offset_; }
  int entry() const { return entry_; }
  int pagesRead() const { return pagesRead_; }
  // Moves to the next entry; false at the end of the chain.
  bool next();

 private:
  txMachine* the_;
  txSlot index_;
  OverflowRef page_;
  int32_t offset_;
  int entry_;
  int pagesRead_ = 1;
  int64_t remaining_;
};

// Calls visit(id) for every identifier of the list of slot i, in list order.
template <typename Visit>
void forEachIdentifier(txMachine* the, txSlot index, const NodePage& page, int i, Visit&& visit) {
  for (int j = 0; j < page.idsPerEntry(); ++j) {
    if (int32_t id = page.inlineId(i, j)) visit(id);
  }
  if (page.overflowPage(i) == 0) return;
  ChainCursor cursor(the, index, page.overflowPage(i), page.overflowSlot(i));
  do {
    const OverflowPage& overflow = cursor.page().page;
    for (int k = 0; k < overflow.idsPerEntry(); ++k) {
      int32_t id = overflow.id(cursor.entry(), k);
      if (id == 0) break;
      visit(id);
    }
  } while (cursor.next());
}

// True when the key of slot i has an identifier. A default entry whose identifiers were all
// removed keeps its key in the tree; by the invariants above its first inline slot is then empty.
inline bool entryIsLive(const NodePage& page, int i) {
  return page.unique() || page.inlineId(i, 0) != 0;
}

struct ListCounts {
  int32_t identifiers = 0;
  int32_t pagesRead = 0;       // overflow pages visited: the head's, then one per page change
  int32_t entriesVisited = 0;  // overflow entries of the chain
};
ListCounts countEntryIdentifiers(txMachine* the, txSlot index, const NodePage& page, int i);

// Adds `id` to the list of slot i. The caller writes the node page afterwards. An identifier
// above every one of the chain goes to the chain's last entry, which the index remembers per chain
// while it is open, reading one page; otherwise the chain is walked from its head.
void addIdentifier(txMachine* the, txSlot index, NodePage& page, int i, int32_t id);
// Adds ids[0 .. count-1] in order, as addIdentifier does one by one.
void addIdentifiers(txMachine* the, txSlot index, NodePage& page, int i, const int32_t* ids,
                    size_t count);
// Removes `id` from the list of slot i when it is there, and writes the node page when it changed.
void removeIdentifier(txMachine* the, txSlot index, const NodeRef& node, int i, int32_t id);
// Empties the chain of slot i before its entry goes away: its entries are freed and its pages
// written, or freed when none of their entries is in use. The caller writes the node page.
void releaseChain(txMachine* the, txSlot index, NodePage& page, int i);

// The identifier of a unique entry (integer) or a new array of the list of a default entry.
txSlot entryValue(txMachine* the, txSlot index, const NodePage& page, int i);
// Adds the entry's identifiers to `result` through `adder` (made for `result`: its addID, or its
// bitmap directly); returns the identifier (unique page) or `result`. A unique page with an
// undefined result adds nothing.
txSlot addEntryToResult(txMachine* the, txSlot index, const NodePage& page, int i, txSlot result,
                        ResultAdder& adder);

}  // namespace btree
