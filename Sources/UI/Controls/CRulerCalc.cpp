/*
 * Implements the ruler arithmetic, where updatePositions clears every output, derives origin and
 * span, then picks one mode. The modes are: nothing for an all-zero range, one label for a zero
 * span, the line-count mode, evenly spread list titles, or numeric passes. The numeric path first
 * adds the main lines and labels (maximum, minimum, zero), picks one step set, then runs a major,
 * a medium and a minor pass whose candidates examineCandidate vets against earlier lines and
 * labels. Whole-number formats then drop repeated titles, and a waveform mirrors the pass labels.
 * Titles come from convertValueToTitle, which uses the titles list or the checked label format.
 */
#include "UI/Controls/CRulerCalc.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Core/CConsole.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

namespace qen {

using C = CRulerCalc;

namespace {

// Values closer than this count as equal, or as zero.
constexpr double Epsilon = DBL_EPSILON;
// A coordinate no line or label can lie near.
constexpr double FarAway = -1e20;
// Hairlines of one pass keep this many pixels apart, and this many from the main lines.
constexpr double LineGap = 2.0;
constexpr double MainLineGap = 3.0;
// Integer labels only take a namesake this close to the value their title reads.
constexpr double IntegerLabelReach = 999.0;
constexpr double NotANumberTitle = -999.0;
// The line-count mode stops refining once its lines come closer than this many pixels.
constexpr double MinLineCountSpacing = 1.0;
// More candidates than this in one pass would put lines far below a pixel apart.
constexpr double MaxStepsPerPass = 1e6;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// --- label format ---------------------------------------------------------------------------------------

bool C::isValidLabelFormat(const CString& text) {
  const CString ascii = text.convertToASCII();
  const unsigned char* p = ascii.narrowData();
  // Walks the ASCII copy one conversion at a time: "%.2f dB" and "%5.1f%%" give true, while "%d",
  // "%f %f" and a text with no conversion give false.
  int conversions = 0;
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
    int digits = 0;
    while (isDigit(*p)) ++p, ++digits;
    // A width of three or more digits, as in "%100f", fails; so does such a precision below.
    if (digits > 2) return false;
    if (*p == '.') {
      ++p;
      digits = 0;
      while (isDigit(*p)) ++p, ++digits;
      if (digits > 2) return false;
    }
    switch (*p) {
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        ++conversions;
        ++p;
        break;
      default:
        return false;
    }
  }
  return conversions == 1;
}

void C::setLabelFormat(const CString& format) {
  labelFormat = format;
  isLabelFormatValid = isValidLabelFormat(format);
  // The flag is false for an empty format too, so its titles are empty, but only a non-empty
  // invalid format is logged.
  if (!isLabelFormatValid && !format.isEmpty()) {
    CString line("Ruler label format '");
    line += format;
    line += "' does not hold exactly one conversion of a number; labels stay empty.";
    CConsole::writeToLog(reinterpret_cast<const char*>(line.convertToASCII().narrowData()));
  }
}

// --- coordinates ------------------------------------------------------------------------------------------

double C::convertValueToCoord(double value, bool invert, bool addOrigin) const {
  // f is the normalised position, 0 at the minimum and 1 at the maximum (a ratio of logarithms on
  // a log scale); a degenerate range keeps f at 0.
  double f = 0;
  if (isLog) {
    if (minValue > 0 && maxValue > 0) f = std::log(value / minValue) / std::log(maxValue / minValue);
  } else if (std::fabs(maxValue - minValue) > Epsilon) {
    f = (value - minValue) / (maxValue - minValue);
  }
  // Negative f is clamped before pow, which would give NaN for a fractional exponent.
  if (std::fabs(scalePower - 1.0) > Epsilon) f = f < 0 ? 0 : std::pow(f, scalePower);
  const double t = invert ? 1 - f : f;
  const double m = (endCoord - startCoord) * (isWaveform ? 0.5 : 1.0);
  const double o = addOrigin ? startCoord + std::fmin(0.0, m) : 0.0;
  // The maximum lands on startCoord either way: with start 0, end 100 and range 0..10, value 10
  // gives 0 and value 0 gives 100; with start 100 and end 0, addOrigin makes o 0 and value 10
  // gives 100.
  return endCoord > startCoord ? (1 - t) * m + o : -t * m + o;
}

bool C::isInRange(double value) const noexcept {
  // Accepts both directions, since minValue may exceed maxValue.
  return (minValue <= value && value <= maxValue) || (maxValue <= value && value <= minValue);
}

void C::addLine(int level, double position, bool isMinor) {
  CHairlineItem& item = hairlines[level].add();
  item.position = position;
  item.isMinor = isMinor;
}

void C::addLabel(double position, const CString& title) {
  CPair<double, CString>& label = labels.add();
  label.first = position;
  label.second = title;
}

// --- the layout -------------------------------------------------------------------------------------------

void C::updatePositions(bool vertical) {
  hairlines.clear();
  labels.clear();
  labelValues.clear();
  // origin is the smaller of start and end; span keeps the sign of end minus start (start 100, end
  // 0 give origin 0, span -100).
  origin = startCoord + std::fmin(0.0, endCoord - startCoord);
  span = (endCoord - startCoord) * (isWaveform ? 0.5 : 1.0);
  if (std::fabs(minValue) <= Epsilon && std::fabs(maxValue) <= Epsilon) return;
  if (std::fabs(span) <= Epsilon) {
    addLabel(startCoord, convertValueToTitle(maxValue));
    return;
  }
  // The line-count mode spreads lines over the normalised range 0..1; lineCount 5 gives a step of
  // 0.25.
  if (lineCount >= 2) {
    updateLineCountMode(0, 1.0 / (lineCount - 1), true);
    return;
  }
  if (isLabelsLinear) {
    updateLinearPositions();
    return;
  }
  addMainLabels();
  const int stepCount = stepping.getItemCount();
  if (stepCount == 0) return;
  // Picks the first, finest step set whose medium step moves the maximum's coordinate by more than
  // minLabelSpacing, else the coarsest one. For example, 200 pixels for 0..100 with medium steps
  // 1, 5, 10 and spacing 15 give 2, 10 and 20 pixels, so index 2.
  int index = stepCount - 1;
  const double cMax = convertValueToCoord(maxValue, false, false);
  for (int i = 0; i < stepCount; ++i) {
    const double s = stepping[i].mediumStep;
    if (std::fabs(cMax - convertValueToCoord(maxValue - s, false, false)) > minLabelSpacing) {
      index = i;
      break;
    }
  }
  const int mainCount = labelValues.getItemCount();
  // Major, medium, then minor pass; a fraction of 0.0 selects the medium pass and 1.0 the minor
  // one.
  addOtherLabels(true, 0.0, vertical, index);
  addOtherLabels(false, 0.0, vertical, index);
  addOtherLabels(false, 1.0, vertical, index);
  // Only formats matching no "*.*" pattern, or matching "*.0f", go through the duplicate-title
  // step.
  if (!labelFormat.doPatternMatch(CString("*.*")) || labelFormat.doPatternMatch(CString("*.0f")))
    processIntegerLabels(mainCount);
  // The bound is fixed before adding, so only pass labels are reflected (p becomes start + end -
  // p); the main ones were already placed at both ends.
  if (isWaveform) {
    const int last = labels.getItemCount();
    for (int k = mainCount; k < last; ++k) {
      const CPair<double, CString> mirrored{startCoord + endCoord - labels[k].first, labels[k].second};
      labels.add(mirrored);
    }
  }
}

void C::addMainLabels() {
  // Main lines go to level 1 on a log scale, else to level 3.
  const int level = isLog ? 1 : 3;
  addLine(level, startCoord, false);
  addLabel(startCoord, convertValueToTitle(maxValue));
  labelValues.add(maxValue);
  if (isWaveform) {
    addLine(level, endCoord, false);
    addLabel(endCoord, convertValueToTitle(maxValue));
    labelValues.add(maxValue);
  }
  addLine(level, startCoord + span, false);
  addLabel(startCoord + span, convertValueToTitle(minValue));
  labelValues.add(minValue);
  if (!isLog && isInRange(0.0)) {
    const double z = convertValueToCoord(0.0, false, false);
    addLine(level, origin + z, false);
    addLabel(origin + z, convertValueToTitle(0.0));
    labelValues.add(0.0);
    // The zero line is mirrored in a waveform, but its label is not.
    if (isWaveform) addLine(level, startCoord + endCoord - origin - z, false);
  }
}

void C::addOtherLabels(bool isFirstPass, double fraction, bool vertical, int index) {
  const double cMin = convertValueToCoord(minValue, false, false);
  const double cMax = convertValueToCoord(maxValue, false, false);
  // A far coordinate lets the zero-distance tests pass when zero is outside the range.
  const double cZero = isInRange(0.0) ? convertValueToCoord(0.0, false, false) : FarAway;
  const int pass = isFirstPass ? 1 : (fraction == 0.0 ? 2 : 3);
  const CRulerSteppingItem& item = stepping[index];
  double s = pass == 1 ? item.majorStep : (pass == 2 ? item.mediumStep : item.minorStep);
  if (minValue > maxValue) s = -s;
  // Linear levels run from 2 for the major pass down to 0 for the minor one.
  const int level = isLog ? 1 : 3 - pass;
  // These start at least the span's size away from any candidate, so the gap tests cannot reject
  // the first one.
  double lastLine = 2 * span, lastLabel = 2 * span;

  if (!isLog) {
    // A step that is zero or not finite would never reach the minimum; the ruler refuses such
    // stepping texts, and this keeps the calculator safe on its own.
    if (!(std::fabs(s) > Epsilon) || !std::isfinite(s)) return;
    // So does a range that is not finite or that holds more steps than pixels could ever show
    // (v - s would then stop changing v).
    if (!std::isfinite(minValue) || !std::isfinite(maxValue) || std::fabs(maxValue - minValue) / std::fabs(s) > MaxStepsPerPass)
      return;
    const bool ascending = minValue <= maxValue;
    // Starts two steps above the maximum on a multiple of s: max 97, s 10 start at 120, skip 110
    // and 100, examine 90 down to 0, then stop at the minimum.
    double v = (std::round(maxValue / s) + 2) * s;
    for (;;) {
      if (std::fabs(v - minValue) <= Epsilon) break;
      if (ascending ? v < minValue : v > minValue) break;
      v -= s;
      if (ascending ? v > maxValue : v < maxValue) continue;
      examineCandidate(v, pass, level, vertical, cMin, cMax, cZero, lastLine, lastLabel);
    }
    return;
  }

  // On a log scale the step set plays no part: every pass walks 1e6, 990000 … 10000, then 9000 …
  // 1000, and so on; the final value 1 is dropped by the break.
  int k = 100;
  double d = 10000;
  bool isCrossingPending = true;
  double v = maxValue;
  for (;;) {
    const double q = k * d;
    bool advance = true;
    // When the walk first drops below the maximum, the maximum itself is examined, which
    // examineCandidate rejects. The lower value is then skipped if it lies within labelSize pixels
    // of the maximum, else examined on the next turn.
    if (isCrossingPending && v > maxValue && maxValue > q) {
      isCrossingPending = false;
      v = maxValue;
      advance = std::fabs(cMax - convertValueToCoord(q, false, false)) <= labelSize;
    } else {
      v = q;
    }
    if (advance && --k == 0) {
      k = 9;
      d /= 10;
      if (d < 0.9) break;
    }
    examineCandidate(v, pass, level, vertical, cMin, cMax, cZero, lastLine, lastLabel);
  }
}

void C::examineCandidate(double v, int pass, int level, bool vertical, double cMin, double cMax, double cZero,
                         double& lastLine, double& lastLabel) {
  // The minimum, maximum and zero belong to the main labels.
  if (std::fabs(v - minValue) <= Epsilon || std::fabs(v - maxValue) <= Epsilon || std::fabs(v) <= Epsilon) return;
  if (!isInRange(v)) return;
  const double c = convertValueToCoord(v, false, false);

  bool isLineAccepted = std::fabs(c - lastLine) > LineGap && std::fabs(c - cZero) > MainLineGap &&
                        std::fabs(c - cMin) > MainLineGap && std::fabs(c - cMax) > MainLineGap;
  // Medium and minor lines also keep LineGap from the major lines at level 2.
  if (isLineAccepted && pass > 1) {
    auto majors = hairlines.find(2);
    if (majors != hairlines.end()) {
      const CStructArray<CHairlineItem, 32>& lines = majors.value();
      for (int i = 0; i < lines.getItemCount() && isLineAccepted; ++i)
        if (std::fabs(lines[i].position - (origin + c) + 1.0) < LineGap) isLineAccepted = false;
    }
  }
  // For a vertical ruler, lines past the span's end are dropped.
  if (isLineAccepted && vertical && origin + c > startCoord + span) isLineAccepted = false;
  if (isLineAccepted) {
    lastLine = c;
    addLine(level, origin + c, pass == 3);
    if (isWaveform) addLine(level, startCoord + endCoord - origin - c, pass == 3);
  }

  // The minor pass adds lines only.
  if (pass == 3) return;
  bool isLabelAccepted = std::fabs(c - lastLabel) > labelSize && std::fabs(c - cMin) > labelSize &&
                         std::fabs(c - cMax) > labelSize && std::fabs(c - cZero) > labelSize;
  // Medium labels must also clear every label placed so far, main and major.
  if (isLabelAccepted && pass == 2) {
    for (int i = 0; i < labels.getItemCount() && isLabelAccepted; ++i)
      if (std::fabs(labels[i].first - origin - c) < labelSize) isLabelAccepted = false;
  }
  if (!isLabelAccepted) return;
  lastLabel = c;
  labelValues.add(v);
  addLabel(origin + c, convertValueToTitle(v));
}

// Keeps the first count labels, drops empty titles and those equal to a main title, and for each
// remaining title keeps one label. For example, values 2.2 and 1.6 both read "2", so the label of
// 2.2 (0.2 away) is kept; later namesakes are blanked so they are skipped.
void C::processIntegerLabels(int count) {
  const int total = labels.getItemCount();
  CStructArray<CPair<double, CString>, 32> result;
  for (int i = 0; i < count && i < total; ++i) result.add(labels[i]);
  for (int i = count; i < total; ++i) {
    const CString title = labels[i].second;
    if (title.isEmpty()) continue;
    bool isMainTitle = false;
    for (int j = 0; j < count && j < total && !isMainTitle; ++j) isMainTitle = labels[j].second == title;
    if (isMainTitle) continue;
    const double x = title.getDouble(NotANumberTitle);
    // Without a namesake within IntegerLabelReach, the label itself is kept.
    int picked = i;
    double bestDistance = IntegerLabelReach;
    for (int j = 0; j < total; ++j) {
      if (!(labels[j].second == title) || j >= labelValues.getItemCount()) continue;
      const double distance = std::fabs(labelValues[j] - x);
      if (distance < bestDistance) {
        bestDistance = distance;
        picked = j;
      }
    }
    result.add(labels[picked]);
    result[result.getItemCount() - 1].second = title;
    for (int j = 0; j < total; ++j)
      if (labels[j].second == title) labels[j].second = CString();
  }
  labels = std::move(result);
}

// --- titles -----------------------------------------------------------------------------------------------

CString C::convertValueToTitle(double value) {
  if (CValueList* list = titles.get()) {
    const CStructArray<CString, 32>& items = list->getValues(false);
    double f = std::fabs(maxValue - minValue) <= Epsilon ? 0 : (value - minValue) / (maxValue - minValue);
    f = std::fmin(1.0, std::fmax(0.0, f));
    // The value picks the nearest item by its place in the range: 5 items, range 0..10 and value 6
    // give 2.4, so item 2. An empty list yields an out-of-range index and an empty title.
    const int index = static_cast<int>(std::lround(f * (items.getItemCount() - 1)));
    if (index < 0 || index >= items.getItemCount()) return CString();
    return items[index];
  }
  if (!isLabelFormatValid) return CString();
  const char* suffix = "";
  // Log values above 999.9 are shown in thousands, so 2000 is formatted as 2 with the suffix "k".
  if (isLog && value > 999.9) {
    value /= 1000;
    suffix = "k";
  }
  const CString format = labelFormat.convertToASCII();
  char buffer[TitleBufferSize];
  // The format was checked to hold one conversion of a double; the bounded call cuts a longer result.
  std::snprintf(buffer, sizeof buffer, reinterpret_cast<const char*>(format.narrowData()), value);
  CString title(buffer);
  if (title == "-0") title = "0";
  title += suffix;
  return title;
}

// --- line-count and linear-labels modes -------------------------------------------------------------------

CString C::lineCountTitle(double value) const {
  // Without a parameter or its bridge every title is "?".
  if (!lineCountParam || !lineCountParam->getBridge()) return CString("?");
  const int valueIndex = lineCountParam->getElementSize() == 2 ? 1 : 0;
  return lineCountParam->getBridge()->convertAutomationToStringValue(value, valueIndex, -1);
}

bool C::addLineCountPass(double first, double step, bool isFirstPass) {
  CStructArray<CPair<double, CString>, 32> collected;
  // v runs over 0..1, with slack so that 1 survives rounding; v 1 sits at startCoord and v 0 at
  // startCoord + span.
  for (double v = first; v < 1.0001; v += step) {
    const double p = startCoord + (1 - v) * span;
    // Positions outside the visible part, with 0.1 pixel of slack, are left out.
    if (p < visibleStart - 0.1 || p > visibleEnd + 0.1) continue;
    collected.add(CPair<double, CString>{p, lineCountTitle(v)});
  }
  // All or nothing: a pass that would exceed lineCount adds nothing; its lines go to level 1 on
  // the first pass and level 0 after.
  if (collected.getItemCount() + labels.getItemCount() > lineCount) return false;
  for (int i = 0; i < collected.getItemCount(); ++i) {
    labels.add(collected[i]);
    addLine(isFirstPass ? 1 : 0, collected[i].first, false);
  }
  return true;
}

void C::updateLineCountMode(double first, double step, bool isFirstPass) {
  // A visible range that ends before it starts shows nothing of the axis.
  if (visibleEnd < visibleStart) return;
  if (!addLineCountPass(first, step, isFirstPass)) return;
  if (isFirstPass) {
    // The first refinement places midpoints between first-pass lines with the same step; each
    // later one halves both, filling the new gaps while the visible lines stay below lineCount.
    first = step / 2;
  } else {
    first /= 2;
    step /= 2;
  }
  // Each refinement halves the spacing; once lines would come closer than a pixel, nothing
  // more can show, also when no position falls inside the visible range.
  while (labels.getItemCount() < lineCount && std::fabs(step * span) >= MinLineCountSpacing) {
    if (!addLineCountPass(first, step, false)) return;
    first /= 2;
    step /= 2;
  }
}

void C::updateLinearPositions() {
  CValueList* list = titles.get();
  if (!list) return;
  const int count = list->getValues(false).getItemCount();
  if (count == 0) return;
  for (int k = 0; k < count; ++k) {
    // A single item sits in the middle; with min and max apart, item k's own fraction maps back to
    // item k in convertValueToTitle.
    const double f = count > 1 ? static_cast<double>(k) / (count - 1) : 0.5;
    addLabel(startCoord + span * f, convertValueToTitle(minValue + f * (maxValue - minValue)));
  }
}

}  // namespace qen
