// Parameter definitions: the description from the mark-up attributes.
#include "Audio/CAudioParamDef.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

namespace {

// The non-empty pieces of text[from, to) between separators, in order: the pieces
// CString::split(separator, true) makes of that range, as index ranges instead of copies.
class CPieces {
 public:
  CPieces(const CString& text, std::uint32_t separator, int from, int to)
      : text(text), separator(separator), position(from), to(to) {}
  /// Sets [start, end) to the next piece; false when there is none.
  bool next(int& start, int& end) {
    while (position < to) {
      int found = text.findCodePoint(separator, position);
      if (found < 0 || found > to) found = to;
      const int begin = position;
      position = found + 1;
      if (found > begin) {
        start = begin;
        end = found;
        return true;
      }
    }
    return false;
  }

 private:
  const CString& text;
  const std::uint32_t separator;
  int position;
  const int to;
};

// The characters trim() removes from both ends.
bool isTrimmed(std::uint32_t c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Narrows [start, end) of text as trim() would.
void trimRange(const CString& text, int& start, int& end) {
  while (start < end && isTrimmed(text[start])) ++start;
  while (end > start && isTrimmed(text[end - 1])) --end;
}

// Appends a state and its short name from the non-empty pieces of text[from, to): the first
// piece (trimmed) and the first characters of the second piece (trimmed), or of the state when
// there is no second piece. False when the range has no piece.
bool addState(CAudioParamInfo& info, const CString& text, std::uint32_t separator, int from, int to) {
  constexpr int ShortNameLength = 7;
  CPieces pieces(text, separator, from, to);
  int start, end;
  if (!pieces.next(start, end)) return false;
  int shortStart = start, shortEnd = end;
  pieces.next(shortStart, shortEnd);
  trimRange(text, start, end);
  info.stateNames.add(text.substr(start, end - start));
  trimRange(text, shortStart, shortEnd);
  info.shortStateNames.add(text.substr(shortStart, std::min(shortEnd - shortStart, ShortNameLength)));
  return true;
}

// The attributes a definition reads, in byte order of their names (the order of the
// attribute map).
enum EDefAttribute {
  ConverterAttr,
  DataTypeAttr,
  DefValuesAttr,
  ElementSizeAttr,
  IsGlobalAttr,
  IsPersistentAttr,
  IsSingleElementAttr,
  IsSingleGroupAttr,
  IsStorableAttr,
  MaxValuesAttr,
  MinValuesAttr,
  ParamRegistryAttr,
  StateNamesAttr,
  VisualNameAttr,
  DefAttributeCount
};
constexpr std::string_view DefAttributeNames[DefAttributeCount] = {
    "converter",   "data-type",   "def-values",     "element-size",   "is-global",
    "is-persistent", "is-single-element", "is-single-group", "is-storable", "max-values",
    "min-values",  "param-registry", "state-names",  "visual-name"};

// Finds the attributes of the table in one walk along the object's attributes, which are kept
// in the table's order: about one comparison per name instead of a search each. Absent ones
// are null.
void findDefAttributes(const CEventParams& attributes, CAttribute* (&found)[DefAttributeCount]) {
  int k = 0;
  for (auto it = attributes.begin(); it != attributes.end() && k < DefAttributeCount;) {
    const int order = it.key().compare(DefAttributeNames[k].data(), int(DefAttributeNames[k].size()));
    if (order < 0) {
      ++it;
    } else {
      found[k++] = order == 0 ? &it.value() : nullptr;
      if (order == 0) ++it;
    }
  }
  for (; k < DefAttributeCount; ++k) found[k] = nullptr;
}

// The text of a value list: a number read from the mark-up is written back into scratch (the
// digits it was read from) rather than cached in the attribute, since it is read only once.
const CString& valuesOf(CAttribute* attribute, CString& scratch) {
  if (!attribute) return CString::EmptyString;
  if (attribute->getType() == CAttribute::String) return attribute->getString();
  attribute->getStringConst(scratch, CString::EmptyString);
  return scratch;
}

}  // namespace

CObject* CAudioParamDef::create() { return new CAudioParamDef; }

CErrorCode CAudioParamDef::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  CAudioParamInfo& info = paramInfo;
  CAttribute* found[DefAttributeCount];
  findDefAttributes(getAttributes(), found);
  const int esize = attributeInt(found[ElementSizeAttr]);
  if (esize <= 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                   attributeString(found[ElementSizeAttr]));
  info.storageInfo.esize = esize;
  const CString& dataType = attributeString(found[DataTypeAttr]);
  if (dataType == "string" || dataType == "str" || dataType == "1")
    info.storageInfo.dtype = CAudioParamStorageInfo::String;
  else if (dataType == "raw")
    info.storageInfo.dtype = CAudioParamStorageInfo::Raw;
  else
    info.storageInfo.dtype = CAudioParamStorageInfo::Float;
  if (info.storageInfo.hasItems() && esize > 1)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data specified.",
                   CString::itos(esize, 0, 10));
  info.storageInfo.isSingleGroup = attributeBool(found[IsSingleGroupAttr]);
  info.storageInfo.isSingleElement = attributeBool(found[IsSingleElementAttr]);
  info.isPersistent = attributeBool(found[IsPersistentAttr]);
  info.isStorable = !info.isPersistent && attributeBool(found[IsStorableAttr]);
  info.isGlobal = info.isPersistent || info.isStorable || attributeBool(found[IsGlobalAttr]);
  info.visualName = attributeString(found[VisualNameAttr]);
  info.name = getFullName();
  info.registryName = attributeString(found[ParamRegistryAttr]);
  info.converterNames.clear();
  info.converters.clear();
  info.converterNames.add(attributeString(found[ConverterAttr]));
  for (int position = 2; position <= esize; ++position)
    info.converterNames.add(getStringAttribute(CString("converter") + CString::itos(position, 0, 10)));
  if (auto err = info.parseConverterNames()) return QEN_ERR(std::move(err), getFullName(), "");
  CString minScratch, maxScratch;
  if (auto err = info.parseMinMaxValues(valuesOf(found[MinValuesAttr], minScratch),
                                        valuesOf(found[MaxValuesAttr], maxScratch)))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = parseStateNames(attributeString(found[StateNamesAttr]))) return QEN_ERR(std::move(err), getFullName(), "");
  // An absent or empty text has no default group; parsing it would only report a syntax error.
  CString defScratch;
  const CString& defValues = valuesOf(found[DefValuesAttr], defScratch);
  if (!defValues.isEmpty())
    if (auto err = info.defaultStorage.parseValues(defValues, info)) return QEN_ERR(std::move(err), getFullName(), "");
  if (info.defaultStorage.getGroupCount() == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamDef_init_NoDefValues No default values specified.");
  return {};
}

CErrorCode CAudioParamDef::parseStateNames(const CString& text) {
  CAudioParamInfo& info = paramInfo;
  info.stateNames.clear();
  info.shortStateNames.clear();
  if (text.isEmpty()) return {};
  if (text[0] != '@') {
    CPieces pieces(text, ';', 0, text.getLength());
    int start, end;
    while (pieces.next(start, end)) {
      if (addState(info, text, '|', start, end)) continue;
      // A piece made only of "|" is its own state, without a short name.
      info.stateNames.add(text.substr(start, end - start));
      info.shortStateNames.add(CString());
    }
    return {};
  }
  const bool isGlobal = text.getLength() > 1 && text[1] == '/';
  CAppData& store = appDataStore(isGlobal);
  CByteBuffer payload;
  store.getData(text.substr(isGlobal ? 2 : 1), payload, CompressedDataTag::AppDataList, false);
  if (payload.getCapacity() == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.",
                   text);
  if (auto err = parseStateNamesFromList(payload)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioParamDef::parseStateNamesFromList(const CByteBuffer& payload) {
  CMemoryReader reader(payload);
  CAudioPresetBank bank;
  bool found = false;
  if (auto err = CAudioPresetBank::importFirstOfList(reader, bank, found)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!found) return {};
  for (int k = 0; k < bank.getItemCount(); ++k) {
    // The part after the first ":" (the whole name without one), as separateIdAndName gives it.
    const CString& presetName = bank[k].name;
    const int colon = presetName.findChar(':', 0);
    if (!addState(paramInfo, presetName, ';', colon < 0 ? 0 : colon + 1, presetName.getLength())) {
      paramInfo.stateNames.add(CString());
      paramInfo.shortStateNames.add(CString());
    }
  }
  return {};
}

}  // namespace qen
