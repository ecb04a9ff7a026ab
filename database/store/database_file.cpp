// The database head (xdb.database readDatabase, writeDatabase), atom heads of the data molecule
// (readHead, and compaction's scan of them and copy of atoms), free atom headers
// (xdb.freeAtom.write) and the platform's byte order. Formats in database_file.h. Errors pass to
// the caller.
#include "database/store/database_file.h"

#include <algorithm>
#include <vector>

#include "database/extension-frame/byte_order.h"
#include "database/extension-frame/host.h"
#include "database/store/atom_io.h"
#include "database/store/file_layer.h"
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

namespace {

// Positioned reads of an open file in blocks of kScanBlock bytes: the bytes at [offset, offset +
// count), count at most kScanBlock, from the block read last when it holds them.
class BlockReader {
 public:
  static constexpr int32_t kScanBlock = 1 << 20;
  BlockReader(txMachine* the, int32_t handle)
      : the_(the), handle_(handle), block_(allocateBlock(the, kScanBlock)) {}
  const unsigned char* at(int64_t offset, int32_t count) {
    if (offset < start_ || offset + count > start_ + length_) {
      if (offset < 0 || offset > INT32_MAX) raiseBadData(the_);
      errno = 0;
      length_ = fileReadAt(handle_, block_.get(), kScanBlock, int32_t(offset));
      start_ = offset;
      if (length_ < count) raisePlatformError(the_, EIO);
    }
    return block_.get() + (offset - start_);
  }

 private:
  txMachine* the_;
  int32_t handle_;
  HostBlock block_;
  int64_t start_ = 0;
  int32_t length_ = 0;
};

}  // namespace

// _scanHeads(start, end): what readHead gives for each atom from start on, as one Int32Array of
// (offset, size, type, identifier) per atom, read in large positioned reads, while readData is the
// database's own (else undefined: the caller reads the heads with readHead). A head that readHead
// would refuse raises its error; the scan ends at end or after the first atom that ends beyond
// it, which is the last entry. The position is not moved.
void databaseScanHeads(txMachine* the) {
  txSlot self = fxThis(the);
  int32_t handle = ownFileHandle(the, self, "readData", "_ownReadData");
  if (handle == 0) return;
  int64_t at = argInteger(the, 0);
  int64_t end = argInteger(the, 1);
  BlockReader reader(the, handle);
  std::vector<int32_t> heads;
  while (at < end) {
    const unsigned char* head = reader.at(at, kAtomHeadSize);
    uint32_t size = loadBig32(head);
    if (size < kAtomHeaderSize || size > INT32_MAX) raiseBadData(the);
    heads.insert(heads.end(), {int32_t(at), int32_t(size), int32_t(loadBig32(head + 4)),
                               int32_t(loadWord32(head + 8))});
    if (size > end - at) break;
    at += size;
  }
  fxResult(the, fxNewInt32Array(the, heads.data(), heads.size()));
}

// _copyAtoms(theCopy, theRanges): copies the byte ranges of this file given as an Int32Array of
// (offset, size) pairs one after the other to theCopy at its position, which ends after them, in
// large transfers, while this file's readData and theCopy's writeData are their own; true then,
// else false with nothing copied (the caller writes atom by atom).
void databaseCopyAtoms(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot copy = fxArg(the, 0);
  const int32_t* ranges = nullptr;
  size_t count = 0;
  if (!fxGetInt32Array(the, fxArg(the, 1), &ranges, &count) || count % 2 != 0) raiseBadData(the);
  int32_t source = ownFileHandle(the, self, "readData", "_ownReadData");
  int32_t target = ownFileHandle(the, copy, "writeData", "_ownWriteData");
  if (source == 0 || target == 0) {
    fxResult(the, fxBoolean(the, false));
    return;
  }
  // The ranges are copied into one buffer while they follow one another in the file.
  HostBlock buffer = allocateBlock(the, BlockReader::kScanBlock);
  for (size_t i = 0; i < count;) {
    int64_t start = ranges[i], length = 0;
    while (i < count && ranges[i] == start + length && ranges[i + 1] >= 0 &&
           length + ranges[i + 1] <= BlockReader::kScanBlock) {
      length += ranges[i + 1];
      i += 2;
    }
    if (length == 0) {
      // A range of its own that does not fit the buffer, or a negative one.
      if (ranges[i + 1] < 0 || start < 0) raiseBadData(the);
      for (int64_t done = 0; done < ranges[i + 1]; done += BlockReader::kScanBlock) {
        int32_t piece = int32_t(std::min<int64_t>(BlockReader::kScanBlock, ranges[i + 1] - done));
        errno = 0;
        if (fileReadAt(source, buffer.get(), piece, int32_t(start + done)) < piece) {
          raisePlatformError(the, EIO);
        }
        writeExactly(the, target, buffer.get(), piece);
      }
      i += 2;
      continue;
    }
    errno = 0;
    if (fileReadAt(source, buffer.get(), int32_t(length), int32_t(start)) < length) {
      raisePlatformError(the, EIO);
    }
    writeExactly(the, target, buffer.get(), int32_t(length));
  }
  fxResult(the, fxBoolean(the, true));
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
