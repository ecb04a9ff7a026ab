#include "database/btree/key_text.h"

namespace btree {

namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// 2 at the bytes C0 80 (U+0000), 3 at the three-byte form of a surrogate (ED A0 80 to ED BF BF),
// else 0.
size_t specialLength(std::string_view bytes, size_t i) {
  auto byteAt = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  if (byteAt(i) == 0xC0 && i + 1 < bytes.size() && byteAt(i + 1) == 0x80) return 2;
  if (byteAt(i) == 0xED && i + 2 < bytes.size() && (byteAt(i + 1) & 0xE0) == 0xA0 &&
      isContinuation(byteAt(i + 2))) {
    return 3;
  }
  return 0;
}

// REQUIRES: specialLength gave special.size() for these bytes.
char16_t specialUnit(std::string_view special) {
  if (special.size() == 2) return u'\0';
  return static_cast<char16_t>(0xD000 | ((special[1] & 0x3F) << 6) | (special[2] & 0x3F));
}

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

std::string keyText(txMachine* the, txSlot value) {
  return keyTextOf(fxToStringUTF16(the, value));
}

// Runs of plain UTF-8 between the NULs and lone surrogates are decoded by the engine, as every
// other text is; a key without either is one such run.
txSlot keyTextValue(txMachine* the, std::string_view bytes) {
  std::u16string units;
  size_t run = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t length = specialLength(bytes, i);
    if (length == 0) {
      ++i;
      continue;
    }
    units += fxToStringUTF16(the, fxString(the, bytes.substr(run, i - run)));
    units += specialUnit(bytes.substr(i, length));
    i += length;
    run = i;
  }
  if (run == 0) return fxString(the, bytes);
  units += fxToStringUTF16(the, fxString(the, bytes.substr(run)));
  return fxStringUTF16(the, units);
}

}  // namespace btree
