#include "database/btree/key_text.h"

namespace btree {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void appendThreeBytes(std::string& out, char32_t c) {
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

std::string keyTextOf(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c == 0) {
      out += "\xC0\x80";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (isHighSurrogate(c) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      char32_t point = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      appendThreeBytes(out, c);  // lone surrogates included
    }
  }
  return out;
}

std::u16string unitsOfKeyText(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  auto byteAt = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  while (i < n) {
    unsigned char lead = byteAt(i);
    int extra;
    char32_t c, minimum;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    if (lead == 0xC0 && i + 1 < n && byteAt(i + 1) == 0x80) {
      out += u'\0';
      i += 2;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F, extra = 1, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F, extra = 2, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07, extra = 3, minimum = 0x10000;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    for (int k = 0; k < extra && j < n && isContinuation(byteAt(j)); ++k, ++j) {
      c = (c << 6) | (byteAt(j) & 0x3F);
    }
    if (j - i != size_t(extra) + 1 || c < minimum || c > 0x10FFFF) {
      out += kReplacement;
      i = j;  // resume at the first byte that did not continue the sequence
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);  // a surrogate's three-byte form gives the unit back
    }
    i = j;
  }
  return out;
}

std::string keyText(txMachine* the, txSlot value) {
  return keyTextOf(fxToStringUTF16(the, value));
}

txSlot keyTextValue(txMachine* the, std::string_view bytes) {
  return fxStringUTF16(the, unitsOfKeyText(bytes));
}

}  // namespace btree
