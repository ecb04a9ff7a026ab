/*
 * Tests the charset conversion of arguments, the argument vector's ownership of its text and its
 * null end, and the program's own file name.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, LocaleTextBecomesUtf8) {
  const struct {
    const char* codeset;
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"UTF-8", "B\xC3\xBC" "cher", "B\xC3\xBC" "cher"},
      // Bytes that are not UTF-8 still name a file: they pass unchanged.
      {"UTF-8", "\xFF\xFE", "\xFF\xFE"},
      {"ANSI_X3.4-1968", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"ISO-8859-15", "\xA4", "\xE2\x82\xAC"},
      {"NO-SUCH-CODESET", "abc", std::nullopt},
  };
  // An unknown codeset gives nothing because iconv_open fails; Utf8Arguments then keeps the
  // original bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(localeTextToUtf8(c.text, c.codeset), c.expected) << c.codeset << " " << c.text;
  }
}

TEST(CommandLine, ArgumentVectorOwnsItsTextAndEndsWithNull) {
  std::string program = "bramwick", document = "/tmp/B\xC3\xBC" "cher 日本.txt";
  char* argv[] = {program.data(), document.data(), nullptr};
  Utf8Arguments arguments(2, argv);
  program[0] = 'X';  // the vector holds copies
  ASSERT_EQ(arguments.count(), 2);
  EXPECT_STREQ(arguments.vector()[0], "bramwick");
  EXPECT_STREQ(arguments.vector()[1], document.c_str());
  EXPECT_EQ(arguments.vector()[2], nullptr);
}

TEST(CommandLine, ModuleFileNameIsTheExecutablesName) {
  // Matches the name of this test executable, so renaming the test target breaks this expectation.
  EXPECT_EQ(moduleFileName(), "platform_command_line_test");
}

}  // namespace
