/*
 * Tests the reader in two ways. First, through the npversion program, run with popen on the built
 * plug-in library and on other files, checking its output lines and exit status. Second, directly
 * through parse and findSection, on blocks built with encode and on damaged copies of the
 * library's bytes. Each damaged case changes one field or truncates the input and expects nothing
 * back, while the untouched input is expected to succeed, so a failure points to the check that
 * let the damage through.
 */
#include "detect-plugin/version_reader.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using version_block::encode;
using version_block::findSection;
using version_block::Header;
using version_block::parse;

struct ProgramResult {
  int status;
  std::string output;
};

ProgramResult runReader(const std::string& arguments) {
  // The program path is put in single quotes so a path with spaces stays one word for the shell.
  // 2>&1 folds error messages into the captured output.
  const std::string command = std::string("'") + NPVERSION_PROGRAM + "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  char chunk[512];
  // Reads until fread returns 0, which happens at the end of the output or on an error.
  while (const std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe)) {
    output.append(chunk, count);
  }
  const int status = ::pclose(pipe);
  // A program that did not exit normally, or a failed popen, reports -1, a status npversion never
  // returns.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::vector<unsigned char> fileBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(VersionReader, ListsThePluginsVersionStrings) {
  const auto listing = runReader(quoted(NPVRDDETECT_LIBRARY));
  ASSERT_EQ(listing.status, 0) << listing.output;
  std::map<std::string, std::string> entries;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    // Splitting at the first '=' keeps any '=' that appears in a value, since keys cannot contain
    // one.
    const auto equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    // emplace fails for a name seen before, so a duplicated line is caught before the map could
    // hide it.
    EXPECT_TRUE(entries.emplace(line.substr(0, equals), line.substr(equals + 1)).second) << line;
  }
  const std::map<std::string, std::string> expected = {
      {"Translation", "040904E4"},
      {"FixedFileVersion", "1.0.0.0"},
      {"FixedProductVersion", "3.0.0.0"},
      {"MIMEType", "application/vnd.morvath.dux.vrdPlugin"},
      {"FileOpenName", "npvrddetectmoz"},
      {"InternalName", "vrddetectmoz"},
      {"OriginalFilename", "npvrddetect.so"},
      {"FileVersion", "1.0"},
      {"ProductVersion", "3.0"},
      {"CompanyName", "Morvath Corporation"},
      {"FileDescription", "Folion detection plug-in"},
      {"ProductName", "Folion"},
      {"LegalCopyright", "Copyright Morvath Corporation"},
  };
  // Comparing the whole map fails on any missing, changed or extra name.
  EXPECT_EQ(entries, expected) << "no file extensions, nothing else";

  const auto mimeType = runReader(quoted(NPVRDDETECT_LIBRARY) + " MIMEType");
  EXPECT_EQ(mimeType.status, 0);
  EXPECT_EQ(mimeType.output, "application/vnd.morvath.dux.vrdPlugin\n");
  // A key that is absent from the block gives status 1.
  EXPECT_EQ(runReader(quoted(NPVRDDETECT_LIBRARY) + " FileExtents").status, 1);
}

TEST(VersionReader, ReportsFilesWithoutABlock) {
  // The reader program is itself an ELF file of the host kind, so the search gets as far as the
  // section table and fails there.
  EXPECT_EQ(runReader(quoted(NPVERSION_PROGRAM)).status, 1) << "an ELF file without the section";
  EXPECT_EQ(runReader("/nonexistent/npvrddetect.so").status, 1);
  // An empty argument list leaves npversion with argc 1, which counts as misuse and gives status
  // 2.
  EXPECT_EQ(runReader("").status, 2);
}

constexpr Header kHeader = {0x0409, 0x04E4, {1, 2, 3, 4}, {5, 6, 7, 8}};

// Copies the encoded array into a vector so that tests can damage its bytes.
template <std::size_t N>
std::vector<unsigned char> table(const char (&strings)[N]) {
  const auto block = encode(kHeader, strings);
  return {block.begin(), block.end()};
}

TEST(VersionBlock, ReadsBackWhatWasEncoded) {
  // After "Empty" come two explicit 0s: the first ends the key and the second ends its empty
  // value. The literal's own final 0 is then the empty key that closes the table.
  const auto block = encode(kHeader, "MIMEType\0a/b\0Empty\0\0");
  const auto info = parse(block);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->header.language, 0x0409);
  EXPECT_EQ(info->header.codePage, 0x04E4);
  EXPECT_EQ(info->header.fileVersion, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(info->header.productVersion, (std::array<std::uint16_t, 4>{5, 6, 7, 8}));
  using Strings = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(info->strings, (Strings{{"MIMEType", "a/b"}, {"Empty", ""}}));
}

TEST(VersionBlock, RefusesMalformedTables) {
  // encode adds one more 0 to each literal. So "A\0x\0B" becomes a table whose last key B has no
  // value, and "A\0x\0\0junk" has text after the empty key that ends it.
  const struct {
    const char* what;
    std::vector<unsigned char> block;
  } cases[] = {
      {"duplicate key", table("A\0x\0A\0y\0")},  {"key with '='", table("A=B\0x\0")},
      {"control character", table("A\0x\ty\0")}, {"invalid UTF-8", table("A\0\xC3(\0")},
      {"key without value", table("A\0x\0B")},   {"bytes after the end", table("A\0x\0\0junk")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(parse(c.block).has_value());
  }

  const auto good = table("A\0x\0");
  ASSERT_TRUE(parse(good).has_value());
  const struct {
    const char* what;
    std::size_t offset;
    unsigned char byte;
  } damages[] = {
      {"signature", 3, '2'},
      {"table size zero", 24, 0},
      {"table size beyond the block", 24, static_cast<unsigned char>(good.size())},
      {"table size far beyond the block", 27, 0xFF},
      {"table not ended by a 0", good.size() - 1, 'z'},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    auto block = good;
    // Offset 24 starts the 4-byte size field, so all four bytes are zeroed before the low byte is
    // set: good.size() then exceeds the good.size() - 28 bytes that follow the header. The offset
    // 27 case sets only the high byte, making the size at least 0xFF000000.
    if (d.offset == 24) std::memset(&block[24], 0, 4);
    block[d.offset] = d.byte;
    EXPECT_FALSE(parse(block).has_value());
  }
  // Every strict prefix fails. Below 28 bytes the header check refuses it; from there on, the size
  // field claims more bytes than remain.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_FALSE(parse(std::span(good.data(), size)).has_value()) << "cut to " << size;
  }
}

// The real library, damaged in the places an ELF reader trusts.
TEST(VersionBlock, FindsTheSectionOnlyInSoundElfFiles) {
  // The unchanged library must yield the section, so each refusal below can only come from the one
  // field that was damaged.
  const auto image = fileBytes(NPVRDDETECT_LIBRARY);
  ASSERT_TRUE(findSection(image, version_block::kVersionSection).has_value());
  EXPECT_FALSE(findSection(image, ".no_such_section").has_value());

  Elf64_Ehdr header;
  ASSERT_GE(image.size(), sizeof header);
  std::memcpy(&header, image.data(), sizeof header);

  // Returns a copy of the image with size bytes written at offset, leaving the original intact for
  // the next case.
  const auto damaged = [&](std::size_t offset, const void* bytes, std::size_t size) {
    auto copy = image;
    EXPECT_LE(offset + size, copy.size());
    const auto* from = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size && offset + i < copy.size(); ++i) copy[offset + i] = from[i];
    return copy;
  };
  // farAway lies near the top of the 64-bit range, so any sum with it overflows unless the offset
  // is first checked against the image size.
  const std::uint64_t farAway = ~std::uint64_t{0} - 8;
  // 8 is below sizeof(Elf64_Shdr), so the entries would overlap. tooMany equals e_shnum, one past
  // the last valid index.
  const std::uint16_t tiny = 8;
  const std::uint16_t tooMany = header.e_shnum;
  const unsigned char elf32 = ELFCLASS32;
  const std::vector<std::pair<const char*, std::vector<unsigned char>>> cases = {
      {"magic", damaged(1, "X", 1)},
      {"word size", damaged(EI_CLASS, &elf32, 1)},
      {"section table offset", damaged(offsetof(Elf64_Ehdr, e_shoff), &farAway, 8)},
      {"section entry size", damaged(offsetof(Elf64_Ehdr, e_shentsize), &tiny, 2)},
      {"name table index", damaged(offsetof(Elf64_Ehdr, e_shstrndx), &tooMany, 2)},
  };
  for (const auto& [what, copy] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(findSection(copy, version_block::kVersionSection).has_value());
  }

  // Writing four bytes of farAway over one field of every section header pushes each offset, size
  // or name index beyond what the image or the name table holds. Either the name table or every
  // name then becomes unusable.
  for (const std::size_t field : {offsetof(Elf64_Shdr, sh_offset), offsetof(Elf64_Shdr, sh_size),
                                  offsetof(Elf64_Shdr, sh_name)}) {
    auto copy = image;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
      std::memcpy(copy.data() + header.e_shoff + i * header.e_shentsize + field, &farAway, 4);
    }
    const auto found = findSection(copy, version_block::kVersionSection);
    EXPECT_FALSE(found.has_value()) << "section field at " << field;
  }

  // Prefixes taken in steps of 61 bytes, from empty up to just short of the full file, are each
  // expected to yield nothing.
  for (std::size_t size = 0; size < image.size(); size += 61) {
    EXPECT_FALSE(
        findSection(std::span(image.data(), size), version_block::kVersionSection).has_value())
        << "cut to " << size;
  }
}

}  // namespace
