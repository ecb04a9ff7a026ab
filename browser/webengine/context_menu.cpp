#include "browser/webengine/context_menu.h"

#include <webkit2/webkit2.h>

namespace webengine {

namespace {

WebKitContextMenuItem* itemAt(WebKitContextMenu* menu, int position) {
  if (position < 0 || static_cast<guint>(position) >= webkit_context_menu_get_n_items(menu)) {
    return nullptr;
  }
  return webkit_context_menu_get_item_at_position(menu, static_cast<guint>(position));
}

}  // namespace

int ContextMenu::itemCount() const { return static_cast<int>(webkit_context_menu_get_n_items(menu_)); }

std::optional<int> ContextMenu::itemIdentifier(int position) const {
  WebKitContextMenuItem* item = itemAt(menu_, position);
  if (!item) return std::nullopt;
  switch (WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return kMenuItemCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return kMenuItemCut;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return kMenuItemPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_CUSTOM:
      return kMenuItemCustom;
    default:
      return kMenuItemOtherBase + static_cast<int>(action);
  }
}

void ContextMenu::deleteItem(int position) {
  if (WebKitContextMenuItem* item = itemAt(menu_, position)) webkit_context_menu_remove(menu_, item);
}

}  // namespace webengine
