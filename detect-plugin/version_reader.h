// Reading the version block of a library file, as browsers do: from the file, without loading
// it. The file and the block are untrusted: every offset and size is checked.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect-plugin/version_block.h"

namespace version_block {

struct VersionInfo {
  Header header;
  // In the table's order.
  std::vector<std::pair<std::string, std::string>> strings;
};

// The content of the section `name` of an ELF image of this machine's word size and byte order,
// or nothing when the image is not such a file or has no such section with content.
std::optional<std::span<const unsigned char>> findSection(std::span<const unsigned char> image,
                                                          std::string_view name);

// The block's content, or nothing when it breaks the format.
std::optional<VersionInfo> parse(std::span<const unsigned char> block);

// The version block of the library file at `path`, or nothing when it cannot be read or has
// no valid block.
std::optional<VersionInfo> readVersionInfo(const std::string& path);

}  // namespace version_block
