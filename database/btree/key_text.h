// Key text: the bytes a string key is stored, compared and matched as. It is the key's UTF-8
// form, except for the two kinds of code unit UTF-8 has no bytes for:
//
//   UNITS                  BYTES
//   U+0000                 C0 80           (so no key holds a NUL byte, which ends a key field)
//   unpaired surrogate     ED A0 80 ... ED BF BF   (the unit's own three-byte form)
//
// Every other character is standard UTF-8, so keys without NUL or lone surrogates keep the bytes
// they always had. Distinct strings have distinct key texts, and the bytes order NUL after every
// other ASCII character.
#pragma once

#include <string>
#include <string_view>

#include "runtime-interface/nuv_engine.h"

namespace btree {

std::string keyTextOf(std::u16string_view units);

// The key text of a script value converted to a string.
std::string keyText(txMachine* the, txSlot value);
// The script string of a key text. Bytes that form no character (a key cut inside one) become
// U+FFFD, as in any UTF-8 text the engine decodes.
txSlot keyTextValue(txMachine* the, std::string_view bytes);

}  // namespace btree
