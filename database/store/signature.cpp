// xdbAtom.signatureIO: four-character codes between text and integers.
#include <string>

#include "database/extension-frame/host.h"
#include "database/store/store_host.h"

namespace {

// The code points of the first `limit` characters of UTF-8 text (fewer when the text is shorter).
std::u32string firstCharacters(const std::string& text, size_t limit) {
  std::u32string result;
  for (size_t i = 0; i < text.size() && result.size() < limit;) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    size_t j = i + 1;
    for (int k = 0; k < extra && j < text.size(); ++k, ++j) {
      c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    result += c;
    i = j;
  }
  return result;
}

void appendCharacter(std::string& text, unsigned char c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else {  // a byte above ASCII stands for the character of the same number
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void signatureParse(txMachine* the) {
  std::u32string characters = firstCharacters(fxToString(the, fxArg(the, 0)), 4);
  if (characters.size() < 4) return;
  uint32_t code = 0;
  for (char32_t c : characters) code = (code << 8) | (c & 0xFF);
  fxResult(the, fxInteger(the, static_cast<int32_t>(code)));
}

void signatureSerialize(txMachine* the) {
  txSlot argument = fxArg(the, 0);
  if (fxIsUndefined(the, argument)) return;
  uint32_t code = static_cast<uint32_t>(fxToInteger(the, argument));
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = static_cast<unsigned char>(code >> shift);
    if (c == 0) break;
    appendCharacter(text, c);
  }
  fxResult(the, fxString(the, text));
}
