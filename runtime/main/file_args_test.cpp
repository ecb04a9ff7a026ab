/*
 * Tests the start-argument and file-argument code of file_args.h: path normalization against a
 * fixed working directory, the split of argv into application, options and documents, the exact
 * bytes of a built block, the round trip through NuvUtilsSetArgs and NuvUtilsGetFileArgs, and the
 * rejection of malformed blocks. Most tests are table-driven and label each failure with its
 * input. Where argv is built, its pointers point into the strings themselves, so those strings
 * must outlive every call that reads them.
 */
#include "runtime/main/file_args.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime-interface/nuv_runtime.h"

namespace {

using Strings = std::vector<std::string>;

// The directory that relative documents in the expected results are built on; empty when getcwd
// fails, for example on a path longer than the 4096-byte buffer.
std::string currentDirectory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Pointers into `arguments` followed by a null, as a C argv; the strings must not change or go
// away while it is used, and callers pass argc without the null.
std::vector<char*> argvOf(Strings& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// "." and doubled or trailing slashes vanish, ".." is kept, an absolute path ignores the working
// directory, and non-ASCII bytes pass through unchanged.
TEST(FileArgs, PathsAreMadeAbsoluteWithoutResolvingDotDot) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"doc.xdb", "/home/u/doc.xdb"},
      {"./a/./b", "/home/u/a/b"},
      {"a//b/", "/home/u/a/b"},
      {"../shared/x", "/home/u/../shared/x"},
      {"/abs/./path", "/abs/path"},
      {"Bücher 日本.txt", "/home/u/Bücher 日本.txt"},
      {".", "/home/u"},
  };
  for (const auto& c : cases) EXPECT_EQ(absoluteDocumentPath(c.path, "/home/u"), c.expected);
  // With the root as working directory, "." gives "/" alone, not an empty string or "//".
  EXPECT_EQ(absoluteDocumentPath(".", "/"), "/");
}

TEST(FileArgs, OptionsAreSetApartFromDocuments) {
  const std::string here = currentDirectory();
  const struct {
    Strings arguments;
    Strings documents;
    const char* application;
    Strings options;
    bool valid;
  } cases[] = {
      {{"prog"}, {}, nullptr, {}, true},
      {{"prog", "a.xdb", "/b"}, {here + "/a.xdb", "/b"}, nullptr, {}, true},
      {{"prog", "--app", "echo", "doc"}, {here + "/doc"}, "echo", {}, true},
      {{"prog", "--app=/x/y", "doc"}, {here + "/doc"}, "/x/y", {}, true},
      {{"prog", "--app"}, {}, nullptr, {}, false},
      {{"prog", "-v", "--flag=1", "-", "doc"}, {here + "/-", here + "/doc"}, nullptr,
       {"-v", "--flag=1"}, true},
      {{"prog", "--", "--app", "-x", ""}, {here + "/--app", here + "/-x"}, nullptr, {}, true},
      // --remove takes a value (below): the next argument is its value, never a document.
      {{"prog", "--remove", "x.txt", "y.txt"}, {here + "/y.txt"}, nullptr, {"--remove=x.txt"}, true},
      {{"prog", "--remove=x.txt", "y.txt"}, {here + "/y.txt"}, nullptr, {"--remove=x.txt"}, true},
      {{"prog", "--remove", "--", "y"}, {here + "/y"}, nullptr, {"--remove=--"}, true},
      {{"prog", "y", "--remove"}, {here + "/y"}, nullptr, {"--remove"}, true},
      {{"prog", "--other", "x"}, {here + "/x"}, nullptr, {"--other"}, true},
  };
  // Only --remove takes a value here, so "--other x" leaves "x" a document, while "--remove --"
  // takes "--" as the value and does not end the options.
  const Strings valueOptions = {"--remove"};
  // Each case is copied because argvOf needs mutable strings and `cases` is const.
  for (auto c : cases) {
    std::vector<char*> argv = argvOf(c.arguments);
    const StartArguments parsed = parseStartArguments(static_cast<int>(c.arguments.size()),
                                                      argv.data(), valueOptions);
    const std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.documents, c.documents) << label;
    EXPECT_EQ(parsed.application.has_value(), c.application != nullptr) << label;
    if (c.application && parsed.application) {
      EXPECT_EQ(*parsed.application, c.application);
    }
    EXPECT_EQ(parsed.options, c.options) << label;
    EXPECT_EQ(parsed.valid, c.valid) << label;
    // `arguments` keeps everything after argv[0] as given, the empty string and "--" included.
    EXPECT_EQ(parsed.arguments, Strings(c.arguments.begin() + 1, c.arguments.end())) << label;
  }
}

TEST(FileArgs, BlockLayoutIsFixed) {
  // Count 2 as little-endian bytes, then each path's UTF-8 bytes (é is C3 A9) and a NUL, with no
  // padding added.
  const std::vector<std::uint8_t> block = buildFileArgs({"/a", "/é"});
  const std::vector<std::uint8_t> expected = {'N', 'F', 'A', '1', 2, 0, 0, 0,
                                              '/', 'a', 0, '/', 0xC3, 0xA9, 0};
  EXPECT_EQ(block, expected);
  // No documents gives no block at all, not a header with count 0, which parseFileArgs rejects.
  EXPECT_TRUE(buildFileArgs({}).empty());
}

// The block reflects only the latest NuvUtilsSetArgs: a start without documents clears it to null
// and size 0, even though --app and -v are present.
TEST(FileArgs, SetArgsKeepsTheBlockOfTheLastCallOnly) {
  Strings withDocuments = {"prog", "--app", "x", "/docs/Bücher.xdb", "/docs/b"};
  std::vector<char*> argv = argvOf(withDocuments);
  NuvUtilsSetArgs(static_cast<int>(withDocuments.size()), argv.data());
  std::size_t size = 0;
  const void* block = NuvUtilsGetFileArgs(&size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(parseFileArgs(block, size), (Strings{"/docs/Bücher.xdb", "/docs/b"}));

  Strings without = {"prog", "--app", "x", "-v"};
  argv = argvOf(without);
  NuvUtilsSetArgs(static_cast<int>(without.size()), argv.data());
  EXPECT_EQ(NuvUtilsGetFileArgs(&size), nullptr);
  EXPECT_EQ(size, 0u);
}

// With the s suffix on the literals below, embedded NUL bytes survive into the copy.
std::vector<std::uint8_t> bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Blocks come from another process: each rule of the format is checked.
TEST(FileArgs, MalformedBlocksAreRejected) {
  using namespace std::string_literals;
  // Each rejected case breaks one rule: "count past the end" claims 3 paths but holds 2; "bytes
  // after the paths" has a non-zero byte where only zero padding may follow the counted path.
  const struct {
    const char* what;
    std::string block;
    bool accepted;
  } cases[] = {
      {"well formed", "NFA1\x02\0\0\0/a\0/bc\0"s, true},
      {"zero padding", "NFA1\x01\0\0\0/a\0\0\0\0\0"s, true},
      {"empty", ""s, false},
      {"short header", "NFA1\x01\0\0"s, false},
      {"bad signature", "NFA2\x01\0\0\0/a\0"s, false},
      {"no documents", "NFA1\0\0\0\0"s, false},
      {"count past the end", "NFA1\x03\0\0\0/a\0/b\0"s, false},
      {"huge count", "NFA1\xff\xff\xff\xff/a\0"s, false},
      {"unterminated path", "NFA1\x01\0\0\0/abc"s, false},
      {"empty path", "NFA1\x02\0\0\0\0/a\0"s, false},
      {"relative path", "NFA1\x01\0\0\0a/b\0"s, false},
      {"bytes after the paths", "NFA1\x01\0\0\0/a\0/b\0"s, false},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> block = bytes(c.block);
    const auto parsed = parseFileArgs(block.data(), block.size());
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.what;
  }
  // 4 signature + 4 count + 3 ("/a\0") + 4 ("/bc\0") = 15 bytes, parsed to the paths in order.
  EXPECT_EQ(parseFileArgs(bytes("NFA1\x02\0\0\0/a\0/bc\0"s).data(), 15),
            (Strings{"/a", "/bc"}));
  // A null block of size 0 is rejected like the empty block.
  EXPECT_FALSE(parseFileArgs(nullptr, 0));
}

}  // namespace
