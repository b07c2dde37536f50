#pragma once
// Value converters: shared mark-up objects that translate one value position of a parameter
// between its automation value (0 at the minimum, 1 at the maximum), its real value (what the
// signal code uses and presets store), its display value and its text.
#include <atomic>
#include <cstdint>

#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace qen {

class CAudioParamData;
class CAudioParamInfo;

/// Base of every converter: reads "label" and "is-discrete", maps linearly between automation
/// and real values. Conversions are pure functions of the converter's attributes, the
/// description's minimum and maximum of position i, and the input; they never fail, hold no
/// lock and run on any thread once the shared tree is built.
class CAudioParamConverter : public CObject {
 public:
  /// Format modes of texts; a converter treats a mode it does not distinguish as Normal.
  static constexpr int FormatNormal = 0;
  static constexpr int FormatCompact = 1;
  static constexpr int FormatHost = 2;
  static constexpr int FormatPrecise = 3;

  CAudioParamConverter() = default;
  ~CAudioParamConverter() override = default;

  /// Runs the base step, then reads "label" and "is-discrete".
  CErrorCode initChilds() override;

  /// Typed text (as the converter's texts read, with or without the unit) to a real value
  /// clamped into the range; ok (may be null) tells whether the text parsed; when it did not,
  /// the converter's fallback is returned.
  virtual double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const = 0;
  /// A mark-up text (limits, defaults) to a real value, unclamped; text that does not parse
  /// counts as the number 0 before the converter's own scaling.
  virtual double convertStringToRealInit(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const = 0;
  /// The text of real value x in a format mode; data is the parameter's item table (only the
  /// text converter reads it; it may be null).
  virtual CString convertRealToString(const CAudioParamInfo& info, int i, double x, const CAudioParamData* data,
                                      int mode) const = 0;
  /// Automation value v to a real value within the range, its ends exactly at 0 and 1; here
  /// lo + (hi - lo) x v.
  virtual double convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const;
  /// Real value x to an automation value, not clamped to 0..1; here (x - lo) / (hi - lo).
  virtual double convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const;
  /// Automation value v to the display value; here the real value.
  virtual double convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const;
  /// Display value d (a number in the unit texts show, as a host's port carries it) to a real
  /// value, unclamped: the inverse of convertAutomationToDisplay's last step; here d itself.
  virtual double convertDisplayToReal(const CAudioParamInfo& info, int i, double d) const;

  /// The unit text shown beside values ("label"); empty when absent.
  const CString& getLabel() const noexcept { return label; }
  /// True for a stepped parameter that drags move by whole real units ("is-discrete").
  bool getIsDiscrete() const noexcept { return isDiscrete; }

  /// The description's minimum of position i (0 when it has none).
  static double getMin(const CAudioParamInfo& info, int i) noexcept;
  /// The description's maximum of position i (1 when it has none).
  static double getMax(const CAudioParamInfo& info, int i) noexcept;
  /// x clamped into lo..hi; when lo is above hi, into hi..lo.
  static double clamp(double x, double lo, double hi) noexcept;
  /// x clamped into the description's range of position i.
  static double clampToRange(const CAudioParamInfo& info, int i, double x) noexcept;
  /// The integer nearest to y, halves away from zero; NaN gives 0, values beyond the 64-bit
  /// range the nearest 64-bit limit.
  static long long nearest(double y) noexcept;
  /// value with decimals digits after the point (nearest(value x 10^decimals) written in
  /// fixed-point form); decimals 0 gives the integer text.
  static CString decimalsText(double value, int decimals);
  /// nearest(value) in decimal.
  static CString integerText(double value);
  /// The whole text as a real number ('.' or ',' as the separator); fallback with ok false
  /// when it is none. ok may be null.
  static double parseReal(const CString& text, double fallback, bool* ok) noexcept;
  /// A typed text as the read-outs show it, in every form and in the interface's edit boxes:
  /// the number with the unit ("label") after it or without, blanks around and between them,
  /// with withKilo a "k" for thousands (CValueConverter::convertTextToNumber). fallback with
  /// ok false for any other text. ok may be null.
  double parseTyped(const CString& text, double fallback, bool* ok, bool withKilo = false) const;

 protected:
  /// The real value x that automation value v maps to, kept to the range of position i: the
  /// range's own ends at 0 and 1 (where a mapping's rounding may land just beside them, and a
  /// saved end would then not come back the same), x clamped into the range elsewhere.
  static double keptInRange(const CAudioParamInfo& info, int i, double v, double x) noexcept;

  CString label;
  bool isDiscrete = false;
};

/// Logarithmic mapping between automation and real values, optionally bent by the power
/// "scale-power" (P, default 1) and split at the automation position "scale-threshold"
/// (T, default -1: no split) where the real value 1 (unity gain) lies.
class CAudioParamConverterLog : public CAudioParamConverter {
 public:
  /// Runs the base step, then reads and checks "scale-power" (above 0) and "scale-threshold"
  /// (at most 1).
  CErrorCode init() override;
  /// lo x (hi / lo)^w, w being v bent by the power; with a threshold T, lo to 1 below T and
  /// 1 to hi above it (hi itself at and above a threshold of 1).
  double convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const override;
  /// The inverse of convertAutomationToReal; not clamped.
  double convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const override;

  /// The power P ("scale-power").
  double getScalePower() const noexcept { return scalePower; }
  /// The threshold T ("scale-threshold"); 0 or below means none.
  double getScaleThreshold() const noexcept { return scaleThreshold; }

 protected:
  // True when the power differs from 1 by more than the double's precision.
  bool isPowerApplied() const noexcept;
  // The mapping itself, before it is kept to the range.
  double mapAutomationToReal(const CAudioParamInfo& info, int i, double v) const;
  // log(lo) and log(top / lo) of the range lo..hi, top being hi without a threshold and 1 with
  // one: taken from the last range asked when it is this one, so a parameter's values map
  // without a logarithm. Any thread, never waits.
  void spanLogs(double lo, double hi, double& logLo, double& logSpan) const noexcept;

  double scalePower = 1.0;
  double scaleThreshold = -1.0;

 private:
  // The last range spanLogs took its logarithms of (bit patterns) and those logarithms, under
  // a serial that is odd while a thread writes them and 0 before the first.
  mutable std::atomic<std::uint32_t> spanSerial{0};
  mutable std::atomic<std::uint64_t> spanLo{0}, spanHi{0};
  mutable std::atomic<double> spanLogLo{0.0}, spanLogSpan{0.0};
};

/// Integer mapping: the real value of an automation value is the nearest integer of the linear
/// mapping; real to automation stays linear.
class CAudioParamConverterRound : public CAudioParamConverter {
 public:
  /// nearest(lo + (hi - lo) x v).
  double convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const override;
  /// (x - lo) / (hi - lo).
  double convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const override;
};

}  // namespace qen
