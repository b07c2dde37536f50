#pragma once
// Conversions between the three ways the interface speaks about a value: the normalised
// automation value (0 to 1 for the range), the real value in its unit on a linear or
// logarithmic scale optionally bent by a power curve, and, for frequencies, the nearest
// musical note with its deviation in cents; and a value typed as read-outs show it.
// Stateless; safe on any thread.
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
  /// The number of a value typed as read-outs show it: blanks around it, the unit after it
  /// (its letters in any case, with or without a blank before it) and, with withKilo, a "k"
  /// or "K" before the unit that stands for thousands: "2.00k Hz", "1 kHz", "2k", "2000 Hz"
  /// and "2000" are all 2000 with the unit "Hz". The number follows CString::getDouble (no
  /// NaN, no infinity, nothing else around it). Any other text, and a number beyond the
  /// double's range once multiplied, gives fallback with *ok false. ok may be null.
  static double convertTextToNumber(const CString& text, const CString& unit, bool withKilo, double fallback,
                                    bool* ok);
};

}  // namespace qen
