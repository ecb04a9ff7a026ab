// Writing script values in the XML form of xml_format.h.
#pragma once

#include <string>

#include "runtime-interface/nuv_engine.h"

// The XML text of `value` (UTF-8, no declaration, no terminator). Raises a TypeError for a value
// that cannot be written (a function or symbol at the root, a symbol or big integer anywhere)
// and an Error for a cycle or nesting deeper than kXmlMaxDepth. Getters run as they are read.
std::string serializeXml(txMachine* the, txSlot value);
