// Exact access to values where the UTF-8 conversions and fxTypeOf are not enough: the kind of an
// object (array, date) and text by UTF-16 code units.
#include "runtime/engine/machine.h"

bool fxIsArray(txMachine* the, txSlot value) { return JSValueIsArray(the->context, value); }

bool fxIsDate(txMachine* the, txSlot value) { return JSValueIsDate(the->context, value); }

std::u16string fxToStringUTF16(txMachine* the, txSlot value) {
  JSValueRef exception = nullptr;
  JSStringRef text = JSValueToStringCopy(the->context, value, &exception);
  fxCheck(the, exception);
  JsString owner = JsString::adopt(text);
  const JSChar* units = JSStringGetCharactersPtr(text);
  return std::u16string(reinterpret_cast<const char16_t*>(units), JSStringGetLength(text));
}

txSlot fxStringUTF16(txMachine* the, std::u16string_view units) {
  JsString text = JsString::adopt(
      JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size()));
  return JSValueMakeString(the->context, text.get());
}
