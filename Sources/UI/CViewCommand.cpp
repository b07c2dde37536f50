/*
 * Creates the view-command mark-up object; init registers it with the parent view under
 * "on-event", and release unregisters it under the same stored name.
 */
#include "UI/CViewCommand.h"

#include "UI/CViewBaseState.h"

namespace qen {

CObject* CViewCommand::create() { return new CViewCommand; }

CErrorCode CViewCommand::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  auto* parentView = dynamic_cast<CViewBaseState*>(getParent());
  if (!parentView)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewCommand_init_InvalidParent Parent object is not a view.");
  const CString eventName = getStringAttribute("on-event");
  if (auto err = parentView->addViewCommand(eventName, this)) return QEN_ERR(std::move(err), getFullName(), "");
  // Set only after a successful registration, so performRelease unregisters nothing when init
  // failed.
  view = parentView;
  boundEvent = eventName;
  return {};
}

void CViewCommand::performRelease() {
  if (view) view->removeViewCommand(boundEvent, this);
  view = nullptr;
  CObject::performRelease();
}

}  // namespace qen
