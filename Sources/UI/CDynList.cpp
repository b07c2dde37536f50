/*
 * Default behaviour of list sources: no active item, no attributes and no sub-lists. Each read
 * generates the list into a fresh array, and the item marks sit in a map keyed by list id, then by
 * item index.
 */
#include "UI/CDynList.h"

namespace qen {

using C = CDynList;

int C::getActiveItem(int) { return -1; }

CErrorCode C::getListItemAttrs(int, int, CMap<CString, CString>& attrs) {
  attrs.clear();
  return {};
}

// Only the query for the top-level id answers 0; by default no item opens a sub-list.
int C::getSubListId(int listId, int) { return listId == -1 ? 0 : -1; }

void C::updateListValues(int listId) {
  CStructArray<CString, 32> items;
  generateList(listId, items);
}

void C::getListItems(int listId, CStructArray<CString, 32>& items, bool shortForm) {
  items.clear();
  // Old marks are dropped first, so items missing from the new generation keep no stale marks.
  itemCache[listId].clear();
  isShortForm = shortForm;
  generateList(listId, items);
}

CString C::getListItem(int listId, int index, bool shortForm) {
  isShortForm = shortForm;
  CStructArray<CString, 32> items;
  generateList(listId, items);
  if (index < 0 || index >= items.getItemCount()) return CString();
  return items[index];
}

int C::getListItemCount(int listId) {
  CStructArray<CString, 32> items;
  generateList(listId, items);
  return items.getItemCount();
}

const C::CListItem& C::findListItem(int listId, int itemIndex) const {
  // A shared default record answers failed lookups, so callers always receive a reference.
  static const CListItem Defaults;
  auto* list = itemCache.findNode(listId);
  if (!list) return Defaults;
  auto* item = list->value.findNode(itemIndex);
  return item ? item->value : Defaults;
}

}  // namespace qen
