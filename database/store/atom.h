// Atoms: the typed, length-prefixed blocks every database file is made of.
//
// In a file (integers big-endian whatever the platform):
//   OFFSET  SIZE      FIELD
//        0     4      size: unsigned, the whole atom in bytes, these 8 header bytes included
//        4     4      type: four-character code, first character most significant
//        8  size-8    payload, defined by the type
// Atoms follow one another without alignment; the next atom begins at offset + size.
//
// In memory (an "atom buffer", the host data of atom objects): one block of exactly `size`
// bytes; word 0 holds the size and word 1 the type, both in host order; from byte 8 on the block
// holds the payload as in the file. Word 2, the record identifier of record atoms, is never
// converted here: it stays in the order in which it was stored.
#pragma once

#include <cstdint>

constexpr int kAtomHeaderSize = 4 + 4;                 // size, type
constexpr int kRecordAtomHeaderSize = kAtomHeaderSize + 4;  // size, type, identifier

struct AtomHeader {
  uint32_t size;
  uint32_t type;
};

// Word i (host order) of an atom buffer.
inline uint32_t* atomWords(void* block) { return static_cast<uint32_t*>(block); }

// The code of four characters, "XDB@" -> 0x58444240.
constexpr uint32_t fourCharCode(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}
