// Messages between a view and its page extension (page_extension.cpp), which runs in the engine's
// page process. Both are sent by the page extension; the view answers each with a reply.
//
//   NAME                     PARAMETERS           REPLY
//   kMessageFunctions        none                 "a(ts)": published functions, newest first:
//                                                 identifier, dotted name
//   kMessageCall             "(ta(is))": function "(is)": the result
//                            identifier, arguments
//
// Values travel as "(is)": a ValueNode kind and a text: the number or string for kinds 3 and 4,
// "1" or "0" for kind 2, empty for the others. A page waits for each reply with its main loop
// running; a reply that does not come (the view went away) counts as undefined.
#pragma once

#include <glib.h>

#include "browser/value_node.h"

namespace webengine {

inline constexpr char kMessageFunctions[] = "NuvBrowser.functions";
inline constexpr char kMessageCall[] = "NuvBrowser.call";

// "(is)" of one node; undefined for null.
GVariant* variantFromNode(const ValueNode* node);
// The node of "(is)"; undefined for anything else.
ValueNode* nodeFromVariant(GVariant* value);
// "a(is)" of a whole list, and back.
GVariant* variantFromList(const ValueNode* list);
ValueList listFromVariant(GVariant* value);

}  // namespace webengine
