#pragma once
// The enumeration converter ("audio:cvt-enum"): real values are integers that select named
// states. Its own names ("state-names") come first, the description's after them.
#include "Audio/CAudioParamConverter.h"
#include "Core/CStructArray.h"

namespace qen {

/// States by name: "Off;On" on the converter, or "Beep;Noise;Mute" on the description. State k
/// is the real value nearest(minimum) + k. A name written "Long|Short" has a short form (at
/// most 7 characters) for compact lists and host read-outs.
class CAudioParamConverterEnum : public CAudioParamConverterRound {
 public:
  /// Longest short state name.
  static constexpr int ShortNameLength = 7;

  /// Creator of "audio:cvt-enum": a converter with the default attributes.
  static CObject* create();
  /// The handlers of CObject, then the attribute "state-names".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Handler of "state-names": calls attrStateNames.
  static CErrorCode _attrStateNames(CObject* object, CAttribute& attribute);

  /// A typed integer (a real value) or state name, clamped; the minimum with ok false when the
  /// text is neither.
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// The same counted from state 0 and unclamped; 0 when the text is neither.
  double convertStringToRealInit(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// The name of state x (its first 3 characters of the short name in compact lists, the short
  /// name for hosts); "Reserve" ("Rsv") past the named states; the integer without any names.
  CString convertRealToString(const CAudioParamInfo& info, int i, double x, const CAudioParamData* data,
                              int mode) const override;

  /// Rebuilds the state lists from the attribute's text; never fails.
  virtual CErrorCode attrStateNames(CAttribute& attribute);

  /// True with out = base + k when text (trimmed, any case) names state k, by name or by its
  /// first 7 characters against the short names; false with out unchanged otherwise.
  bool convertStateNameToIndex(const CString& text, const CAudioParamInfo& info, int base, int& out) const;

  /// The converter's own state names.
  const CStructArray<CString, 32>& getStateNames() const noexcept { return stateNames; }
  /// Their short forms, one per state name.
  const CStructArray<CString, 32>& getShortStateNames() const noexcept { return shortStateNames; }

 private:
  // The value of a typed text counted from base: an integer as it is, else a state name.
  double parseState(const CAudioParamInfo& info, const CString& text, int base, bool* ok) const;
  // A name of the given list chosen by format mode.
  static CString nameForMode(const CStructArray<CString, 32>& names, const CStructArray<CString, 32>& shortNames,
                             int k, int mode);

  CStructArray<CString, 32> stateNames;
  CStructArray<CString, 32> shortStateNames;
};

}  // namespace qen
