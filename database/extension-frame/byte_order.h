// Byte-order routines shared by every file format of the database. Stored integers are
// big-endian unless a format says otherwise; identifiers and B-tree keys may be stored in the
// writing platform's order, recorded in the file's flags.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Reverses the byte order of each of `count` consecutive 32-bit words in place; count <= 0 does
// nothing. `block` need not be aligned.
void swapWords32(void* block, int count);
// The same for 16-bit words.
void swapWords16(void* block, int count);
// Reverses the 8 bytes of one 64-bit float in place.
void swapFloat64(void* value);

constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

// Conversions of single values between big-endian (file) and host order.
inline uint32_t bigToHost32(uint32_t value) {
  return kHostIsLittleEndian ? __builtin_bswap32(value) : value;
}
inline uint32_t hostToBig32(uint32_t value) { return bigToHost32(value); }
inline uint16_t bigToHost16(uint16_t value) {
  return kHostIsLittleEndian ? __builtin_bswap16(value) : value;
}
inline uint16_t hostToBig16(uint16_t value) { return bigToHost16(value); }

// Unaligned loads and stores of host-order words in a byte block.
inline uint32_t loadWord32(const void* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
inline void storeWord32(void* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
inline uint32_t loadBig32(const void* at) { return bigToHost32(loadWord32(at)); }
inline void storeBig32(void* at, uint32_t value) { storeWord32(at, hostToBig32(value)); }
