#pragma once
// The frame-rate selector ("ui:selector-fps"): buttons titled with frame rates; it shows the
// button whose title equals its "value" (bound in the mark-up to the frame-rate setting) and
// stores the title of a clicked button in that setting.
#include "Core/CTarget.h"
#include "UI/Controls/CSelector.h"

namespace qen {

class CSharedAttribute;

/// See the file comment. Interface thread only.
class CSelectorFPS : public CSelector {
 public:
  /// Creator of "ui:selector-fps".
  static CObject* create();
  /// CSelector's handlers, then "value".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Calls attrValue and adds a location line to its error.
  static CErrorCode _attrValue(CObject* object, CAttribute& attribute);

  CSelectorFPS() = default;
  /// Releases the setting's reference.
  ~CSelectorFPS() override;

  /// After CSelector's: binds "shared-attribute" and selects the button of "value".
  CErrorCode initChilds() override;
  /// CSelector's; a click that changed the active button stores its title in the setting.
  CErrorCode setActiveButton(int index, bool isUserAction) override;
  /// "value": setActiveButtonFromFPS.
  virtual CErrorCode attrValue(CAttribute& attribute);

  /// Sets "active-button" to the first button whose title, read as an integer, equals "value"
  /// (0 for either when not a number); -1 when none does.
  CErrorCode setActiveButtonFromFPS();

 private:
  CTarget<CSharedAttribute*> sharedAttribute;
};

}  // namespace qen
