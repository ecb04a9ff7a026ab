#include "browser/value_node.h"

#include <cstdlib>
#include <cstring>
#include <new>

void freeValueList(ValueNode* list) {
  while (list) {
    ValueNode* next = list->next;
    if (list->kind == kValueNumber || list->kind == kValueString) std::free(list->payload.text);
    std::free(list);
    list = next;
  }
}

ValueNode* newValueNode(int32_t kind, std::string_view text) {
  auto* node = static_cast<ValueNode*>(std::calloc(1, sizeof(ValueNode)));
  if (!node) throw std::bad_alloc();
  node->kind = kind;
  if (kind == kValueNumber || kind == kValueString) {
    node->payload.text = static_cast<char*>(std::malloc(text.size() + 1));
    if (!node->payload.text) {
      std::free(node);
      throw std::bad_alloc();
    }
    std::memcpy(node->payload.text, text.data(), text.size());
    node->payload.text[text.size()] = 0;
  }
  return node;
}

ValueNode* newBooleanNode(bool value) {
  ValueNode* node = newValueNode(kValueBoolean);
  node->payload.boolean = value ? 1 : 0;
  return node;
}
