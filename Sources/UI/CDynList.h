#pragma once
// A source of list items generated afresh whenever a consumer asks: the items of popups, list
// views, button choices and control-array titles. One source serves several lists, each named
// by an integer id (0 the top-level list, others sub-lists opened by an item), and records per
// item whether it is disabled and which value it stands for. A mix-in outside the object tree.
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

/// See the file comment. Interface thread only; no locks. Every read generates the whole list
/// again, so sources must be cheap to generate.
class CDynList : public CCheckedObject {
 public:
  /// The marks of one item, as recorded while the list was generated.
  struct CListItem {
    /// Shown but not choosable.
    bool isDisabled = false;
    /// What choosing the item stands for; -1: its index.
    int value = -1;
  };

  CDynList() = default;
  virtual ~CDynList() = default;

  /// The index of the current choice of a list, -1 for none.
  virtual int getActiveItem(int listId);
  /// The named values that travel with the choice of an item; the default empties attrs.
  virtual CErrorCode getListItemAttrs(int listId, int itemIndex, CMap<CString, CString>& attrs);
  /// The list an item opens (-1: none); asked with list -1, the top-level list's id (0).
  virtual int getSubListId(int listId, int itemIndex);
  /// Appends the texts of a list's items and records their marks under listId.
  virtual void generateList(int listId, CStructArray<CString, 32>& items) = 0;
  /// Generates a list only for the marks it records.
  virtual void updateListValues(int listId);

  /// Empties items and the list's marks, stores the form flag and generates the list into items.
  void getListItems(int listId, CStructArray<CString, 32>& items, bool isShortForm);
  /// Item index of a freshly generated list; empty outside the list.
  CString getListItem(int listId, int index, bool isShortForm);
  /// The number of items of a freshly generated list, in the form last asked for.
  int getListItemCount(int listId);
  /// The marks of an item; the defaults when none were recorded.
  const CListItem& findListItem(int listId, int itemIndex) const;
  /// Whether any marks are recorded for a list.
  bool hasListCache(int listId) const { return itemCache.findNode(listId) != nullptr; }
  /// The number of lists with recorded marks.
  int getCachedListCount() const noexcept { return itemCache.count; }
  /// Whether the short form was asked for by the last request.
  bool getIsShortForm() const noexcept { return isShortForm; }

 protected:
  /// The marks of an item, recorded by generateList implementations.
  CListItem& recordListItem(int listId, int itemIndex) { return itemCache[listId][itemIndex]; }
  /// Forgets the marks of every list.
  void clearListCache() noexcept { itemCache.clear(); }

  bool isShortForm = false;

 private:
  CMap<int, CMap<int, CListItem>> itemCache;
};

}  // namespace qen
