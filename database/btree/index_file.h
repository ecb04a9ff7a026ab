// The index file: a header atom, then fixed-size pages.
//
//   FILE OFFSET          CONTENT
//             0          header atom, 48 bytes
//   48 + k*pageSize      page k: a node page, an overflow page (page.h) or a free page
//
// Header atom (the atom header as every atom's; the ten fields after it are 32-bit big-endian
// whatever the index's byte order):
//   OFFSET  SIZE      FIELD
//        0     4      size: 48
//        4     4      type: the index's `type`, "BTR@"
//        8     4      flags: index flags (1 unique, 4 little-endian pages, 256 float words)
//       12     4      keySize
//       16     4      cacheSize
//       20     4      pageEntries
//       24     4      overflowEntries
//       28     4      pageSize
//       32     4      defaultSize
//       36     4      root: offset of the root page, -1 when the index had none
//       40     4      free: first free page, -1 for none
//       44     4      overflow: the overflow page being filled, -1 for none
//
// Free page: the first 8 bytes of a page on the free list, in the index's byte order (big-endian
// unless the flags have 4); the rest of the page keeps what it held.
//   OFFSET  SIZE      FIELD
//        0     2      flags: 8
//        2     2      0
//        4     4      next free page, -1 at the end of the list
// The free list is a stack whose head is the header's `free`.
#pragma once

#include <cstdint>

#include "database/store/atom.h"

namespace btree {

constexpr int kHeaderFieldCount = 10;
constexpr int kIndexHeaderSize = kAtomHeaderSize + 4 * kHeaderFieldCount;
static_assert(kIndexHeaderSize == 48);

// Header fields, in file order, with the index property each one holds.
enum HeaderField {
  kHeaderFlags,
  kHeaderKeySize,
  kHeaderCacheSize,
  kHeaderPageEntries,
  kHeaderOverflowEntries,
  kHeaderPageSize,
  kHeaderDefaultSize,
  kHeaderRoot,
  kHeaderFree,
  kHeaderOverflow,
};
constexpr const char* kHeaderProperties[kHeaderFieldCount] = {
    "flags", "keySize", "cacheSize", "pageEntries", "overflowEntries",
    "pageSize", "defaultSize", "root", "free", "overflow"};

constexpr int kFreePageSize = 2 + 2 + 4;  // flags, 0, next
constexpr uint16_t kFreePageFlags = 8;
// Largest page cache a header may ask for.
constexpr int32_t kMaxCacheSize = 1 << 16;

// True when header fields (host order) can be trusted: sizes within what pages can express, a
// page size that holds a header, a cache size the script can allocate.
bool checkHeaderFields(const int32_t fields[kHeaderFieldCount]);

}  // namespace btree
