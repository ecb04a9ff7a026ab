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

int32_t ownFileHandle(txMachine* the, txSlot file, const char* name, const char* own) {
  if (!isOwnMethod(the, file, name, own)) return 0;
  int32_t handle = integerProperty(the, file, "refnum");
  if (handle <= 0) raiseError(the, EBADF);
  return handle;
}

void readExactly(txMachine* the, int32_t handle, void* address, int32_t count) {
  errno = 0;
  if (fileRead(handle, address, count) < count) raisePlatformError(the, EIO);
}

void writeExactly(txMachine* the, int32_t handle, const void* address, int32_t count) {
  errno = 0;
  if (fileWrite(handle, address, count) < count) raisePlatformError(the, EIO);
}

void seekExactly(txMachine* the, int32_t handle, int32_t offset) {
  errno = 0;
  if (fileSeek(handle, offset, kFromStart) < 0) raisePlatformError(the, EINVAL);
}

void readFileData(txMachine* the, txSlot file, void* address, uint32_t count) {
  if (int32_t handle = ownFileHandle(the, file, "readData", "_ownReadData")) {
    if (count > INT32_MAX) raiseBadData(the);
    readExactly(the, handle, address, static_cast<int32_t>(count));
    return;
  }
  callMethod(the, file, "readData",
             {fxAddress(the, address), fxNumber(the, static_cast<double>(count))});
}

void writeFileData(txMachine* the, txSlot file, const void* address, uint32_t count) {
  if (int32_t handle = ownFileHandle(the, file, "writeData", "_ownWriteData")) {
    if (count > INT32_MAX) raiseBadData(the);
    writeExactly(the, handle, address, static_cast<int32_t>(count));
    return;
  }
  callMethod(the, file, "writeData",
             {fxAddress(the, address), fxNumber(the, static_cast<double>(count))});
}

int32_t fileOffset(txMachine* the, txSlot file) {
  if (int32_t handle = ownFileHandle(the, file, "getOffset", "_ownGetOffset")) {
    return fileSeek(handle, 0, kFromCurrent);
  }
  return fxToInteger(the, callMethod(the, file, "getOffset", {}));
}

void setFileOffset(txMachine* the, txSlot file, int32_t offset) {
  if (int32_t handle = ownFileHandle(the, file, "setOffset", "_ownSetOffset")) {
    seekExactly(the, handle, offset);
    return;
  }
  callMethod(the, file, "setOffset", {fxInteger(the, offset)});
}
