// Grammars: script objects that map element names of one namespace to prototypes.
//
//   new XML.Grammar(namespaceURI)   an empty grammar (the URI must be a non-empty string)
//   grammar.namespaceURI            read-only
//   grammar.add(name, prototype)    maps element `name` to `prototype`; returns the grammar
//
// Layout of a grammar object: `namespaceURI` and the hidden property "@elements", an object
// without prototype from element names to prototypes. `add` also marks the prototype with the
// hidden property kXmlElementLink, its registration {namespaceURI, name}; the serializer finds
// an object's element by reading that property through the object's prototype chain, so the
// nearest registered prototype wins and a later registration of a prototype replaces its
// earlier one.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "runtime-interface/nuv_engine.h"

// Defines XML.Grammar on `xml` (the global XML object).
void defineXmlGrammar(txMachine* the, txSlot xml);

// The registration {namespaceURI, name} of the nearest registered prototype of `object`, or
// nullptr when none is registered.
txSlot xmlRegistrationOf(txMachine* the, txSlot object);

// The grammars of one parse, searched in the order given. Lives on the C++ stack during the
// parse; the grammar objects themselves must stay alive meanwhile (the caller holds them).
class XmlGrammarSet {
 public:
  // Raises a TypeError for a value that is not a grammar.
  // REQUIRES: 0 <= count <= kMaxGrammars
  XmlGrammarSet(txMachine* the, const txSlot* grammars, int count);

  // The prototype mapped to `localName` in namespace `namespaceURI` by the first grammar that
  // has it, or nullptr.
  txSlot find(std::string_view namespaceURI, const char* localName) const;

 private:
  struct Entry {
    std::string namespaceURI;
    txSlot elements;
  };
  txMachine* the_;
  std::array<Entry, kMaxGrammars> entries_;
  int count_;
};
