// A context menu the engine is about to show, walked and trimmed by position.
//
// Items carry the engine's numbering of context-menu items; the edit items keep their classic
// numbers (kMenuItemCopy, kMenuItemCut, kMenuItemPaste), every other stock action is
// kMenuItemOtherBase + its engine action, and items of no stock action are kMenuItemCustom.
#pragma once

#include <optional>

typedef struct _WebKitContextMenu WebKitContextMenu;

namespace webengine {

inline constexpr int kMenuItemCopy = 8;
inline constexpr int kMenuItemCut = 13;
inline constexpr int kMenuItemPaste = 14;
inline constexpr int kMenuItemOtherBase = 1000;
inline constexpr int kMenuItemCustom = 10000;

class ContextMenu {
 public:
  // `menu` stays the caller's.
  explicit ContextMenu(WebKitContextMenu* menu) : menu_(menu) {}

  int itemCount() const;
  // The identifier of the item at `position`; nothing when there is no such item.
  std::optional<int> itemIdentifier(int position) const;
  // Removes the item at `position`; the items after it move up by one.
  void deleteItem(int position);

 private:
  WebKitContextMenu* menu_;
};

}  // namespace webengine
