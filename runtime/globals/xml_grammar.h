// Grammars: script objects that map element names of one namespace to prototypes.
//
//   new XML.Grammar(namespaceURI)   an empty grammar (the URI must be a non-empty string)
//   grammar.namespaceURI            read-only
//   grammar.add(name, prototype[, attributes])
//                                   maps element `name` to `prototype`; returns the grammar.
//                                   `attributes` (optional) declares the attributes (in no
//                                   namespace) the element may carry, each read into the
//                                   property of the same name: {skin: "string", x: "number",
//                                   shown: "boolean"}. An element with declared attributes
//                                   accepts no others besides those of the value format.
//
// Layout of a grammar object: `namespaceURI` and the hidden properties "@elements", an object
// without prototype from element names to prototypes, and "@attributes", one from element names
// to their declared attributes (objects without prototype from attribute names to types). `add` also marks the prototype with the
// hidden property kXmlElementLink, its registration {namespaceURI, name}; the serializer finds
// an object's element by reading that property through the object's prototype chain, so the
// nearest registered prototype wins and a later registration of a prototype replaces its
// earlier one.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "runtime-interface/nuv_engine.h"

// Types of declared attributes.
enum class XmlAttributeType { kString, kNumber, kBoolean };
// The type named by a declaration ("string", "number", "boolean"); false for any other text.
bool xmlAttributeTypeOf(std::string_view name, XmlAttributeType* type);

// Defines XML.Grammar on `xml` (the global XML object).
void defineXmlGrammar(txMachine* the, txSlot xml);

// The registration {namespaceURI, name} of the nearest registered prototype of `object`, or
// nullptr when none is registered.
txSlot xmlRegistrationOf(txMachine* the, txSlot object);

// The grammars of one parse, searched in the order given. Lives on the C++ stack during the
// parse; the grammar objects themselves must stay alive meanwhile (the caller holds them).
//
// What a grammar object made by XML.Grammar holds for a parse (its namespace URI and its two maps)
// is fixed once it is made: the three properties are read-only and cannot be deleted or
// redefined. The machine keeps that for the first 16 grammars made (they are protected from then
// on, so that no other object takes the address of one), and a set of them costs no engine call
// per grammar. Any other object given as a grammar is read every time.
class XmlGrammarSet {
 public:
  // Raises a TypeError for a value that is not a grammar.
  // REQUIRES: 0 <= count <= kMaxGrammars
  XmlGrammarSet(txMachine* the, const txSlot* grammars, int count);

  // The prototype mapped to `localName` in namespace `namespaceURI` by the first grammar that
  // has it, or nullptr. `*attributes` (when given) receives the element's declared attributes
  // (attribute name to type), or nullptr when it declares none.
  txSlot find(std::string_view namespaceURI, const char* localName,
              txSlot* attributes = nullptr) const;

 private:
  struct Entry {
    std::string_view namespaceURI;  // the machine's kept copy, or one of owned_
    txSlot elements;
    txSlot attributes;
  };
  txMachine* the_;
  std::array<Entry, kMaxGrammars> entries_;
  std::array<std::string, kMaxGrammars> owned_;  // namespace URIs of grammars not kept
  int count_;
};
