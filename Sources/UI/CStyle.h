#pragma once
// The interface style ("ui:style", the interface's "ui.style"): turns the four global look
// preferences (flat panels, shadows, spotlight, textures), bound in mark-up to shared
// attributes of the global store, into the attributes views bind to: panel colours, overlay,
// texture and scroller-shadow opacities, title-frame spread, hidden spotlight and shadows.
// Every change redraws each window of the interface once, after all attributes are set.
#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace qen {

class CWindowSharedData;

/// See the file comment. Interface thread only.
class CStyle : public CObject {
 public:
  /// Creator of "ui:style".
  static CObject* create();
  /// CObject's handlers, then "ui-flat-panels", "ui-shadows", "ui-spotlight" and "ui-textures".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrUIFlatPanels(CObject* object, CAttribute& attribute);
  static CErrorCode _attrUIShadows(CObject* object, CAttribute& attribute);
  static CErrorCode _attrUISpotlight(CObject* object, CAttribute& attribute);
  static CErrorCode _attrUITextures(CObject* object, CAttribute& attribute);

  CStyle() = default;
  ~CStyle() override = default;

  /// Binds the shared window data "ui.window-shared-data" as a required reference.
  CErrorCode init() override;

  /// Each input runs updateStyle.
  virtual CErrorCode attrUIFlatPanels(CAttribute& attribute);
  virtual CErrorCode attrUIShadows(CAttribute& attribute);
  virtual CErrorCode attrUISpotlight(CAttribute& attribute);
  virtual CErrorCode attrUITextures(CAttribute& attribute);

  /// Sets every derived attribute (handlers run) and then redraws each registered window's
  /// view. The first failing attribute stops it: later ones keep their values and nothing is
  /// redrawn. Without shared window data the reference logs it and nothing is redrawn.
  CErrorCode updateStyle();

 private:
  CTarget<CWindowSharedData*> windowSharedData;
};

}  // namespace qen
