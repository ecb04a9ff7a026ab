// Chunk: a byte block owned by a script object.
//
//   new Chunk(n)             n zero bytes
//   new Chunk(text)          the UTF-8 bytes of a string
//   new Chunk(bytes)         a copy of an ArrayBuffer, a typed array or another Chunk
//   chunk.length             the byte count (read-only)
//   chunk.toArrayBuffer()    a copy of the bytes
//   chunk.toString()         the bytes decoded as UTF-8
//
// The host data is a block of max(length, 1) bytes, so a constructed chunk always has one.
#include <cerrno>
#include <string>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/globals/globals.h"

namespace {

size_t chunkLength(txMachine* the, txSlot chunk) {
  double length = fxToNumber(the, fxGetID(the, chunk, fxID(the, "length")));
  return length > 0 ? static_cast<size_t>(length) : 0;
}

void attachBytes(txMachine* the, const void* bytes, size_t size, bool clear) {
  void* block = nullptr;
  if ((clear ? NuvMemPtrNewClear(size, &block) : NuvMemPtrNew(size, &block)) != 0) {
    fxError(the, ENOMEM);
  }
  if (bytes) NuvMemCopy(block, bytes, size);
  txSlot self = fxThis(the);
  fxSetHostData(the, self, block);
  fxPutID(the, self, fxID(the, "length"), fxNumber(the, static_cast<double>(size)),
          kAttrReadOnly | kAttrDontEnum, kAttrReadOnly | kAttrDontEnum);
}

void chunkConstructor(txMachine* the) {
  if (fxArgc(the) == 0) return attachBytes(the, nullptr, 0, true);
  txSlot source = fxArg(the, 0);
  void* bytes = nullptr;
  size_t size = 0;
  switch (fxTypeOf(the, source)) {
    case kTypeString: {
      std::string text = fxToString(the, source);
      return attachBytes(the, text.data(), text.size(), false);
    }
    case kTypeObject:
      if (fxGetBytes(the, source, &bytes, &size)) return attachBytes(the, bytes, size, false);
      if (fxIsHostObject(the, source) && fxHasID(the, source, fxID(the, "length"))) {
        return attachBytes(the, fxGetHostData(the, source), chunkLength(the, source), false);
      }
      break;
    default: {
      double length = fxToNumber(the, source);
      if (!(length >= 0 && length <= 0x7FFFFFFF)) {
        fxThrowMessage(the, "RangeError", "Chunk: invalid length");
      }
      return attachBytes(the, nullptr, static_cast<size_t>(length), true);
    }
  }
  fxThrowMessage(the, "TypeError", "Chunk: expects a length, a string or bytes");
}

void* chunkBytes(txMachine* the, txSlot chunk) {
  void* bytes = fxGetHostData(the, chunk);
  if (!bytes) fxThrowMessage(the, "TypeError", "Chunk: not a chunk");
  return bytes;
}

void chunkToArrayBuffer(txMachine* the) {
  txSlot self = fxThis(the);
  fxResult(the, fxNewArrayBuffer(the, chunkBytes(the, self), chunkLength(the, self)));
}

void chunkToString(txMachine* the) {
  txSlot self = fxThis(the);
  const char* bytes = static_cast<const char*>(chunkBytes(the, self));
  fxResult(the, fxString(the, std::string_view(bytes, chunkLength(the, self))));
}

}  // namespace

void defineChunk(txMachine* the) {
  txSlot prototype = fxNewHostObject(the, NuvMemPtrDispose);
  txSlot constructor = fxNewHostConstructor(the, chunkConstructor, 1, "Chunk");
  const int hidden = kAttrDontEnum;
  fxPutID(the, constructor, fxID(the, "prototype"), prototype, hidden, hidden);
  fxPutID(the, prototype, fxID(the, "constructor"), constructor, hidden, hidden);
  fxPutID(the, prototype, fxID(the, "toArrayBuffer"),
          fxNewHostFunction(the, chunkToArrayBuffer, 0, "toArrayBuffer"), hidden, hidden);
  fxPutID(the, prototype, fxID(the, "toString"),
          fxNewHostFunction(the, chunkToString, 0, "toString"), hidden, hidden);
  fxPutID(the, fxGlobal(the), fxID(the, "Chunk"), constructor, hidden, hidden);
}
