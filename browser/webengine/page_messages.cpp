/*
 * Converts ValueNode values to and from the "(is)" GVariant that page messages carry, one node at
 * a time or a whole linked list as "a(is)". Input of the wrong shape never fails on the way in: it
 * becomes an undefined node or an empty list.
 */
#include "browser/webengine/page_messages.h"

#include <string>

namespace webengine {

GVariant* variantFromNode(const ValueNode* node) {
  int32_t kind = node ? node->kind : kValueUndefined;
  std::string text;
  // Only numbers and strings carry text of their own; null, object and undefined travel with an
  // empty string.
  if (kind == kValueNumber || kind == kValueString) text = node->payload.text;
  if (kind == kValueBoolean) text = node->payload.boolean ? "1" : "0";
  // A removed node crosses the channel as undefined, so the page side never sees that kind.
  if (kind == kValueRemoved) kind = kValueUndefined;
  return g_variant_new("(is)", kind, text.c_str());
}

ValueNode* nodeFromVariant(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("(is)"))) {
    return newValueNode(kValueUndefined);
  }
  int32_t kind = 0;
  const char* text = nullptr;
  g_variant_get(value, "(i&s)", &kind, &text);
  switch (kind) {
    case kValueNull:
    case kValueObject:
      return newValueNode(kind);
    case kValueBoolean:
      // Only text starting with '1' reads as true, so "0" and an empty text both give false.
      return newBooleanNode(text[0] == '1');
    case kValueNumber:
    case kValueString:
      return newValueNode(kind, text);
    default:
      return newValueNode(kValueUndefined);
  }
}

GVariant* variantFromList(const ValueNode* list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(is)"));
  for (const ValueNode* node = list; node; node = node->next) {
    g_variant_builder_add_value(&builder, variantFromNode(node));
  }
  return g_variant_builder_end(&builder);
}

ValueList listFromVariant(GVariant* value) {
  ValueListBuilder list;
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("a(is)"))) return list.finish();
  gsize count = g_variant_n_children(value);
  for (gsize i = 0; i < count; ++i) {
    // Each child comes with a reference of its own, which is released once its node is built.
    GVariant* child = g_variant_get_child_value(value, i);
    list.append(nodeFromVariant(child));
    g_variant_unref(child);
  }
  return list.finish();
}

}  // namespace webengine
