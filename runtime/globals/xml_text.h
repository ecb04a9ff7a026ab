// Text rules of the XML form (see xml_format.h): escaping, names, numbers and array indexes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class XmlTextPlace { kContent, kAttribute };

// True when `text` holds a unit XML 1.0 does not allow (so it needs the escaped form).
bool xmlNeedsEscapes(std::u16string_view text);

// True when a property name can be reached through the symbol table (fxID): it has a UTF-8
// form (no unpaired surrogate) and no U+0000 to cut it short.
bool hasSymbolForm(std::u16string_view name);

// Appends `text` as UTF-8 XML text for `place`. With `escaped`, backslashes and units XML does
// not allow are written as escapes.
// REQUIRES: escaped || !xmlNeedsEscapes(text)
void appendXmlText(std::string& out, std::u16string_view text, XmlTextPlace place, bool escaped);

// Decodes the escaped form (UTF-8 as expat delivers it) into UTF-16 units. False when it holds
// a backslash that starts no valid escape.
bool decodeXmlEscapes(std::string_view text, std::u16string& out);

// An element name a grammar may register: an XML name without a colon, in ASCII
// ([A-Za-z_][A-Za-z0-9._-]*), which every XML parser accepts.
bool isXmlGrammarName(std::string_view name);

// Shortest decimal that reads back as the same double; "-0", "NaN", "Infinity", "-Infinity".
void appendXmlNumber(std::string& out, double number);
// Reads what appendXmlNumber writes (other decimal spellings too), ignoring surrounding XML
// whitespace. False when `text` is not a number.
bool parseXmlNumber(std::string_view text, double* number);

// A canonical array index ("0", "17", not "017"), below 2^32 - 1.
bool parseArrayIndex(std::u16string_view text, uint32_t* index);
bool parseArrayIndex(std::string_view text, uint32_t* index);

// `text` without leading and trailing XML whitespace (space, tab, line feed, return).
std::string_view trimXmlSpace(std::string_view text);
