/*
 * Implements XML.Grammar objects and the lookup a parse makes over them. The constructor gives
 * each grammar two prototype-less maps as fixed hidden properties: element name to prototype, and
 * element name to declared attributes. It also records the first kGrammarsKept grammars,
 * protected, in the machine's KeptGrammars state. `add` fills both maps and marks the prototype
 * with its registration, which the serializer reads through xmlRegistrationOf. XmlGrammarSet
 * copies a kept grammar's URI and maps without engine calls, reads any other grammar's properties
 * once per parse, and `find` walks the entries in the order given.
 */
#include "runtime/globals/xml_grammar.h"

#include <cassert>

#include "runtime/engine/machine.h"
#include "runtime/globals/xml_format.h"
#include "runtime/globals/xml_text.h"

namespace {

constexpr const char* kElements = "@elements";
constexpr const char* kAttributes = "@attributes";
constexpr int kHiddenFixed = kAttrDontEnum | kAttrReadOnly | kAttrDontDelete;
constexpr int kAllAttributes = kAttrReadOnly | kAttrDontEnum | kAttrDontDelete;

// The element map of a grammar object, or nullptr when `grammar` is not one.
txSlot elementsOf(txMachine* the, txSlot grammar) {
  if (!fxIsObject(the, grammar)) return nullptr;
  txSlot elements = fxGetID(the, grammar, fxID(the, kElements));
  // Any object whose "@elements" is an object passes, not only one made by XML.Grammar;
  // XmlGrammarSet relies on this for grammars it does not keep.
  return fxIsObject(the, elements) ? elements : nullptr;
}

// What a parse takes from each of the first kGrammarsKept grammars made by XML.Grammar
// (XmlGrammarSet): those properties are fixed when the grammar is made, and the grammar is
// protected from then on (so that its maps live and no other object takes its address). Entries
// are only added, never replaced, so that a set made before a script ran still points at valid
// text after it.
constexpr size_t kGrammarsKept = 16;
struct KeptGrammars : txMachineState {
  struct Kept {
    txSlot grammar = nullptr;  // protected
    std::string namespaceURI;
    txSlot elements = nullptr;    // held by the grammar's fixed property
    txSlot attributes = nullptr;  // likewise
  };
  std::array<Kept, kGrammarsKept> kept;
  size_t count = 0;
  // Compares by slot identity over at most kGrammarsKept entries, which is why a kept grammar must
  // stay protected so its address is not reused.
  const Kept* find(txSlot grammar) const {
    for (size_t i = 0; i < count; ++i) {
      if (kept[i].grammar == grammar) return &kept[i];
    }
    return nullptr;
  }
  void add(txMachine* the, txSlot grammar, std::string namespaceURI, txSlot elements,
           txSlot attributes) {
    // Past kGrammarsKept the grammar is not kept at all, and each parse reads its properties
    // instead.
    if (count == kGrammarsKept) return;
    fxRemember(the, grammar);
    kept[count++] = {grammar, std::move(namespaceURI), elements, attributes};
  }
  void release(txMachine* the) override {
    // Unprotects every kept grammar and empties the list.
    for (size_t i = 0; i < count; ++i) fxForget(the, kept[i].grammar);
    count = 0;
  }
};

void grammarConstructor(txMachine* the) {
  txSlot self = fxThis(the);
  // Refuses an object that already has an element map, such as a grammar passed back into the
  // constructor.
  if (!fxIsHostObject(the, self) || fxHasID(the, self, fxID(the, kElements))) {
    fxThrowMessage(the, "TypeError", "XML.Grammar: use new XML.Grammar(namespaceURI)");
  }
  txSlot uri = fxArgc(the) > 0 ? fxArg(the, 0) : fxUndefined(the);
  // The empty string and any URI needing escapes are refused, so the URI can be written unchanged
  // in a namespace declaration.
  if (fxTypeOf(the, uri) != kTypeString || fxToString(the, uri).empty() ||
      xmlNeedsEscapes(fxToStringUTF16(the, uri))) {
    fxThrowMessage(the, "TypeError",
                   "XML.Grammar: the namespace URI must be a non-empty string of XML characters");
  }
  // Null prototypes keep names like "constructor" or "toString" from finding inherited values in
  // either map.
  txSlot elements = fxNewInstanceOf(the, fxNull(the));
  txSlot attributes = fxNewInstanceOf(the, fxNull(the));
  fxPutID(the, self, fxID(the, "namespaceURI"), uri, kAttrReadOnly | kAttrDontDelete,
          kAllAttributes);
  fxPutID(the, self, fxID(the, kElements), elements, kHiddenFixed, kAllAttributes);
  fxPutID(the, self, fxID(the, kAttributes), attributes, kHiddenFixed, kAllAttributes);
  // Recorded only after the three properties are put, so the kept maps are the fixed ones.
  fxMachineState<KeptGrammars>(the).add(the, self, fxToString(the, uri), elements, attributes);
}

// The attribute declarations of `add` as an object without prototype, or null for none.
txSlot declaredAttributes(txMachine* the, txSlot declarations) {
  // Null is stored in the attributes map for an element without declarations; since null is not an
  // object, XmlGrammarSet::find reports none.
  if (fxIsUndefined(the, declarations)) return fxNull(the);
  if (!fxIsObject(the, declarations)) {
    fxThrowMessage(the, "TypeError", "add: the attributes must be an object");
  }
  txSlot objectConstructor = fxGetID(the, fxGlobal(the), fxID(the, "Object"));
  txSlot names = fxCallID(the, objectConstructor, fxID(the, "keys"), {declarations});
  const uint32_t count = static_cast<uint32_t>(fxToNumber(the, fxGetID(the, names, fxID(the, "length"))));
  txSlot result = fxNewInstanceOf(the, fxNull(the));
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = fxToString(the, fxGetAt(the, names, i));
    // These four names are taken by the value format, and the reader handles them before it ever
    // consults declarations.
    if (!isXmlGrammarName(name) || name == "name" || name == "index" || name == "escaped" ||
        name == "length") {
      fxThrowMessage(the, "TypeError", "add: \"" + name + "\" cannot be a declared attribute");
    }
    txSlot type = fxGetID(the, declarations, fxID(the, name.c_str()));
    XmlAttributeType parsed;
    if (fxTypeOf(the, type) != kTypeString || !xmlAttributeTypeOf(fxToString(the, type), &parsed)) {
      fxThrowMessage(the, "TypeError", "add: attribute \"" + name +
                                           "\" must be declared \"string\", \"number\" or \"boolean\"");
    }
    // Stores the type text itself; readers parse it again with xmlAttributeTypeOf.
    fxSetID(the, result, fxID(the, name.c_str()), type);
  }
  return result;
}

void grammarAdd(txMachine* the) {
  txSlot self = fxThis(the);
  txSlot elements = elementsOf(the, self);
  if (!elements) fxThrowMessage(the, "TypeError", "add: not a grammar");
  txSlot name = fxArg(the, 0);
  txSlot prototype = fxArg(the, 1);
  // A non-string name becomes empty text and goes through the same check.
  std::string text = fxTypeOf(the, name) == kTypeString ? fxToString(the, name) : "";
  if (!isXmlGrammarName(text)) {
    fxThrowMessage(the, "TypeError",
                   "add: \"" + text + "\" is not an element name ([A-Za-z_][A-Za-z0-9._-]*)");
  }
  if (!fxIsObject(the, prototype))
    fxThrowMessage(the, "TypeError", "add: the prototype must be an object");
  txSlot attributes = declaredAttributes(the, fxArgc(the) > 2 ? fxArg(the, 2) : fxUndefined(the));

  // Adding a name again replaces its prototype and its declarations.
  fxSetID(the, elements, fxID(the, text.c_str()), prototype);
  fxSetID(the, fxGetID(the, self, fxID(the, kAttributes)), fxID(the, text.c_str()), attributes);
  txSlot registration = fxNewObject(the);
  fxSetID(the, registration, fxID(the, "namespaceURI"),
          fxGetID(the, self, fxID(the, "namespaceURI")));
  fxSetID(the, registration, fxID(the, "name"), name);
  // Example: after add("point", P), an object made by Object.create(P) is written as the grammar's
  // "point" element.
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
  // The lookup starts at the object's prototype, so a registered prototype's own mark does not
  // apply to the prototype object itself.
  txSlot prototype = fxGetPrototype(the, object);
  if (!fxIsObject(the, prototype)) return nullptr;
  txSlot registration = fxGetID(the, prototype, fxID(the, kXmlElementLink));
  return fxIsObject(the, registration) ? registration : nullptr;
}

bool xmlAttributeTypeOf(std::string_view name, XmlAttributeType* type) {
  if (name == "string") {
    *type = XmlAttributeType::kString;
  } else if (name == "number") {
    *type = XmlAttributeType::kNumber;
  } else if (name == "boolean") {
    *type = XmlAttributeType::kBoolean;
  } else {
    // `*type` is left unchanged on false.
    return false;
  }
  return true;
}

XmlGrammarSet::XmlGrammarSet(txMachine* the, const txSlot* grammars, int count)
    : the_(the), count_(count) {
  assert(count >= 0 && count <= kMaxGrammars);
  const KeptGrammars& kept = fxMachineState<KeptGrammars>(the);
  for (int i = 0; i < count; ++i) {
    // A kept grammar's string_view points into KeptGrammars, whose entries are never replaced.
    if (const KeptGrammars::Kept* grammar = kept.find(grammars[i])) {
      entries_[i] = {grammar->namespaceURI, grammar->elements, grammar->attributes};
      continue;
    }
    txSlot elements = elementsOf(the, grammars[i]);
    if (!elements) {
      fxThrowMessage(the, "TypeError", "XML: grammar " + std::to_string(i) + " is not a grammar");
    }
    // owned_ holds the text that the entry's string_view refers to for the set's lifetime.
    owned_[i] = fxToString(the, fxGetID(the, grammars[i], fxID(the, "namespaceURI")));
    // The attributes map is read as is; find checks that it is an object before using it.
    entries_[i] = {owned_[i], elements, fxGetID(the, grammars[i], fxID(the, kAttributes))};
  }
}

txSlot XmlGrammarSet::find(std::string_view namespaceURI, const char* localName,
                           txSlot* attributes) const {
  for (int i = 0; i < count_; ++i) {
    // When two grammars share a namespace, the first one mapping this name to an object wins; a
    // grammar without the name falls through to the next.
    if (entries_[i].namespaceURI != namespaceURI) continue;
    // The ID is computed only once a namespace matches.
    const txID id = fxID(the_, localName);
    txSlot prototype = fxGetID(the_, entries_[i].elements, id);
    if (!fxIsObject(the_, prototype)) continue;
    if (attributes) {
      // For a grammar that is not kept, "@attributes" may be missing or not an object; it then
      // counts as declaring nothing.
      txSlot declared = fxIsObject(the_, entries_[i].attributes)
                            ? fxGetID(the_, entries_[i].attributes, id)
                            : fxUndefined(the_);
      *attributes = fxIsObject(the_, declared) ? declared : nullptr;
    }
    return prototype;
  }
  return nullptr;
}
