// The index table in the file (xdb.secondaries readIndex, writeIndex): one description per
// secondary index. Format in database_file.h. readIndex drops every error: a description that
// cannot be read is skipped, and the position stays where it began. writeIndex lets every error
// pass, so that a trailer written only in part is reported to the caller of flush or close.
#include <cstring>
#include <string>

#include "database/extension-frame/byte_order.h"
#include "database/extension-frame/host.h"
#include "database/store/atom_io.h"
#include "database/store/database_file.h"
#include "database/store/store_host.h"

void secondariesReadIndex(txMachine* the) {
  dropScriptErrors([the] {
    txSlot self = fxThis(the);
    AtomFile file(the, fxArg(the, 0));
    auto expected = static_cast<uint32_t>(argInteger(the, 1));
    int32_t start = file.offset();
    std::string name;
    uint32_t flags = 0;
    try {
      AtomHeader header = file.readHeader();
      if (header.type != expected) raiseBadData(the);
      if (header.size <= kIndexDescriptionFixedSize) raiseBadData(the);  // a name needs its NUL
      file.checkSize(header.size);
      HostBlock block = allocateBlock(the, header.size);
      atomWords(block.get())[0] = header.size;
      atomWords(block.get())[1] = header.type;
      file.read(block.get() + kAtomHeaderSize, header.size - kAtomHeaderSize);
      flags = loadBig32(block.get() + kIndexFlagsWord * 4);
      const char* text = reinterpret_cast<const char*>(block.get()) + kIndexDescriptionFixedSize;
      size_t room = header.size - kIndexDescriptionFixedSize;
      const void* end = std::memchr(text, 0, room);
      if (!end) raiseBadData(the);
      name.assign(text, static_cast<const char*>(end));
    } catch (const txException&) {
      // A damaged description leaves the position where it began, so that a caller looping over
      // the table sees no progress and stops there.
      file.setOffset(start);
      throw;
    }
    fxResult(the, callMethod(the, self, "addIndex",
                             {fxString(the, name), fxInteger(the, static_cast<int32_t>(flags)),
                              fxUndefined(the)}));
  });
}

void secondariesWriteIndex(txMachine* the) {
  txSlot file = fxArg(the, 0);
  auto type = static_cast<uint32_t>(argInteger(the, 1));
  txSlot index = fxArg(the, 2);
  std::string name = fxToString(the, getProperty(the, index, "name"));
  auto flags = static_cast<uint32_t>(integerProperty(the, index, "flags"));
  auto keySize = static_cast<uint32_t>(integerProperty(the, index, "keySize"));
  if (name.size() >= static_cast<size_t>(INT32_MAX - kIndexDescriptionFixedSize)) {
    raiseBadData(the);
  }
  auto size = static_cast<uint32_t>(kIndexDescriptionFixedSize + name.size() + 1);
  HostBlock block = allocateBlock(the, size);
  uint32_t* words = atomWords(block.get());
  words[0] = size;
  words[1] = type;
  storeBig32(block.get() + kIndexFlagsWord * 4, flags);
  storeBig32(block.get() + kIndexKeySizeWord * 4, keySize);
  std::memcpy(block.get() + kIndexDescriptionFixedSize, name.c_str(), name.size() + 1);
  callMethod(the, file, "writeAtom", {fxAddress(the, block.get())});
}
