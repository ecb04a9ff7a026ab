#include "browser/values.h"

txSlot valueFromNode(txMachine* the, const ValueNode* node) {
  if (!node) return fxNull(the);
  switch (node->kind) {
    case kValueNull:
      return fxNull(the);
    case kValueBoolean:
      return fxBoolean(the, node->payload.boolean != 0);
    case kValueNumber:
      return fxNumber(the, fxToNumber(the, fxString(the, node->payload.text)));
    case kValueString:
      return fxString(the, node->payload.text);
    default:
      return fxUndefined(the);
  }
}

ValueNode* nodeFromValue(txMachine* the, txSlot value) {
  switch (fxTypeOf(the, value)) {
    case kTypeNull:
      return newValueNode(kValueNull);
    case kTypeBoolean:
      return newBooleanNode(fxToBoolean(the, value));
    case kTypeInteger:
    case kTypeNumber:
      return newValueNode(kValueNumber, fxToString(the, value));
    case kTypeObject:
    case kTypeFunction:
      return newValueNode(kValueObject);
    case kTypeString:
      return newValueNode(kValueString, fxToString(the, value));
    default:
      return newValueNode(kValueUndefined);
  }
}
