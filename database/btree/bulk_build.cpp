// Bulk building of an empty index from (key, identifier) pairs: the pairs are sorted once, each
// distinct key becomes one entry with its identifier list, and the pages are filled level by
// level, leaves first, instead of descending the tree once per pair.
//
// The tree it makes is one the insert path could have made and goes on with: every page of the
// index's geometry and kind, keys in strict order, every page but the root holding t-1 to 2t-1
// keys (the pages of a level share the keys evenly, so they are nearly full), every leaf at the
// same depth, and identifier lists laid out as addIdentifier lays them out: the first
// idsPerEntry identifiers inline, the rest in a chain of full overflow entries taken from the
// index's current overflow page (getOverflow), each chain in the order its identifiers came.
//
// Pages come from the index's makeNode and getOverflow and are marked with their write, as for
// every tree operation; the root stays the page object the index already has, so the header's
// root offset does not change.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "database/btree/btree_host.h"
#include "database/btree/tree_access.h"

using namespace btree;

namespace {

// The pairs as given, by their position in the arguments (which orders pairs of equal keys):
// each one's key field (the bytes an entry stores) and identifier.
struct Pairs {
  int keySize = 0;
  KeyKind kind = KeyKind::kNone;
  std::vector<unsigned char> fields;  // keySize bytes per pair, in argument order
  std::vector<int32_t> ids;

  const unsigned char* field(uint32_t i) const {
    return fields.data() + size_t(i) * size_t(keySize);
  }

  // < 0, 0, > 0 as pair a's key orders before, with or after pair b's, as compareEntryKey orders
  // a stored key against a searched one.
  int compare(uint32_t a, uint32_t b) const {
    switch (kind) {
      case KeyKind::kInteger: {
        int32_t x = load32(field(a)), y = load32(field(b));
        return x < y ? -1 : x > y ? 1 : 0;
      }
      case KeyKind::kNumber: {
        double x, y;
        std::memcpy(&x, field(a), sizeof x);
        std::memcpy(&y, field(b), sizeof y);
        return x < y ? -1 : x > y ? 1 : 0;
      }
      case KeyKind::kString:
        return NuvStrCompareWithLength(reinterpret_cast<const char*>(field(a)),
                                       reinterpret_cast<const char*>(field(b)), size_t(keySize));
      default: return 0;
    }
  }
};

// The pages of one index as they are made: a scratch page of the index's geometry gives the
// layout of an entry (storeEntryKey writes its key exactly as the insert path does).
class Builder {
 public:
  Builder(txMachine* the, txSlot index, const NodeRef& root)
      : the_(the),
        index_(index),
        root_(root),
        scratchBlock_(allocateBlock(the, rootBytes(root), true)) {
    std::memcpy(scratchBlock_.get(), root.page.buffer(), kNodeHeaderSize);
    scratch_ = NodePage(scratchBlock_.get());
    entrySize_ = size_t(scratch_.entrySize());
  }

  NodePage& scratch() { return scratch_; }

  // The entry of a group of pairs (equal keys, in argument order), child field 0, in slot 0 of
  // the scratch page until the next call; a long identifier list gets its chain made here.
  const unsigned char* makeEntry(const Pairs& pairs, const uint32_t* group, size_t count);

  // Fills the pages of one level with n entries, entry k given by entryAt(k) (called once for each
  // k, in order) and, above the leaves, `children` (n + 1 of them). Returns the entries that go
  // up between the level's pages in `up` and the pages' offsets in `offsets`; a level of one
  // page is the root.
  template <typename EntryAt>
  void fillLevel(size_t n, EntryAt&& entryAt, const std::vector<int32_t>& children,
                 std::vector<unsigned char>& up, std::vector<int32_t>& offsets);

 private:
  static size_t rootBytes(const NodeRef& root) {
    return size_t{kNodeHeaderSize} + size_t(2 * root.page.order()) * size_t(root.page.entrySize());
  }
  // Puts the identifiers of a default entry beyond its inline slots into a new chain and makes
  // slot 0 of the scratch page its head.
  void addChain(const int32_t* ids, size_t count);

  txMachine* the_;
  txSlot index_;
  const NodeRef& root_;
  HostBlock scratchBlock_;
  NodePage scratch_;
  size_t entrySize_ = 0;
};

const unsigned char* Builder::makeEntry(const Pairs& pairs, const uint32_t* group, size_t count) {
  std::memset(scratch_.slot(0), 0, entrySize_);
  auto storeKeyOf = [&](uint32_t pair) {
    std::memcpy(scratch_.key(0), pairs.field(pair), size_t(pairs.keySize));
  };
  if (scratch_.unique()) {
    storeKeyOf(group[0]);
    scratch_.setId(0, pairs.ids[group[0]]);
  } else {
    // The insert path stores the key of every pair added while the entry has no chain, the one
    // that starts the chain included.
    size_t inlineSlots = size_t(scratch_.idsPerEntry());
    storeKeyOf(group[std::min(count - 1, inlineSlots)]);
    std::vector<int32_t> chain;
    for (size_t k = 0; k < count; ++k) {
      int32_t id = pairs.ids[group[k]];
      if (k < inlineSlots) {
        scratch_.setInlineId(0, int(k), id);
      } else if (chain.empty() || chain.back() != id) {
        // A chain holds an identifier once; the pairs of one record are adjacent in a group.
        chain.push_back(id);
      }
    }
    if (!chain.empty()) addChain(chain.data(), chain.size());
  }
  return scratch_.slot(0);
}

void Builder::addChain(const int32_t* ids, size_t count) {
  int32_t previousPage = 0;
  int previousEntry = -1;
  for (size_t done = 0; done < count;) {
    OverflowRef page = getOverflow(the_, index_);
    int entry = page.page.firstFree();
    require(the_, entry >= 0);
    int32_t offset = offsetProperty(the_, page.object);
    size_t n = std::min(count - done, size_t(page.page.idsPerEntry()));
    for (size_t k = 0; k < n; ++k) page.page.setId(entry, int(k), ids[done + k]);
    page.page.setNext(entry, 0, 0);
    writePage(the_, page.object, index_);
    if (previousEntry < 0) {
      scratch_.setChain(0, offset, entry);
    } else {
      // Read again: the page may have left the cache, and its cached object is the one written.
      OverflowRef previous = readOverflow(the_, index_, previousPage);
      previous.page.setNext(previousEntry, offset, entry);
      writePage(the_, previous.object, index_);
    }
    previousPage = offset;
    previousEntry = entry;
    done += n;
  }
}

template <typename EntryAt>
void Builder::fillLevel(size_t n, EntryAt&& entryAt, const std::vector<int32_t>& children,
                        std::vector<unsigned char>& up, std::vector<int32_t>& offsets) {
  bool leaves = children.empty();
  size_t most = size_t(2 * scratch_.order() - 1);
  // Each page but the last is followed by the entry that goes up; pages share the rest evenly,
  // so each holds at least t-1 keys when there are two pages or more.
  size_t pages = std::max<size_t>((n + 1 + most) / (most + 1), 1);
  size_t keys = n - (pages - 1), base = keys / pages, extra = keys % pages;
  size_t child = 0;
  for (size_t p = 0; p < pages; ++p) {
    size_t count = base + (p < extra ? 1 : 0);
    NodeRef node = pages == 1 ? root_ : makeNode(the_, index_);
    require(the_, sameShape(node.page, scratch_) && node.page.count() == 0 && count <= most);
    NodePage& page = node.page;
    page.setFlags(uint16_t((page.flags() & ~kNodeKindBits) | (leaves ? kLeafPage : kBranchPage)));
    for (size_t i = 0; i < count; ++i) std::memcpy(page.slot(int(i)), entryAt(), entrySize_);
    std::memset(page.slot(int(count)), 0, entrySize_);
    if (!leaves) {
      for (size_t i = 0; i <= count; ++i) page.setChild(int(i), children[child++]);
    }
    page.setCount(int(count));
    offsets.push_back(callGetOffset(the_, node.object));
    writePage(the_, node.object, index_);
    if (p + 1 < pages) {
      const unsigned char* entry = entryAt();
      up.insert(up.end(), entry, entry + entrySize_);
    }
  }
}

}  // namespace

// bulkBuild(theKeys, theIDs): fills this index, when it is empty (a root leaf without keys), with
// the pairs (theKeys[i], theIDs[i]), converted as insert converts them. Pairs of one record are
// adjacent and share its identifier; pairs of equal keys keep their order in the arguments. A
// unique index keeps the first pair of a key: a later one is refused, as insert refuses it, and
// so are the later pairs of the same record, since a record's keys stop at its first refused one.
// A number key that is NaN has no place in key order: it is left for insert.
// Result: {refused, deferred}, the positions of the refused pairs and of the pairs left for
// insert, in argument order; undefined, with nothing changed, when the index has keys.
void indexBulkBuild(txMachine* the) {
  txSlot index = fxThis(the);
  txSlot keys = fxArg(the, 0);
  txSlot idArray = fxArg(the, 1);
  uint32_t n = uint32_t(std::max(integerProperty(the, keys, "length"), 0));
  if (integerProperty(the, idArray, "length") != int32_t(n)) raiseBadData(the);
  NodeRef root = nodeOf(the, getProperty(the, index, "root"));
  if (!root.page.isLeaf() || root.page.count() != 0) return;
  setProperty(the, index, "sortingArray", fxUndefined(the));

  Builder builder(the, index, root);
  NodePage& scratch = builder.scratch();
  Pairs pairs;
  pairs.kind = scratch.keyKind();
  pairs.keySize = scratch.keySize();
  // At least one byte: with a key size of 0 (a string index whose header says so) the copies and
  // comparisons of 0 bytes still need a buffer to point into.
  pairs.fields.resize(std::max<size_t>(size_t(n) * size_t(pairs.keySize), 1));
  pairs.ids.resize(n);
  std::vector<uint32_t> order;
  order.reserve(n);
  txSlot deferred = fxNewArray(the);
  uint32_t deferredCount = 0;
  for (uint32_t i = 0; i < n; ++i) {
    pairs.ids[i] = fxToInteger(the, fxGetAt(the, idArray, i));
    // Identifier 0 marks an empty slot of a list: adding it changes nothing.
    if (!scratch.unique() && pairs.ids[i] == 0) continue;
    KeyArgument key(the, fxGetAt(the, keys, i), pairs.kind);
    if (pairs.kind == KeyKind::kNumber && std::isnan(key.value().number)) {
      fxSetAt(the, deferred, deferredCount++, fxInteger(the, int32_t(i)));
      continue;
    }
    storeEntryKey(scratch, 0, key.value());
    std::memcpy(pairs.fields.data() + size_t(i) * size_t(pairs.keySize), scratch.key(0),
                size_t(pairs.keySize));
    order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    int c = pairs.compare(a, b);
    return c != 0 ? c < 0 : a < b;
  });

  // Groups of equal keys: order[groupStart[g] .. groupStart[g + 1]).
  std::vector<uint32_t> groupStart;
  std::vector<uint32_t> groupOf(n, 0);
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || pairs.compare(order[k - 1], order[k]) != 0) groupStart.push_back(uint32_t(k));
    groupOf[order[k]] = uint32_t(groupStart.size() - 1);
  }
  groupStart.push_back(uint32_t(order.size()));

  txSlot refused = fxNewArray(the);
  uint32_t refusedCount = 0;
  if (scratch.unique()) {
    // Replays the inserts in argument order to find which pair of each key stays.
    std::vector<bool> taken(groupStart.size(), false);
    std::vector<bool> kept(n, false);
    bool recordStopped = false;
    std::vector<bool> outOfOrder(n, true);
    for (uint32_t i : order) outOfOrder[i] = false;
    for (uint32_t i = 0; i < n; ++i) {
      if (i == 0 || pairs.ids[i] != pairs.ids[i - 1]) recordStopped = false;
      if (outOfOrder[i] || recordStopped) continue;
      if (taken[groupOf[i]]) {
        fxSetAt(the, refused, refusedCount++, fxInteger(the, int32_t(i)));
        recordStopped = true;
        continue;
      }
      taken[groupOf[i]] = true;
      kept[i] = true;
    }
    // Each group keeps its one pair; the others drop out of `order`.
    std::vector<uint32_t> keptOrder, keptStart;
    for (size_t g = 0; g + 1 < groupStart.size(); ++g) {
      for (uint32_t k = groupStart[g]; k < groupStart[g + 1]; ++k) {
        if (kept[order[k]]) {
          keptStart.push_back(uint32_t(keptOrder.size()));
          keptOrder.push_back(order[k]);
        }
      }
    }
    keptStart.push_back(uint32_t(keptOrder.size()));
    order.swap(keptOrder);
    groupStart.swap(keptStart);
  }

  // The leaves take each entry as it is made; the levels above, the entries that went up.
  size_t group = 0;
  auto nextGroup = [&]() {
    const uint32_t* start = order.data() + groupStart[group];
    size_t count = groupStart[group + 1] - groupStart[group];
    ++group;
    return builder.makeEntry(pairs, start, count);
  };
  std::vector<unsigned char> entries;
  std::vector<int32_t> children;
  builder.fillLevel(groupStart.size() - 1, nextGroup, std::vector<int32_t>(), entries, children);
  size_t entrySize = size_t(scratch.entrySize());
  while (children.size() > 1) {
    std::vector<unsigned char> up;
    std::vector<int32_t> offsets;
    size_t next = 0;
    auto nextUp = [&]() { return entries.data() + entrySize * next++; };
    builder.fillLevel(entries.size() / entrySize, nextUp, children, up, offsets);
    entries.swap(up);
    children.swap(offsets);
  }

  txSlot result = fxNewObject(the);
  setProperty(the, result, "refused", refused);
  setProperty(the, result, "deferred", deferred);
  fxResult(the, result);
}
