// The index file's header atom and free pages, and the computation of the page size.
#include "database/btree/index_file.h"

#include "database/btree/btree_host.h"
#include "database/btree/page.h"
#include "database/btree/tree_access.h"
#include "database/extension-frame/host.h"

using namespace btree;

namespace btree {

bool checkHeaderFields(const int32_t fields[kHeaderFieldCount]) {
  auto within = [](int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; };
  return within(fields[kHeaderPageSize], kNodeHeaderSize + 1, 0xFFFF) &&
         within(fields[kHeaderKeySize], 0, 0xFFFF) && within(fields[kHeaderPageEntries], 0, 0xFFFF) &&
         within(fields[kHeaderOverflowEntries], 0, 0xFFFF) &&
         within(fields[kHeaderCacheSize], 1, kMaxCacheSize) && fields[kHeaderDefaultSize] > 0;
}

}  // namespace btree

namespace {

bool littleEndianFile(txMachine* the, txSlot index) {
  return integerProperty(the, index, "flags") & kIndexLittleEndian;
}

// Free page records travel in the index's byte order.
void freeRecordOrder(txMachine* the, txSlot index, unsigned char record[kFreePageSize]) {
  if (littleEndianFile(the, index) != kHostIsLittleEndian) {
    swapWords16(record, 2);
    swapWords32(record + 4, 1);
  }
}

}  // namespace

// readFile(): reads the header atom at the file's position and sets the index's properties from
// it (root as an offset). A header of another type, of another size or with fields out of range
// raises the engine error.
void indexReadFile(txMachine* the) {
  txSlot index = fxThis(the);
  unsigned char buffer[kIndexHeaderSize] = {};
  atomWords(buffer)[0] = kIndexHeaderSize;
  atomWords(buffer)[1] = static_cast<uint32_t>(integerProperty(the, index, "type"));
  callMethod(the, index, "readAtom", {fxAddress(the, buffer)});
  if (atomWords(buffer)[0] != kIndexHeaderSize) raiseBadData(the);
  int32_t fields[kHeaderFieldCount];
  for (int i = 0; i < kHeaderFieldCount; ++i) {
    fields[i] = static_cast<int32_t>(loadBig32(buffer + kAtomHeaderSize + 4 * i));
  }
  if (!checkHeaderFields(fields)) raiseBadData(the);
  for (int i = 0; i < kHeaderFieldCount; ++i) {
    setProperty(the, index, kHeaderProperties[i], fxInteger(the, fields[i]));
  }
}

// writeFileAux(): writes the header atom at the file's position; root is root.getOffset(), or -1
// when the index has no root.
void indexWriteFileAux(txMachine* the) {
  txSlot index = fxThis(the);
  unsigned char buffer[kIndexHeaderSize];
  atomWords(buffer)[0] = kIndexHeaderSize;
  atomWords(buffer)[1] = static_cast<uint32_t>(integerProperty(the, index, "type"));
  for (int i = 0; i < kHeaderFieldCount; ++i) {
    int32_t value;
    if (i == kHeaderRoot) {
      txSlot root = getProperty(the, index, "root");
      value = fxIsUndefined(the, root) ? -1 : fxToInteger(the, callMethod(the, root, "getOffset", {}));
    } else {
      value = integerProperty(the, index, kHeaderProperties[i]);
    }
    storeBig32(buffer + kAtomHeaderSize + 4 * i, static_cast<uint32_t>(value));
  }
  fxResult(the, callMethod(the, index, "writeAtom", {fxAddress(the, buffer)}));
}

// readFree(theOffset): the next free page recorded in the free page at theOffset. A page that
// does not carry the free-page flags is not on the free list: handing it out would overwrite a
// live page, so it raises the engine error.
void indexReadFree(txMachine* the) {
  txSlot index = fxThis(the);
  unsigned char record[kFreePageSize];
  readIndexData(the, index, record, kFreePageSize, argInteger(the, 0));
  freeRecordOrder(the, index, record);
  if (btree::load16(record) != kFreePageFlags) raiseBadData(the);
  fxResult(the, fxInteger(the, btree::load32(record + 4)));
}

// writeFree(theOffset, theNext): marks the page at theOffset free, its successor theNext.
void indexWriteFree(txMachine* the) {
  txSlot index = fxThis(the);
  unsigned char record[kFreePageSize];
  btree::store16(record, kFreePageFlags);
  btree::store16(record + 2, 0);
  btree::store32(record + 4, argInteger(the, 1));
  freeRecordOrder(the, index, record);
  writeIndexData(the, index, record, kFreePageSize, argInteger(the, 0));
}

// calculatePageSize(): the page size for the index's defaultSize, pageEntries, keySize and unique
// flag; lowers overflowEntries until an overflow entry fits in a page. Raises the engine error when
// no page of 16-bit sizes holds five entries.
void indexCalculatePageSize(txMachine* the) {
  txSlot index = fxThis(the);
  int overflowEntries = integerProperty(the, index, "overflowEntries");
  int size = btree::calculatePageSize(integerProperty(the, index, "defaultSize"),
                                      integerProperty(the, index, "pageEntries"),
                                      integerProperty(the, index, "keySize"),
                                      integerProperty(the, index, "flags") & kIndexUnique,
                                      &overflowEntries);
  if (size == 0) raiseBadData(the);
  setProperty(the, index, "overflowEntries", fxInteger(the, overflowEntries));
  fxResult(the, fxInteger(the, size));
}
