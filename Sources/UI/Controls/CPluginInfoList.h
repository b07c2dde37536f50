#pragma once
// The product information list ("ui:plugin-infolist"): entries about other products of the
// maker, read once from the children of its descendant ".plugins", one of which it shows at a
// time. It draws nothing: it publishes the current entry as "current-text", "current-title"
// and "current-url" for other views to show, and steps with "sel-next" and "sel-prev",
// wrapping around at both ends.
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "UI/CView.h"

namespace qen {

/// See the file comment. Interface thread.
class CPluginInfoList : public CView {
 public:
  /// One entry of the list.
  struct CPluginInfoStruct {
    CString text;
    CString title;
    CString url;
  };

  /// Creator of "ui:plugin-infolist".
  static CObject* create();
  /// CView's handlers, then "sel-next" and "sel-prev".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onSelNext(CObject* object) {
    if (auto err = static_cast<CPluginInfoList*>(object)->onSelNext()) return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onSelPrev(CObject* object) {
    if (auto err = static_cast<CPluginInfoList*>(object)->onSelPrev()) return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  CPluginInfoList() = default;
  ~CPluginInfoList() override = default;

  /// The view's step; one entry per child of ".plugins" (any tag, its "text", "title" and
  /// "url", empty when absent), then the first entry is shown. Fails without ".plugins"
  /// and when it has no children.
  CErrorCode initChilds() override;
  /// "sel-next", "sel-prev": the next or previous entry, wrapping around. Nothing without
  /// entries.
  virtual CErrorCode onSelNext();
  virtual CErrorCode onSelPrev();

  /// Moves by step (wrapping) and publishes the entry; the first failing write ends it.
  CErrorCode selectNextPlugin(int step);

  int getCurrentIndex() const noexcept { return currentIndex; }
  const CStructArray<CPluginInfoStruct, 32>& getEntries() const noexcept { return entries; }

 private:
  int currentIndex = 0;
  CStructArray<CPluginInfoStruct, 32> entries;
};

}  // namespace qen
