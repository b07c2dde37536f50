// The text converter.
#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"

namespace qen {

CObject* CAudioParamConverterText::create() { return new CAudioParamConverterText; }

double CAudioParamConverterText::convertStringToReal(const CAudioParamInfo&, int, const CString&, bool* ok) const {
  // Typed texts of string parameters are not converted here. ok is set only when the pointer is
  // given, and the value is always 0.
  if (ok) *ok = true;
  return 0.0;
}

double CAudioParamConverterText::convertStringToRealInit(const CAudioParamInfo&, int, const CString&, bool* ok) const {
  if (ok) *ok = true;
  return 0.0;
}

CString CAudioParamConverterText::convertRealToString(const CAudioParamInfo&, int, double x, const CAudioParamData* data,
                                                      int) const {
  // x becomes an item key through CAudioParamData::toId. Without a table the text is empty.
  return data ? data->getString(CAudioParamData::toId(x)) : CString();
}

}  // namespace qen
