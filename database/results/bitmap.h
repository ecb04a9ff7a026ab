// Identifier bitmaps: the host data of `xdb.result._result` (held in memory) and
// `xdb.result._bitmap` (backed by a file). The bit block's layout is in bit_words.h.
//
// Bitmap record (one block from the runtime's allocator; native only):
//   FIELD     TYPE       MEANING
//   tag       uint32     kResultBitmapTag or kFileBitmapTag: the kind, and a check that a host
//                        data block is a bitmap at all
//   maxID     int32      the largest identifier covered; bits 0 to maxID are members
//   capacity  int32      bytes of the bit block, a multiple of 4
//   handle    int32      the file layer's handle of a file-backed bitmap; -1 when none
//   bits      uint32*    the bit block, owned by the record
// Invariants: maxID >= 0; bits is never null; capacity >= bytesFor(maxID); bytes of the block
// beyond the members are zero unless a file put them there.
//
// Capacity for a maximum n, with B(n) = bytesFor(n) = 4 * (n / 32 + 1):
//   KIND         CAPACITY
//   in memory    (B(n) / 32 + 1) * 32        the next multiple of 32 strictly above B(n)
//   file         (B(n) / 4096 + 1) * 4096    the next multiple of 4096 strictly above B(n)
//
// Bitmap file (the whole file is the bit block):
//   OFFSET  SIZE      FIELD
//        0  capacity  the bit block, words in this platform's byte order; nothing else
// Opening makes the file exactly the capacity for the maximum asked for (a longer file is cut, a
// shorter one grows with zero bytes) and reads it whole. The block is written back whole by
// flush, by growth and by close. A file written on a platform of the other byte order is not
// readable here.
#pragma once

#include <cstdint>
#include <memory>

#include "database/results/bit_words.h"

constexpr uint32_t kResultBitmapTag = 0x52534C40;  // "RSL@"
constexpr uint32_t kFileBitmapTag = 0x424D5040;    // "BMP@"

struct BitmapRecord {
  uint32_t tag;
  int32_t maxID;
  int32_t capacity;
  int32_t handle;
  uint32_t* bits;
};

inline BitSpan bitSpan(const BitmapRecord& record) { return {record.bits, record.maxID}; }

// B(n): the bytes that bits 0 to n need. REQUIRES: n >= 0.
constexpr int32_t bytesFor(int32_t n) { return 4 * wordsFor(n); }
constexpr int32_t resultCapacity(int32_t n) { return (bytesFor(n) / 32 + 1) * 32; }
constexpr int32_t fileCapacity(int32_t n) { return (bytesFor(n) / 4096 + 1) * 4096; }

static_assert(resultCapacity(100) == 32 && resultCapacity(1000) == 160);
static_assert(fileCapacity(100) == 4096 && fileCapacity(40000) == 8192);
static_assert(fileCapacity(INT32_MAX) > bytesFor(INT32_MAX));  // no overflow at the top

// Releases a record of either kind: a file-backed one is first written back (failures ignored)
// and its file closed. Accepts null. This is the destructor of both bitmap host objects.
void releaseBitmap(void* record);

struct BitmapRelease {
  void operator()(BitmapRecord* record) const { releaseBitmap(record); }
};
using BitmapOwner = std::unique_ptr<BitmapRecord, BitmapRelease>;

// The operations below return a record or 0 on success; on failure they return null or an
// errno value, with errno holding the platform's code (ENOMEM or EIO when none was recorded).

// A new in-memory bitmap covering 0 to maxID, all bits clear. REQUIRES: maxID >= 0.
BitmapOwner newResultBitmap(int32_t maxID);
// A new file-backed bitmap covering 0 to maxID over the file at `path` (created when missing,
// made exactly fileCapacity(maxID) bytes long, then read). REQUIRES: maxID >= 0.
BitmapOwner openFileBitmap(int32_t maxID, const char* path);

// Covers 0 to maxID from now on: grows the block when it is too small (new bytes zero), and
// for a file-backed bitmap the file with it. A maximum below the current one changes nothing:
// adjusting never drops members (a set may hold identifiers above the database's nextID). The
// bitmap keeps its bits and its former block when growing fails. REQUIRES: maxID >= 0.
int adjustBitmap(BitmapRecord& record, int32_t maxID);

// Writes the block of a file-backed bitmap at offset 0; nothing for an in-memory one.
int flushBitmap(const BitmapRecord& record);
