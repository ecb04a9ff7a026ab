// UTF-8 <-> UTF-16 conversion. Invalid input becomes U+FFFD; nothing is dropped silently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
// Appends the UTF-8 bytes of one code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t c);
