// xdbAtom.atom: one atom in memory (an atom buffer as host data), and xdbAtom.AtomFromFile.
#include "database/extension-frame/byte_order.h"
#include "database/extension-frame/host.h"
#include "database/store/atom_io.h"
#include "database/store/store_host.h"

namespace {

uint32_t* receiverWords(txMachine* the) { return requireHostData<uint32_t>(the, fxThis(the)); }

// Resizes the receiver's block to `size` bytes (at least a header) and stores the size in word 0.
// The receiver keeps its former block when the resize fails.
uint32_t* resizeReceiver(txMachine* the, uint32_t size) {
  if (size < kAtomHeaderSize || size > INT32_MAX) raiseBadData(the);
  txSlot self = fxThis(the);
  void* block = NuvMemPtrReallocC(requireHostData(the, self), size);
  if (!block) raiseError(the, ENOMEM);
  fxSetHostData(the, self, block);
  atomWords(block)[0] = size;
  return atomWords(block);
}

}  // namespace

void atomGetSize(txMachine* the) {
  fxResult(the, fxNumber(the, receiverWords(the)[0]));
}

void atomGetType(txMachine* the) {
  fxResult(the, fxInteger(the, static_cast<int32_t>(receiverWords(the)[1])));
}

void atomGetID(txMachine* the) {
  uint32_t* words = receiverWords(the);
  if (words[0] < kRecordAtomHeaderSize) raiseBadData(the);
  fxResult(the, fxInteger(the, static_cast<int32_t>(words[2])));
}

void atomSetType(txMachine* the) {
  receiverWords(the)[1] = static_cast<uint32_t>(argInteger(the, 0));
}

void atomSetID(txMachine* the) {
  uint32_t* words = receiverWords(the);
  if (words[0] < kRecordAtomHeaderSize) raiseBadData(the);
  words[2] = static_cast<uint32_t>(argInteger(the, 0));
}

void atomSetSize(txMachine* the) {
  int32_t size = argInteger(the, 0);
  if (size < kAtomHeaderSize) raiseBadData(the);
  resizeReceiver(the, static_cast<uint32_t>(size));
}

// The header is checked before it replaces the receiver's: an atom whose read fails keeps its
// size and type, so its word 0 never claims more than its block holds.
void atomRead(txMachine* the) {
  AtomFile file(the, fxArg(the, 0));
  uint32_t* words = receiverWords(the);
  if (words[0] < kAtomHeaderSize) raiseBadData(the);
  AtomHeader header = file.readHeader();
  file.checkSize(header.size);
  words = resizeReceiver(the, header.size);
  words[1] = header.type;
  file.read(reinterpret_cast<unsigned char*>(words) + kAtomHeaderSize,
            header.size - kAtomHeaderSize);
}

void atomSwap(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot other = fxArg(the, 0);
  if (!fxIsHostObject(the, self) || !fxIsHostObject(the, other)) raiseBadData(the);
  void* mine = fxGetHostData(the, self);
  fxSetHostData(the, self, fxGetHostData(the, other));
  fxSetHostData(the, other, mine);
}

void atomWrite(txMachine* the) {
  uint32_t* words = receiverWords(the);
  AtomFile(the, fxArg(the, 0)).writeAtom(reinterpret_cast<unsigned char*>(words), true);
}

void AtomFromFile(txMachine* the) {
  AtomFile file(the, fxArg(the, 0));
  AtomHeader header = file.readHeader();
  file.checkSize(header.size);
  HostBlock block = allocateBlock(the, header.size);
  atomWords(block.get())[0] = header.size;
  atomWords(block.get())[1] = header.type;
  unsigned char* payload = giveHostData(the, fxThis(the), std::move(block)) + kAtomHeaderSize;
  file.read(payload, header.size - kAtomHeaderSize);
}
