// The converter bases: attributes, the linear, logarithmic and integer mappings, and the
// number formatting the converters share.
#include "Audio/CAudioParamConverter.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Audio/CAudioParamInfo.h"
#include "Core/CValueConverter.h"

namespace qen {

CErrorCode CAudioParamConverter::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  label = getStringAttribute("label");
  isDiscrete = getBoolAttribute("is-discrete");
  return {};
}

// Positions beyond the description's minima, and negative ones, get 0, so a description without
// minima maps such positions from 0.
double CAudioParamConverter::getMin(const CAudioParamInfo& info, int i) noexcept {
  return i >= 0 && i < info.minValues.getItemCount() ? info.minValues[i] : 0.0;
}

double CAudioParamConverter::getMax(const CAudioParamInfo& info, int i) noexcept {
  return i >= 0 && i < info.maxValues.getItemCount() ? info.maxValues[i] : 1.0;
}

// A reversed range is clamped the other way round: with lo 10 and hi 2, x 0 gives 2, x 15 gives 10
// and x 5 stays 5.
double CAudioParamConverter::clamp(double x, double lo, double hi) noexcept {
  if (lo > hi) return x < hi ? hi : (x > lo ? lo : x);
  return x < lo ? lo : (x > hi ? hi : x);
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo& info, int i, double x) noexcept {
  return clamp(x, getMin(info, i), getMax(info, i));
}

// The ends are returned exactly rather than computed, so a saved 0 or 1 comes back as the same
// limit; a NaN v passes both tests and is only clamped.
double CAudioParamConverter::keptInRange(const CAudioParamInfo& info, int i, double v, double x) noexcept {
  if (v <= 0.0) return getMin(info, i);
  if (v >= 1.0) return getMax(info, i);
  return clampToRange(info, i, x);
}

long long CAudioParamConverter::nearest(double y) noexcept {
  if (std::isnan(y)) return 0;
  // 2^63 as a double; anything at or beyond it saturates.
  constexpr double Limit = 9223372036854775808.0;
  if (y >= Limit) return LLONG_MAX;
  if (y <= -Limit) return LLONG_MIN;
  return std::llround(y);
}

// With value 1.234 and decimals 2, the integer 123 is written with 2 digits after the point.
CString CAudioParamConverter::decimalsText(double value, int decimals) {
  if (decimals <= 0) return integerText(value);
  CString text;
  text.convertIntToStringDec(nearest(value * std::pow(10.0, decimals)), decimals);
  return text;
}

CString CAudioParamConverter::integerText(double value) { return CString::itos(nearest(value), 0, 10); }

double CAudioParamConverter::parseReal(const CString& text, double fallback, bool* ok) noexcept {
  return text.getDouble(fallback, ok);
}

// The label is passed so that the unit may follow the number in typed text.
double CAudioParamConverter::parseTyped(const CString& text, double fallback, bool* ok, bool withKilo) const {
  return CValueConverter::convertTextToNumber(text, label, withKilo, fallback, ok);
}

// With lo 20 and hi 100, v 0.25 gives 20 + 80 x 0.25 = 40.
double CAudioParamConverter::convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const {
  const double lo = getMin(info, i);
  return keptInRange(info, i, v, lo + (getMax(info, i) - lo) * v);
}

// Not clamped: with lo 20 and hi 100, x 120 gives 1.25.
double CAudioParamConverter::convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const {
  const double lo = getMin(info, i);
  return (x - lo) / (getMax(info, i) - lo);
}

double CAudioParamConverter::convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const {
  return convertAutomationToReal(info, i, v);
}

double CAudioParamConverter::convertDisplayToReal(const CAudioParamInfo&, int, double d) const { return d; }

// A missing or unreadable "scale-power" falls back to 1. It must be above 0 because
// mapAutomationToReal raises values to 1 / scalePower.
CErrorCode CAudioParamConverterLog::init() {
  if (auto err = CAudioParamConverter::init()) return QEN_ERR(std::move(err), getFullName(), "");
  const CString& power = getStringAttribute("scale-power");
  scalePower = parseReal(power, 1.0, nullptr);
  if (scalePower <= 0.0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' attribute value %1 specified.",
                   power);
  const CString& threshold = getStringAttribute("scale-threshold");
  scaleThreshold = parseReal(threshold, -1.0, nullptr);
  if (scaleThreshold > 1.0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid 'scale-threshold' attribute value %1 specified.",
                   threshold);
  return {};
}

// Skips pow for a power of 1, within the double's epsilon.
bool CAudioParamConverterLog::isPowerApplied() const noexcept {
  return std::fabs(scalePower - 1.0) > 2.220446049250313e-16;
}

double CAudioParamConverterLog::convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const {
  return keptInRange(info, i, v, mapAutomationToReal(info, i, v));
}

// Values are compared by bit pattern, so no floating-point comparison decides whether the kept
// range matches.
void CAudioParamConverterLog::spanLogs(double lo, double hi, double& logLo, double& logSpan) const noexcept {
  std::uint64_t loBits, hiBits;
  std::memcpy(&loBits, &lo, sizeof lo);
  std::memcpy(&hiBits, &hi, sizeof hi);
  std::uint32_t serial = spanSerial.load(std::memory_order_acquire);
  // Serial 0: nothing kept yet.
  if (serial != 0 && !(serial & 1)) {
    // These reads may overlap a writer; the fence and the repeated serial check below discard them
    // when the serial moved meanwhile.
    const bool same = spanLo.load(std::memory_order_relaxed) == loBits && spanHi.load(std::memory_order_relaxed) == hiBits;
    logLo = spanLogLo.load(std::memory_order_relaxed);
    logSpan = spanLogSpan.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (same && spanSerial.load(std::memory_order_relaxed) == serial) return;
  }
  logLo = std::log(lo);
  // With a threshold, the part below it spans lo to 1, so the span ends at 1 instead of hi.
  logSpan = std::log((scaleThreshold <= 0.0 ? hi : 1.0) / lo);
  // Kept only when no other thread writes meanwhile: nobody waits for the slot.
  if ((serial & 1) || !spanSerial.compare_exchange_strong(serial, serial + 1, std::memory_order_relaxed)) return;
  // Orders the odd serial before the data stores, so a reader that sees any new value finds a
  // changed serial and rejects it.
  std::atomic_thread_fence(std::memory_order_release);
  spanLo.store(loBits, std::memory_order_relaxed);
  spanHi.store(hiBits, std::memory_order_relaxed);
  spanLogLo.store(logLo, std::memory_order_relaxed);
  spanLogSpan.store(logSpan, std::memory_order_relaxed);
  // The serial is even again and higher than before, so readers that began earlier fail their
  // check.
  spanSerial.store(serial + 2, std::memory_order_release);
}

// Without a threshold: with lo 20, hi 20000, P 1 and v 0.5, the result is exp(0.5 x log 1000 + log
// 20) = 20 x sqrt(1000), about 632.5.
double CAudioParamConverterLog::mapAutomationToReal(const CAudioParamInfo& info, int i, double v) const {
  const double lo = getMin(info, i), hi = getMax(info, i), t = scaleThreshold;
  if (t <= 0.0) {
    const double w = isPowerApplied() ? std::pow(v, 1.0 / scalePower) : v;
    double logLo, logSpan;
    spanLogs(lo, hi, logLo, logSpan);
    return std::exp(logSpan * w + logLo);
  }
  if (v >= t) {
    // A threshold of 1 leaves no span above it: its top is the maximum.
    if (t >= 1.0) return hi;
    // The upper part runs from 1 at T to hi at 1; with T 0.75, v 0.875 gives sqrt(hi).
    return std::exp(std::log(hi) * ((v - t) / (1.0 - t)));
  }
  // Below T the position is rescaled to 0..1 before the power bends it.
  double w = v / t;
  if (isPowerApplied()) w = std::pow(w, 1.0 / scalePower);
  double logLo, logSpan;
  spanLogs(lo, hi, logLo, logSpan);
  return std::exp(logSpan * w + logLo);
}

double CAudioParamConverterLog::convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const {
  const double lo = getMin(info, i), hi = getMax(info, i), t = scaleThreshold;
  // With a threshold, real values of 1 and above belong to the upper part, the inverse of the v >=
  // T branch.
  if (t > 0.0 && x >= 1.0) return std::log(x) / std::log(hi) * (1.0 - t) + t;
  const double w = t > 0.0 ? std::log(x / lo) / std::log(1.0 / lo) : std::log(x / lo) / std::log(hi / lo);
  // Raising to P undoes the 1 / P bend of the forward mapping.
  const double bent = isPowerApplied() ? std::pow(w, scalePower) : w;
  return t > 0.0 ? t * bent : bent;
}

// Rounds after the linear mapping is kept to the range: lo 0, hi 10 and v 0.33 give 3.3 and then
// 3.
double CAudioParamConverterRound::convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const {
  return double(nearest(CAudioParamConverter::convertAutomationToReal(info, i, v)));
}

// Stays linear, so the real value 3 maps to 0.3, not back to 0.33.
double CAudioParamConverterRound::convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const {
  return CAudioParamConverter::convertRealToAutomation(info, i, x);
}

}  // namespace qen
