/*
 * Tests the UTF conversions against a shared table of valid and malformed UTF-8, each with the
 * UTF-16 it should give. The same table drives the text and path round trips. Direct cases cover
 * lone surrogates and each encoding-length boundary.
 */
#include "runtime/core/utf.h"

#include <gtest/gtest.h>

namespace {

// Holds a UTF-8 input, the UTF-16 that utf8ToUtf16 must produce, and a name printed when a check
// fails.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// Each invalid sequence costs one U+FFFD; the character after it is kept.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "abc", u"abc"},
    {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
    {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"lone continuation byte", "a\x80" "b", u"a\uFFFDb"},
    {"lead byte cut short by ASCII", "\xE2\x82" "A", u"\uFFFDA"},
    {"lead byte cut short by another lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
    {"lead byte at the end", "ab\xF0\x9F\x98", u"ab\uFFFD"},
    {"overlong slash", "\xC0\xAF/", u"\uFFFD/"},
    {"overlong three bytes", "\xE0\x80\x80z", u"\uFFFDz"},
    {"encoded surrogate", "\xED\xA0\x80x", u"\uFFFDx"},
    {"above U+10FFFF", "\xF4\x90\x80\x80y", u"\uFFFDy"},
    {"bytes never valid", "\xFF\xFE" "c", u"\uFFFD\uFFFDc"},
    {"NUL is kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

TEST(Utf8ToUtf16, TableOfCases) {
  for (const Utf8Case& c : kUtf8Cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

// Checks that a lone high surrogate, one at the end, and a low before a high each cost one U+FFFD.
TEST(Utf16ToUtf8, PairsJoinAndLoneSurrogatesBecomeReplacement) {
  EXPECT_EQ(utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16ToUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
  const char16_t loneHigh[] = {u'a', 0xD83D, u'b'};
  EXPECT_EQ(utf16ToUtf8(std::u16string_view(loneHigh, 3)), "a\xEF\xBF\xBD" "b");
  const char16_t highAtEnd[] = {u'a', 0xD83D};
  EXPECT_EQ(utf16ToUtf8(std::u16string_view(highAtEnd, 2)), "a\xEF\xBF\xBD");
  const char16_t lowFirst[] = {0xDE00, 0xD83D, u'c'};
  EXPECT_EQ(utf16ToUtf8(std::u16string_view(lowFirst, 3)), "\xEF\xBF\xBD\xEF\xBF\xBD" "c");
}

// Starts from the decoded text, not the bytes, because malformed input does not survive; its
// replacement characters round-trip instead.
TEST(Utf, ValidTextRoundTrips) {
  for (const Utf8Case& c : kUtf8Cases) {
    std::u16string units = utf8ToUtf16(c.utf8);
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(units)), units) << c.name;
  }
}

// Each pair of cases sits on either side of a length step: 0x7F/0x80, 0x7FF/0x800 and
// 0xFFFF/0x10000.
TEST(AppendUtf8, EncodesAtEachLengthBoundary) {
  struct {
    char32_t c;
    const char* utf8;
  } cases[] = {{0x7F, "\x7F"},
               {0x80, "\xC2\x80"},
               {0x7FF, "\xDF\xBF"},
               {0x800, "\xE0\xA0\x80"},
               {0xFFFF, "\xEF\xBF\xBF"},
               {0x10000, "\xF0\x90\x80\x80"}};
  for (const auto& c : cases) {
    std::string out;
    appendUtf8(out, c.c);
    EXPECT_EQ(out, c.utf8) << std::hex << static_cast<uint32_t>(c.c);
  }
}

}  // namespace

// Every byte string is a file name: its text round-trips to the same bytes, and the text of a
// valid name is its ordinary UTF-8 decoding.
TEST(PathText, AnyBytesRoundTripAndValidNamesDecodeAsUtf8) {
  for (const Utf8Case& c : kUtf8Cases) {
    const std::u16string text = pathToUtf16(c.utf8);
    EXPECT_EQ(utf16ToPath(text), c.utf8) << c.name;
    // Cases that decode with replacements have no matching text, so only the byte round trip is
    // checked for them.
    if (c.utf16.find(u'\uFFFD') == std::u16string::npos) {
      EXPECT_EQ(text, c.utf16) << c.name;
    }
  }
  const char16_t escaped[] = {u'a', 0xDCFF, u'b', 0xDCC3};
  EXPECT_EQ(pathToUtf16("a\xFF" "b\xC3"), std::u16string(escaped, 4));
  // 0xDC10 lies below the escape range and 0xD800 is a lone high surrogate, so each becomes the
  // three bytes of U+FFFD.
  const char16_t loneOther[] = {u'x', 0xDC10, 0xD800};
  EXPECT_EQ(utf16ToPath(std::u16string_view(loneOther, 3)), "x\xEF\xBF\xBD\xEF\xBF\xBD");
}
