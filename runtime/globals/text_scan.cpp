// Scans of whole documents that scripts would otherwise run as several regular-expression passes
// over each text, added to the global Nuv:
//
//   Nuv.words(text, shortest, longest)
//       The distinct words of a text, separated by single spaces, in the order of their first
//       appearance: a word is a run of letters and digits, in lower case and without accents, of
//       shortest to longest units (runs of other lengths are dropped), as the engine folds text
//       (toLowerCase, normalize("NFD"), marks removed) and cuts it (/[^\p{L}\p{N}]+/u). Only
//       for text within Latin-1 and the general punctuation (U+2000 to U+206F), whose folding is
//       the table below; undefined for any other text, which the caller folds itself.
//   Nuv.roffWords(text, shortest, longest)
//       Nuv.words(Nuv.roffText(text), shortest, longest) in one call.
//   Nuv.roffText(text)
//       The text a reader sees in roff source (manual pages), as the passes below define it:
//       comment lines emptied, request names at line starts dropped, font and character escapes
//       removed. Any text; UTF-16 code units pass through unchanged.
//   Nuv.roffEscapes(text)
//       The text with font and character escapes removed only (passes 3 to 6 below): a line of
//       roff whose requests the caller handled itself.
//
// roffText gives exactly what these replacements give, applied in this order (s = "\n" + text,
// the leading "\n" dropped after the second):
//   1. /\n[.'][^\S\n]*\\"[^\n]*/g -> "\n"                 comment lines
//   2. /\n[.'][^\S\n]*[A-Za-z]{1,3}\b/g -> "\n"           request names
//   3. /\\f(\[[^\]\n]*\]|\(..|.)/g -> ""                   font escapes
//   4. /\\\(em|\\\(en/g -> "-", then /\\-/g -> "-"         dashes
//   5. /\\&|\\\//g -> ""                                   zero-width escapes
//   6. /\\(.)/g -> "$1"                                    other escapes keep their character
// runtime/tests/text_scan.test.js holds these expressions as the model and compares.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime/globals/globals.h"
#include "runtime/globals/word_table.h"

namespace {

using Text = std::u16string;

// What "." matches: any code unit but a line terminator.
bool isLineUnit(char16_t c) { return c != u'\n' && c != u'\r' && c != 0x2028 && c != 0x2029; }

// White space as "\s" has it, except "\n" ([^\S\n]).
bool isBlankNotNewline(char16_t c) {
  switch (c) {
    case u'\t': case 0x0B: case 0x0C: case u'\r': case u' ': case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A word character as "\b" has it without the u flag.
bool isWordUnit(char16_t c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; }

// A pass rewrites its text in place: it never writes more than it has read, so the write
// position w never passes the read position r. Units between two places where the pass acts are
// moved as a block.
class Pass {
 public:
  explicit Pass(Text& text) : s_(text) {}
  const Text& text() const { return s_; }
  size_t read() const { return r_; }
  // Keeps the units from the read position up to end.
  void keepUntil(size_t end) {
    if (w_ != r_) std::char_traits<char16_t>::move(&s_[w_], &s_[r_], end - r_);
    w_ += end - r_;
    r_ = end;
  }
  // Writes the units of `with` in place of the count units at the read position.
  // REQUIRES: with.size() <= count.
  void replace(size_t count, std::u16string_view with) {
    r_ += count;
    for (char16_t c : with) s_[w_++] = c;
  }
  ~Pass() {
    keepUntil(s_.size());
    s_.resize(w_);
  }

 private:
  Text& s_;
  size_t r_ = 0, w_ = 0;
};

// Passes 1 and 2. Both act on one line at a time (a line starts after "\n"; neither expression
// matches across a line's end) and pass 1 only empties lines, so one walk over the lines gives
// what the two give one after the other. The leading "\n" of s is the first line's start.
void removeCommentsAndRequests(Text& s) {
  Pass pass(s);
  for (size_t i = s.find(u'\n'); i != Text::npos; i = s.find(u'\n', i + 1)) {
    if (i + 1 >= s.size() || (s[i + 1] != u'.' && s[i + 1] != u'\'')) continue;
    size_t j = i + 2;
    while (j < s.size() && isBlankNotNewline(s[j])) ++j;
    size_t end = j;
    if (j + 1 < s.size() && s[j] == u'\\' && s[j + 1] == u'"') {
      end = s.find(u'\n', j);
      if (end == Text::npos) end = s.size();
    } else {
      while (end < s.size() && isAsciiLetter(s[end])) ++end;
      if (end == j || end - j > 3 || (end < s.size() && isWordUnit(s[end]))) continue;
    }
    pass.keepUntil(i + 1);
    pass.replace(end - i - 1, u"");
    if (end == s.size()) break;
    i = end - 1;
  }
}

// Pass 3: \f[name], \f(xy and \fx.
void removeFontEscapes(Text& s) {
  Pass pass(s);
  for (size_t i = s.find(u"\\f"); i != Text::npos; i = s.find(u"\\f", pass.read())) {
    pass.keepUntil(i);
    size_t count = 0;
    if (i + 2 < s.size()) {
      if (s[i + 2] == u'[') {
        size_t k = i + 3;
        while (k < s.size() && s[k] != u']' && s[k] != u'\n') ++k;
        if (k < s.size() && s[k] == u']') count = k + 1 - i;
      }
      if (!count && s[i + 2] == u'(' && i + 4 < s.size() && isLineUnit(s[i + 3]) &&
          isLineUnit(s[i + 4]))
        count = 5;
      if (!count && isLineUnit(s[i + 2])) count = 3;
    }
    if (count)
      pass.replace(count, u"");
    else
      pass.keepUntil(i + 1);
  }
}

// Passes 4 to 6: at each backslash, the first of `rules` whose sequence starts there is
// replaced; a backslash that starts none is kept.
struct Rule {
  std::u16string_view from, to;
};
template <size_t N>
void replaceEscapes(Text& s, const Rule (&rules)[N]) {
  Pass pass(s);
  for (size_t i = s.find(u'\\'); i != Text::npos; i = s.find(u'\\', pass.read())) {
    pass.keepUntil(i);
    std::u16string_view rest = std::u16string_view(s).substr(i);
    const Rule* match = nullptr;
    for (const Rule& rule : rules) {
      if (rest.substr(0, rule.from.size()) == rule.from) {
        match = &rule;
        break;
      }
    }
    if (match)
      pass.replace(match->from.size(), match->to);
    else
      pass.keepUntil(i + 1);
  }
}

// Pass 6: a backslash and the character after it become that character.
void removeOtherEscapes(Text& s) {
  Pass pass(s);
  for (size_t i = s.find(u'\\'); i != Text::npos; i = s.find(u'\\', pass.read())) {
    pass.keepUntil(i);
    if (i + 1 < s.size() && isLineUnit(s[i + 1]))
      pass.replace(2, std::u16string_view(&s[i + 1], 1));
    else
      pass.keepUntil(i + 1);
  }
}

// Passes 3 to 6.
void removeRoffEscapes(Text& s) {
  removeFontEscapes(s);
  static constexpr Rule kDashes[] = {{u"\\(em", u"-"}, {u"\\(en", u"-"}};
  replaceEscapes(s, kDashes);
  static constexpr Rule kDash[] = {{u"\\-", u"-"}};
  replaceEscapes(s, kDash);
  static constexpr Rule kZeroWidth[] = {{u"\\&", u""}, {u"\\/", u""}};
  replaceEscapes(s, kZeroWidth);
  removeOtherEscapes(s);
}

// The text a reader sees in the roff source `value` (passes 1 to 6).
Text roffReaderText(txMachine* the, txSlot value) {
  Text s = u"\n" + fxToStringUTF16(the, value);
  removeCommentsAndRequests(s);
  s.erase(0, 1);
  removeRoffEscapes(s);
  return s;
}

void nuvRoffText(txMachine* the) {
  fxResult(the, fxStringUTF16(the, roffReaderText(the, fxArg(the, 0))));
}

void nuvRoffEscapes(txMachine* the) {
  Text s = fxToStringUTF16(the, fxArg(the, 0));
  removeRoffEscapes(s);
  fxResult(the, fxStringUTF16(the, s));
}

// The distinct words met so far, as views into text that outlives the set.
class WordSet {
 public:
  // True when word was not in the set yet.
  bool insert(std::u16string_view word) {
    const auto next = static_cast<uint32_t>(words_.size());
    if (table_.findOrAdd(word, next, [&](uint32_t k) { return words_[k]; }) != next) return false;
    words_.push_back(word);
    return true;
  }

 private:
  WordTable table_;
  std::vector<std::u16string_view> words_;
};

// What a unit of U+0000 to U+00FF is in a word: itself in lower case without its accent (the
// engine's toLowerCase, then its canonical decomposition without the marks), or 0 for a unit
// that is neither letter nor digit. The letters and digits beyond ASCII keep one unit each:
// ª µ º and the superscript digits and fractions as they are, À-ß and à-ÿ as the base letter
// (æ ð ø þ ß have none and stay).
const std::array<char16_t, 256> kLatin1Folded = [] {
  std::array<char16_t, 256> table{};
  for (int c = 0; c < 128; ++c) {
    const int lower = c >= 'A' && c <= 'Z' ? c | 0x20 : c;
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
      table[static_cast<size_t>(c)] = static_cast<char16_t>(lower);
    }
  }
  for (char16_t c : {0xAA, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE}) table[c] = c;
  // U+00C0 to U+00FF; 0 at U+00D7 and U+00F7 (multiplication and division signs).
  const char16_t* bases =
      u"aaaaaa\u00e6ceeeeiiii\u00f0nooooo\0\u00f8uuuuy\u00fe\u00df"
      u"aaaaaa\u00e6ceeeeiiii\u00f0nooooo\0\u00f8uuuuy\u00fey";
  for (int c = 0xC0; c <= 0xFF; ++c) table[static_cast<size_t>(c)] = bases[c - 0xC0];
  return table;
}();

// The words of `text` as Nuv.words gives them, into `result`; false for text beyond Latin-1 and
// the general punctuation.
bool distinctWords(const Text& text, size_t shortest, size_t longest, Text* result) {
  // The text folded, every unit that is neither letter nor digit 0; the words are views into it.
  Text folded(text.size(), 0);
  const char16_t* from = text.data();
  char16_t* to = folded.data();
  for (size_t i = 0, n = text.size(); i < n; ++i) {
    const char16_t c = from[i];
    if (c <= 0xFF) {
      to[i] = kLatin1Folded[c];
    } else if (c < 0x2000 || c > 0x206F) {
      return false;
    }
  }
  WordSet seen;
  result->clear();
  result->reserve(folded.size() / 2);
  const char16_t* p = folded.data();
  const char16_t* const end = p + folded.size();
  while (p < end) {
    if (!*p) {
      ++p;
      continue;
    }
    const char16_t* start = p;
    while (p < end && *p) ++p;
    std::u16string_view word(start, static_cast<size_t>(p - start));
    if (word.size() >= shortest && word.size() <= longest && seen.insert(word)) {
      if (!result->empty()) *result += u' ';
      *result += word;
    }
  }
  return true;
}

// Nuv.words(text, shortest, longest), and with `roff` Nuv.roffWords: the words of roffText(text).
void words(txMachine* the, bool roff) {
  const Text text =
      roff ? roffReaderText(the, fxArg(the, 0)) : fxToStringUTF16(the, fxArg(the, 0));
  const size_t shortest = static_cast<size_t>(std::max(0, fxToInteger(the, fxArg(the, 1))));
  const size_t longest = static_cast<size_t>(std::max(0, fxToInteger(the, fxArg(the, 2))));
  Text result;
  if (distinctWords(text, shortest, longest, &result)) fxResult(the, fxStringUTF16(the, result));
}

void nuvWords(txMachine* the) { words(the, false); }
void nuvRoffWords(txMachine* the) { words(the, true); }

}  // namespace

void defineTextScan(txMachine* the, txSlot nuv) {
  fxSetID(the, nuv, fxID(the, "words"), fxNewHostFunction(the, nuvWords, 3, "words"));
  fxSetID(the, nuv, fxID(the, "roffWords"), fxNewHostFunction(the, nuvRoffWords, 3, "roffWords"));
  fxSetID(the, nuv, fxID(the, "roffText"), fxNewHostFunction(the, nuvRoffText, 1, "roffText"));
  fxSetID(the, nuv, fxID(the, "roffEscapes"),
          fxNewHostFunction(the, nuvRoffEscapes, 1, "roffEscapes"));
}
