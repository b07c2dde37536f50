/*
 * Implements the frame-rate selector on top of CSelector. After the base builds the buttons,
 * initChilds binds the setting and selects the button whose title matches "value", and each later
 * "value" change selects again. That selection goes through the "active-button" attribute, so it
 * arrives with isUserAction false and stores nothing. A click reaches setActiveButton with
 * isUserAction true, and setActiveButtonAndStore writes the clicked title into the bound setting.
 */
#include "UI/Controls/CSelectorFPS.h"

#include "Core/CSharedAttribute.h"

namespace qen {

using C = CSelectorFPS;

CObject* C::create() { return new CSelectorFPS; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CSelector::registerHandlers(handlers);
  handlers.regAttr("value", &C::_attrValue);
}

CErrorCode C::_attrValue(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrValue(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

C::~CSelectorFPS() { sharedAttribute.reset(); }

CErrorCode C::initChilds() {
  if (auto err = CSelector::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  sharedAttribute.bindByAttr(this, CString("shared-attribute"), CString(), nullptr);
  if (auto err = setActiveButtonFromFPS()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrValue(CAttribute&) {
  if (auto err = setActiveButtonFromFPS()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::setActiveButtonFromFPS() {
  const int fps = getStringAttribute("value").getInt(0);
  int found = -1;
  // The first match wins. Example: with the value "30" and the titles "24", "30" and "60", found
  // is 1. Empty button entries are skipped.
  for (int i = 0; i < buttons.getItemCount() && found < 0; ++i) {
    const CObject* button = buttons[i];
    if (button && button->getStringAttribute("title").getInt(0) == fps) found = i;
  }
  // When no title matches, found stays -1 and every button becomes inactive.
  if (auto err = setAttribute(CString("active-button"), found, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::setActiveButton(int index, bool isUserAction) {
  // The setting takes the title as it stands, "30" for example.
  auto titleOf = [](const CObject& button) { return button.getStringAttribute("title"); };
  if (auto err = setActiveButtonAndStore(index, isUserAction, sharedAttribute, titleOf))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
