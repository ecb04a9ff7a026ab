#include "database/store/atom_io.h"

#include "database/extension-frame/byte_order.h"
#include "database/extension-frame/host.h"
#include "database/store/file_layer.h"

AtomHeader readAtomHeader(txMachine* the, txSlot file) {
  unsigned char header[kAtomHeaderSize];
  readFileData(the, file, header, kAtomHeaderSize);
  return {loadBig32(header), loadBig32(header + 4)};
}

void checkAtomSize(txMachine* the, txSlot file, uint32_t size) {
  if (size < kAtomHeaderSize || size > INT32_MAX) raiseBadData(the);
  int32_t handle = integerProperty(the, file, "refnum");
  if (handle <= 0) return;
  int64_t remaining = fileRemaining(handle);
  if (remaining >= 0 && size - kAtomHeaderSize > static_cast<uint64_t>(remaining)) {
    raiseBadData(the);
  }
}

void readFileData(txMachine* the, txSlot file, void* address, uint32_t count) {
  callMethod(the, file, "readData",
             {fxAddress(the, address), fxNumber(the, static_cast<double>(count))});
}

void writeFileData(txMachine* the, txSlot file, const void* address, uint32_t count) {
  callMethod(the, file, "writeData",
             {fxAddress(the, address), fxNumber(the, static_cast<double>(count))});
}

int32_t fileOffset(txMachine* the, txSlot file) {
  return fxToInteger(the, callMethod(the, file, "getOffset", {}));
}

void setFileOffset(txMachine* the, txSlot file, int32_t offset) {
  callMethod(the, file, "setOffset", {fxInteger(the, offset)});
}
