// The free list in the file (xdb.freelist readFreelist, writeFreelist). Format in
// database_file.h. A missing or damaged free list is skipped by the reader, which leaves the free
// space unused until the database is compacted but never loses a record. The writer lets every
// error pass: a trailer that could not be written whole (a full disk, an I/O error) is reported to
// the caller of flush or close, and the next open, which finds it incomplete, repairs it.
#include <vector>

#include "database/extension-frame/byte_order.h"
#include "database/extension-frame/host.h"
#include "database/store/atom_io.h"
#include "database/store/database_file.h"
#include "database/store/store_host.h"

namespace {

// The end of the data molecule when the file object knows it (its `dataSize`), else the largest
// offset a file can have.
int64_t dataEnd(txMachine* the, txSlot file) {
  txSlot dataSize = getProperty(the, file, "dataSize");
  int type = fxTypeOf(the, dataSize);
  if (type != kTypeInteger && type != kTypeNumber) return INT32_MAX;
  return fxToInteger(the, dataSize);
}

// Checks blocks in list order against the invariants of a sound free list: inside the data
// molecule after its header, each at least an atom header long, ascending and not overlapping.
// A list that fails is dropped whole: a block over a live record would let the next allocation
// overwrite the record. The order check also ends a walk along links that run in a circle.
class FreeBlockChecker {
 public:
  explicit FreeBlockChecker(int64_t dataEnd) : dataEnd_(dataEnd) {}

  void add(txMachine* the, uint32_t offset, uint32_t size) {
    int64_t end = int64_t{offset} + size;
    if (offset < previousEnd_ || size < kAtomHeaderSize || end > dataEnd_) raiseBadData(the);
    previousEnd_ = end;
  }

 private:
  int64_t dataEnd_;
  int64_t previousEnd_ = kAtomHeaderSize;  // the data molecule's header
};

void readFreelist(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot fileObject = fxArg(the, 0);
  AtomFile file(the, fileObject);
  AtomHeader header = file.readHeader();
  if (header.type != static_cast<uint32_t>(integerProperty(the, self, "type"))) {
    raiseBadData(the);
  }
  file.checkSize(header.size);
  uint32_t payload = header.size - kAtomHeaderSize;
  if (payload % kFreeBlockEntrySize != 0) raiseBadData(the);
  uint32_t count = payload / kFreeBlockEntrySize;

  HostBlock entries = allocateBlock(the, payload > 0 ? payload : 1);
  file.read(entries.get(), payload);
  auto offsetOf = [&](uint32_t k) { return loadBig32(entries.get() + k * kFreeBlockEntrySize); };
  auto sizeOf = [&](uint32_t k) { return loadBig32(entries.get() + k * kFreeBlockEntrySize + 4); };
  FreeBlockChecker checker(dataEnd(the, fileObject));
  for (uint32_t k = 0; k < count; ++k) checker.add(the, offsetOf(k), sizeOf(k));

  // The blocks in host order for readBlocks, which hands them to readBlock one by one: one call
  // into the script instead of one per block.
  std::vector<uint32_t> blocks(size_t(count) * 2);
  for (uint32_t k = 0; k < count; ++k) {
    blocks[2 * k] = offsetOf(k);
    blocks[2 * k + 1] = sizeOf(k);
  }
  callMethod(the, self, "readBlocks",
             {fxNewArrayBuffer(the, blocks.data(), blocks.size() * sizeof(uint32_t))});
}

void writeFreelist(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot file = fxArg(the, 0);
  FreeBlockChecker checker(dataEnd(the, file));
  // Atom buffer: header words in host order (writeAtom converts them), entries big-endian.
  std::vector<uint32_t> atom(kAtomHeaderSize / 4);
  for (txSlot block = getProperty(the, self, "first"); fxIsObject(the, block);
       block = getProperty(the, block, "next")) {
    auto offset = static_cast<uint32_t>(integerProperty(the, block, "offset"));
    auto size = static_cast<uint32_t>(integerProperty(the, block, "size"));
    checker.add(the, offset, size);
    atom.push_back(hostToBig32(offset));
    atom.push_back(hostToBig32(size));
  }
  atom[0] = static_cast<uint32_t>(atom.size() * 4);
  atom[1] = static_cast<uint32_t>(integerProperty(the, self, "type"));
  AtomFile(the, file).writeAtom(reinterpret_cast<unsigned char*>(atom.data()), true);
}

}  // namespace

void freelistReadFreelist(txMachine* the) {
  dropScriptErrors([the] { readFreelist(the); });
}

void freelistWriteFreelist(txMachine* the) { writeFreelist(the); }
