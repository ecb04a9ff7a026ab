// xdbAtom.atomFile: one open file per object, reached through its `refnum` (a file reference
// held as a script integer; absent before the first open or create, 0 after close).
//
// Molecule: an atom whose payload is a sequence of atoms.
//   OFFSET  SIZE      FIELD
//        0     4      size, big-endian: 8 + total size of the nested atoms
//        4     4      type, big-endian four-character code ("DAT*", "2DX*")
//        8  size-8    nested atoms, one after another
// It is written with the provisional size 8 and patched by sizeMolecule once complete.
#include <string>

#include "database/extension-frame/byte_order.h"
#include "database/extension-frame/host.h"
#include "database/store/atom_io.h"
#include "database/store/file_layer.h"
#include "database/store/store_host.h"

namespace {

// The receiver's open file; raises EBADF when it has none (never opened, or closed).
int32_t receiverHandle(txMachine* the) {
  int32_t handle = integerProperty(the, fxThis(the), "refnum");
  if (handle <= 0) raiseError(the, EBADF);
  return handle;
}

void openWithMode(txMachine* the, int mode) {
  txSlot path = fxArg(the, 0);
  std::string text = fxToString(the, path);
  int32_t handle = fileOpen(text.c_str(), mode);
  if (handle < 0) raisePlatformError(the, EIO);
  txSlot self = fxThis(the);
  setProperty(the, self, "refnum", fxInteger(the, handle));
  setProperty(the, self, "filename", path);
}

int32_t countArgument(txMachine* the, int i) {
  int32_t count = argInteger(the, i);
  if (count < 0) raiseBadData(the);
  return count;
}

void readInto(txMachine* the, int32_t handle, txSlot address, int32_t count) {
  readExactly(the, handle, fxToAddress(the, address), count);
}

void writeFrom(txMachine* the, int32_t handle, txSlot address, int32_t count) {
  writeExactly(the, handle, fxToAddress(the, address), count);
}

}  // namespace

void atomFileCreate(txMachine* the) {
  openWithMode(the, kFileModeReadWrite | kFileModeCreate | kFileModeTruncate);
}

// open(path[, readOnly]): a true second argument opens the file for reading only.
void atomFileOpen(txMachine* the) {
  bool readOnly = fxArgc(the) > 1 && fxToBoolean(the, fxArg(the, 1));
  openWithMode(the, readOnly ? kFileModeReadOnly : kFileModeReadWrite);
}

void atomFileClose(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot refnum = getProperty(the, self, "refnum");
  if (fxIsUndefined(the, refnum)) return;
  int32_t handle = fxToInteger(the, refnum);
  if (handle == 0 || handle == -1) return;
  fileClose(handle);
  setProperty(the, self, "refnum", fxInteger(the, 0));
}

void atomFileDeleteFile(txMachine* the) {
  std::string path = fxToString(the, getProperty(the, fxThis(the), "filename"));
  int32_t result = fileDelete(path.c_str());
  if (result != 0) raiseError(the, result);
}

void atomFileGetOffset(txMachine* the) {
  fxResult(the, fxInteger(the, fileSeek(receiverHandle(the), 0, kFromCurrent)));
}

void atomFileGetSize(txMachine* the) {
  fxResult(the, fxInteger(the, fileSeek(receiverHandle(the), 0, kFromEnd)));
}

void atomFileSetOffset(txMachine* the) { seekExactly(the, receiverHandle(the), argInteger(the, 0)); }

void atomFileTruncate(txMachine* the) {
  if (fileTruncate(receiverHandle(the), argInteger(the, 0)) < 0) raisePlatformError(the, EIO);
}

void atomFileReadData(txMachine* the) {
  readInto(the, receiverHandle(the), fxArg(the, 0), countArgument(the, 1));
}

void atomFileReadDataAt(txMachine* the) {
  int32_t handle = receiverHandle(the);
  seekExactly(the, handle, argInteger(the, 2));
  readInto(the, handle, fxArg(the, 0), countArgument(the, 1));
}

void atomFileWriteData(txMachine* the) {
  writeFrom(the, receiverHandle(the), fxArg(the, 0), countArgument(the, 1));
}

void atomFileWriteDataAt(txMachine* the) {
  int32_t handle = receiverHandle(the);
  seekExactly(the, handle, argInteger(the, 2));
  writeFrom(the, handle, fxArg(the, 0), countArgument(the, 1));
}

// The caller's buffer gives its capacity in word 0 and the expected type in word 1.
void atomFileReadAtom(txMachine* the) {
  AtomFile file(the, fxThis(the));
  auto* buffer = static_cast<unsigned char*>(fxToAddress(the, fxArg(the, 0)));
  AtomHeader header = file.readHeader();
  uint32_t* words = atomWords(buffer);
  if (header.size < kAtomHeaderSize || header.size > words[0]) raiseBadData(the);
  if (header.type != words[1]) raiseBadData(the);
  file.checkSize(header.size);
  words[0] = header.size;
  file.read(buffer + kAtomHeaderSize, header.size - kAtomHeaderSize);
}

// Header words are converted to big-endian in place and left so.
void atomFileWriteAtom(txMachine* the) {
  AtomFile(the, fxThis(the))
      .writeAtom(static_cast<unsigned char*>(fxToAddress(the, fxArg(the, 0))), false);
}

void atomFileWriteMolecule(txMachine* the) {
  AtomFile file(the, fxThis(the));
  int32_t start = file.offset();
  unsigned char header[kAtomHeaderSize];
  storeBig32(header, kAtomHeaderSize);
  storeBig32(header + 4, static_cast<uint32_t>(argInteger(the, 0)));
  file.write(header, kAtomHeaderSize);
  fxResult(the, fxInteger(the, start));
}

void atomFileSizeMolecule(txMachine* the) {
  AtomFile file(the, fxThis(the));
  int32_t start = argInteger(the, 0);
  int32_t end = file.offset();
  unsigned char size[4];
  storeBig32(size, static_cast<uint32_t>(end - start));
  file.setOffset(start);
  file.write(size, sizeof size);
  file.setOffset(end);
}

void atomFileReadMolecule(txMachine* the) {
  AtomFile file(the, fxThis(the));
  int32_t start = file.offset();
  AtomHeader header = file.readHeader();
  if (header.type != static_cast<uint32_t>(argInteger(the, 0))) raiseBadData(the);
  if (header.size < kAtomHeaderSize || header.size > static_cast<uint32_t>(INT32_MAX - start)) {
    raiseBadData(the);
  }
  fxResult(the, fxInteger(the, start + static_cast<int32_t>(header.size)));
}

void atomFileReadMoleculeSignature(txMachine* the) {
  AtomFile file(the, fxThis(the));
  int32_t start = file.offset();
  AtomHeader header = file.readHeader();
  file.setOffset(start);
  fxResult(the, fxInteger(the, static_cast<int32_t>(header.type)));
}
