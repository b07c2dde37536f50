#pragma once
// The interface-scale selector ("ui:selector-scale"): buttons titled with percentages; it shows
// the button nearest to its "scale" (bound in the mark-up to the scale setting) and stores the
// percentage of a clicked button, divided by 100 with four decimals, in that setting.
#include "Core/CTarget.h"
#include "UI/Controls/CSelector.h"

namespace qen {

class CSharedAttribute;

/// See the file comment. Interface thread only.
class CSelectorScale : public CSelector {
 public:
  /// Creator of "ui:selector-scale".
  static CObject* create();
  /// CSelector's handlers, then "scale".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Calls attrScale and adds a location line to its error.
  static CErrorCode _attrScale(CObject* object, CAttribute& attribute);

  CSelectorScale() = default;
  /// Releases the setting's reference.
  ~CSelectorScale() override;

  /// After CSelector's: binds "shared-attribute" and selects the button nearest to "scale".
  CErrorCode initChilds() override;
  /// CSelector's; a click that changed the active button stores its scale in the setting.
  CErrorCode setActiveButton(int index, bool isUserAction) override;
  /// "scale": handleScale(value).
  virtual CErrorCode attrScale(CAttribute& attribute);

  /// Sets "active-button" to the button whose percentage ÷ 100 is nearest to scale (the first
  /// of equally near ones); -1 without buttons.
  CErrorCode handleScale(double scale);
  /// A button title's percentage ("%" removed), 0 when it is not a number.
  static double percentOf(const CString& title);

 private:
  CTarget<CSharedAttribute*> sharedAttribute;
};

}  // namespace qen
