#include "Core/CValueConverter.h"

#include <cfloat>
#include <cmath>

namespace qen {
namespace {

// Two values differ when they are further apart than the precision of a double at 1.
bool differs(double a, double b) { return std::fabs(a - b) > DBL_EPSILON; }

// Semitones per natural-log unit of frequency ratio: 12 / ln 2.
constexpr double SemitonesPerLn = 17.312340490667562;

// Beyond this many semitones from A4 a frequency is far outside any audible or even
// representable range; the bound keeps the note arithmetic inside int.
constexpr double MaxSemitones = 1.0e6;

// True when text ends with the non-empty tail, ASCII letters compared in any case.
bool endsWithAnyCase(const CString& text, const CString& tail) {
  const int length = text.getLength(), tailLength = tail.getLength();
  return tailLength > 0 && length >= tailLength && text.substr(length - tailLength).tolower() == tail.tolower();
}

// text without its last count characters and the blanks before them.
CString withoutTail(const CString& text, int count) { return text.substr(0, text.getLength() - count).trim(); }

}  // namespace

double CValueConverter::convertAutomationToReal(double v, double min, double max, bool isLog, double power) {
  if (isLog && (min <= 0 || max <= 0)) return min;
  if (differs(power, 1)) v = std::pow(v, 1 / power);
  if (!isLog) return min + (max - min) * v;
  return std::exp(std::log(min) + v * std::log(max / min));
}

double CValueConverter::convertRealToAutomation(double x, double min, double max, bool isLog, double power) {
  double v;
  if (!isLog) {
    v = differs(max, min) ? (x - min) / (max - min) : 0;
  } else {
    v = (min <= 0 || max <= 0) ? 0 : std::log(x / min) / std::log(max / min);
  }
  if (!differs(power, 1)) return v;
  return v < 0 ? 0 : std::pow(v, power);
}

void CValueConverter::convertFreqToNote(double freq, CString& name, int& cents) {
  const double n = std::log(freq / 440) * SemitonesPerLn;
  // A frequency of 0, a negative one or NaN has no note; converting its logarithm to an
  // integer would be undefined.
  if (!(freq > 0) || !(std::fabs(n) <= MaxSemitones)) {
    name = CString();
    cents = 0;
    return;
  }
  const int d = int(std::round(n));
  const int p = d >= 0 ? d % 12 : (d + 1) % 12 + 11;
  const int octave = d >= 0 ? (d + 9) / 12 + 4 : (d - 2) / 12 + 4;

  CString note;
  note += NoteChars[p];
  if (NoteSharps[p] != ' ') note += NoteSharps[p];
  note.append(CString::itos(octave, 0, 10));
  name = note;
  cents = int(std::round((n - d) * 100));
}

double CValueConverter::convertTextToNumber(const CString& text, const CString& unit, bool withKilo, double fallback,
                                            bool* ok) {
  CString number = text.trim();
  if (endsWithAnyCase(number, unit)) number = withoutTail(number, unit.getLength());
  double factor = 1.0;
  const int length = number.getLength();
  if (withKilo && length > 0 && (number[length - 1] == 'k' || number[length - 1] == 'K')) {
    number = withoutTail(number, 1);
    factor = 1000.0;
  }
  bool valid = false;
  const double value = number.getDouble(0.0, &valid) * factor;
  valid = valid && std::isfinite(value);
  if (ok) *ok = valid;
  return valid ? value : fallback;
}

}  // namespace qen
