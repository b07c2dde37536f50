// The enumeration converter.
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "Audio/CAudioParamInfo.h"

namespace qen {

namespace {

// Index of the first name that equals text once lower-cased, or -1.
int findName(const CStructArray<CString, 32>& names, const CString& text) {
  // Only the names are lower-cased, so text must already be lower-case. Among duplicate names the
  // first one wins.
  for (int k = 0; k < names.getItemCount(); ++k)
    if (names[k].tolower() == text) return k;
  return -1;
}

}  // namespace

CObject* CAudioParamConverterEnum::create() { return new CAudioParamConverterEnum; }

void CAudioParamConverterEnum::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("state-names", &CAudioParamConverterEnum::_attrStateNames);
}

CErrorCode CAudioParamConverterEnum::_attrStateNames(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CAudioParamConverterEnum*>(object)->attrStateNames(attribute))
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

CErrorCode CAudioParamConverterEnum::attrStateNames(CAttribute& attribute) {
  // Each entry "Long|Short" keeps its long part as the name and its short part, cut to 7
  // characters, as the short name. An entry without "|" uses its own first 7 characters. Example:
  // "Bypass|Byp;Resonance" gives the names Bypass and Resonance, with the short names Byp and
  // Resonan.
  attribute.getString().split(stateNames, ';', true);
  // The short list is rebuilt from empty so that index k stays aligned with state name k.
  shortStateNames.clear();
  CStructArray<CString, 32> parts;
  for (int k = 0; k < stateNames.getItemCount(); ++k) {
    stateNames[k].split(parts, '|', true);
    if (parts.getItemCount() >= 2) {
      stateNames[k] = parts[0];
      shortStateNames.add(parts[1].substr(0, ShortNameLength));
    } else {
      shortStateNames.add(stateNames[k].substr(0, ShortNameLength));
    }
  }
  return {};
}

bool CAudioParamConverterEnum::convertStateNameToIndex(const CString& text, const CAudioParamInfo& info, int base,
                                                       int& out) const {
  // The search order is: own long names, the description's long names, own short names, then the
  // description's short names. Both lists count from the same base, so their indices overlap and
  // the own list is searched first.
  const CString wanted = text.trim().tolower();
  int k = findName(stateNames, wanted);
  if (k < 0) k = findName(info.stateNames, wanted);
  if (k < 0) {
    // Example: "Resonance" becomes "resonance", and its prefix "resonan" matches the short name
    // Resonan.
    const CString prefix = wanted.substr(0, ShortNameLength);
    k = findName(shortStateNames, prefix);
    if (k < 0) k = findName(info.shortStateNames, prefix);
  }
  if (k < 0) return false;
  out = base + k;
  return true;
}

double CAudioParamConverterEnum::parseState(const CAudioParamInfo& info, const CString& text, int base, bool* ok) const {
  bool isInteger = false;
  // An integer text is taken as the real value itself, without adding base. State names are
  // consulted only when the text is not an integer.
  const int number = text.trim().getInt(0, &isInteger);
  int value = base;
  // When the text is neither an integer nor a name, value stays at base and ok is set false.
  const bool known = isInteger || convertStateNameToIndex(text, info, base, value);
  if (ok) *ok = known;
  return isInteger ? double(number) : double(value);
}

double CAudioParamConverterEnum::convertStringToReal(const CAudioParamInfo& info, int i, const CString& text,
                                                     bool* ok) const {
  // Base is the rounded minimum. Example: with minimum 2, the name of state 1 gives 3, which is
  // then clamped to the range.
  return clampToRange(info, i, parseState(info, text, int(nearest(getMin(info, i))), ok));
}

double CAudioParamConverterEnum::convertStringToRealInit(const CAudioParamInfo& info, int, const CString& text,
                                                         bool* ok) const {
  // Counted from state 0 and left unclamped, so state k gives k.
  return parseState(info, text, 0, ok);
}

CString CAudioParamConverterEnum::nameForMode(const CStructArray<CString, 32>& names,
                                              const CStructArray<CString, 32>& shortNames, int k, int mode) {
  // Modes other than compact and host get the long name. When no short name exists at k, both of
  // those modes get an empty string.
  if (mode != FormatCompact && mode != FormatHost) return names[k];
  const CString& shortName = k < shortNames.getItemCount() ? shortNames[k] : CString::EmptyString;
  // Example: the short name "Resonan" reads as "Res" in compact lists.
  return mode == FormatCompact ? shortName.substr(0, 3) : shortName;
}

CString CAudioParamConverterEnum::convertRealToString(const CAudioParamInfo& info, int i, double x,
                                                      const CAudioParamData*, int mode) const {
  // With no names anywhere, the value reads as a plain integer.
  if (stateNames.getItemCount() == 0 && info.stateNames.getItemCount() == 0) return integerText(x);
  long long n = 0;
  // n is the state index. Example: minimum 1 and x 3.2 give n = 2. On overflow n becomes -1, which
  // reads as Reserve instead of landing on an unrelated index.
  if (__builtin_sub_overflow(nearest(x), nearest(getMin(info, i)), &n)) n = -1;
  // Own names cover the indices they reach. Past them, the description's names are indexed by the
  // same n, not by n minus the count of own names.
  if (n >= 0 && n < stateNames.getItemCount()) return nameForMode(stateNames, shortStateNames, int(n), mode);
  if (n < 0 || n >= info.stateNames.getItemCount()) return mode == FormatCompact ? "Rsv" : "Reserve";
  return nameForMode(info.stateNames, info.shortStateNames, int(n), mode);
}

}  // namespace qen
