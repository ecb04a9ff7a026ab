// Result lists: the identifiers of a result set in a chosen order, the host data of
// `xdb.result._content` instances (a result keeps its list in `contents`).
//
// Result list block (one block from the runtime's allocator, released by the shared destructor):
//   OFFSET  SIZE  FIELD
//        0     4  tag: kResultListTag, a check that a host data block is a list at all
//        4     4  count n >= 0; the instance's `length` property mirrors it
//        8    4n  record identifiers, signed 32-bit, host order; -1 in every entry of a new list
// The count in the block, not the script-writable `length`, bounds every access.
#pragma once

#include <cstdint>

#include "runtime-interface/nuv_engine.h"

constexpr uint32_t kResultListTag = 0x4C535440;  // "LST@"

struct ResultListHeader {
  uint32_t tag;
  int32_t count;
};
constexpr int kResultListHeaderSize = sizeof(ResultListHeader);
static_assert(kResultListHeaderSize == 4 + 4);  // tag, count

// A view of a list's entries; valid until the list object is collected.
struct ResultList {
  int32_t* ids;
  int32_t count;
};

// The entries of `list`. A list whose construction failed has no block and no entries; with
// `required`, that raises an Error instead (a list that could not be made must not pass for an
// empty one). Raises an Error when `list` holds another kind of block.
ResultList resultListOf(txMachine* the, txSlot list, bool required = false);

// Sorts ids[lo..hi] in place with the script comparison `compare` (called as
// compare.call(undefined, candidate, pivot); only a negative result moves the candidate before
// the pivot). Not stable. An exception of `compare` passes on and leaves the range partly sorted.
void sortByScript(txMachine* the, txSlot compare, int32_t* ids, int32_t lo, int32_t hi);
