#include "database/btree/key_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace btree {
namespace {

struct KeyTextCase {
  std::u16string units;
  std::string bytes;
};

// Standard UTF-8 except for NUL and unpaired surrogates. (Reading keys back is covered by the
// database's key suite, through the engine.)
TEST(KeyTextTest, EncodesEveryKindOfUnit) {
  const KeyTextCase cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(u"a\0b", 3), "a\xC0\x80" "b"},
      {std::u16string(1, u'\0'), "\xC0\x80"},
      {u"\xD800", "\xED\xA0\x80"},
      {u"\xDFFF", "\xED\xBF\xBF"},
      {u"x\xDC00\xD800", "x\xED\xB0\x80\xED\xA0\x80"},  // a low then a high surrogate: no pair
      {u"\xD83D", "\xED\xA0\xBD"},                      // a high surrogate at the end
  };
  for (const KeyTextCase& c : cases) {
    std::string bytes = keyTextOf(c.units);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
  }
}

// Strings that differ only in a NUL, its absence, or which lone surrogate they hold used to share
// bytes (a key cut at its NUL, every lone surrogate as U+FFFD); now each has its own.
TEST(KeyTextTest, DistinctStringsHaveDistinctBytes) {
  const std::u16string strings[] = {
      u"a", std::u16string(u"a\0", 2), std::u16string(u"a\0b", 3), u"a\xD800", u"a\xDBFF",
      u"a\xDC00", u"a\xFFFD", u"a\xD800\xDC00",
  };
  std::set<std::string> seen;
  for (const std::u16string& s : strings) EXPECT_TRUE(seen.insert(keyTextOf(s)).second);
}

}  // namespace
}  // namespace btree
