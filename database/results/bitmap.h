// Identifier bitmaps: the host data of `xdb.result._result` (held in memory) and
// `xdb.result._bitmap` (backed by a file). The bit block's layout is in bit_words.h.
//
// Bitmap record (one block from the runtime's allocator; native only):
//   FIELD       TYPE       MEANING
//   tag         uint32     kResultBitmapTag or kFileBitmapTag: the kind, and a check that a host
//                          data block is a bitmap at all
//   maxID       int32      the largest identifier covered; members lie in 0 to maxID
//   capacity    int32      bytes of the bit block, a multiple of 4; 0 while the set is sparse
//   handle      int32      the file layer's handle of a file-backed bitmap; -1 when none
//   bits        uint32*    the bit block, owned by the record; null while the set is sparse
//   ids         int32*     the members of a sparse set, owned by the record (null when none)
//   count       int32      entries of `ids` in use
//   idCapacity  int32      entries `ids` has room for
//   sorted      bool       ids[0 .. count) ascend without repeats
// A set is dense (a bit block) or sparse (a list of identifiers). A file-backed bitmap is always
// dense. An in-memory set starts sparse, so that a set of a few identifiers does not cost a bit
// for every identifier of the database; it becomes dense when its list would pass
// sparseLimit(maxID) entries, and a dense one made by and, or or not becomes sparse again when it
// holds at most half of that. Invariants: maxID >= 0; exactly one of `bits` and the sparse
// fields is in use; a dense set's capacity >= bytesFor(maxID), and bytes of its block beyond the
// members are zero unless a file put them there; every entry of `ids` lies in 0 to maxID (an
// unsorted list may repeat one; the operations below sort it first where order matters).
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

#include <algorithm>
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
  int32_t* ids;
  int32_t count;
  int32_t idCapacity;
  bool sorted;
};

// REQUIRES: the set is dense.
inline BitSpan bitSpan(const BitmapRecord& record) { return {record.bits, record.maxID}; }
inline bool isSparse(const BitmapRecord& record) { return record.bits == nullptr; }

// B(n): the bytes that bits 0 to n need. REQUIRES: n >= 0.
constexpr int32_t bytesFor(int32_t n) { return 4 * wordsFor(n); }
constexpr int32_t resultCapacity(int32_t n) { return (bytesFor(n) / 32 + 1) * 32; }
constexpr int32_t fileCapacity(int32_t n) { return (bytesFor(n) / 4096 + 1) * 4096; }

// The most identifiers a sparse set lists: a quarter of the bytes of its bit block, and never
// fewer than 64. At 1,000,000 identifiers a set of up to 7,812 stays a list (31 KB against 125 KB).
constexpr int32_t kMinSparseLimit = 64;
constexpr int32_t sparseLimit(int32_t n) { return std::max(kMinSparseLimit, wordsFor(n) / 4); }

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

// A new in-memory set covering 0 to maxID, empty and sparse. REQUIRES: maxID >= 0.
BitmapOwner newResultBitmap(int32_t maxID);
// A new file-backed bitmap covering 0 to maxID over the file at `path` (created when missing,
// made exactly fileCapacity(maxID) bytes long, then read). REQUIRES: maxID >= 0.
BitmapOwner openFileBitmap(int32_t maxID, const char* path);

// Covers 0 to maxID from now on: grows a dense set's block when it is too small (new bytes zero), and
// for a file-backed bitmap the file with it. A maximum below the current one changes nothing:
// adjusting never drops members (a set may hold identifiers above the database's nextID). The
// bitmap keeps its bits and its former block when growing fails. REQUIRES: maxID >= 0.
int adjustBitmap(BitmapRecord& record, int32_t maxID);

// Writes the block of a file-backed bitmap at offset 0; nothing for an in-memory one.
int flushBitmap(const BitmapRecord& record);

// Members of a set of either form. A member operation that cannot have the memory it needs
// (a sparse set becoming dense) returns the errno value and leaves the set as it was.

// REQUIRES: 0 <= id <= record.maxID.
int addMember(BitmapRecord& record, int32_t id);
// Any identifier; one outside 0 to maxID changes nothing.
void removeMember(BitmapRecord& record, int32_t id);
bool hasMember(BitmapRecord& record, int32_t id);
int32_t countMembers(BitmapRecord& record);
// Writes the members in ascending order to `out`, at most `capacity` of them; returns how many.
int32_t listMembers(BitmapRecord& record, int32_t* out, int32_t capacity);

// The combining operations, on identifiers: with m the largest identifier that the target and
// both operands cover (for or: the target and either operand; for not: the target), the target's
// members up to m become a AND b, a OR b, or NOT a; its members above m stay. Target and operands
// may be the same record. A sparse operand of and, or two sparse operands of or, are merged as
// lists without a bit block; other operands combine a word at a time (bit_words.h), where the
// target's members above m but in m's word follow the word operations.
int andMembers(BitmapRecord& target, BitmapRecord& a, BitmapRecord& b);
int orMembers(BitmapRecord& target, BitmapRecord& a, BitmapRecord& b);
int notMembers(BitmapRecord& target, BitmapRecord& a);
