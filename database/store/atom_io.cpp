/*
 * Each AtomFile operation asks own() whether the file object's method is still the system's; if it
 * is, the work goes straight to the platform handle, and otherwise the script method is called by
 * name. own() caches each lookup in handles_, with kUnknown for not looked up, 0 for replaced and
 * a positive handle for the file's own. Loading an atom means readHeader, then checkSize, then
 * read, so that a declared size is bounded by the bytes left in the file before any block is sized
 * for it.
 */
#include "database/store/atom_io.h"

#include "database/extension-frame/byte_order.h"
#include "database/extension-frame/host.h"
#include "database/store/file_layer.h"

int32_t ownFileHandle(txMachine* the, txSlot file, const char* name, const char* own) {
  if (!isOwnMethod(the, file, name, own)) return 0;
  int32_t handle = integerProperty(the, file, "refnum");
  if (handle <= 0) raiseError(the, EBADF);
  return handle;
}

void readExactly(txMachine* the, int32_t handle, void* address, int32_t count) {
  // errno is cleared so that any value raisePlatformError finds comes from this transfer.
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

int32_t AtomFile::own(Method method) {
  static constexpr const char* kNames[kMethods][2] = {
      {"readData", "_ownReadData"},   {"writeData", "_ownWriteData"},
      {"getOffset", "_ownGetOffset"}, {"setOffset", "_ownSetOffset"},
  };
  int32_t& handle = handles_[method];
  // ownFileHandle never returns -1 (it raises EBADF on any non-positive refnum), so a cached entry
  // is looked up only once.
  if (handle == kUnknown) handle = ownFileHandle(the_, file_, kNames[method][0], kNames[method][1]);
  return handle;
}

txSlot AtomFile::callByName(const char* name, std::initializer_list<txSlot> args) {
  for (int32_t& handle : handles_) handle = kUnknown;
  return callMethod(the_, file_, name, args);
}

AtomHeader AtomFile::readHeader() {
  unsigned char header[kAtomHeaderSize];
  read(header, kAtomHeaderSize);
  return {loadBig32(header), loadBig32(header + 4)};
}

void AtomFile::checkSize(uint32_t size) {
  if (size < kAtomHeaderSize || size > INT32_MAX) raiseBadData(the_);
  int32_t handle = own(kReadData);
  // Even when readData is replaced, an open refnum still bounds the size.
  if (handle == 0) handle = integerProperty(the_, file_, "refnum");
  if (handle <= 0) return;
  uint32_t payload = size - kAtomHeaderSize;
  int64_t remaining = fileRemaining(handle, payload);
  // A negative result counts as unknown and skips the bound; with size 24 and 10 bytes remaining,
  // the 16-byte payload raises.
  if (remaining >= 0 && payload > static_cast<uint64_t>(remaining)) raiseBadData(the_);
}

void AtomFile::read(void* address, uint32_t count) {
  if (int32_t handle = own(kReadData)) {
    // Larger counts would turn negative in the int32_t cast.
    if (count > INT32_MAX) raiseBadData(the_);
    readExactly(the_, handle, address, static_cast<int32_t>(count));
    return;
  }
  callByName("readData", {fxAddress(the_, address), fxNumber(the_, static_cast<double>(count))});
}

void AtomFile::write(const void* address, uint32_t count) {
  if (int32_t handle = own(kWriteData)) {
    if (count > INT32_MAX) raiseBadData(the_);
    writeExactly(the_, handle, address, static_cast<int32_t>(count));
    return;
  }
  callByName("writeData", {fxAddress(the_, address), fxNumber(the_, static_cast<double>(count))});
}

int32_t AtomFile::offset() {
  if (int32_t handle = own(kGetOffset)) return fileSeek(handle, 0, kFromCurrent);
  return fxToInteger(the_, callByName("getOffset", {}));
}

void AtomFile::setOffset(int32_t offset) {
  if (int32_t handle = own(kSetOffset)) {
    seekExactly(the_, handle, offset);
    return;
  }
  callByName("setOffset", {fxInteger(the_, offset)});
}

void AtomFile::writeAtom(unsigned char* buffer, bool byName) {
  if (byName && !isOwnMethod(the_, file_, "writeAtom", "_ownWriteAtom")) {
    callByName("writeAtom", {fxAddress(the_, buffer)});
    return;
  }
  uint32_t size = atomWords(buffer)[0];
  if (size < kAtomHeaderSize) raiseBadData(the_);
  // Only the two header words are swapped, and only on a little-endian host; word 2 and the
  // payload keep their order.
  swapWords32(buffer, kHostIsLittleEndian ? 2 : 0);
  write(buffer, size);
}
