/*
 * Implements the byte-level work on index pages: sizing pages, building and checking node and
 * overflow page headers, moving entry slots, and finding and storing keys. The size functions
 * derive a node page's order from the page size and entry size; initNodePage and initOverflowPage
 * write headers with those results, and checkNodePage and checkOverflowPage recompute the same
 * formulas to accept a buffer before a NodePage or OverflowPage view reads its geometry. Slot
 * moves always carry count+1 slots, so the right-most child moves with the keys. Number keys are
 * searched by a linear scan; integer and string keys are bisected.
 */
#include "database/btree/page.h"

#include <malloc.h>

#include <cassert>
#include <cmath>

#include "runtime-interface/nuv_runtime.h"

namespace btree {

// A null block has capacity 0, so every later capacity check against it fails.
size_t blockCapacity(const void* block) { return block ? malloc_usable_size(const_cast<void*>(block)) : 0; }

// --- Sizes -------------------------------------------------------------------------------------

int nodeEntrySize(KeyKind kind, bool unique, int keySize, int idsPerEntry) {
  (void)kind;
  // The key kind does not change the size. Examples: a unique integer entry is 8 + 4 = 12 bytes; a
  // default entry with key size 4 and 4 identifiers is 12 + 4 + 16 = 32.
  return unique ? kUniqueKeyOffset + keySize : kDefaultKeyOffset + keySize + 4 * idsPerEntry;
}

int nodeOrder(int pageSize, int entrySize) {
  if (entrySize <= 0 || pageSize < kNodeHeaderSize + entrySize) return 0;
  // Example: pageSize 512 and entrySize 12 give 41 slots, so t = (41 - 1) / 2 = 20. A full page
  // then has 39 keys in 40 slots.
  return ((pageSize - kNodeHeaderSize) / entrySize - 1) / 2;
}

int overflowEntrySize(int idsPerEntry) { return kOverflowIds + 4 * idsPerEntry; }

int overflowCapacity(int pageSize, int entrySize) {
  if (entrySize <= 0 || pageSize < kOverflowHeaderSize) return 0;
  // Example: pageSize 512 with 4 identifiers per entry (entry 24 bytes) gives (512 - 8) / 24 = 21
  // entries.
  return (pageSize - kOverflowHeaderSize) / entrySize;
}

int calculatePageSize(int defaultSize, int pageEntries, int keySize, bool unique,
                      int* overflowEntries) {
  constexpr int64_t kMaxPageSize = 0xFFFF;  // sizes are 16-bit fields of the pages
  constexpr int64_t kMinEntries = 5;        // order 2
  // The entry size follows nodeEntrySize, but the key size is not rounded here.
  int64_t entry = unique ? int64_t{keySize} + 8 : int64_t{keySize} + 4 * int64_t{pageEntries} + 12;
  if (defaultSize <= 0 || entry <= 0) return 0;
  int64_t needed = kNodeHeaderSize + kMinEntries * entry;
  // Rounds the five-entry minimum up to a multiple of defaultSize. Example: defaultSize 512,
  // unique, keySize 4: entry 12, needed 72, multiple 512, 41 entries, order 20, size 12 + 41*12 =
  // 504.
  int64_t multiple = (needed + defaultSize - 1) / defaultSize * defaultSize;
  int64_t entries = (multiple - kNodeHeaderSize) / entry;
  int64_t order = (entries - 1) / 2;
  int64_t size = kNodeHeaderSize + (2 * order + 1) * entry;
  if (size > kMaxPageSize) return 0;
  // Continuing the example, the overflow loop allows up to r = 122, because 8 + 4*122 = 496 = 504
  // - 8.
  int r = *overflowEntries;
  while (r > 0 && kOverflowIds + 4 * int64_t{r} > size - kOverflowHeaderSize) --r;
  *overflowEntries = r;
  return static_cast<int>(size);
}

// --- Node pages --------------------------------------------------------------------------------

NodePage::NodePage(unsigned char* buffer)
    : buffer_(buffer),
      order_(load16(buffer + kNodeOrder)),
      entrySize_(load16(buffer + kNodeEntrySize)),
      keySize_(load16(buffer + kNodeKeySize)),
      idsPerEntry_(load16(buffer + kNodeIdsPerEntry)),
      kind_(keyKindOf(load16(buffer + kNodeFlags))),
      unique_(load16(buffer + kNodeFlags) & kUniquePage) {
  // The key follows the child and id fields, or the child and the two chain fields.
  keyOffset_ = unique_ ? kUniqueKeyOffset : kDefaultKeyOffset;
}

namespace {

int keySizeOfKind(KeyKind kind, int keySize) {
  switch (kind) {
    case KeyKind::kInteger: return 4;
    case KeyKind::kNumber: return 8;
    // Example: a string keySize of 10 becomes 12. checkNodePage relies on this to require that the
    // stored key size is already rounded.
    default: return (keySize + 3) & ~3;
  }
}

uint16_t kindFlag(KeyKind kind) {
  switch (kind) {
    case KeyKind::kInteger: return kIntegerKeys;
    case KeyKind::kNumber: return kNumberKeys;
    case KeyKind::kString: return kStringKeys;
    default: return 0;
  }
}

}  // namespace

void initNodePage(unsigned char* buffer, int pageSize, KeyKind kind, bool unique, int keySize,
                  int idsPerEntry) {
  int size = keySizeOfKind(kind, keySize);
  int entrySize = nodeEntrySize(kind, unique, size, idsPerEntry);
  // Every new page starts as a leaf; a caller that needs a branch changes the flags itself, as
  // indexInsert does for a new root.
  store16(buffer + kNodeFlags, static_cast<uint16_t>(kLeafPage | (unique ? kUniquePage : 0) | kindFlag(kind)));
  store16(buffer + kNodeCount, 0);
  // A page too small for one slot gets order 0, which checkNodePage rejects.
  store16(buffer + kNodeOrder, static_cast<uint16_t>(nodeOrder(pageSize, entrySize)));
  store16(buffer + kNodeEntrySize, static_cast<uint16_t>(entrySize));
  store16(buffer + kNodeKeySize, static_cast<uint16_t>(size));
  store16(buffer + kNodeIdsPerEntry, static_cast<uint16_t>(idsPerEntry));
}

bool checkNodePage(const unsigned char* buffer, size_t capacity, int pageSize) {
  if (!buffer || capacity < kNodeHeaderSize) return false;
  uint16_t flags = load16(buffer + kNodeFlags);
  uint16_t nodeKind = flags & kNodeKindBits;
  if (nodeKind != kLeafPage && nodeKind != kBranchPage) return false;
  // Only bits the page kinds and key kinds use are allowed; a unique index also needs kUniquePage.
  if (flags & ~(kNodeKindBits | kUniquePage | kKeyKindBits)) return false;
  KeyKind kind = keyKindOf(flags);
  if (kind == KeyKind::kNone) return false;
  int keySize = load16(buffer + kNodeKeySize);
  if (keySize != keySizeOfKind(kind, keySize)) return false;
  int idsPerEntry = load16(buffer + kNodeIdsPerEntry);
  int entrySize = load16(buffer + kNodeEntrySize);
  if (entrySize != nodeEntrySize(kind, flags & kUniquePage, keySize, idsPerEntry)) return false;
  int order = load16(buffer + kNodeOrder);
  if (order < 1) return false;
  if (pageSize > 0 && order != nodeOrder(pageSize, entrySize)) return false;
  if (load16(buffer + kNodeCount) > 2 * order - 1) return false;
  // The largest count is 2t-1, so 2t slots hold count+1 slots at any count the page accepts.
  return size_t{kNodeHeaderSize} + size_t(2 * order) * size_t(entrySize) <= capacity;
}

bool sameShape(const NodePage& a, const NodePage& b) {
  return a.entrySize() == b.entrySize() && a.order() == b.order() &&
         a.keySize() == b.keySize() && a.keyKind() == b.keyKind() && a.unique() == b.unique();
}

void insertEntryGap(NodePage& page, int i) {
  int count = page.count();
  assert(count < 2 * page.order() - 1 && 0 <= i && i <= count);
  // Moves keys i..count-1 and the right-most child slot up by one. Example: count 3, i 1 moves
  // slots 1..3 to 2..4. The zeroed slot i starts with child 0, id 0 and no chain.
  std::memmove(page.slot(i + 1), page.slot(i), size_t(count - i + 1) * page.entrySize());
  std::memset(page.slot(i), 0, page.entrySize());
  page.setCount(count + 1);
}

void removeEntryAt(NodePage& page, int i) {
  int count = page.count();
  assert(count >= 1 && 0 <= i && i <= count);
  // When i == count, nothing moves and only count drops, so slot count-1 becomes the
  // right-most-child slot.
  if (i < count) std::memmove(page.slot(i), page.slot(i + 1), size_t(count - i) * page.entrySize());
  page.setCount(count - 1);
}

void appendEntries(NodePage& destination, const NodePage& source) {
  int at = destination.count();
  assert(sameShape(destination, source) && at + source.count() <= 2 * destination.order() - 1);
  // Source slot 0 overwrites destination slot `at`, which held the destination's right-most child.
  // The source's right-most child ends at slot at + source.count.
  std::memmove(destination.slot(at), source.slot(0), size_t(source.count() + 1) * source.entrySize());
  destination.setCount(at + source.count());
}

void copyEntryBody(NodePage& destination, int i, const NodePage& source, int j) {
  assert(sameShape(destination, source));
  assert(0 <= i && i <= destination.count() && 0 <= j && j <= source.count());
  // Skips the 4-byte child field, so the destination slot keeps its own child offset; splitNode
  // sets both children of the median itself.
  std::memmove(destination.slot(i) + 4, source.slot(j) + 4, size_t(source.entrySize() - 4));
}

// --- Keys --------------------------------------------------------------------------------------

namespace {

double storedNumber(const NodePage& page, int i) {
  double value;
  // memcpy reads the double from an unaligned slot; in memory it is in host order.
  std::memcpy(&value, page.key(i), sizeof value);
  return value;
}

int compareText(const NodePage& page, int i, const char* text) {
  return NuvStrCompareWithLength(reinterpret_cast<const char*>(page.key(i)), text,
                                 size_t(page.keySize()));
}

}  // namespace

int compareEntryKey(const NodePage& page, int i, const KeyValue& key) {
  switch (page.keyKind()) {
    case KeyKind::kInteger: {
      int32_t stored = load32(page.key(i));
      // Integer keys compare as signed 32-bit values.
      return stored < key.integer ? -1 : stored > key.integer ? 1 : 0;
    }
    case KeyKind::kString: return compareText(page, i, key.text);
    case KeyKind::kNumber: {
      double stored = storedNumber(page, i);
      // Both tests are false when either side is NaN, so NaN compares equal to everything.
      return key.number > stored ? -1 : key.number < stored ? 1 : 0;
    }
    default: return -1;
  }
}

KeyPosition findKeyPosition(const NodePage& page, const KeyValue& key) {
  int count = page.count();
  switch (page.keyKind()) {
    case KeyKind::kNumber: {
      int i = 0;
      while (i < count && key.number > storedNumber(page, i)) ++i;
      // A NaN key stops at slot 0, and the equality test fails, so NaN is never found.
      return {i, i < count && storedNumber(page, i) == key.number};
    }
    case KeyKind::kInteger:
    case KeyKind::kString: {
      // Each step keeps the first slot whose key is >= key inside [low, high]; the search needs
      // keys in strict order.
      int low = 0, high = count;  // first slot whose key is >= key lies in [low, high]
      while (low < high) {
        int middle = (low + high) / 2;
        if (compareEntryKey(page, middle, key) < 0) low = middle + 1; else high = middle;
      }
      return {low, low < count && compareEntryKey(page, low, key) == 0};
    }
    default: return {count, false};
  }
}

InsertPosition findInsertPosition(const NodePage& page, const KeyValue& key) {
  int count = page.count();
  // Scans backward from the last slot to the first that does not order after the key. An empty
  // page returns {-1, -1}; if every key orders after, comparison keeps the last test, which is
  // positive. A page with no key kind stops at once, at count-1.
  if (page.keyKind() == KeyKind::kNumber || page.keyKind() == KeyKind::kNone) {
    int comparison = -1;
    int f = count - 1;
    for (; f >= 0; --f) {
      comparison = compareEntryKey(page, f, key);
      if (comparison <= 0) break;
    }
    return {f, comparison};
  }
  // Example: keys 10, 20, 30 and key 20 end with low = 2, so last = 1 with comparison 0. The
  // insert code treats this as a key already held.
  int low = 0, high = count;  // first slot whose key orders after `key`
  while (low < high) {
    int middle = (low + high) / 2;
    if (compareEntryKey(page, middle, key) <= 0) low = middle + 1; else high = middle;
  }
  int last = low - 1;
  return {last, last >= 0 ? compareEntryKey(page, last, key) : (count > 0 ? 1 : -1)};
}

void storeEntryKey(NodePage& page, int i, const KeyValue& key) {
  switch (page.keyKind()) {
    case KeyKind::kInteger: store32(page.key(i), key.integer); break;
    case KeyKind::kNumber: std::memcpy(page.key(i), &key.number, sizeof key.number); break;
    case KeyKind::kString:
      // A text of keySize bytes or more fills the field without a NUL.
      if (page.keySize() > 0) {
        size_t length = std::strlen(key.text);
        size_t size = size_t(page.keySize());
        // A text of keySize bytes or more is cut to the field without a terminator. Example:
        // keySize 8 and "abc" store a, b, c, NUL, and the last four bytes keep what they held.
        if (length >= size) {
          std::memcpy(page.key(i), key.text, size);
        } else {
          std::memcpy(page.key(i), key.text, length);
          page.key(i)[length] = 0;
        }
      }
      break;
    default: break;
  }
}

int stringKeyLength(const NodePage& page, int i) {
  const void* end = std::memchr(page.key(i), 0, size_t(page.keySize()));
  // The search is bounded by keySize, so a field with no NUL counts as keySize bytes.
  return end ? int(static_cast<const unsigned char*>(end) - page.key(i)) : page.keySize();
}

// --- Overflow pages ----------------------------------------------------------------------------

int OverflowPage::used(int j) const {
  int n = 0;
  while (n < idsPerEntry_ && id(j, n) != 0) ++n;
  return n;
}

int OverflowPage::firstFree() const {
  for (int j = 0; j < count_; ++j) {
    if (entryFree(j)) return j;
  }
  return -1;
}

bool OverflowPage::anyInUse() const {
  for (int j = 0; j < count_; ++j) {
    if (!entryFree(j)) return true;
  }
  return false;
}

void initOverflowPage(unsigned char* buffer, int pageSize, int idsPerEntry) {
  int entrySize = overflowEntrySize(idsPerEntry);
  store16(buffer + kOverflowFlags, kOverflowPage);
  // The stored count is the page's full capacity, so every entry exists from the start; the zeroed
  // buffer makes each one free.
  store16(buffer + kOverflowCount, static_cast<uint16_t>(overflowCapacity(pageSize, entrySize)));
  store16(buffer + kOverflowEntrySize, static_cast<uint16_t>(entrySize));
  store16(buffer + kOverflowIdsPerEntry, static_cast<uint16_t>(idsPerEntry));
}

bool checkOverflowPage(const unsigned char* buffer, size_t capacity, int pageSize) {
  if (!buffer || capacity < kOverflowHeaderSize) return false;
  if (load16(buffer + kOverflowFlags) != kOverflowPage) return false;
  int count = load16(buffer + kOverflowCount);
  int entrySize = load16(buffer + kOverflowEntrySize);
  int idsPerEntry = load16(buffer + kOverflowIdsPerEntry);
  if (idsPerEntry < 1 || entrySize != overflowEntrySize(idsPerEntry)) return false;
  // With a known page size, the count must equal that page's capacity, just as initOverflowPage
  // stores it.
  if (pageSize > 0 && count != overflowCapacity(pageSize, entrySize)) return false;
  return size_t{kOverflowHeaderSize} + size_t(count) * size_t(entrySize) <= capacity;
}

}  // namespace btree
