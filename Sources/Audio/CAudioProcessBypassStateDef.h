#pragma once
// A bypass state of a container process ("audio:process-bypass-state"): a condition on one or
// two parameters under which the container leaves out the processes and links that name the
// state's id.
#include <cstdint>

#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace qen {

/// One bypass state definition among the children of a container's definition: a parameter
/// ("param", relative to the container) compared with a value or a range, optionally together
/// with a second one ("and-param"), the result optionally inverted. Read once by init, read
/// only afterwards.
class CAudioProcessBypassStateDef : public CObject {
 public:
  /// A range of quantised values, written "[low;high]" or "[low;high;step]" with "(" and ")"
  /// for excluded bounds and "*" for an unbounded side. Values and bounds are divided by the
  /// step and rounded (halves away from zero) to 32-bit integers, saturating at their ends.
  struct CRange {
    /// Set once a range text was parsed successfully.
    bool isSet = false;
    std::int32_t low = 0;
    bool lowUnbounded = false;
    bool lowIncluded = false;
    std::int32_t high = 0;
    bool highUnbounded = false;
    bool highIncluded = false;
    /// The quantisation step; never 0 in a range that is set.
    double step = 0.01;

    /// Parses text into this record (reset first); false for a text that is not a range: too
    /// short, without brackets, with other than two or three pieces, an unreadable or zero
    /// step, an unreadable bound, or a high bound below the low one.
    bool parseRangeStr(const CString& text);
    /// True when x, quantised, lies within both sides.
    bool contains(double x) const noexcept;
    /// x / step rounded to the nearest 32-bit integer, saturating.
    std::int32_t quantise(double x) const noexcept;
  };

  /// Creator of "audio:process-bypass-state": a state with id 0 and no parameter yet.
  static CObject* create();

  CAudioProcessBypassStateDef() = default;
  ~CAudioProcessBypassStateDef() override = default;

  /// Reads the attributes; fails on an empty "param" and on a "range" or "and-range" that is
  /// given but not a range.
  CErrorCode init() override;

  /// "range" applied to v.
  bool isInRange(double v) const noexcept { return range.contains(v); }
  /// "range" applied to v and "and-range" to w, both required.
  bool isInRange2(double v, double w) const noexcept { return range.contains(v) && andRange.contains(w); }

  /// The id that process and link definitions name.
  int getId() const noexcept { return id; }
  /// The parameter, relative to the container's name.
  const CString& getParamName() const noexcept { return paramName; }
  /// The value the parameter is compared with (0.0 when a range is given).
  double getValue() const noexcept { return value; }
  const CRange& getRange() const noexcept { return range; }
  /// The second parameter, relative to the container's name; empty when there is none.
  const CString& getAndParamName() const noexcept { return andParamName; }
  /// The value the second parameter is compared with (0.0 when a range is given).
  double getAndValue() const noexcept { return andValue; }
  const CRange& getAndRange() const noexcept { return andRange; }
  /// The condition's result is inverted.
  bool getIsInverted() const noexcept { return isInverted; }

 private:
  // Reads the value attribute, or parses the range attribute when it is given.
  CErrorCode readCondition(const char* rangeAttr, const char* valueAttr, const char* rangeError, double& valueOut,
                           CRange& rangeOut);

  std::int32_t id = 0;
  CString paramName;
  double value = 0.0;
  CRange range;
  CString andParamName;
  double andValue = 0.0;
  CRange andRange;
  bool isInverted = false;
};

}  // namespace qen
