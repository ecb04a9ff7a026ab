// Writing script values in the XML form of xml_format.h.
#pragma once

#include <string>

#include "runtime-interface/nuv_engine.h"

// The XML text of `value` (UTF-8, no declaration, no terminator). Raises a TypeError for a value
// that cannot be written (a function or symbol at the root, a symbol or big integer anywhere)
// and an Error for a cycle or nesting deeper than kXmlMaxDepth. Getters run as they are read:
// plain data is read by JSON.stringify, whose check reads each property again, and a value that
// is not plain data is then read once more, property by property.
std::string serializeXml(txMachine* the, txSlot value);

// Takes for the machine, before any script runs, the engine's JSON.stringify and the other
// built-ins that writing plain data through JSON uses, so that a script that replaces them later
// does not change what is written. defineXml calls it.
void prepareXmlJsonForm(txMachine* the);
