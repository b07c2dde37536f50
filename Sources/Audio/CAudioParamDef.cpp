// Parameter definitions: the description from the mark-up attributes.
#include "Audio/CAudioParamDef.h"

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

}  // namespace

CObject* CAudioParamDef::create() { return new CAudioParamDef; }

CErrorCode CAudioParamDef::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  CAudioParamInfo& info = paramInfo;
  const int esize = getIntAttribute("element-size");
  if (esize <= 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                   getStringAttribute("element-size"));
  info.storageInfo.esize = esize;
  const CString& dataType = getStringAttribute("data-type");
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
  info.storageInfo.isSingleGroup = getBoolAttribute("is-single-group");
  info.storageInfo.isSingleElement = getBoolAttribute("is-single-element");
  info.isPersistent = getBoolAttribute("is-persistent");
  info.isStorable = !info.isPersistent && getBoolAttribute("is-storable");
  info.isGlobal = info.isPersistent || info.isStorable || getBoolAttribute("is-global");
  info.visualName = getStringAttribute("visual-name");
  info.name = getFullName();
  info.registryName = getStringAttribute("param-registry");
  info.converterNames.clear();
  info.converters.clear();
  info.converterNames.add(getStringAttribute("converter"));
  for (int position = 2; position <= esize; ++position)
    info.converterNames.add(getStringAttribute(CString("converter") + CString::itos(position, 0, 10)));
  if (auto err = info.parseConverterNames()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = info.parseMinMaxValues(getStringAttribute("min-values"), getStringAttribute("max-values")))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = parseStateNames(getStringAttribute("state-names"))) return QEN_ERR(std::move(err), getFullName(), "");
  // An absent or empty text has no default group; parsing it would only report a syntax error.
  const CString& defValues = getStringAttribute("def-values");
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
