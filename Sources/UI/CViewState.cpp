/*
 * A "ui:view-state" object registers with its parent view under its "state-name" after the base
 * init of its children, and it leaves that view on release.
 */
#include "UI/CViewState.h"

#include "UI/CViewBaseState.h"

namespace qen {

CObject* CViewState::create() { return new CViewState; }

CErrorCode CViewState::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  auto* parentView = dynamic_cast<CViewBaseState*>(getParent());
  if (!parentView)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
  const CString name = getStringAttribute("state-name");
  if (name.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CViewState_initChilds_NoStateName State name is empty.");
  // Name and view are stored only after both checks pass, so a failed init gives performRelease
  // nothing to remove.
  stateName = name;
  view = parentView;
  if (auto err = view->addViewState(stateName, this)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CViewState::performRelease() {
  if (view) view->removeViewState(stateName);
  view = nullptr;
  CObject::performRelease();
}

}  // namespace qen
