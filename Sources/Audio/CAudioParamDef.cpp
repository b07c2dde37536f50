// Parameter definitions: the description from the mark-up attributes.
#include "Audio/CAudioParamDef.h"

#include <string_view>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

namespace {

// Appends a state and its short name: the first part (trimmed) and the first characters of the
// second part (trimmed), or of the state when there is no second part.
void addState(CAudioParamInfo& info, const CStructArray<CString, 32>& parts) {
  constexpr int ShortNameLength = 7;
  const CString state = parts[0].trim();
  info.stateNames.add(state);
  info.shortStateNames.add((parts.getItemCount() >= 2 ? parts[1].trim() : state).substr(0, ShortNameLength));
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
    CStructArray<CString, 32> pieces, parts;
    text.split(pieces, ';', true);
    for (int k = 0; k < pieces.getItemCount(); ++k) {
      pieces[k].split(parts, '|', true);
      if (parts.getItemCount() == 0) {
        info.stateNames.add(pieces[k]);
        info.shortStateNames.add(CString());
      } else {
        addState(info, parts);
      }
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
  CStructArray<CString, 32> parts;
  CString id, stateText;
  for (int k = 0; k < bank.getItemCount(); ++k) {
    CAudioParamRegistry::separateIdAndName(bank[k].name, id, stateText);
    stateText.split(parts, ';', true);
    if (parts.getItemCount() == 0) {
      paramInfo.stateNames.add(CString());
      paramInfo.shortStateNames.add(CString());
    } else {
      addState(paramInfo, parts);
    }
  }
  return {};
}

}  // namespace qen
