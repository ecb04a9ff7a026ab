// UTF-8 <-> UTF-16 conversion. Invalid input becomes U+FFFD; nothing is dropped silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
// Appends the UTF-8 bytes of one code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t c);
// Decodes the UTF-8 sequence at utf8[i]: its code point and length, or 0 as length when the
// bytes there do not begin a valid sequence (overlong, a surrogate, beyond U+10FFFF, cut short).
std::size_t decodeUtf8(std::string_view utf8, std::size_t i, char32_t* code);

// File names are bytes; scripts see them as text. A name's valid UTF-8 sequences become their
// characters; every other byte B (always 0x80 or above) becomes the lone surrogate U+DC00 + B,
// which valid UTF-8 never yields, so pathToUtf16 and utf16ToPath undo each other exactly.
std::u16string pathToUtf16(std::string_view bytes);
// The bytes of a path given as text: U+DC80..U+DCFF alone stand for the byte they carry; other
// lone surrogates become U+FFFD.
std::string utf16ToPath(std::u16string_view text);
