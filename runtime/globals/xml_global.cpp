// The global XML object: scripts' access to the XML form of values (xml_format.h).
//
//   XML.serialize(value)                  the XML text of `value`
//   XML.parse(text, [grammars], [flag])   the value of XML text (a string or bytes: an
//                                         ArrayBuffer or typed array); `grammars` an array of at
//                                         most kMaxGrammars grammars; `flag` the parse flag bits
//   XML.grammarsOnly                      flag bit: unknown elements are errors
//   XML.Grammar                           see xml_grammar.h
#include <string>
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime/globals/globals.h"
#include "runtime/globals/xml_format.h"
#include "runtime/globals/xml_grammar.h"
#include "runtime/globals/xml_serialize.h"

namespace {

void xmlSerialize(txMachine* the) {
  fxResult(the,
           fxString(the, serializeXml(the, fxArgc(the) > 0 ? fxArg(the, 0) : fxUndefined(the))));
}

void xmlParse(txMachine* the) {
  txSlot source = fxArg(the, 0);
  std::string text;
  void* bytes = nullptr;
  size_t size = 0;
  if (fxTypeOf(the, source) == kTypeString) {
    text = fxToString(the, source);
  } else if (fxGetBytes(the, source, &bytes, &size)) {
    text.assign(static_cast<const char*>(bytes), size);  // the bytes may move during the parse
  } else {
    fxThrowMessage(the, "TypeError", "XML.parse: expects a string or bytes");
  }

  // Protected: a getter may hand out grammars that nothing else holds.
  std::vector<txRemembered> held;
  std::vector<txSlot> grammars;
  txSlot list = fxArgc(the) > 1 ? fxArg(the, 1) : fxUndefined(the);
  if (fxIsObject(the, list)) {
    double count = fxToNumber(the, fxGetID(the, list, fxID(the, "length")));
    if (!(count >= 0 && count <= 1024)) {
      fxThrowMessage(the, "TypeError", "XML.parse: grammars must be an array");
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
      held.emplace_back(the, fxGetAt(the, list, i));
      grammars.push_back(held.back().get());
    }
  } else if (!fxIsUndefined(the, list) && fxTypeOf(the, list) != kTypeNull) {
    fxThrowMessage(the, "TypeError", "XML.parse: grammars must be an array");
  }
  int flag = fxArgc(the) > 2 ? fxToInteger(the, fxArg(the, 2)) : 0;
  fxResult(the, fxParseBuffer(the, text.data(), text.size(), "", 1, flag, grammars.data(),
                              static_cast<int>(grammars.size())));
}

}  // namespace

void defineXml(txMachine* the) {
  txSlot xml = fxNewObject(the);
  const int hidden = kAttrDontEnum;
  fxPutID(the, xml, fxID(the, "serialize"), fxNewHostFunction(the, xmlSerialize, 1, "serialize"),
          hidden, hidden);
  fxPutID(the, xml, fxID(the, "parse"), fxNewHostFunction(the, xmlParse, 3, "parse"), hidden,
          hidden);
  fxPutID(the, xml, fxID(the, "grammarsOnly"), fxInteger(the, kXmlGrammarsOnly),
          kAttrReadOnly | kAttrDontDelete, kAttrReadOnly | kAttrDontDelete | kAttrDontEnum);
  defineXmlGrammar(the, xml);
  fxPutID(the, fxGlobal(the), fxID(the, "XML"), xml, hidden, hidden);
  prepareXmlJsonForm(the);
}
