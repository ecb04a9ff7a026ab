// The version block: the plug-in's version strings, which browsers read from the library file
// without loading it. It is the whole content of the ELF section kVersionSection.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  signature "NVB1"
//        4     2  language of the strings (0x0409)
//        6     2  code page of the strings (0x04E4)
//        8     8  file version: four 16-bit parts, most significant first
//       16     8  product version: four 16-bit parts, most significant first
//       24     4  size S of the string table, in bytes
//       28     S  string table
//
// All integers are little-endian. The string table is a sequence of key/value pairs, key then
// value, each a 0-terminated UTF-8 text, ended by an empty key: its last byte is the 0 of that
// empty key. Keys are not empty, contain no '=' and appear once; no text contains a control
// character (below 0x20 or 0x7F). A reader refuses a block that breaks any of this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace version_block {

inline constexpr char kVersionSection[] = ".nuv_version";
inline constexpr char kSignature[4] = {'N', 'V', 'B', '1'};
inline constexpr std::size_t kHeaderSize = 4 + 2 + 2 + 8 + 8 + 4;
inline constexpr std::size_t kStringTableOffset = kHeaderSize;
static_assert(kHeaderSize == 28);

struct Header {
  std::uint16_t language;
  std::uint16_t codePage;
  std::array<std::uint16_t, 4> fileVersion;
  std::array<std::uint16_t, 4> productVersion;
};

// The block of `header` and `strings`, a literal holding the pairs as the table wants them; the
// literal's own final 0 is the empty key that ends the table.
template <std::size_t N>
constexpr std::array<unsigned char, kHeaderSize + N> encode(const Header& header,
                                                            const char (&strings)[N]) {
  std::array<unsigned char, kHeaderSize + N> block{};
  std::size_t at = 0;
  for (const char c : kSignature) block[at++] = static_cast<unsigned char>(c);
  const auto put = [&](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) block[at++] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(header.language, 2);
  put(header.codePage, 2);
  for (const std::uint16_t part : header.fileVersion) put(part, 2);
  for (const std::uint16_t part : header.productVersion) put(part, 2);
  put(N, 4);
  for (const char c : strings) block[at++] = static_cast<unsigned char>(c);
  return block;
}

}  // namespace version_block
