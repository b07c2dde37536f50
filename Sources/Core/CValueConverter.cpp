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

}  // namespace qen
