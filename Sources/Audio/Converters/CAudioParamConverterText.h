#pragma once
// The text converter ("audio:cvt-text"): the converter of string parameters, whose element
// value is the key of a text item.
#include "Audio/CAudioParamConverter.h"

namespace qen {

/// Shows the text item a value names; typed texts are not converted (strings are set as items).
class CAudioParamConverterText : public CAudioParamConverter {
 public:
  /// Creator of "audio:cvt-text": a converter with the default attributes.
  static CObject* create();

  /// 0, with ok set.
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// 0, with ok set.
  double convertStringToRealInit(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// The text of data's item nearest(x); empty when there is no such text item or no table.
  CString convertRealToString(const CAudioParamInfo& info, int i, double x, const CAudioParamData* data,
                              int mode) const override;
};

}  // namespace qen
