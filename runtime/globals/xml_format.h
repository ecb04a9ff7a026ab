// The XML form of script values, written by fxSerializeBuffer and read by fxParseBuffer.
//
// A value is one element. Plain data uses elements in no namespace:
//
//   ELEMENT      VALUE                      CONTENT
//   undefined    undefined                  empty
//   null         null                       empty
//   boolean      true, false                "true" or "false"
//   number       any number                 shortest round-trip decimal, "-0", "NaN",
//                                           "Infinity" or "-Infinity"
//   string       a string                   the text (see Text below)
//   date         a Date                     its time value in milliseconds, as a number
//   array        an array                   one element per own enumerable property
//   object       any other object           one element per own enumerable property
//
// An object whose prototype, or a prototype further up its chain, is registered in a grammar is
// written as the element of the nearest such registration instead of `object`, in the grammar's
// namespace, with the same content. The root element declares the prefixes "n1", "n2"… of the
// namespaces used, in order of first use.
//
// Attributes of a value element (all in no namespace; the root carries neither `name` nor
// `index`):
//
//   ATTRIBUTE    ON                         MEANING
//   name         a property                 the property name (inside `array`: a property that
//                                           is not an index)
//   index        an element of an array     its index, written only when it is not the index
//                                           after the previous element's (holes, skipped values)
//   length       array                      the array's length, which keeps trailing holes
//   escaped      any value element          "1": `name` and the text of `string` use escapes
//
// An element of an array without `name` or `index` has the index after the previous element's
// (0 for the first).
//
// Text. Written as UTF-8 with &amp; &lt; &gt; &quot; and, so that XML line-end and attribute
// normalization keep them, &#xD; (and in attributes &#x9; &#xA;). Characters that XML 1.0 does
// not allow at all (controls other than tab, line feed and return, U+FFFE, U+FFFF and unpaired
// surrogates) are written, when a name or string holds one, as "\uXXXX" (four hex digits, one
// UTF-16 unit) with `escaped="1"` on the element; in that form a backslash is written "\\".
//
// Not written: properties whose value is a function, symbol-keyed and non-enumerable properties.
// An object met again inside itself (a cycle) and nesting deeper than kXmlMaxDepth raise an
// Error. An object reached twice by different paths is written twice and read back as two.
#pragma once

#include <cstdint>

// Parse flag bits (fxParseBuffer's `flag`, XML.parse's third argument).
enum : int {
  // An element that is neither plain data nor found in the grammars given is an error; without
  // this bit it is read as a plain object.
  kXmlGrammarsOnly = 1,
  kXmlKnownFlags = kXmlGrammarsOnly,
};

// Deepest nesting of value elements, root included, in either direction.
constexpr int kXmlMaxDepth = 1000;

// expat's separator between a namespace URI and a local name: a character no XML text can hold.
constexpr char kXmlNamespaceSeparator = '\x01';

// Hidden property of a registered prototype: its registration {namespaceURI, name}.
constexpr const char* kXmlElementLink = "@xmlElement";
