/*
 * Creates the mark-up slot object; init names one image-layer slot colour in the parent view's
 * colour record, and fails when the parent is not a CView.
 */
#include "UI/CViewColorSlot.h"

#include "UI/CView.h"
#include "UI/CViewColors.h"

namespace qen {

CObject* CViewColorSlot::create() { return new CViewColorSlot; }

CErrorCode CViewColorSlot::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  view = dynamic_cast<CView*>(getParent());
  if (!view) return QEN_ERR({}, getFullName(), "@qenstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
  // A view without a colour record keeps the view pointer but names no slot.
  if (CViewColors* colors = view->getViewColors())
    colors->setSlotColor(getIntAttribute("slot-index"), getStringAttribute("color"));
  return {};
}

}  // namespace qen
