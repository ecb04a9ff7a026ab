/*
 * Converts between UTF-8 and UTF-16, and between file-name bytes and UTF-16 text. Encoding goes
 * through appendUtf8 and appendUtf16, which each take one code point, and decodeUtf8 reads one
 * sequence, reporting failure as length 0. Text conversion turns each malformed sequence into
 * U+FFFD. Path conversion turns each undecodable byte into a low surrogate and back, so the bytes
 * survive a round trip. No state is shared, and each function builds a new string.
 */
#include "runtime/core/utf.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

// The byte count follows the value: under 0x80 one byte, under 0x800 two, under 0x10000 three,
// else four. U+20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Code points from U+10000 up split into a pair. For U+1F600, 0xF600 gives high 0xD83D and low
// 0xDE00.
void appendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

}  // namespace

// i must be below utf8.size(). The length check before each continuation byte keeps all reads
// inside the view.
std::size_t decodeUtf8(std::string_view utf8, std::size_t i, char32_t* code) {
  const unsigned char b = static_cast<unsigned char>(utf8[i]);
  if (b < 0x80) {
    *code = b;
    return 1;
  }
  char32_t c;
  int extra;
  char32_t minimum;
  if ((b & 0xE0) == 0xC0) {
    c = b & 0x1F, extra = 1, minimum = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    c = b & 0x0F, extra = 2, minimum = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    c = b & 0x07, extra = 3, minimum = 0x10000;
  } else {
    return 0;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
  }
  // The per-length minimum rejects overlong forms: C0 AF decodes to 0x2F, which is below 0x80.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *code = c;
  return static_cast<std::size_t>(extra) + 1;
}

std::u16string pathToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    const std::size_t length = decodeUtf8(bytes, i, &c);
    if (length == 0) {
      // decodeUtf8 accepts every byte below 0x80, so only bytes 0x80..0xFF reach this line, as
      // U+DC80..U+DCFF.
      out += static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      appendUtf16(out, c);
      i += length;
    }
  }
  return out;
}

std::string utf16ToPath(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A valid pair is joined before the escape test, so a low surrogate that follows a high one is
    // never read as an escaped byte.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out += static_cast<char>(c & 0xFF);
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    int extra;
    char32_t minimum;
    if (b < 0x80) {
      // A run of ASCII bytes goes over in one block.
      size_t end = i + 1;
      while (end < n && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
      const size_t at = out.size();
      out.resize(at + (end - i));
      for (size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char16_t>(utf8[k]);
      i = end;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, extra = 1, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, extra = 3, minimum = 0x10000;
    } else {
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    // On failure, j is the byte that broke the sequence. In C3 C3 A9, the first C3 costs one
    // U+FFFD and decoding restarts at the second.
    if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<char16_t>(kReplacement);
      i = j;  // resume at the first byte that did not continue the sequence
      continue;
    }
    appendUtf16(out, c);
    i = j;
  }
  return out;
}

// A pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A
// lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}
