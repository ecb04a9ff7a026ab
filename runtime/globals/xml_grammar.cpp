#include "runtime/globals/xml_grammar.h"

#include <cassert>

#include "runtime/globals/xml_format.h"
#include "runtime/globals/xml_text.h"

namespace {

constexpr const char* kElements = "@elements";
constexpr int kHiddenFixed = kAttrDontEnum | kAttrReadOnly | kAttrDontDelete;
constexpr int kAllAttributes = kAttrReadOnly | kAttrDontEnum | kAttrDontDelete;

// The element map of a grammar object, or nullptr when `grammar` is not one.
txSlot elementsOf(txMachine* the, txSlot grammar) {
  if (!fxIsObject(the, grammar)) return nullptr;
  txSlot elements = fxGetID(the, grammar, fxID(the, kElements));
  return fxIsObject(the, elements) ? elements : nullptr;
}

void grammarConstructor(txMachine* the) {
  txSlot self = fxThis(the);
  if (!fxIsHostObject(the, self) || fxHasID(the, self, fxID(the, kElements))) {
    fxThrowMessage(the, "TypeError", "XML.Grammar: use new XML.Grammar(namespaceURI)");
  }
  txSlot uri = fxArgc(the) > 0 ? fxArg(the, 0) : fxUndefined(the);
  if (fxTypeOf(the, uri) != kTypeString || fxToString(the, uri).empty() ||
      xmlNeedsEscapes(fxToStringUTF16(the, uri))) {
    fxThrowMessage(the, "TypeError",
                   "XML.Grammar: the namespace URI must be a non-empty string of XML characters");
  }
  fxPutID(the, self, fxID(the, "namespaceURI"), uri, kAttrReadOnly | kAttrDontDelete,
          kAllAttributes);
  fxPutID(the, self, fxID(the, kElements), fxNewInstanceOf(the, fxNull(the)), kHiddenFixed,
          kAllAttributes);
}

void grammarAdd(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot elements = elementsOf(the, self);
  if (!elements) fxThrowMessage(the, "TypeError", "add: not a grammar");
  txSlot name = fxArg(the, 0);
  txSlot prototype = fxArg(the, 1);
  std::string text = fxTypeOf(the, name) == kTypeString ? fxToString(the, name) : "";
  if (!isXmlGrammarName(text)) {
    fxThrowMessage(the, "TypeError",
                   "add: \"" + text + "\" is not an element name ([A-Za-z_][A-Za-z0-9._-]*)");
  }
  if (!fxIsObject(the, prototype))
    fxThrowMessage(the, "TypeError", "add: the prototype must be an object");

  fxSetID(the, elements, fxID(the, text.c_str()), prototype);
  txSlot registration = fxNewObject(the);
  fxSetID(the, registration, fxID(the, "namespaceURI"),
          fxGetID(the, self, fxID(the, "namespaceURI")));
  fxSetID(the, registration, fxID(the, "name"), name);
  fxPutID(the, prototype, fxID(the, kXmlElementLink), registration, kAttrDontEnum, kAllAttributes);
  fxResult(the, self);
}

}  // namespace

void defineXmlGrammar(txMachine* the, txSlot xml) {
  txSlot constructor = fxNewHostConstructor(the, grammarConstructor, 1, "Grammar");
  txSlot prototype = fxNewObject(the);
  fxPutID(the, constructor, fxID(the, "prototype"), prototype, kAttrDontEnum, kAttrDontEnum);
  fxPutID(the, prototype, fxID(the, "constructor"), constructor, kAttrDontEnum, kAttrDontEnum);
  fxPutID(the, prototype, fxID(the, "add"), fxNewHostFunction(the, grammarAdd, 2, "add"),
          kAttrDontEnum, kAttrDontEnum);
  fxPutID(the, xml, fxID(the, "Grammar"), constructor, kAttrDontEnum, kAttrDontEnum);
}

txSlot xmlRegistrationOf(txMachine* the, txSlot object) {
  txSlot prototype = fxGetPrototype(the, object);
  if (!fxIsObject(the, prototype)) return nullptr;
  txSlot registration = fxGetID(the, prototype, fxID(the, kXmlElementLink));
  return fxIsObject(the, registration) ? registration : nullptr;
}

XmlGrammarSet::XmlGrammarSet(txMachine* the, const txSlot* grammars, int count)
    : the_(the), count_(count) {
  assert(count >= 0 && count <= kMaxGrammars);
  for (int i = 0; i < count; ++i) {
    txSlot elements = elementsOf(the, grammars[i]);
    if (!elements) {
      fxThrowMessage(the, "TypeError", "XML: grammar " + std::to_string(i) + " is not a grammar");
    }
    entries_[i] = {fxToString(the, fxGetID(the, grammars[i], fxID(the, "namespaceURI"))), elements};
  }
}

txSlot XmlGrammarSet::find(std::string_view namespaceURI, const char* localName) const {
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].namespaceURI != namespaceURI) continue;
    txSlot prototype = fxGetID(the_, entries_[i].elements, fxID(the_, localName));
    if (fxIsObject(the_, prototype)) return prototype;
  }
  return nullptr;
}
