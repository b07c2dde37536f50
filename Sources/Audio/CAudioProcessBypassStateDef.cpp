// Bypass state definitions of container processes and their range texts.
#include "Audio/CAudioProcessBypassStateDef.h"

#include "Core/CNumeric.h"
#include "Core/CStructArray.h"

namespace qen {

namespace {

// The step of a range written with two pieces.
constexpr double DefaultStep = 0.01;

}  // namespace

// Resets the record first, so every failure leaves isSet false. The shortest text accepted is five
// characters, as in "[0;1]".
bool CAudioProcessBypassStateDef::CRange::parseRangeStr(const CString& text) {
  *this = CRange{};
  const int length = text.getLength();
  if (length < 5) return false;
  const std::uint32_t first = text[0], last = text[length - 1];
  if (first != '[' && first != '(') return false;
  if (last != ']' && last != ')') return false;
  lowIncluded = first == '[';
  highIncluded = last == ']';

  CStructArray<CString, 32> pieces;
  // The step piece is read before the bounds because both bounds are quantised with it. Example:
  // "[0.5;2)" gives step 0.01, low 50, high 200, low included, high excluded.
  text.substr(1, length - 2).split(pieces, ';', true);
  if (pieces.getItemCount() == 2) {
    step = DefaultStep;
  } else if (pieces.getItemCount() == 3) {
    bool ok = false;
    step = pieces[2].trim().getDouble(0.0, &ok);
    // A step of 0 would quantise every value to a division by zero.
    if (!ok || step == 0.0) {
      step = 0.0;
      return false;
    }
  } else {
    return false;
  }

  const CString lowText = pieces[0].trim();
  if (lowText == "*") {
    lowUnbounded = true;
  } else {
    bool ok = false;
    const double bound = lowText.getDouble(0.0, &ok);
    if (!ok) return false;
    low = quantise(bound);
  }
  const CString highText = pieces[1].trim();
  // An unbounded high side returns at once, since it needs no order check against low.
  if (highText == "*") {
    highUnbounded = true;
    isSet = true;
    return true;
  }
  bool ok = false;
  const double bound = highText.getDouble(0.0, &ok);
  if (!ok) return false;
  high = quantise(bound);
  // Order is checked only when both sides are bounded.
  if (!lowUnbounded && high < low) return false;
  isSet = true;
  return true;
}

// Example: 1.234 with step 0.01 gives 123.4, which rounds to 123.
std::int32_t CAudioProcessBypassStateDef::CRange::quantise(double x) const noexcept {
  return roundSaturated<std::int32_t>(x / step);
}

// Compares quantised values, so inputs within half a step of a bound count as the bound itself.
// Example: in "(0;1]", 0.004 quantises to 0 and is excluded, while 0.006 quantises to 1 and is
// included.
bool CAudioProcessBypassStateDef::CRange::contains(double x) const noexcept {
  const std::int32_t a = quantise(x);
  const bool lowHolds = lowUnbounded || (lowIncluded ? a >= low : a > low);
  const bool highHolds = highUnbounded || (highIncluded ? a <= high : a < high);
  return lowHolds && highHolds;
}

CObject* CAudioProcessBypassStateDef::create() { return new CAudioProcessBypassStateDef; }

CErrorCode CAudioProcessBypassStateDef::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  id = getIntAttribute("id");
  paramName = getStringAttribute("param");
  if (paramName.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
  // Errors from readCondition are returned as they are, without the wrapping that CObject::init's
  // error gets.
  if (auto err = readCondition(
          "range", "value",
          "@qenstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value '%1' specified.", value,
          range))
    return err;
  if (auto err = readCondition(
          "and-range", "and-value",
          "@qenstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute value '%1' specified.",
          andValue, andRange))
    return err;
  andParamName = getStringAttribute("and-param");
  isInverted = getBoolAttribute("is-inverted");
  return {};
}

// When the range attribute is empty, the value attribute is read and the range stays unset. When a
// range is given, the value stays 0.0 and the range text fills %1 of the error message if parsing
// fails.
CErrorCode CAudioProcessBypassStateDef::readCondition(const char* rangeAttr, const char* valueAttr,
                                                      const char* rangeError, double& valueOut, CRange& rangeOut) {
  const CString& rangeText = getStringAttribute(rangeAttr);
  valueOut = 0.0;
  rangeOut = CRange{};
  if (rangeText.isEmpty()) {
    valueOut = getDoubleAttribute(valueAttr);
    return {};
  }
  if (!rangeOut.parseRangeStr(rangeText)) return QEN_ERR({}, getFullName(), rangeError, rangeText);
  return {};
}

}  // namespace qen
