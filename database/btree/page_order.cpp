// Conversion of node and overflow pages between host order and an index file's order (page.h).
#include "database/btree/page.h"

namespace btree {
namespace {

struct FileOrder {
  bool swap;        // the file's integers are in the other byte order than the host's
  bool floatWords;  // number keys as low word then high word, each most significant byte first
};

FileOrder fileOrder(int32_t indexFlags) {
  bool fileLittle = indexFlags & kIndexLittleEndian;
  return {fileLittle != kHostIsLittleEndian, (indexFlags & kIndexFloatWords) != 0};
}

// Converts one number key in place; applying it twice restores the key.
void convertFloat(unsigned char* key, const FileOrder& order) {
  if (order.floatWords) {
    if (kHostIsLittleEndian) {
      swapWords32(key, 2);
    } else {
      unsigned char high[4];
      std::memcpy(high, key, 4);
      std::memmove(key, key + 4, 4);
      std::memcpy(key + 4, high, 4);
    }
  } else if (order.swap) {
    swapFloat64(key);
  }
}

// Converts the count+1 used slots of a checked node page; an involution.
void convertNodeSlots(const NodePage& page, const FileOrder& order) {
  bool number = page.keyKind() == KeyKind::kNumber;
  if (!order.swap && !(number && order.floatWords)) return;
  int fixedWords = page.unique() ? 2 : 3;  // child, id | child, overflowPage, overflowSlot
  if (page.keyKind() == KeyKind::kInteger) ++fixedWords;  // the key follows them
  int used = page.count() + 1;
  for (int i = 0; i < used; ++i) {
    unsigned char* slot = page.slot(i);
    if (order.swap) {
      swapWords32(slot, fixedWords);
      if (!page.unique()) swapWords32(page.ids(i), page.idsPerEntry());
    }
    if (number) convertFloat(page.key(i), order);
  }
}

void swapNodeHeader(unsigned char* buffer) { swapWords16(buffer, kNodeHeaderSize / 2); }
void swapOverflowHeader(unsigned char* buffer) { swapWords16(buffer, kOverflowHeaderSize / 2); }

void swapOverflowEntries(const OverflowPage& page) {
  int words = int((page.entry(page.count()) - page.entry(0)) / 4);
  swapWords32(page.entry(0), words);
}

}  // namespace

bool pageToHostOrder(unsigned char* buffer, size_t capacity, int pageSize, int32_t indexFlags) {
  if (capacity < kNodeHeaderSize) return false;
  FileOrder order = fileOrder(indexFlags);
  uint16_t flags = load16(buffer + kNodeFlags);
  if (order.swap) flags = __builtin_bswap16(flags);
  if (flags & kNodeKindBits) {
    if (order.swap) swapNodeHeader(buffer);
    if (!checkNodePage(buffer, capacity, pageSize)) return false;
    convertNodeSlots(NodePage(buffer), order);
    return true;
  }
  if (flags == kOverflowPage) {
    if (order.swap) swapOverflowHeader(buffer);
    if (!checkOverflowPage(buffer, capacity, pageSize)) return false;
    if (order.swap) swapOverflowEntries(OverflowPage(buffer));
    return true;
  }
  return false;
}

bool pageToFileOrder(unsigned char* buffer, size_t capacity, int pageSize, int32_t indexFlags) {
  FileOrder order = fileOrder(indexFlags);
  if (checkNodePage(buffer, capacity, pageSize)) {
    convertNodeSlots(NodePage(buffer), order);
    if (order.swap) swapNodeHeader(buffer);
    return true;
  }
  if (checkOverflowPage(buffer, capacity, pageSize)) {
    if (order.swap) {
      swapOverflowEntries(OverflowPage(buffer));
      swapOverflowHeader(buffer);
    }
    return true;
  }
  return false;
}

}  // namespace btree
