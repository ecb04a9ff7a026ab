#include "runtime/globals/xml_text.h"

#include <charconv>
#include <cmath>

#include "runtime/core/utf.h"

namespace {

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// XML 1.0 Char, for a code point (a paired surrogate already combined).
bool isXmlChar(char32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  return !isSurrogate(c) && c != 0xFFFE && c != 0xFFFF;
}

// The code point at `i`, combining a surrogate pair; `*width` gets its unit count.
char32_t codePointAt(std::u16string_view text, size_t i, size_t* width) {
  char32_t c = text[i];
  *width = 1;
  // Only a high surrogate (D800–DBFF) followed by a low one combines: D83D DE00 gives 0x10000 +
  // (0x3D << 10) + 0x200 = 0x1F600 with width 2. A lone surrogate comes back as itself with width
  // 1.
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    *width = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  return c;
}

void appendUnitEscape(std::string& out, char16_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isPlainAscii(char16_t c) {
  return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\\';
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

template <typename Char>
bool parseIndex(std::basic_string_view<Char> text, uint32_t* index) {
  // Rejects empty text, a leading zero other than "0" itself, and more than 10 digits, the length
  // of 2^32 - 1; ten digits still fit in the uint64_t accumulator.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  uint64_t value = 0;
  for (Char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // 4294967295 is not an array index, so the largest value accepted is 4294967294.
  if (value >= 0xFFFFFFFFu) return false;
  *index = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool xmlNeedsEscapes(std::u16string_view text) {
  for (size_t i = 0, width = 0; i < text.size(); i += width) {
    if (!isXmlChar(codePointAt(text, i, &width))) return true;
  }
  return false;
}

bool hasSymbolForm(std::u16string_view name) {
  for (size_t i = 0, width = 0; i < name.size(); i += width) {
    char32_t c = codePointAt(name, i, &width);
    // A paired surrogate has already combined above 0xFFFF, so only an unpaired one is caught
    // here.
    if (c == 0 || isSurrogate(c)) return false;
  }
  return true;
}

void appendXmlText(std::string& out, std::u16string_view text, XmlTextPlace place, bool escaped) {
  const bool attribute = place == XmlTextPlace::kAttribute;
  for (size_t i = 0, width = 0; i < text.size(); i += width) {
    // Printable ASCII but the characters below is written as it is, a run at a time.
    size_t run = i;
    while (run < text.size() && isPlainAscii(text[run])) ++run;
    // width covers the whole run, so the loop resumes at the first unit that needs a closer look.
    if (run > i) {
      size_t at = out.size();
      out.resize(at + (run - i));
      for (size_t k = i; k < run; ++k) out[at++] = static_cast<char>(text[k]);
      width = run - i;
      continue;
    }
    char32_t c = codePointAt(text, i, &width);
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      // Quotes, tabs and line feeds become references only in attributes, where an XML parser
      // would otherwise normalize tab and line feed to spaces. A carriage return is always a
      // reference, since parsers turn a literal one into a line feed.
      case '"':
        out += attribute ? "&quot;" : "\"";
        continue;
      case '\r':
        out += "&#xD;";
        continue;
      case '\t':
        out += attribute ? "&#x9;" : "\t";
        continue;
      case '\n':
        out += attribute ? "&#xA;" : "\n";
        continue;
      case '\\':
        out += escaped ? "\\\\" : "\\";
        continue;
      default:
        break;
    }
    if (isXmlChar(c)) {
      appendUtf8(out, c);
    } else {
      appendUnitEscape(out, static_cast<char16_t>(c));
    }
  }
}

bool decodeXmlEscapes(std::string_view text, std::u16string& out) {
  size_t runStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    out += utf8ToUtf16(text.substr(runStart, i - runStart));
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += u'\\';
      i += 1;
    } else if (i + 5 < text.size() && text[i + 1] == 'u') {
      int unit = 0;
      for (size_t k = i + 2; k < i + 6; ++k) {
        int digit = hexValue(text[k]);
        if (digit < 0) return false;
        unit = unit * 16 + digit;
      }
      out += static_cast<char16_t>(unit);
      i += 5;
    } else {
      return false;
    }
    runStart = i + 1;
  }
  out += utf8ToUtf16(text.substr(runStart));
  return true;
}

bool isXmlGrammarName(std::string_view name) {
  if (name.empty() || !(isAsciiLetter(name[0]) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

void appendXmlNumber(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "NaN";
  } else if (std::isinf(number)) {
    out += number < 0 ? "-Infinity" : "Infinity";
  } else {
    char digits[32];
    // Without a format argument, to_chars gives the shortest form that reads back as the same
    // double, "-0" included.
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, end);
  }
}

bool parseXmlNumber(std::string_view text, double* number) {
  text = trimXmlSpace(text);
  if (text == "NaN") {
    *number = std::nan("");
  } else if (text == "Infinity") {
    *number = INFINITY;
  } else if (text == "-Infinity") {
    *number = -INFINITY;
  } else {
    // from_chars would also take spellings such as inf and nan. Requiring a digit, '-' or '.'
    // first limits those values to the three exact forms above and rejects a leading '+'.
    if (text.empty() || !(isAsciiDigit(text[0]) || text[0] == '-' || text[0] == '.')) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    // The whole trimmed text must be consumed, so "1x" fails, and so does a value outside double
    // range.
    return error == std::errc() && end == text.data() + text.size();
  }
  return true;
}

bool parseArrayIndex(std::u16string_view text, uint32_t* index) { return parseIndex(text, index); }
bool parseArrayIndex(std::string_view text, uint32_t* index) { return parseIndex(text, index); }

std::string_view trimXmlSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r";
  size_t first = text.find_first_not_of(kSpace);
  // Empty or all-whitespace text gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}
