// Record atoms: xdb.RawAtom and xdb.XmlAtom with makeObject, and the refusing compressed kinds.
#include <cstring>

#include "database/extension-frame/host.h"
#include "database/store/record_atom.h"
#include "database/store/store_host.h"

namespace {

// Attaches to the receiver a zeroed record atom of `payload` bytes: size, the receiver's
// (inherited) `type`, and the identifier when a second argument other than undefined is given.
// Returns the payload's address inside the attached block.
unsigned char* attachRecordAtom(txMachine* the, uint32_t payload) {
  if (payload > kMaxRecordPayload) raiseBadData(the);
  txSlot self = fxThis(the);
  uint32_t size = payload + kRecordAtomHeaderSize;
  uint32_t type = static_cast<uint32_t>(integerProperty(the, self, "type"));
  uint32_t id = hasArg(the, 1) ? static_cast<uint32_t>(argInteger(the, 1)) : 0;
  HostBlock block = allocateBlock(the, size, true);
  uint32_t* words = atomWords(block.get());
  words[0] = size;
  words[1] = type;
  words[2] = id;
  return giveHostData(the, self, std::move(block)) + kRecordAtomHeaderSize;
}

// The receiver's atom buffer, which must hold at least the fixed part of a record atom.
uint32_t* receiverRecord(txMachine* the) {
  uint32_t* words = requireHostData<uint32_t>(the, fxThis(the));
  if (words[0] < kRecordAtomHeaderSize) raiseBadData(the);
  return words;
}

const unsigned char* payloadOf(uint32_t* words) {
  return reinterpret_cast<const unsigned char*>(words) + kRecordAtomHeaderSize;
}

}  // namespace

void RawAtom(txMachine* the) {
  if (fxArgc(the) == 0) return;
  txSlot chunk = fxArg(the, 0);
  // Only a Chunk guarantees that its host data holds `length` bytes.
  if (!fxIsInstanceOf(the, chunk, getProperty(the, fxGlobal(the), "Chunk"))) raiseBadData(the);
  int32_t length = integerProperty(the, chunk, "length");
  if (length < 0) raiseBadData(the);
  unsigned char* payload = attachRecordAtom(the, static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(payload, requireHostData(the, chunk), static_cast<size_t>(length));
}

void XmlAtom(txMachine* the) {
  if (fxArgc(the) == 0) return;
  txSlot object = fxArg(the, 0);
  size_t length = fxSerializeBuffer(the, object, nullptr, 0);
  if (length > kMaxRecordPayload) raiseBadData(the);
  unsigned char* payload = attachRecordAtom(the, static_cast<uint32_t>(length));
  fxSerializeBuffer(the, object, reinterpret_cast<char*>(payload), length);
}

void rawAtomMakeObject(txMachine* the) {
  uint32_t* words = receiverRecord(the);
  uint32_t length = words[0] - kRecordAtomHeaderSize;
  txSlot chunk = fxNewID(the, fxID(the, "Chunk"), {fxNumber(the, length)});
  // The receiver's block is looked up again: constructing the chunk ran script code.
  words = receiverRecord(the);
  if (words[0] - kRecordAtomHeaderSize != length) raiseBadData(the);
  if (length > 0) std::memcpy(requireHostData(the, chunk), payloadOf(words), length);
  fxResult(the, chunk);
}

void xmlAtomMakeObject(txMachine* the) {
  txSlot self = fxThis(the);
  uint32_t* words = receiverRecord(the);
  if (static_cast<uint32_t>(integerProperty(the, self, "type")) != words[1]) raiseBadData(the);

  txSlot database = fxArg(the, 0);
  txSlot list = getProperty(the, database, "grammars");
  txSlot grammars[kMaxGrammars];
  int count = 0;
  if (!fxIsUndefined(the, list)) {
    int32_t length = integerProperty(the, list, "length");
    if (length > kMaxGrammars) {
      raiseMessage(the, "XML records are parsed with at most 8 grammars; this database has more");
    }
    for (count = 0; count < length; ++count) grammars[count] = fxGetAt(the, list, count);
  }
  int32_t flag = integerProperty(the, database, "grammarFlag");

  // Reading the properties may have run script code: take the block as it is now.
  words = receiverRecord(the);
  const char* text = reinterpret_cast<const char*>(payloadOf(words));
  fxResult(the, fxParseBuffer(the, text, words[0] - kRecordAtomHeaderSize, "", 1, flag, grammars,
                              count));
}

void compressedRecordNotImplemented(txMachine* the) {
  raiseMessage(the, "Compressed database not implemented!");
}
