/*
 * Finds a named section in an in-memory ELF image and decodes the version block inside it,
 * checking every offset and size against the bytes actually present. readVersionInfo reads the
 * whole file into a vector, hands it to findSection with kVersionSection, and passes that
 * section's bytes to parse. Each stage returns nothing at its first failed check. The spans that
 * findSection and parse work on point into readVersionInfo's vector, and parse copies each key and
 * value into a std::string, so the VersionInfo it returns owns its text.
 */
#include "detect-plugin/version_reader.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/win_types.h"

namespace version_block {

namespace {

// Library files larger than this are refused rather than read into memory.
constexpr std::uintmax_t kMaximumFileSize = 256u * 1024 * 1024;

// A T read from image[offset…], or nothing when it does not fit.
template <typename T>
std::optional<T> readAt(std::span<const unsigned char> image, std::uint64_t offset) {
  // Testing offset > size first keeps size - offset from wrapping around, and memcpy reads a T
  // that may sit at any alignment within the image.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return value;
}

std::optional<std::span<const unsigned char>> sectionContent(std::span<const unsigned char> image,
                                                             const Elf64_Shdr& section) {
  // SHT_NOBITS sections occupy no bytes in the file, so their sh_offset and sh_size describe
  // nothing that could be read.
  if (section.sh_type == SHT_NOBITS || section.sh_offset > image.size() ||
      image.size() - section.sh_offset < section.sh_size) {
    return std::nullopt;
  }
  return image.subspan(section.sh_offset, section.sh_size);
}

// Builds the value from the last byte down: for the bytes {0x09, 0x04} it gives 0x04, then 0x0409.
std::uint64_t littleEndian(std::span<const unsigned char> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// Refuses any byte below 0x20 or equal to 0x7F, then any text for which wideFromUtf8 yields no
// result.
bool validText(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }) &&
         wideFromUtf8(text).has_value();
}

}  // namespace

std::optional<std::span<const unsigned char>> findSection(std::span<const unsigned char> image,
                                                          std::string_view name) {
  // Header fields are copied out in host byte order, so an image of the other byte order is
  // refused rather than decoded wrongly.
  constexpr unsigned char kHostData =
      std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  const auto header = readAt<Elf64_Ehdr>(image, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != kHostData ||
      header->e_shentsize < sizeof(Elf64_Shdr) || header->e_shstrndx >= header->e_shnum) {
    return std::nullopt;
  }
  // The whole section table must lie in the image. e_shnum and e_shentsize are below 2^16, so
  // their product and the offsets below cannot overflow once e_shoff is inside the image.
  if (header->e_shoff > image.size() ||
      image.size() - header->e_shoff < std::uint64_t{header->e_shnum} * header->e_shentsize) {
    return std::nullopt;
  }
  const auto sectionAt = [&](std::uint64_t index) {
    return readAt<Elf64_Shdr>(image, header->e_shoff + index * header->e_shentsize);
  };
  // The section-name table must itself be readable, since no name can be compared without it.
  const auto names = sectionAt(header->e_shstrndx);
  if (!names) return std::nullopt;
  const auto nameTable = sectionContent(image, *names);
  if (!nameTable) return std::nullopt;

  for (std::uint64_t index = 0; index < header->e_shnum; ++index) {
    const auto section = sectionAt(index);
    if (!section) return std::nullopt;
    // A name index outside the name table skips that section rather than ending the search.
    if (section->sh_name >= nameTable->size()) continue;
    const auto* start = reinterpret_cast<const char*>(nameTable->data()) + section->sh_name;
    const std::size_t room = nameTable->size() - section->sh_name;
    const std::string_view sectionName(start, strnlen(start, room));
    // strnlen reaching room means the table holds no terminating 0 for this name, so the section
    // is skipped.
    if (sectionName.size() == room || sectionName != name) continue;
    // The first section whose name matches decides the result: if its content does not fit the
    // image, the search ends with nothing and later sections are not examined.
    return sectionContent(image, *section);
  }
  return std::nullopt;
}

std::optional<VersionInfo> parse(std::span<const unsigned char> block) {
  if (block.size() < kHeaderSize || std::memcmp(block.data(), kSignature, 4) != 0) {
    return std::nullopt;
  }
  VersionInfo info{};
  info.header.language = static_cast<std::uint16_t>(littleEndian(block.subspan(4, 2)));
  info.header.codePage = static_cast<std::uint16_t>(littleEndian(block.subspan(6, 2)));
  for (std::size_t i = 0; i < 4; ++i) {
    info.header.fileVersion[i] =
        static_cast<std::uint16_t>(littleEndian(block.subspan(8 + 2 * i, 2)));
    info.header.productVersion[i] =
        static_cast<std::uint16_t>(littleEndian(block.subspan(16 + 2 * i, 2)));
  }
  const std::uint64_t tableSize = littleEndian(block.subspan(24, 4));
  // block.size() is at least kHeaderSize here, so the subtraction cannot wrap. A size of zero is
  // refused because back() below needs one byte. Any bytes of the block past the table are not
  // examined.
  if (tableSize == 0 || tableSize > block.size() - kStringTableOffset) return std::nullopt;
  const std::string_view table(reinterpret_cast<const char*>(block.data()) + kStringTableOffset,
                               tableSize);
  if (table.back() != '\0') return std::nullopt;

  std::set<std::string_view> keys;
  std::size_t at = 0;
  const auto nextText = [&] {
    // back() is 0, so find always succeeds while at is inside the table. Once at equals the size,
    // substr yields an empty text and at moves one past the end.
    const std::string_view text = table.substr(at, table.find('\0', at) - at);
    at += text.size() + 1;
    return text;
  };
  for (;;) {
    const std::string_view key = nextText();
    if (key.empty()) break;
    // The key's 0 was the table's last byte, so no value can follow: the table "A\0x\0B\0" fails
    // here on B.
    if (at == table.size()) return std::nullopt;  // a key without its value
    const std::string_view value = nextText();
    if (key.find('=') != std::string_view::npos || !validText(key) || !validText(value) ||
        !keys.insert(key).second) {
      return std::nullopt;
    }
    info.strings.emplace_back(key, value);
  }
  // Besides trailing bytes, this refuses a table whose last value ends on its final byte: reading
  // the next key then moves at to size + 1.
  if (at != table.size()) return std::nullopt;  // bytes after the empty key
  return info;
}

std::optional<VersionInfo> readVersionInfo(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  const std::streamoff size = file.tellg();
  // tellg gives -1 on failure. The cap also bounds the vector allocated next.
  if (size < 0 || static_cast<std::uintmax_t>(size) > kMaximumFileSize) return std::nullopt;
  std::vector<unsigned char> image(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(image.data()), size)) return std::nullopt;
  const auto block = findSection(image, kVersionSection);
  if (!block) return std::nullopt;
  return parse(*block);
}

}  // namespace version_block
