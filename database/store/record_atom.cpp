// Record atoms: xdb.RawAtom and xdb.XmlAtom with makeObject, and the refusing compressed kinds.
#include <algorithm>
#include <cstring>

#include "database/extension-frame/host.h"
#include "database/store/atom_io.h"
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

namespace {

// A new Chunk of `length` bytes (its constructor may run script code).
txSlot newChunk(txMachine* the, uint32_t length) {
  return fxNewID(the, fxID(the, "Chunk"), {fxNumber(the, length)});
}

// The grammars and flag with which a database's XML records are parsed. Reading them may run
// script code.
struct RecordGrammars {
  txSlot list[kMaxGrammars];
  int count = 0;
  int32_t flag = 0;
};

RecordGrammars recordGrammars(txMachine* the, txSlot database) {
  RecordGrammars grammars;
  txSlot list = getProperty(the, database, "grammars");
  if (!fxIsUndefined(the, list)) {
    int32_t length = integerProperty(the, list, "length");
    if (length > kMaxGrammars) {
      raiseMessage(the, "XML records are parsed with at most 8 grammars; this database has more");
    }
    for (grammars.count = 0; grammars.count < length; ++grammars.count) {
      grammars.list[grammars.count] = fxGetAt(the, list, grammars.count);
    }
  }
  grammars.flag = integerProperty(the, database, "grammarFlag");
  return grammars;
}

txSlot parseRecord(txMachine* the, const RecordGrammars& grammars, const unsigned char* text,
                   uint32_t length) {
  return fxParseBuffer(the, reinterpret_cast<const char*>(text), length, "", 1, grammars.flag,
                       grammars.list, grammars.count);
}

}  // namespace

void rawAtomMakeObject(txMachine* the) {
  uint32_t* words = receiverRecord(the);
  uint32_t length = words[0] - kRecordAtomHeaderSize;
  txSlot chunk = newChunk(the, length);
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
  RecordGrammars grammars = recordGrammars(the, fxArg(the, 0));
  // Reading the properties may have run script code: take the block as it is now.
  words = receiverRecord(the);
  fxResult(the, parseRecord(the, grammars, payloadOf(words), words[0] - kRecordAtomHeaderSize));
}

// What readRecord(offset) gives for a raw or XML record while the database's makeRecordFromFile
// and the two kinds' makeObject are the system's own (the script checks that): the atom is read
// through the database's file methods into a block of this call instead of into atom objects,
// and the position ends after it, as there. Any other atom type gives `notRead` (the second
// argument), with the position moved, and readRecord's script path reads it and raises its error.
// A third argument, the database's `refnum` when readRecord found its readData and setOffset the
// system's own, spares the lookups of the two.
void databaseReadRecordAt(txMachine* the) {
  constexpr uint32_t kXml = fourCharCode("XML@"), kRaw = fourCharCode("RAW@");
  txSlot database = fxThis(the);
  AtomFile file(the, database);
  if (fxArgc(the) > 2 && fxTypeOf(the, fxArg(the, 2)) == kTypeInteger) {
    int32_t handle = fxToInteger(the, fxArg(the, 2));
    if (handle > 0) file.takeOwnReads(handle);
  }
  file.setOffset(argInteger(the, 0));
  AtomHeader header = file.readHeader();
  if (header.type != kXml && header.type != kRaw) {
    fxResult(the, fxArg(the, 1));
    return;
  }
  file.checkSize(header.size);
  if (header.size < kRecordAtomHeaderSize) raiseBadData(the);
  // The identifier, then the payload.
  HostBlock block = allocateBlock(the, header.size - kAtomHeaderSize);
  file.read(block.get(), header.size - kAtomHeaderSize);
  const unsigned char* payload = block.get() + (kRecordAtomHeaderSize - kAtomHeaderSize);
  uint32_t length = header.size - kRecordAtomHeaderSize;
  if (header.type == kRaw) {
    txSlot chunk = newChunk(the, length);
    if (length > 0) std::memcpy(requireHostData(the, chunk), payload, length);
    fxResult(the, chunk);
    return;
  }
  RecordGrammars grammars = recordGrammars(the, database);
  fxResult(the, parseRecord(the, grammars, payload, length));
}
void compressedRecordNotImplemented(txMachine* the) {
  raiseMessage(the, "Compressed database not implemented!");
}
