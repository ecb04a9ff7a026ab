// B-tree index pages: node pages (keys in order, children, identifiers) and overflow pages
// (continuations of identifier lists). Pure byte work on one page buffer; nothing here calls the
// script engine.
//
// Node page. A 12-byte header, then `slots` = (pageSize - 12) / entrySize entry slots.
//   OFFSET  SIZE      FIELD
//        0     2      flags: page kind and key kind bits (PageFlag)
//        2     2      count: keys on the page, 0 .. 2*order-1
//        4     2      order: minimum degree t = ((pageSize - 12) / entrySize - 1) / 2
//        6     2      entrySize: bytes per slot
//        8     2      keySize: bytes of the key field
//       10     2      idsPerEntry: identifier slots of a default entry (stored in unique pages too)
//       12     *      slot i at 12 + i*entrySize
// Slots 0 .. count-1 hold the keys in ascending order; slot `count` holds only the right-most
// child. So a page with `count` keys uses count+1 slots, and every shift, copy and conversion
// treats count+1 slots.
//
// Unique entry (flags has kUniquePage): one identifier per key.
//   OFFSET  SIZE      FIELD
//        0     4      child: file offset of the child page (0 in a leaf)
//        4     4      id
//        8  keySize   key
// Default entry: an identifier list, inline part then an overflow chain (id_list.h).
//   OFFSET       SIZE          FIELD
//        0       4             child
//        4       4             overflowPage: offset of the page holding the chain head, 0 = none
//        8       4             overflowSlot: entry number of the chain head in that page
//       12       keySize       key
//  12+keySize    4*idsPerEntry ids: signed, 0 = empty, used slots packed at the front
//
// Keys: integer (keySize 4, signed 32-bit), number (keySize 8, IEEE double), string (keySize a
// multiple of 4; text bytes, NUL-terminated when shorter than the field, cut to keySize bytes
// otherwise; compared with NuvStrCompareWithLength over keySize bytes).
//
// Overflow page. An 8-byte header, then `count` entries.
//   OFFSET  SIZE      FIELD
//        0     2      flags: kOverflowPage
//        2     2      count: entries the page holds, (pageSize - 8) / entrySize (its capacity)
//        4     2      entrySize: 8 + 4*idsPerEntry
//        6     2      idsPerEntry: the index's overflowEntries
//        8     *      entry j at 8 + j*entrySize
// Overflow entry: nextPage (4; offset of the page of the next entry of the chain, 0 at the end,
// may be the page's own offset), nextSlot (4; low 16 bits used), ids (4*idsPerEntry, signed,
// 0 = empty, packed at the front). An entry whose first identifier is 0 is free.
//
// Byte order. In memory every field is in host order. On disk each multi-byte field is in the
// index's order: big-endian unless the index flags have kIndexLittleEndian. Text bytes are never
// reordered. With kIndexFloatWords a number key is stored as its low 32-bit word then its high
// word, each most significant byte first, whatever the order of the rest of the page.
//
// Trust. A page buffer that came from a file is checked (checkNodePage / checkOverflowPage)
// before any field of it sizes a loop or a copy; host functions check every page they are handed.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "database/extension-frame/byte_order.h"

namespace btree {

enum PageFlag : uint16_t {
  kLeafPage = 1,
  kBranchPage = 2,
  kOverflowPage = 4,
  kFreePage = 8,
  kUniquePage = 16,
  kIntegerKeys = 32,
  kStringKeys = 64,
  kNumberKeys = 128,
};
constexpr uint16_t kKeyKindBits = kIntegerKeys | kStringKeys | kNumberKeys;
constexpr uint16_t kNodeKindBits = kLeafPage | kBranchPage;

// Index flags that page code reads from the index object.
enum IndexFlag : int32_t {
  kIndexUnique = 1,
  kIndexLittleEndian = 4,
  kIndexFloatWords = 256,
};

// Node page header fields.
constexpr int kNodeFlags = 0;
constexpr int kNodeCount = 2;
constexpr int kNodeOrder = 4;
constexpr int kNodeEntrySize = 6;
constexpr int kNodeKeySize = 8;
constexpr int kNodeIdsPerEntry = 10;
constexpr int kNodeHeaderSize = 6 * 2;  // six 16-bit fields
static_assert(kNodeIdsPerEntry + 2 == kNodeHeaderSize);

// Entry fields.
constexpr int kEntryChild = 0;
constexpr int kEntryId = 4;             // unique entries
constexpr int kEntryOverflowPage = 4;   // default entries
constexpr int kEntryOverflowSlot = 8;   // default entries
constexpr int kUniqueKeyOffset = 4 + 4;       // child, id
constexpr int kDefaultKeyOffset = 4 + 4 + 4;  // child, overflowPage, overflowSlot

// Overflow page header and entry fields.
constexpr int kOverflowFlags = 0;
constexpr int kOverflowCount = 2;
constexpr int kOverflowEntrySize = 4;
constexpr int kOverflowIdsPerEntry = 6;
constexpr int kOverflowHeaderSize = 4 * 2;  // four 16-bit fields
constexpr int kOverflowNextPage = 0;
constexpr int kOverflowNextSlot = 4;
constexpr int kOverflowIds = 4 + 4;  // nextPage, nextSlot

enum class KeyKind { kNone, kInteger, kString, kNumber };

inline KeyKind keyKindOf(uint16_t flags) {
  switch (flags & kKeyKindBits) {
    case kIntegerKeys: return KeyKind::kInteger;
    case kStringKeys: return KeyKind::kString;
    case kNumberKeys: return KeyKind::kNumber;
    default: return KeyKind::kNone;
  }
}

inline uint16_t load16(const unsigned char* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
inline void store16(unsigned char* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }
inline int32_t load32(const unsigned char* at) { return static_cast<int32_t>(loadWord32(at)); }
inline void store32(unsigned char* at, int32_t value) {
  storeWord32(at, static_cast<uint32_t>(value));
}

// Bytes usable in a block from the runtime's allocator (at least what was asked for).
size_t blockCapacity(const void* block);

// --- Sizes -------------------------------------------------------------------------------------

// Entry size of a node page of this kind; keySize already rounded for strings.
int nodeEntrySize(KeyKind kind, bool unique, int keySize, int idsPerEntry);
// Minimum degree of a node page: ((pageSize - 12) / entrySize - 1) / 2, or 0 when fewer than one
// slot fits.
int nodeOrder(int pageSize, int entrySize);
int overflowEntrySize(int idsPerEntry);
int overflowCapacity(int pageSize, int entrySize);

// The page size an index uses: the smallest multiple of defaultSize whose page holds at least five
// entries (order 2), cut to exactly 2t+1 entries. Lowers *overflowEntries until one overflow entry
// fits in the page. Returns 0 when no page of 16-bit sizes can hold five entries.
int calculatePageSize(int defaultSize, int pageEntries, int keySize, bool unique,
                      int* overflowEntries);

// --- Node pages --------------------------------------------------------------------------------

// A view of one node page buffer in host order. The geometry (entry size, key field, identifier
// slots) is read once; count and children are read from the buffer on every access.
// REQUIRES: the buffer passed checkNodePage, or was made by initNodePage.
class NodePage {
 public:
  NodePage() = default;
  explicit NodePage(unsigned char* buffer);

  unsigned char* buffer() const { return buffer_; }
  uint16_t flags() const { return load16(buffer_ + kNodeFlags); }
  void setFlags(uint16_t flags) { store16(buffer_ + kNodeFlags, flags); }
  int count() const { return load16(buffer_ + kNodeCount); }
  void setCount(int count) { store16(buffer_ + kNodeCount, static_cast<uint16_t>(count)); }
  int order() const { return order_; }
  int entrySize() const { return entrySize_; }
  int keySize() const { return keySize_; }
  int idsPerEntry() const { return idsPerEntry_; }
  KeyKind keyKind() const { return kind_; }
  bool unique() const { return unique_; }
  bool isLeaf() const { return flags() & kLeafPage; }
  bool isBranch() const { return flags() & kBranchPage; }
  // Full pages are split before a key goes in: 2t-1 keys.
  bool isFull() const { return count() == 2 * order_ - 1; }

  // REQUIRES: 0 <= i < 2*order, the slots a checked page holds.
  unsigned char* slot(int i) const {
    assert(0 <= i && i < 2 * order_);
    return buffer_ + kNodeHeaderSize + i * entrySize_;
  }
  int32_t child(int i) const { return load32(slot(i) + kEntryChild); }
  void setChild(int i, int32_t offset) { store32(slot(i) + kEntryChild, offset); }
  int32_t id(int i) const { return load32(slot(i) + kEntryId); }
  void setId(int i, int32_t id) { store32(slot(i) + kEntryId, id); }
  int32_t overflowPage(int i) const { return load32(slot(i) + kEntryOverflowPage); }
  int32_t overflowSlot(int i) const { return load32(slot(i) + kEntryOverflowSlot); }
  void setChain(int i, int32_t page, int32_t slotNumber) {
    store32(slot(i) + kEntryOverflowPage, page);
    store32(slot(i) + kEntryOverflowSlot, slotNumber);
  }
  unsigned char* key(int i) const { return slot(i) + keyOffset_; }
  unsigned char* ids(int i) const { return slot(i) + keyOffset_ + keySize_; }
  int32_t inlineId(int i, int j) const { return load32(ids(i) + 4 * j); }
  void setInlineId(int i, int j, int32_t id) { store32(ids(i) + 4 * j, id); }

 private:
  unsigned char* buffer_ = nullptr;
  int order_ = 0;
  int entrySize_ = 0;
  int keySize_ = 0;
  int keyOffset_ = 0;
  int idsPerEntry_ = 0;
  KeyKind kind_ = KeyKind::kNone;
  bool unique_ = false;
};

// Sets up an empty leaf in a zeroed buffer of pageSize bytes. keySize is rounded up to a multiple
// of 4 for strings and forced to 4 or 8 for integer and number keys.
void initNodePage(unsigned char* buffer, int pageSize, KeyKind kind, bool unique, int keySize,
                  int idsPerEntry);

// True when the header of a host-order node page is consistent and its count+1 slots (and a
// further one for an insertion) lie within `capacity` bytes: exactly one of leaf/branch, one key
// kind, no other bits; key size of the kind; entry size of the formula; order >= 1;
// count <= 2*order-1; 12 + 2*order*entrySize <= capacity. With pageSize > 0 the order must also
// be the one of that page size.
bool checkNodePage(const unsigned char* buffer, size_t capacity, int pageSize);

// Two pages of one index: same geometry and key kind, so that entries move between them.
bool sameShape(const NodePage& a, const NodePage& b);

// Page operations. Slot numbers are within 0 .. count (the caller keeps them so). Their
// preconditions are asserted: pages from a file are checked before they get here.
// REQUIRES: count < 2*order-1 and 0 <= i <= count.
void insertEntryGap(NodePage& page, int i);
// REQUIRES: 0 <= i <= count, count >= 1.
void removeEntryAt(NodePage& page, int i);
// Copies source slots 0 .. source.count over destination slots destination.count onwards.
// REQUIRES: sameShape, destination.count + source.count <= 2*order-1.
void appendEntries(NodePage& destination, const NodePage& source);
// Copies every field of source slot j but `child` to destination slot i.
// REQUIRES: sameShape, 0 <= i <= destination.count, 0 <= j <= source.count.
void copyEntryBody(NodePage& destination, int i, const NodePage& source, int j);

// --- Keys --------------------------------------------------------------------------------------

// A key converted once from a script value for the page's kind.
struct KeyValue {
  KeyKind kind = KeyKind::kNone;
  int32_t integer = 0;
  double number = 0;
  const char* text = "";  // NUL-terminated; owned by the caller
};

// < 0, 0, > 0 as the key of slot i orders before, with or after `key`. Number keys: 0 whenever
// either side is NaN. A page without a key kind gives -1.
int compareEntryKey(const NodePage& page, int i, const KeyValue& key);

struct KeyPosition {
  int position;  // first slot whose key does not order before `key`, or count
  bool found;    // that key equals `key`
};
// Number keys are scanned in order so that a NaN stops at slot 0 and is never found; integer and
// string keys, whose pages are in strict order, are bisected with the same result.
KeyPosition findKeyPosition(const NodePage& page, const KeyValue& key);

// Where an insertion of `key` goes: `last` is the last slot whose key does not order after `key`
// (-1 when none) and `comparison` the result of compareEntryKey there (nonzero when last is -1).
struct InsertPosition {
  int last;
  int comparison;
};
InsertPosition findInsertPosition(const NodePage& page, const KeyValue& key);

void storeEntryKey(NodePage& page, int i, const KeyValue& key);
// Bytes of a string key before its NUL, at most keySize.
int stringKeyLength(const NodePage& page, int i);

// --- Overflow pages ----------------------------------------------------------------------------

// REQUIRES: the buffer passed checkOverflowPage, or was made by initOverflowPage.
class OverflowPage {
 public:
  OverflowPage() = default;
  explicit OverflowPage(unsigned char* buffer)
      : buffer_(buffer),
        count_(load16(buffer + kOverflowCount)),
        entrySize_(load16(buffer + kOverflowEntrySize)),
        idsPerEntry_(load16(buffer + kOverflowIdsPerEntry)) {}

  unsigned char* buffer() const { return buffer_; }
  int count() const { return count_; }
  int idsPerEntry() const { return idsPerEntry_; }
  // REQUIRES: 0 <= j <= count (count gives the end of the entries). The accessors below take an
  // entry 0 <= j < count and an identifier slot 0 <= k < idsPerEntry.
  unsigned char* entry(int j) const {
    assert(0 <= j && j <= count_);
    return buffer_ + kOverflowHeaderSize + j * entrySize_;
  }
  int32_t nextPage(int j) const { return load32(field(j, kOverflowNextPage)); }
  int nextSlot(int j) const { return load32(field(j, kOverflowNextSlot)) & 0xFFFF; }
  void setNext(int j, int32_t page, int slotNumber) {
    store32(field(j, kOverflowNextPage), page);
    store32(field(j, kOverflowNextSlot), slotNumber);
  }
  int32_t id(int j, int k) const { return load32(idField(j, k)); }
  void setId(int j, int k, int32_t id) { store32(idField(j, k), id); }
  bool entryFree(int j) const { return id(j, 0) == 0; }
  // Identifiers before the first empty slot of entry j.
  int used(int j) const;
  // The first free entry, or -1.
  int firstFree() const;
  bool anyInUse() const;

 private:
  unsigned char* field(int j, int offset) const {
    assert(0 <= j && j < count_);
    return entry(j) + offset;
  }
  unsigned char* idField(int j, int k) const {
    assert(0 <= k && k < idsPerEntry_);
    return field(j, kOverflowIds + 4 * k);
  }

  unsigned char* buffer_ = nullptr;
  int count_ = 0;
  int entrySize_ = 0;
  int idsPerEntry_ = 0;
};

// Sets up an overflow page with every entry free in a zeroed buffer of pageSize bytes.
void initOverflowPage(unsigned char* buffer, int pageSize, int idsPerEntry);
// True when a host-order overflow page is consistent: flags exactly kOverflowPage, entry size
// 8 + 4*idsPerEntry with idsPerEntry >= 1, all `count` entries within `capacity`. With
// pageSize > 0 the count must also be that page size's capacity.
bool checkOverflowPage(const unsigned char* buffer, size_t capacity, int pageSize);

// --- Byte order --------------------------------------------------------------------------------

// Converts a page buffer read from an index file to host order and checks it. Returns false
// (the buffer then holds no meaningful page) when the page is neither a valid node page nor a
// valid overflow page for this pageSize and capacity.
bool pageToHostOrder(unsigned char* buffer, size_t capacity, int pageSize, int32_t indexFlags);
// Converts a checked host-order page to the file's order. Returns false, changing nothing, when
// the buffer does not hold a valid page.
bool pageToFileOrder(unsigned char* buffer, size_t capacity, int pageSize, int32_t indexFlags);

}  // namespace btree
