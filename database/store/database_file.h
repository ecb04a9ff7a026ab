// The ".xdb" database file: records in a data molecule, then the trailer (head, index table,
// free list). All integers are big-endian unless stated; atoms follow atom.h.
//
// File:
//   OFFSET          ATOM                      CONTENT
//        0          "DAT*" data molecule      record atoms (record_atom.h) and free atoms, back
//                   size = dataSize           to back, in file order
//   dataSize        "XDB@" head, 16 bytes     flags, next identifier
//   dataSize + 16   "2DX*" index table        one "2DX@" description per secondary index
//   after it        "FRL@" free list          (offset, size) pairs
//   end of list     end of file               the file is cut here whenever the trailer is written
// A new file is the 8-byte empty data molecule; the smallest complete file is 40 bytes
// (data molecule 8, head 16, empty index table 8, empty free list 8). Appending records and
// trimming the data molecule overwrite or cut the trailer; it is written again on flush and close.
//
// Head ("XDB@"):
//   OFFSET  SIZE  FIELD
//        0     4  size = 16
//        4     4  type "XDB@"
//        8     4  flags of the database (1 compress, 4 little-endian ordering, 8 forced ordering)
//       12     4  next identifier
//
// Index description ("2DX@"), inside the "2DX*" molecule, in the order of the index table:
//   OFFSET  SIZE        FIELD
//        0     4        size = 16 + name length + 1, no alignment
//        4     4        type "2DX@"
//        8     4        flags of the index (its kind bits)
//       12     4        key size of the index (stored, not read back)
//       16  length + 1  name, NUL-terminated
//
// Free list ("FRL@"), blocks in list order, which is ascending order of offset:
//   OFFSET  SIZE  FIELD
//        0     4  size = 8 + 8 x block count
//        4     4  type "FRL@"
//   8 + 8k     4  offset of free block k in the file
//  12 + 8k     4  size of free block k
// The block count has no limit of its own: blocks of at least 8 bytes that do not overlap inside a
// file below 2^31 bytes always fit the 32-bit atom size.
//
// Free atom ("@@@@"): a block of the data molecule that holds no record. Only its 8-byte atom
// header is written; the bytes after it keep what they held, so the data molecule can still be
// scanned atom by atom.
//
// Invariants of a sound free list, checked when it is read and before it is written (a list that
// fails is skipped whole): every free block lies inside the data molecule after its header
// (offset >= 8, offset + size <= dataSize), holds at least an atom header, and the blocks are
// ascending and do not overlap.
//
// A damaged index description ends the index table: readIndex leaves the position at the
// description's start, and the descriptions before it are kept.
#pragma once

#include <cstdint>

#include "database/store/atom.h"
#include "runtime-interface/nuv_engine.h"

constexpr int kDatabaseHeadSize = kAtomHeaderSize + 4 + 4;  // header, flags, next identifier
constexpr int kHeadFlagsWord = 2;
constexpr int kHeadNextIDWord = 3;

constexpr int kIndexDescriptionFixedSize = kAtomHeaderSize + 4 + 4;  // header, flags, key size
constexpr int kIndexFlagsWord = 2;
constexpr int kIndexKeySizeWord = 3;

constexpr int kFreeBlockEntrySize = 4 + 4;  // offset, size

// readHead's view of an atom: header and the word after it (a record atom's identifier).
constexpr int kAtomHeadSize = kRecordAtomHeaderSize;

// getPlatformOrdering: xdb.littleEndianOrdering on a little-endian platform, 0 on a big-endian one.
constexpr int32_t kLittleEndianOrdering = 4;

// Runs `body`; a script exception it raises ends it and is dropped. Used by the trailer readers
// that skip a damaged or missing free list or index description instead of reporting it.
template <typename Body>
void dropScriptErrors(Body&& body) {
  try {
    body();
  } catch (const txException&) {
  }
}
