#include "UI/CValueListAudio.h"

#include "Audio/CAudioParamConverter.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/EventParams.h"
#include "UI/FormatDouble.h"

namespace qen {

using C = CValueListAudio;

namespace {

struct CNamedNumber {
  const char* name;
  int number;
};

constexpr CNamedNumber Modes[] = {
    {"manual", C::ModeManual},
    {"audio-groups", C::ModeGroups},
    {"audio-curgroup", C::ModeCurrentGroup},
    {"audio-channels", C::ModeChannels},
    {"audio-ins", C::ModeInputs},
    {"audio-min-max", C::ModeMinMax},
    {"audio-outs", C::ModeOutputs},
    {"audio-routing-labels", C::ModeRoutingLabels},
    {"audio-enum-value", C::ModeEnumValue},
    {"audio-param-values", C::ModeParamValues},
};

constexpr CNamedNumber RoutingLabelModes[] = {
    {"full", C::RoutingFull},
    {"active-channels", C::RoutingActiveChannels},
    {"active-channel-names", C::RoutingActiveChannelNames},
    {"active-groups", C::RoutingActiveGroups},
    {"active-groups-with-channels", C::RoutingActiveGroupsWithChannels},
    {"active-group-per-channel", C::RoutingActiveGroupPerChannel},
};

/// Interface parameters are put in slots by their own object names.
constexpr CNamedNumber Slots[] = {
    {"ui-param-grouping", C::ParamGrouping},
    {"ui-param-group-names", C::ParamGroupNames},
    {"ui-param-in-channel-names", C::ParamInChannelNames},
    {"ui-param-in-routing", C::ParamInRouting},
    {"ui-param-ms-pairs", C::ParamMSPairs},
    {"ui-param-sidechain", C::ParamSidechain},
    {"ui-param-channel-mute", C::ParamChannelMute},
    {"ui-param-value", C::ParamValue},
    {"ui-param-group-color", C::ParamGroupColor},
};

/// The number of name in table, or -1.
template <int N>
int numberOf(const CNamedNumber (&table)[N], const CString& name) {
  for (const CNamedNumber& entry : table)
    if (name == entry.name) return entry.number;
  return -1;
}

/// The format mode of a "format-id".
int formatModeOf(const CString& id) {
  if (id == "knob-circle") return 1;
  if (id == "automation-string" || id == "normal") return 2;
  return -1;
}

}  // namespace

CObject* C::create() { return new CValueListAudio; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CValueList::registerHandlers(handlers);
  handlers.regAttr("routing-label-show-all-groups", &C::_attrRoutingLabelShowAllGroups);
  handlers.regAttr("value-count", &C::_attrValueCount);
  handlers.regEvent("group-change", &C::_onGroupChange);
}

CErrorCode C::_attrRoutingLabelShowAllGroups(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrRoutingLabelShowAllGroups(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrValueCount(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrValueCount(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onGroupChange(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onGroupChange(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// --- building ---

CErrorCode C::init() {
  if (auto err = CValueList::init()) return QEN_ERR(std::move(err), getFullName(), "");
  const CString& modeName = getStringAttribute("mode");
  mode = numberOf(Modes, modeName);
  if (mode < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1",
                   modeName);
  hideReserve = getBoolAttribute("is-hide-reserve");
  switch (mode) {
    case ModeCurrentGroup:
      requireParam(ParamGroupNames);
      linkToGroupSelector();
      break;
    case ModeMinMax:
      format = getStringAttribute("format");
      maxValue = getDoubleAttribute("max-value");
      minValue = getDoubleAttribute("min-value");
      formatMode = formatModeOf(getStringAttribute("format-id"));
      break;
    case ModeEnumValue:
    case ModeParamValues:
      requireParam(ParamValue);
      break;
    case ModeGroups:
    case ModeChannels:
    case ModeInputs:
    case ModeOutputs:
    case ModeRoutingLabels: {
      interfaceClient.bindRequired(this, "ui.interface-client", CString::EmptyString, nullptr, CString::EmptyString);
      if (!interfaceClient.get())
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
      const char* countEvent = "update-io-channel-counts";
      if (mode == ModeGroups) {
        requireParam(ParamGroupNames);
        countEvent = "update-group-count";
      } else if (mode == ModeChannels) {
        countEvent = "update-internal-channel-count";
      } else if (mode == ModeRoutingLabels) {
        requireParam(ParamInRouting);
        requireParam(ParamGroupNames);
        requireParam(ParamInChannelNames);
        requireParam(ParamGrouping);
        const CString& labelModeName = getStringAttribute("routing-label-mode");
        routingLabelMode = numberOf(RoutingLabelModes, labelModeName);
        if (routingLabelMode < 0)
          return QEN_ERR({}, getFullName(),
                         "@qenstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label mode specified: %1",
                         labelModeName);
        if (routingLabelMode != RoutingActiveGroups && routingLabelMode != RoutingActiveGroupsWithChannels)
          linkToGroupSelector();
      }
      interfaceClient.listen(countEvent, "update-values");
      break;
    }
    default:
      break;
  }
  // The mode's interface parameters; each registers with the list while it is built.
  switch (mode) {
    case ModeGroups:
    case ModeCurrentGroup:
      if (auto err = createParam("ui-param-group-names", "ui.group-names-bridge", nullptr))
        return QEN_ERR(std::move(err), getFullName(), "");
      break;
    case ModeInputs:
      if (auto err = createParam("ui-param-in-channel-names", "ui.in-channel-names-bridge", nullptr))
        return QEN_ERR(std::move(err), getFullName(), "");
      break;
    case ModeMinMax:
    case ModeEnumValue:
    case ModeParamValues: {
      const CString& bridge = getStringAttribute("bridge");
      if (bridge.isEmpty()) break;
      const CString selector = getStringAttribute("group-selector");
      if (auto err = createParam("ui-param-value", bridge, &selector)) return QEN_ERR(std::move(err), getFullName(), "");
      break;
    }
    case ModeRoutingLabels: {
      static const struct {
        const char* name;
        const char* bridge;
        bool isOptional;
      } routing[] = {
          {"ui-param-in-channel-names", "ui.in-channel-names-bridge", false},
          {"ui-param-in-routing", "ui.in-routing-bridge", false},
          {"ui-param-grouping", "ui.grouping-bridge", false},
          {"ui-param-group-names", "ui.group-names-bridge", false},
          {"ui-param-ms-pairs", "ui.ms-pairs-bridge", true},
          {"ui-param-sidechain", "ui.sidechain-bridge", true},
          {"ui-param-channel-mute", "ui.sidechain-mute-bridge", true},
      };
      for (const auto& entry : routing) {
        if (entry.isOptional && !findObject(entry.bridge)) continue;
        if (auto err = createParam(entry.name, entry.bridge, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
      }
      break;
    }
    default:
      break;
  }
  return {};
}

CErrorCode C::createParam(const char* name, const CString& bridge, const CString* selector) {
  CEventParams attrs;
  attrs[CString("bridge")].assignOptimal(bridge);
  if (selector) attrs[CString("group-selector")].assignOptimal(*selector);
  CObject* child = nullptr;
  if (auto err = createChild(child, getStringAttribute("ui-param-tag"), name, true, &attrs))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::requireParam(EParamSlot slot) { requiredSlots.add(slot); }

void C::linkToGroupSelector() {
  groupSelector.bindRequired(this, CString::EmptyString, CString::EmptyString, this, "group-selector");
  groupSelector.listen("group-change", "group-change");
  // Without a selector there is no group to read: the current group stays as it is.
  if (CParamGroupSelector* selector = groupSelector.get()) currentGroup = selector->getGroupIndex();
}

// --- parameters ---

CUIParam* C::getSlotParam(EParamSlot slot) const {
  auto* node = params.findNode(slot);
  return node ? node->value.param : nullptr;
}

CUIParam* C::activeParam(EParamSlot slot) const {
  auto* node = params.findNode(slot);
  return node && node->value.active ? node->value.param : nullptr;
}

bool C::hasRequiredParams() const {
  for (int i = 0; i < requiredSlots.getItemCount(); ++i)
    if (!params.findNode(requiredSlots[i])) return false;
  return true;
}

void C::registerParam(CUIParam* param) {
  const int slot = numberOf(Slots, param->getName());
  if (slot < 0) return;
  params[slot].param = param;
  const bool isActive = param->checkActiveState();
  params[slot].active = isActive;
}

void C::activateParam(CUIParam* param) {
  if (auto err = checkParamActivation(param, true)) err->echoLines();
}

void C::deactivateParam(CUIParam* param) {
  if (auto err = checkParamActivation(param, false)) err->echoLines();
}

CErrorCode C::checkParamActivation(CUIParam* param, bool isActive) {
  if (!hasRequiredParams()) {
    allParamsActive = false;
    return {};
  }
  auto everyActive = [this] {
    for (auto it = params.begin(); it != params.end(); ++it)
      if (!it.value().active) return false;
    return true;
  };
  const bool before = everyActive();
  for (auto it = params.begin(); it != params.end(); ++it)
    if (it.value().param == param) it.value().active = isActive;
  allParamsActive = everyActive();
  if (allParamsActive == before) return {};
  if (auto err = doUpdateValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updateParamState(CUIParam*, int, int) {
  if (auto err = doUpdateValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- attributes and events ---

CErrorCode C::attrRoutingLabelShowAllGroups(CAttribute& attribute) {
  const bool flag = attribute.getBool(false);
  if (flag == showAllGroups) return {};
  showAllGroups = flag;
  if (auto err = doUpdateValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrValueCount(CAttribute& attribute) {
  const int count = attribute.getInt(0);
  if (count == valueCount) return {};
  valueCount = count;
  if (auto err = doUpdateValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onGroupChange(CEventParams& params) {
  const int index = getTextParam(params, "index").getInt(-1);
  if (index == currentGroup) return {};
  currentGroup = index;
  if (auto err = doUpdateValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- own values ---

int C::clientCount(int (CAudioInterfaceClient::*getter)() const noexcept) {
  CAudioInterfaceClient* client = interfaceClient.get();
  return client ? (client->*getter)() : 0;
}

CString C::elementText(CUIParam* param, int element, int textFormatMode, bool questionWhenEmpty) {
  CString text;
  if (param) param->getStringValue(element, text, textFormatMode);
  if (questionWhenEmpty && text.isEmpty()) text = "?";
  return text;
}

CString C::channelLetter(int channel) {
  CString letter;
  letter += int(67 + channel);
  return letter;
}

CString C::enclosed(const CString& text) {
  CString result("(");
  result += text;
  result += ")";
  return result;
}

CErrorCode C::updateValues(CStructArray<CString, 32>& values) {
  if (!allParamsActive || !hasRequiredParams()) {
    values.clear();
    return {};
  }
  switch (mode) {
    case ModeManual:
      if (auto err = CValueList::updateValues(values)) return QEN_ERR(std::move(err), getFullName(), "");
      break;
    case ModeGroups: {
      const int count = clientCount(&CAudioInterfaceClient::getGroupCount);
      for (int g = 0; g < count; ++g) values.add(elementText(getSlotParam(ParamGroupNames), g, 0, true));
      break;
    }
    case ModeCurrentGroup:
      values.add(currentGroup < 0 ? CString("?") : elementText(getSlotParam(ParamGroupNames), currentGroup, 0, true));
      break;
    case ModeChannels: {
      const int count = clientCount(&CAudioInterfaceClient::getInternalChannelCount);
      for (int j = 0; j < count; ++j) values.add(channelLetter(j));
      break;
    }
    case ModeInputs: {
      const int count = clientCount(&CAudioInterfaceClient::getInputChannelCount);
      const int firstSidechain = count - clientCount(&CAudioInterfaceClient::getSidechainChannelCount);
      for (int j = 0; j < count; ++j) {
        const CString text = elementText(getSlotParam(ParamInChannelNames), j, 0, true);
        values.add(j < firstSidechain ? text : enclosed(text));
      }
      break;
    }
    case ModeMinMax:
      listMinMax(values);
      break;
    case ModeOutputs: {
      const int count = clientCount(&CAudioInterfaceClient::getOutputChannelCount);
      for (int j = 1; j <= count; ++j) values.add("OUT" + CString::itos(j));
      break;
    }
    case ModeRoutingLabels:
      if (auto err = updateRoutingValues(values)) return QEN_ERR(std::move(err), getFullName(), "");
      break;
    case ModeEnumValue:
      listEnumValues(values);
      break;
    case ModeParamValues:
      if (CUIParam* param = getSlotParam(ParamValue)) {
        const int count = param->getElementCount();
        for (int j = 0; j < count; ++j) values.add(elementText(param, j, 1, false));
      }
      break;
    default:
      break;
  }
  return {};
}

void C::listMinMax(CStructArray<CString, 32>& values) {
  const int n = valueCount;
  CUIParam* param = getSlotParam(ParamValue);
  for (int j = 0; j < n; ++j) {
    const double position = n == 1 ? 0.5 : double(j) / double(n - 1);
    if (!param) {
      values.add(formatDouble(format, minValue + (maxValue - minValue) * position));
    } else if (formatMode == -1) {
      values.add(elementText(param, j, 0, false));
    } else {
      CParamBridge* bridge = param->getBridge();
      values.add(bridge ? bridge->convertAutomationToStringValue(position, 0, formatMode) : CString());
    }
  }
  distinguishNeighbours(values);
}

void C::distinguishNeighbours(CStructArray<CString, 32>& values) {
  CUIParam* param = getSlotParam(ParamValue);
  CParamBridge* bridge = param ? param->getBridge() : nullptr;
  const int n = values.getItemCount();
  if (!bridge || formatMode <= 0 || n < 2) return;
  // When two marks of a scale read alike (0.1 and 0.14 both "0.1"), every mark gets the full
  // format's digits, which tell them apart: one scale shows one precision.
  bool isAlike = false;
  for (int j = 1; j < n && !isAlike; ++j) isAlike = values[j] == values[j - 1];
  if (!isAlike) return;
  for (int j = 0; j < n; ++j) values[j] = bridge->convertAutomationToStringValue(double(j) / double(n - 1), 0, 0);
}

void C::listEnumValues(CStructArray<CString, 32>& values) {
  CUIParam* param = getSlotParam(ParamValue);
  if (!param) return;
  const bool isIndexMode = getBoolAttribute("is-enum-index-mode");
  int low = getIntAttribute("enum-min-index");
  int high = getIntAttribute("enum-max-index");
  if (!isIndexMode) {
    low = int(CAudioParamConverter::nearest(param->getMinValue(0)));
    high = int(CAudioParamConverter::nearest(param->getMaxValue(0)));
  }
  // 2^23 marks a parameter without a usable upper end.
  if (high == 8388608 || high - low < 1) return;
  CParamBridge* bridge = param->getBridge();
  const CString& separator = getSeparator();
  bool isNumbers = false;
  for (int j = low; j <= high; ++j) {
    CString text;
    if (isIndexMode) {
      text = elementText(param, j, 0, false);
    } else {
      if (isNumbers && j == 0 && getAddEmptyValue()) continue;
      if (isNumbers) {
        text = CString::itos(j);
        if (!separator.isEmpty() && getAddEmptyValue()) {
          text += separator;
          text += CString::itos(j);
        }
      } else if (bridge) {
        text = bridge->convertRealToStringValue(double(j), 0, 0);
      }
      if (!isNumbers && j == low && text == "Reserve") {
        // A first choice "Reserve" stands for an unnamed list: the values are listed as numbers.
        isNumbers = true;
        --j;
        continue;
      }
      if (hideReserve && text == "Reserve") break;
    }
    values.add(text);
  }
}

}  // namespace qen
