// The arguments of a start of the program: options for the runtime, and documents.
//
// Argument 0 is the program. After it, "--app NAME", "--app=NAME" select the application (see
// application.h); "--" ends the options; any other argument that begins with "-" (but is not "-"
// alone) before "--" is an option left to the application. An option the application declares
// as taking a value (`valueOptions`, without "=") takes the next argument as its value when it
// has none of its own: "--remove x" is the option "--remove=x", never the document "x". Every
// other non-empty argument names a document.
//
// Documents travel from a later start to the running instance as one file-argument block
// (NuvUtilsGetFileArgs), byte for byte through a shared section:
//
//   OFFSET  SIZE  DESCRIPTION
//      0      4   signature "NFA1"
//      4      4   document count N, unsigned, little-endian; at least 1
//      8      …   N paths, each the UTF-8 bytes of an absolute path (first byte '/', no NUL
//                 byte inside), followed by one NUL byte
//      …      …   zero bytes, none or more, up to the end of the block
//
// Paths are made absolute against the working directory of the start that named them, with "."
// components and repeated slashes removed; ".." stays, as a symbolic link may precede it. A
// block from another process is untrusted: parseFileArgs checks every rule above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kFileArgsSignature[4] = {'N', 'F', 'A', '1'};
inline constexpr std::size_t kFileArgsHeaderSize = 4 + 4;  // signature, count

struct StartArguments {
  std::vector<std::string> arguments;       // every argument after the program, as given
  std::optional<std::string> application;   // the value of --app
  std::vector<std::string> options;         // options for the application, as given
  std::vector<std::string> documents;       // absolute paths, in the order given
  bool valid = true;                        // false when --app lacks its value
};

// REQUIRES: argv holds argc non-null pointers.
StartArguments parseStartArguments(int argc, char** argv,
                                   const std::vector<std::string>& valueOptions = {});

// `path` made absolute against `workingDirectory` (itself absolute), as described above.
std::string absoluteDocumentPath(const std::string& path, const std::string& workingDirectory);

// The block for `documents` (absolute paths); empty when there are none.
std::vector<std::uint8_t> buildFileArgs(const std::vector<std::string>& documents);

// The documents of a block, or nothing when it breaks a rule of the format.
std::optional<std::vector<std::string>> parseFileArgs(const void* block, std::size_t size);
