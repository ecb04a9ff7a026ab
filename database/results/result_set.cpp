// The host side of result sets: the bitmap objects xdb.result._result and xdb.result._bitmap,
// and the methods of xdb.result that add, remove, test, count, list and combine identifiers.
// A result's bitmap is the host data of its `data` property.
#include <cmath>
#include <cstring>
#include <string>

#include "database/extension-frame/host.h"
#include "database/results/bitmap.h"
#include "database/results/result_list.h"
#include "database/results/results_host.h"

BitmapRecord& bitmapOf(txMachine* the, txSlot data) {
  auto* record = static_cast<BitmapRecord*>(fxGetHostData(the, data));
  if (!record) raiseMessage(the, "xdb.result: the result set is closed or has no bitmap");
  if (record->tag != kResultBitmapTag && record->tag != kFileBitmapTag) {
    raiseMessage(the, "xdb.result: the result set's data is not a bitmap");
  }
  return *record;
}

namespace {

txSlot dataOf(txMachine* the, txSlot result) { return getProperty(the, result, "data"); }

// The bitmap of a result. REQUIRES: no script runs between this and the last use of the record.
BitmapRecord& resultBitmap(txMachine* the, txSlot result) {
  return bitmapOf(the, dataOf(the, result));
}

int32_t maxIDArgument(txMachine* the, int i) {
  int32_t maxID = argInteger(the, i);
  if (maxID < 0) raiseMessage(the, "xdb.result: a bitmap's maximum identifier cannot be negative");
  return maxID;
}

void invalidate(txMachine* the, txSlot result) { callMethod(the, result, "invalidate", {}); }

// Raises the error of a member operation that failed; reports to the engine the bytes by which
// the set's block grew (a sparse set that became dense).
void settle(txMachine* the, const BitmapRecord& record, int32_t capacityBefore, int code) {
  if (code != 0) raiseError(the, code);
  if (record.capacity > capacityBefore) {
    fxReportNativeMemory(the, static_cast<size_t>(record.capacity - capacityBefore));
  }
}

}  // namespace

void addMemberOf(txMachine* the, BitmapRecord& record, int32_t id) {
  int32_t before = record.capacity;
  settle(the, record, before, addMember(record, id));
}

// --- Bitmap objects ----------------------------------------------------------------------------

void resultBitmapConstruct(txMachine* the) {
  int32_t maxID = maxIDArgument(the, 0);
  // A bitmap that cannot be had leaves the instance without host data; its result then raises
  // on every use.
  BitmapOwner record = newResultBitmap(maxID);
  if (!record) return;
  giveHostData(the, fxThis(the), std::move(record));
}

void fileBitmapConstruct(txMachine* the) {
  // A set whose file cannot be had leaves the instance without host data, so that its result
  // raises on every use; the failure goes to the trace.
  errno = 0;
  BitmapOwner record;
  try {
    int32_t maxID = argInteger(the, 0);
    std::string path = fxToString(the, fxArg(the, 1));
    if (maxID < 0) {
      errno = EINVAL;
    } else {
      record = openFileBitmap(maxID, path.c_str());
    }
  } catch (const txException&) {
  }
  if (!record) {
    int code = errno;
    if (code != 0) {
      fxTrace(the, "# error " + std::to_string(code) + ": " + std::strerror(code) + "\n");
    }
    return;
  }
  int32_t capacity = record->capacity;
  giveHostData(the, fxThis(the), std::move(record));
  fxReportNativeMemory(the, static_cast<size_t>(capacity));
}

void bitmapAdjust(txMachine* the) {
  BitmapRecord& record = bitmapOf(the, fxThis(the));
  int32_t maxID = maxIDArgument(the, 0);
  int32_t before = record.capacity;
  if (adjustBitmap(record, maxID) != 0) raisePlatformError(the, EIO);
  if (record.capacity > before) {
    fxReportNativeMemory(the, static_cast<size_t>(record.capacity - before));
  }
}

void bitmapClose(txMachine* the) {
  txSlot self = fxThis(the);
  if (!fxGetHostData(the, self)) return;  // closed already
  BitmapRecord& record = bitmapOf(the, self);
  fxSetHostData(the, self, nullptr);
  releaseBitmap(&record);
}

void bitmapFlush(txMachine* the) {
  txSlot self = fxThis(the);
  if (!fxGetHostData(the, self)) return;
  flushBitmap(bitmapOf(the, self));  // a failed write is not reported; close writes again
}

// --- Methods of xdb.result ---------------------------------------------------------------------

namespace {

constexpr int32_t kLastRecordID = 2147483647;

// Argument i as a record identifier: a number that is an integer from 0 to 2^31 - 1 (0 names no
// record but has its bit). Anything else raises a TypeError or RangeError naming the value rather
// than being cut to 32 bits, which would turn 2^32 + 1 or 1.5 into another record.
int32_t identifierArg(txMachine* the, int i, const char* method) {
  txSlot value = fxArg(the, i);
  int type = fxTypeOf(the, value);
  if (type != kTypeInteger && type != kTypeNumber) {
    std::string shown = fxToString(the, value);
    if (type == kTypeString) shown = "\"" + shown + "\"";
    if (fxIsArray(the, value)) shown = "[" + shown + "]";
    fxThrowMessage(the, "TypeError",
                   std::string(method) + ": record identifier " + shown + " is not a number");
  }
  double number = fxToNumber(the, value);
  if (!(number >= 0 && number <= kLastRecordID && number == std::floor(number))) {
    fxThrowMessage(the, "RangeError",
                   std::string(method) + ": record identifier " + fxToString(the, value) +
                       " is not an integer from 1 to " + std::to_string(kLastRecordID));
  }
  return static_cast<int32_t>(number);
}

}  // namespace

void resultAddID(txMachine* the) {
  txSlot self = fxThis(the);
  int32_t id = identifierArg(the, 0, "xdb.result.addID");
  invalidate(the, self);
  if (id > resultBitmap(the, self).maxID) {
    callMethod(the, self, "adjust", {});
    // An identifier beyond the database's next one: the bitmap grows to hold it.
    if (id > resultBitmap(the, self).maxID) {
      callMethod(the, dataOf(the, self), "adjust", {fxInteger(the, id)});
    }
  }
  BitmapRecord& record = resultBitmap(the, self);
  if (id > record.maxID) raiseMessage(the, "xdb.result.addID: the bitmap did not grow to the identifier");
  addMemberOf(the, record, id);
}

void resultRemoveID(txMachine* the) {
  txSlot self = fxThis(the);
  int32_t id = argInteger(the, 0);
  invalidate(the, self);
  removeMember(resultBitmap(the, self), id);
}

void resultTestID(txMachine* the) {
  int32_t id = argInteger(the, 0);
  fxResult(the, fxBoolean(the, hasMember(resultBitmap(the, fxThis(the)), id)));
}

void resultCount(txMachine* the) {
  fxResult(the, fxInteger(the, countMembers(resultBitmap(the, fxThis(the)))));
}

void resultBuildAux(txMachine* the) {
  txSlot list = fxArg(the, 0);
  BitmapRecord& record = resultBitmap(the, fxThis(the));
  ResultList entries = resultListOf(the, list, true);
  listMembers(record, entries.ids, entries.count);
}

// The operands' `data` are all read before any record is used: a property getter is script.
void resultAnd(txMachine* the) {
  txSlot self = fxThis(the);
  invalidate(the, self);
  txSlot target = dataOf(the, self), a = dataOf(the, fxArg(the, 0)), b = dataOf(the, fxArg(the, 1));
  BitmapRecord& record = bitmapOf(the, target);
  int32_t before = record.capacity;
  settle(the, record, before, andMembers(record, bitmapOf(the, a), bitmapOf(the, b)));
  fxResult(the, self);
}

void resultOr(txMachine* the) {
  txSlot self = fxThis(the);
  invalidate(the, self);
  txSlot target = dataOf(the, self), a = dataOf(the, fxArg(the, 0)), b = dataOf(the, fxArg(the, 1));
  BitmapRecord& record = bitmapOf(the, target);
  int32_t before = record.capacity;
  settle(the, record, before, orMembers(record, bitmapOf(the, a), bitmapOf(the, b)));
  fxResult(the, self);
}

void resultNot(txMachine* the) {
  txSlot self = fxThis(the);
  invalidate(the, self);
  txSlot target = dataOf(the, self), a = dataOf(the, fxArg(the, 0));
  BitmapRecord& record = bitmapOf(the, target);
  int32_t before = record.capacity;
  settle(the, record, before, notMembers(record, bitmapOf(the, a)));
  fxResult(the, self);
}
