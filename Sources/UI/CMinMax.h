#pragma once
// A value range: a minimum and a maximum on a linear or logarithmic scale with a power curve,
// mapping normalised positions (0..1) into it. The limits are numbers, or come from child
// interface parameters: "ui-param-min" and "ui-param-max", or "ui-param-param-min-max" whose
// whole display range is taken. Rulers and control-surface layers name a range and follow its
// "min-max-update".
#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"

namespace qen {

class CUIParam;

/// See the file comment. Interface thread only. Has no creator row in this system.
class CMinMax : public CObject, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  static CObject* create();
  /// CObject's handlers; the limits have no attributes of their own.
  static void registerHandlers(CObjectHandlers& handlers);

  CMinMax() = default;
  ~CMinMax() override = default;

  /// Reads "is-log" and "scale-power" (absent, 0 or no number: 1).
  CErrorCode init() override;
  /// Sends "min-max-ready".
  CErrorCode initChilds() override;

  /// Takes a child parameter as the minimum, maximum or range parameter by its name.
  void registerParam(CUIParam* param) override;
  void activateParam(CUIParam* param) override;
  void deactivateParam(CUIParam* param) override;
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;
  /// Sets the minimum (maximum) to the attribute's number; a real change sends "min-max-update".
  virtual CErrorCode attrMin(CAttribute& attribute);
  virtual CErrorCode attrMax(CAttribute& attribute);

  /// Takes the limits from the parameters; a change sends "min-max-update".
  CErrorCode updateFromUIParam();
  /// The value at a normalised position of the range.
  double getValueAtNormalizedPos(double position) const;
  /// False while a limit parameter is inactive.
  bool isActive() const;
  double getMin() const noexcept { return minValue; }
  double getMax() const noexcept { return maxValue; }
  /// The scale is logarithmic ("is-log"); the exponent of the power curve (1 when absent).
  bool getIsLog() const noexcept { return isLog; }
  double getScalePower() const noexcept { return scalePower; }

 private:
  void setParamActive(CUIParam* param, bool active);
  /// Stores new limits and sends "min-max-update" when either really changed.
  CErrorCode setLimits(double newMin, double newMax);

  bool isLog = false;
  bool isMinActive = false;
  bool isMaxActive = false;
  bool isRangeActive = false;
  double minValue = 0;
  double maxValue = 0;
  double scalePower = 1;
  CUIParam* minParam = nullptr;
  CUIParam* maxParam = nullptr;
  CUIParam* rangeParam = nullptr;
};

}  // namespace qen
