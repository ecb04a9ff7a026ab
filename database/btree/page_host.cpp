// Page objects: the host constructors that make page buffers, and read/writeData, which move a
// page between its buffer (host order) and the index file (the file's order). The "file" argument
// is the index object that owns the page: its `flags` and `pageSize` decide order and size, and
// its readDataAt/writeDataAt do the I/O (tree_access.h: positioned I/O while they are the system's).
#include <algorithm>

#include "database/btree/btree_host.h"
#include "database/btree/tree_access.h"

using namespace btree;

namespace {

// Sizes given to the page constructors are taken as unsigned 16-bit values.
int sizeArgument(txMachine* the, int i) { return argInteger(the, i) & 0xFFFF; }

// Gives the receiver a zeroed buffer of `size` bytes (at least a header, so that a page too small
// to hold an entry is still a page whose checks fail) and sets `offset`; `init` sets it up.
template <typename Init>
void constructPage(txMachine* the, int size, Init&& init) {
  int bytes = std::max(size, kNodeHeaderSize);
  HostBlock block = allocateBlock(the, size_t(bytes), true);
  init(block.get(), size);
  txSlot self = fxThis(the);
  giveHostData(the, self, std::move(block));
  setProperty(the, self, "offset", fxArg(the, 0));
}

void constructNodePage(txMachine* the, KeyKind kind, int keySize) {
  int idsPerEntry = sizeArgument(the, 2);
  bool unique = argInteger(the, 3) & kIndexUnique;
  constructPage(the, sizeArgument(the, 1), [&](unsigned char* buffer, int pageSize) {
    initNodePage(buffer, pageSize, kind, unique, keySize, idsPerEntry);
  });
}

struct PageIO {
  unsigned char* buffer;
  int pageSize;
};

// The receiver's buffer and the index's page size; raises EINVAL when the buffer cannot hold a
// page of that size.
PageIO pageIO(txMachine* the, txSlot file) {
  auto* buffer = static_cast<unsigned char*>(fxGetHostData(the, fxThis(the)));
  int pageSize = integerProperty(the, file, "pageSize");
  if (!buffer || pageSize < kOverflowHeaderSize || blockCapacity(buffer) < size_t(pageSize)) {
    raiseBadData(the);
  }
  return {buffer, pageSize};
}

}  // namespace

// IntegerPage(offset, pageSize, idsPerEntry, flags)
void newIntegerPage(txMachine* the) { constructNodePage(the, KeyKind::kInteger, 4); }
// NumberPage(offset, pageSize, idsPerEntry, flags)
void newNumberPage(txMachine* the) { constructNodePage(the, KeyKind::kNumber, 8); }
// StringPage(offset, pageSize, idsPerEntry, flags, keySize)
void newStringPage(txMachine* the) {
  constructNodePage(the, KeyKind::kString, sizeArgument(the, 4));
}

// OverflowPage(offset, pageSize, idsPerEntry)
void newOverflowPage(txMachine* the) {
  int idsPerEntry = sizeArgument(the, 2);
  constructPage(the, sizeArgument(the, 1), [&](unsigned char* buffer, int pageSize) {
    initOverflowPage(buffer, pageSize, idsPerEntry);
  });
}

// DefaultPage(offset, size) and DefaultOverflowPage(offset, size): a buffer that only `read`
// gives a meaning. It is zeroed, so that it never passes for a page before it is read.
void newDefaultPage(txMachine* the) {
  int32_t size = argInteger(the, 1);
  if (size < 0) raiseBadData(the);
  constructPage(the, size, [](unsigned char*, int) {});
}

// read(theFile): the page at this.offset, converted to host order and checked.
void pageRead(txMachine* the) {
  txSlot file = fxArg(the, 0);
  PageIO io = pageIO(the, file);
  txSlot self = fxThis(the);
  readIndexData(the, file, io.buffer, io.pageSize, integerProperty(the, self, "offset"));
  int32_t flags = integerProperty(the, file, "flags");
  if (!pageToHostOrder(io.buffer, blockCapacity(io.buffer), io.pageSize, flags)) raiseBadData(the);
}

// writeData(theFile): writes a copy converted to the file's order; the page stays as it is.
void pageWriteData(txMachine* the) {
  txSlot file = fxArg(the, 0);
  PageIO io = pageIO(the, file);
  int32_t flags = integerProperty(the, file, "flags");
  HostBlock copy = allocateBlock(the, size_t(io.pageSize));
  std::memcpy(copy.get(), io.buffer, size_t(io.pageSize));
  if (!pageToFileOrder(copy.get(), size_t(io.pageSize), io.pageSize, flags)) raiseBadData(the);
  writeIndexData(the, file, copy.get(), io.pageSize, integerProperty(the, fxThis(the), "offset"));
}
