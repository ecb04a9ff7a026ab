/*
 * Turns a start's command line into StartArguments and packs its documents into a binary block
 * handed between starts of the program. parseStartArguments sorts each argument into the
 * application choice, options or documents, making document paths absolute. buildFileArgs and
 * parseFileArgs write and check the block: a 4-byte signature, a 32-bit little-endian count, then
 * NUL-terminated absolute paths. NuvUtilsSetArgs keeps the block of this start in a global that
 * NuvUtilsGetFileArgs hands out.
 */
#include "runtime/main/file_args.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "runtime-interface/nuv_runtime.h"
#include "runtime/main/application.h"

namespace {

constexpr std::size_t kCountOffset = 4;
constexpr std::size_t kPathsOffset = 8;
static_assert(kPathsOffset == kFileArgsHeaderSize);
// Bounds the count a block can claim: each path takes at least 2 bytes.
constexpr std::size_t kSmallestPath = 2;  // "/" and its NUL

constexpr std::string_view kApplicationOption = "--app";

std::optional<std::string> workingDirectory() {
  std::string buffer(4096, '\0');
  // On ERANGE the buffer doubles and the call is retried; any other error, such as a removed
  // directory, gives no directory.
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  // Trims the buffer to the text getcwd wrote.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// The block of the last NuvUtilsSetArgs. Used from one thread, the launcher's.
std::vector<std::uint8_t> gFileArgs;

}  // namespace

std::string absoluteDocumentPath(const std::string& path, const std::string& workingDirectory) {
  // Empty and "." components are dropped while ".." is kept: "a//./b" in "/home/u" gives
  // "/home/u/a/b", and "x/../y" gives "/home/u/x/../y".
  const std::string joined = path.starts_with('/') ? path : workingDirectory + "/" + path;
  std::string result;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view component(joined.data() + start, end - start);
    if (!component.empty() && component != ".") {
      result += '/';
      result += component;
    }
    start = end + 1;
  }
  // Only a path with no remaining component, such as "/" or "/./", yields "/".
  return result.empty() ? "/" : result;
}

StartArguments parseStartArguments(int argc, char** argv,
                                   const std::vector<std::string>& valueOptions) {
  StartArguments result;
  const std::optional<std::string> directory = workingDirectory();
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Every argument is recorded as given, including "--", "--app" with its value and values taken
    // by value options.
    result.arguments.push_back(argument);
    // After "--" each non-empty argument is a document, even one such as "-x".
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == kApplicationOption) {
      // "--app" as the last argument marks the start invalid.
      if (i + 1 == argc) {
        result.valid = false;
      } else {
        result.application = argv[++i];
        result.arguments.push_back(*result.application);
      }
    } else if (!optionsEnded && argument.starts_with(std::string(kApplicationOption) + "=")) {
      result.application = argument.substr(kApplicationOption.size() + 1);
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      // With value option "--remove": "--remove a.txt" gives option "--remove=a.txt"; "--remove=a"
      // is kept as one option; a final "--remove" with no next argument is kept alone.
      const bool takesNext = argument.find('=') == std::string::npos && i + 1 < argc &&
                             std::find(valueOptions.begin(), valueOptions.end(), argument) !=
                                 valueOptions.end();
      if (takesNext) {
        result.arguments.push_back(argv[++i]);
        result.options.push_back(argument + "=" + argv[i]);
      } else {
        result.options.push_back(argument);
      }
    } else if (!argument.empty()) {
      // A relative path cannot be placed when the working directory is gone.
      if (argument[0] == '/' || directory) {
        result.documents.push_back(absoluteDocumentPath(argument, directory.value_or("/")));
      }
    }
  }
  return result;
}

std::vector<std::uint8_t> buildFileArgs(const std::vector<std::string>& documents) {
  // No documents give an empty block, for which NuvUtilsGetFileArgs returns null.
  if (documents.empty()) return {};
  std::vector<std::uint8_t> block(kFileArgsSignature, kFileArgsSignature + 4);
  const auto count = static_cast<std::uint32_t>(documents.size());
  // Little-endian: three documents give the bytes 03 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) block.push_back((count >> shift) & 0xFF);
  for (const std::string& path : documents) {
    block.insert(block.end(), path.begin(), path.end());
    block.push_back(0);
  }
  return block;
}

std::optional<std::vector<std::string>> parseFileArgs(const void* block, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  if (!bytes || size < kFileArgsHeaderSize ||
      std::memcmp(bytes, kFileArgsSignature, sizeof kFileArgsSignature) != 0) {
    return std::nullopt;
  }
  std::uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = (count << 8) | bytes[kCountOffset + i];
  // A count of zero is rejected, as is one the bytes cannot hold: a 14-byte block allows at most
  // (14 - 8) / 2 = 3 paths.
  if (count == 0 || count > (size - kPathsOffset) / kSmallestPath) return std::nullopt;

  std::vector<std::string> documents;
  documents.reserve(count);
  std::size_t offset = kPathsOffset;
  for (std::uint32_t i = 0; i < count; ++i) {
    const void* end = std::memchr(bytes + offset, 0, size - offset);
    if (!end) return std::nullopt;
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) -
                                                 (bytes + offset));
    // Each path must be non-empty and start with '/'.
    if (length == 0 || bytes[offset] != '/') return std::nullopt;
    documents.emplace_back(reinterpret_cast<const char*>(bytes + offset), length);
    offset += length + 1;
  }
  // Bytes after the last path are allowed only when all are zero.
  for (; offset < size; ++offset) {
    if (bytes[offset] != 0) return std::nullopt;
  }
  return documents;
}

extern "C" {

void NuvUtilsSetArgs(int argc, char** argv) {
  // Uses the application's value options, so a value taken by an option such as "--remove a.txt"
  // is not counted as a document.
  gFileArgs = buildFileArgs(startArguments(argc, argv).documents);
}

const void* NuvUtilsGetFileArgs(size_t* size) {
  if (size) *size = gFileArgs.size();
  // Null when the last start named no documents, with *size then 0.
  return gFileArgs.empty() ? nullptr : gFileArgs.data();
}

}  // extern "C"
