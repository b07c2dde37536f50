#pragma once
// Conversions between the three ways the interface speaks about a value: the normalised
// automation value (0 to 1 for the range), the real value in its unit on a linear or
// logarithmic scale optionally bent by a power curve, and, for frequencies, the nearest
// musical note with its deviation in cents. Stateless; safe on any thread.
#include "Core/CString.h"

namespace qen {

/// Static value conversions for controls, read-outs and hosts.
class CValueConverter {
 public:
  /// Letter of each semitone of the octave, counted from A.
  static constexpr char const* NoteChars = "AABCCDDEFFGG";
  /// '#' where the semitone is the raised letter, a blank otherwise.
  static constexpr char const* NoteSharps = " #  # #  # #";

  /// Real value of the normalised value v; v outside 0 to 1 gives a value outside min to max.
  /// A logarithmic scale needs positive bounds, otherwise min is returned.
  static double convertAutomationToReal(double v, double min, double max, bool isLog, double power);
  /// Normalised value of the real value x: the inverse of convertAutomationToReal where both
  /// are defined; 0 for an empty range or a logarithmic scale without positive bounds. Only a
  /// power curve cuts a negative result to 0.
  static double convertRealToAutomation(double x, double min, double max, bool isLog, double power);
  /// Sets name to the nearest note with its octave ("A4" is 440 Hz, "C#5") and cents to the
  /// deviation from it (-50 to 50). A frequency that is not a positive finite number gives an
  /// empty name and 0 cents.
  static void convertFreqToNote(double freq, CString& name, int& cents);
};

}  // namespace qen
