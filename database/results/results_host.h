// Host functions of result sets (lists and bitmaps), as the host table binds them.
#pragma once

#include "runtime-interface/nuv_engine.h"

struct BitmapRecord;

// The bitmap record of a bitmap object (a result's `data`); raises a clear Error for a closed
// bitmap, one whose construction failed, or an object holding another kind of block.
// REQUIRES: no script runs between this and the last use of the record.
BitmapRecord& bitmapOf(txMachine* the, txSlot data);

// Adds `id` to the set of `record` (REQUIRES: 0 <= id <= record.maxID); raises the error of a set
// that cannot have the memory it needs, and reports a grown block to the engine.
void addMemberOf(txMachine* the, BitmapRecord& record, int32_t id);

// xdb.result._content and xdb.result._Content
void contentConstruct(txMachine* the);
void contentGetAt(txMachine* the);
void contentReverse(txMachine* the);
void contentSort(txMachine* the);

// xdb.result._result / _Result and xdb.result._bitmap / _Bitmap. Both kinds share adjust and
// close; their destructor is releaseBitmap (bitmap.h).
void resultBitmapConstruct(txMachine* the);
void fileBitmapConstruct(txMachine* the);
void bitmapAdjust(txMachine* the);
void bitmapClose(txMachine* the);
void bitmapFlush(txMachine* the);

// xdb.result
void resultAddID(txMachine* the);
void resultAnd(txMachine* the);
void resultBuildAux(txMachine* the);
void resultCount(txMachine* the);
void resultNot(txMachine* the);
void resultOr(txMachine* the);
void resultRemoveID(txMachine* the);
void resultSort(txMachine* the);
void resultTestID(txMachine* the);
void resultUnique(txMachine* the);

// Destructor of the bitmap host objects (entries 91 and 95).
void releaseBitmap(void* record);
