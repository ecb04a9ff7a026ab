/*
 * Reverses byte order in place over blocks that need not be aligned, going through memcpy-based
 * loads and stores or single bytes; a count of zero or less leaves the block untouched.
 */
#include "database/extension-frame/byte_order.h"

void swapWords32(void* block, int count) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (int i = 0; i < count; ++i, bytes += 4) storeWord32(bytes, __builtin_bswap32(loadWord32(bytes)));
}

void swapWords16(void* block, int count) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (int i = 0; i < count; ++i, bytes += 2) {
    unsigned char first = bytes[0];
    bytes[0] = bytes[1];
    bytes[1] = first;
  }
}

void swapFloat64(void* value) {
  uint64_t bits;
  std::memcpy(&bits, value, sizeof bits);
  bits = __builtin_bswap64(bits);
  std::memcpy(value, &bits, sizeof bits);
}
