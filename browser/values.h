// Conversions between the application's engine values and ValueNodes.
#pragma once

#include "browser/value_node.h"
#include "runtime-interface/nuv_engine.h"

// No node: null. Kinds 0, 5, 6: undefined; 1: null; 2: a boolean; 3: the text converted with the
// engine's to-number; 4: a string.
txSlot valueFromNode(txMachine* the, const ValueNode* node);
// By the engine's type: undefined, null, boolean; integers and numbers as the engine's text of
// them (kind 3); strings (kind 4); objects and functions as kind 6.
ValueNode* nodeFromValue(txMachine* the, txSlot value);
