#pragma once
// The mark-up object "ui:view-color-slot": names the colour of one image-layer slot of its parent
// view ("slot-index", "color"), as "color-slots" on the view does for several.
#include "Core/CObject.h"

namespace qen {

class CView;

class CViewColorSlot : public CObject {
 public:
  /// A new slot object; null when the heap refuses it. Its creator row uses CObject's handlers.
  static CObject* create();

  /// After CObject's: sets slot "slot-index" (0 when absent) of the parent view's colours to
  /// "color". Fails when the parent is not a view.
  CErrorCode init() override;

  /// The view whose slot it names; null before init.
  CView* getView() const noexcept { return view; }

 private:
  CView* view = nullptr;
};

}  // namespace qen
