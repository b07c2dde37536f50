/*
 * Implements the interface-scale selector on top of CSelector. After the base builds the buttons,
 * initChilds binds the setting and selects the button whose percentage is nearest the "scale"
 * attribute, and each later "scale" change selects again. These selections set "active-button" and
 * so never store. A click goes through setActiveButtonAndStore, which turns the clicked title into
 * a four-decimal factor and writes it into the bound setting.
 */
#include "UI/Controls/CSelectorScale.h"

#include <cmath>

#include "Audio/CAudioParamConverter.h"
#include "Core/CSharedAttribute.h"

namespace qen {

using C = CSelectorScale;

CObject* C::create() { return new CSelectorScale; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CSelector::registerHandlers(handlers);
  handlers.regAttr("scale", &C::_attrScale);
}

CErrorCode C::_attrScale(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrScale(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

C::~CSelectorScale() { sharedAttribute.reset(); }

double C::percentOf(const CString& title) {
  CString number = title;
  // Example: "125%" becomes "125", which reads as 125.0.
  number.replace("%", "");
  return number.getDouble(0.0);
}

CErrorCode C::initChilds() {
  if (auto err = CSelector::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  sharedAttribute.bindByAttr(this, CString("shared-attribute"), CString(), nullptr);
  if (auto err = handleScale(getDoubleAttribute("scale"))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrScale(CAttribute& attribute) {
  if (auto err = handleScale(attribute.getDouble(0.0))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::handleScale(double scale) {
  int best = -1;
  // 999 is an upper bound on the distance, so the first finite distance below it replaces it.
  double bestDistance = 999;
  for (int i = 0; i < buttons.getItemCount(); ++i) {
    const CObject* button = buttons[i];
    if (!button) continue;
    const double distance = std::fabs(percentOf(button->getStringAttribute("title")) / 100 - scale);
    // The comparison is strict, so the earlier of two equally near buttons is kept. Example: for
    // scale 1.1 with the titles "100%" and "125%", the distances are 0.1 and 0.15, and index 0 is
    // chosen.
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  // When there are no buttons, best stays -1 and none is active.
  if (auto err = setAttributePlain<int>(CString("active-button"), best, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::setActiveButton(int index, bool isUserAction) {
  // "125%" is stored as the factor 1.2500.
  auto factorOf = [](const CObject& button) {
    CString text;
    text.convertIntToStringDec(CAudioParamConverter::nearest(percentOf(button.getStringAttribute("title")) / 100 * 10000), 4);
    return text;
  };
  if (auto err = setActiveButtonAndStore(index, isUserAction, sharedAttribute, factorOf))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
