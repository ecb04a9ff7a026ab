// The database head (xdb.database readDatabase, writeDatabase), atom heads of the data molecule
// (readHead), free atom headers (xdb.freeAtom.write) and the platform's byte order. Formats in
// database_file.h. Errors pass to the caller.
#include "database/store/database_file.h"

#include "database/extension-frame/byte_order.h"
#include "database/extension-frame/host.h"
#include "database/store/atom_io.h"
#include "database/store/store_host.h"

void databaseReadDatabase(txMachine* the) {
  txSlot self = fxThis(the);
  unsigned char head[kDatabaseHeadSize] = {};
  uint32_t* words = atomWords(head);
  words[0] = kDatabaseHeadSize;
  words[1] = static_cast<uint32_t>(integerProperty(the, self, "type"));
  callMethod(the, fxArg(the, 0), "readAtom", {fxAddress(the, head)});
  // readAtom accepts a smaller atom; its missing fields would be read as zeros.
  if (words[0] != kDatabaseHeadSize) raiseBadData(the);
  setProperty(the, self, "flags",
              fxInteger(the, static_cast<int32_t>(bigToHost32(words[kHeadFlagsWord]))));
  setProperty(the, self, "nextID",
              fxInteger(the, static_cast<int32_t>(bigToHost32(words[kHeadNextIDWord]))));
}

void databaseWriteDatabase(txMachine* the) {
  txSlot self = fxThis(the);
  unsigned char head[kDatabaseHeadSize];
  uint32_t* words = atomWords(head);
  words[0] = kDatabaseHeadSize;
  words[1] = static_cast<uint32_t>(integerProperty(the, self, "type"));
  words[kHeadFlagsWord] = hostToBig32(static_cast<uint32_t>(integerProperty(the, self, "flags")));
  words[kHeadNextIDWord] = hostToBig32(static_cast<uint32_t>(integerProperty(the, self, "nextID")));
  AtomFile(the, fxArg(the, 0)).writeAtom(head, true);
}

// A size below an atom header is refused: callers advance by it while scanning the data molecule.
void databaseReadHead(txMachine* the) {
  txSlot self = fxThis(the);
  AtomFile file(the, self);
  file.setOffset(argInteger(the, 0));
  unsigned char head[kAtomHeadSize];
  file.read(head, kAtomHeadSize);
  uint32_t size = loadBig32(head);
  if (size < kAtomHeaderSize || size > INT32_MAX) raiseBadData(the);
  txSlot result = fxNewObject(the);
  setProperty(the, result, "size", fxInteger(the, static_cast<int32_t>(size)));
  setProperty(the, result, "type", fxInteger(the, static_cast<int32_t>(loadBig32(head + 4))));
  setProperty(the, result, "id", fxInteger(the, static_cast<int32_t>(loadWord32(head + 8))));
  fxResult(the, result);
}

void getPlatformOrdering(txMachine* the) {
  fxResult(the, fxInteger(the, kHostIsLittleEndian ? kLittleEndianOrdering : 0));
}

void freeAtomWrite(txMachine* the) {
  txSlot self = fxThis(the);
  int32_t offset = integerProperty(the, self, "offset");
  int32_t size = integerProperty(the, self, "size");
  // A header that could not be scanned past would damage the data molecule.
  if (offset < 0 || size < kAtomHeaderSize) raiseBadData(the);
  unsigned char header[kAtomHeaderSize];
  storeBig32(header, static_cast<uint32_t>(size));
  storeBig32(header + 4, static_cast<uint32_t>(integerProperty(the, self, "type")));
  AtomFile file(the, fxArg(the, 0));
  file.setOffset(offset);
  file.write(header, kAtomHeaderSize);
}
