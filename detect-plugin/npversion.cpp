// npversion: lists the version block of a library file, or prints one of its strings, reading
// the file as browsers do (without loading it).
//
//   npversion FILE         one "name=value" line each: Translation (language and code page as
//                          eight hex digits), FixedFileVersion, FixedProductVersion, then the
//                          strings in the block's order
//   npversion FILE KEY     the value of the string KEY alone
//
// Exit status: 0; 1 when the file has no valid version block or no string KEY; 2 on misuse.

#include <cstdio>
#include <string>

#include "detect-plugin/version_reader.h"

namespace {

std::string dotted(const std::array<std::uint16_t, 4>& version) {
  return std::to_string(version[0]) + '.' + std::to_string(version[1]) + '.' +
         std::to_string(version[2]) + '.' + std::to_string(version[3]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: npversion FILE [KEY]\n");
    return 2;
  }
  const auto info = version_block::readVersionInfo(argv[1]);
  if (!info) {
    std::fprintf(stderr, "npversion: %s: no valid version block\n", argv[1]);
    return 1;
  }
  if (argc == 3) {
    for (const auto& [key, value] : info->strings) {
      if (key == argv[2]) {
        std::printf("%s\n", value.c_str());
        return 0;
      }
    }
    std::fprintf(stderr, "npversion: %s: no string %s\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("Translation=%04X%04X\n", info->header.language, info->header.codePage);
  std::printf("FixedFileVersion=%s\n", dotted(info->header.fileVersion).c_str());
  std::printf("FixedProductVersion=%s\n", dotted(info->header.productVersion).c_str());
  for (const auto& [key, value] : info->strings) {
    std::printf("%s=%s\n", key.c_str(), value.c_str());
  }
  return 0;
}
