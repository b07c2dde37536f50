/*
 * Maps the four look preferences onto derived view attributes. Each preference's handler,
 * registered in registerHandlers, runs updateStyle. updateStyle reads all four flags, writes the
 * derived attributes in a fixed order and then redraws the view of each registered window. The
 * shared window data is bound in init and read only at the end of updateStyle. Any single change
 * therefore recomputes every derived value, not just the ones that depend on it.
 */
#include "UI/CStyle.h"

#include "Core/CStructArray.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"

namespace qen {

CObject* CStyle::create() { return new CStyle; }

void CStyle::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("ui-flat-panels", &CStyle::_attrUIFlatPanels);
  handlers.regAttr("ui-shadows", &CStyle::_attrUIShadows);
  handlers.regAttr("ui-spotlight", &CStyle::_attrUISpotlight);
  handlers.regAttr("ui-textures", &CStyle::_attrUITextures);
}

// The handler table takes plain functions, so each of these casts the object back to CStyle and
// calls the virtual member.
CErrorCode CStyle::_attrUIFlatPanels(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CStyle*>(object)->attrUIFlatPanels(attribute)) return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CErrorCode CStyle::_attrUIShadows(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CStyle*>(object)->attrUIShadows(attribute)) return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CErrorCode CStyle::_attrUISpotlight(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CStyle*>(object)->attrUISpotlight(attribute)) return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CErrorCode CStyle::_attrUITextures(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CStyle*>(object)->attrUITextures(attribute)) return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CErrorCode CStyle::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  windowSharedData.bindRequired(this, "ui.window-shared-data", CString(), nullptr, CString());
  return {};
}

CErrorCode CStyle::attrUIFlatPanels(CAttribute&) {
  if (auto err = updateStyle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CStyle::attrUIShadows(CAttribute&) {
  if (auto err = updateStyle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CStyle::attrUISpotlight(CAttribute&) {
  if (auto err = updateStyle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CStyle::attrUITextures(CAttribute&) {
  if (auto err = updateStyle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CStyle::updateStyle() {
  const bool flat = getBoolAttribute("ui-flat-panels");
  const bool shadows = getBoolAttribute("ui-shadows");
  const bool spotlight = getBoolAttribute("ui-spotlight");
  const bool textures = getBoolAttribute("ui-textures");
  // The spotlight and shadow flags are written inverted: on gives 0 and off gives 1.
  if (auto err = setAttribute("is-global-light-hidden", spotlight ? 0 : 1, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("is-shadow-hidden", shadows ? 0 : 1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("title-frame-spread", flat ? "1" : "0", true)) return QEN_ERR(std::move(err), getFullName(), "");
  // Flat panels give 0 whatever the spotlight. Otherwise it is 1, or 0.66 with the spotlight on.
  const double gradientOpacity = (flat ? 0.0 : 1.0) * (spotlight ? 0.66 : 1.0);
  if (auto err = setAttribute("overlay-gradient-opacity", gradientOpacity, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("scroller-shadow-opacity", shadows ? 0.33 : 0.0, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  // Textures with flat panels give 0.75 and textures alone 1. Flat panels alone give 0, and
  // neither gives 0.33.
  const double textureOpacity = textures ? (flat ? 0.75 : 1.0) : (flat ? 0.0 : 0.33);
  // The realistic panel colour is used only when neither textures nor flat panels are on. The
  // gradient colour depends on textures alone.
  const char* panel = textures || flat ? "Panel" : "RealisticPanel";
  const char* panelGradient = textures ? "PanelGradient" : "RealisticPanelGradient";
  if (auto err = setAttribute("overlay-texture-opacity", textureOpacity, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("panel-color", panel, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("panel-gradient-color", panelGradient, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  CWindowSharedData* shared = windowSharedData.access();
  if (!shared) return {};
  // A copy: a redraw must not change the list while it is walked.
  const CStructArray<CString, 32> windows(shared->getRegisteredWindows());
  for (int i = 0; i < windows.getItemCount(); ++i) {
    CObject* window = findObject(windows[i]);
    if (!window) continue;
    // Windows not found by name, and windows whose parent is not a CView, are skipped.
    if (auto* view = dynamic_cast<CView*>(window->getParent())) view->redrawAll();
  }
  return {};
}

}  // namespace qen
