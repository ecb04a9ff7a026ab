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
  uint32_t payload = size - kAtomHeaderSize;
  int64_t remaining = fileRemaining(handle, payload);
  if (remaining >= 0 && payload > static_cast<uint64_t>(remaining)) {
    raiseBadData(the);
  }
}

void readFileData(txMachine* the, txSlot file, void* address, uint32_t count) {
  if (!isOwnMethod(the, file, "readData", "_ownReadData")) {
    callMethod(the, file, "readData",
               {fxAddress(the, address), fxNumber(the, static_cast<double>(count))});
    return;
  }
  // What the system's own readData does, without the call into script.
  int32_t handle = integerProperty(the, file, "refnum");
  if (handle <= 0) raiseError(the, EBADF);
  if (count > INT32_MAX) raiseBadData(the);
  readExactly(the, handle, address, static_cast<int32_t>(count));
}

void readExactly(txMachine* the, int32_t handle, void* address, int32_t count) {
  errno = 0;
  if (fileRead(handle, address, count) < count) raisePlatformError(the, EIO);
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
