// The routing labels of the audio value list: which inputs feed each internal channel, the
// mid/side pairs, side-chain sources and the groups in use, read from the routing parameters.
#include "Audio/CAudioParamConverter.h"
#include "Core/cptr.h"
#include "UI/CDynListObject.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CValueListAudio.h"

namespace qen {

using C = CValueListAudio;

namespace {

using CChannelMap = CMap<int, CArray<int, 32>>;

/// The rounded real value of an element of a parameter in a group (-1: its current group).
int roundedValue(CUIParam* param, int element, int group = -1) {
  // The parameter's real value is rounded by the converter before the cast to int. A group of -1
  // is passed through, so the parameter reads its current group.
  return int(CAudioParamConverter::nearest(double(param->getRealValue(element, group))));
}

/// The inputs of a channel, or null when it has no entry.
const CArray<int, 32>* inputsOf(const CChannelMap& channelInputs, int channel) {
  // Uses findNode rather than the map's indexer, so asking about a channel that has no routed
  // input never creates an empty entry.
  auto* node = channelInputs.findNode(channel);
  return node ? &node->value : nullptr;
}

/// The names of the inputs joined by "+".
CString joinedNames(const CArray<int, 32>* inputs, const CStructArray<CString, 32>& names) {
  CString text;
  // A null or empty input list gives an empty text. For example, inputs {0,2} with names
  // {"L","R","C"} give "L+C".
  for (int i = 0; inputs && i < inputs->getItemCount(); ++i) {
    if (i) text += "+";
    text += names[(*inputs)[i]];
  }
  return text;
}

}  // namespace

// Appends nothing and reports success unless the grouping, input name, input routing and group
// name parameters are all registered and active. The mid/side, side-chain and mute parameters are
// optional and their steps are skipped when absent. From these it builds per-channel input lists,
// pair roles and side-chain sources, then emits one label per channel or per group, according to
// the routing label mode.
CErrorCode C::updateRoutingValues(CStructArray<CString, 32>& values) {
  CUIParam* grouping = activeParam(ParamGrouping);
  CUIParam* inNames = activeParam(ParamInChannelNames);
  CUIParam* inRouting = activeParam(ParamInRouting);
  CUIParam* groupNames = activeParam(ParamGroupNames);
  if (!grouping || !inNames || !inRouting || !groupNames) return {};
  CUIParam* msPairs = activeParam(ParamMSPairs);
  CUIParam* sidechain = activeParam(ParamSidechain);
  CUIParam* mute = activeParam(ParamChannelMute);

  // A channel counts as muted when its mute element reads 0.5 or more. Channels beyond the mute
  // parameter's elements are never muted.
  CMap<int, bool> muted;
  if (mute)
    for (int m = 0; m < mute->getElementCount(); ++m)
      if (double(mute->getRealValue(m)) >= 0.5) muted[m] = true;

  CStructArray<CString, 32> inputNames;
  const int inputCount = clientCount(&CAudioInterfaceClient::getInputChannelCount);
  // One name per input the client reports. An input with an empty name shows as "?".
  for (int j = 0; j < inputCount; ++j) inputNames.add(elementText(inNames, j, 0, true));

  CChannelMap channelInputs;
  // Only inputs that have both a routing element and a name are read, so every index later used in
  // inputNames stays in range.
  const int routed = inRouting->getElementCount() < inputNames.getItemCount() ? inRouting->getElementCount()
                                                                              : inputNames.getItemCount();
  for (int j = 0; j < routed; ++j) {
    // A routing value is a 1-based internal channel, and 0 or less means unrouted. For example,
    // input 3 with value 2 adds 3 to channel 1's inputs.
    const int k = roundedValue(inRouting, j) - 1;
    if (k >= 0) channelInputs[k].add(j);
  }

  CChannelMap pairs;
  if (msPairs)
    for (int i = 0; i < msPairs->getElementCount(); ++i) {
      // Pair numbers are 1-based as well. Only channels with at least one routed input join a
      // pair.
      const int p = roundedValue(msPairs, i) - 1;
      if (p >= 0 && inputsOf(channelInputs, i)) pairs[p].add(i);
    }
  CMap<int, int> pairRoles;
  // Only pairs with exactly two members get roles: the first is mid and keeps the pair key, the
  // second is side and gets key + 1000. For example, pair 0 holding channels {2,3} gives role 0 to
  // channel 2 and role 1000 to channel 3.
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (it.value().getItemCount() != 2) continue;
    pairRoles[it.value()[0]] = it.key();
    pairRoles[it.value()[1]] = it.key() + 1000;
  }

  CMap<int, int> sidechains;
  if (sidechain)
    for (int i = 0; i < sidechain->getElementCount(); ++i) {
      // A side-chain value is a 0-based channel. Negative values, a channel feeding itself and
      // channels without routed inputs are skipped.
      const int s = roundedValue(sidechain, i);
      if (s >= 0 && s != i && inputsOf(channelInputs, i)) sidechains[i] = s;
    }

  const int channelCount = grouping->getElementCount();
  // In this mode every channel yields exactly one entry: its group number when unmuted, in the
  // shown group and fed by inputs, else "-1".
  if (routingLabelMode == RoutingActiveGroupPerChannel) {
    for (int i = 0; i < channelCount; ++i) {
      const int g = roundedValue(grouping, i);
      const CArray<int, 32>* inputs = inputsOf(channelInputs, i);
      const bool shown = !muted.findNode(i) && (g == currentGroup || showAllGroups) && inputs &&
                         inputs->getItemCount() > 0;
      values.add(CString::itos(shown ? g : -1));
    }
    return {};
  }

  const bool listsGroups =
      routingLabelMode == RoutingActiveGroups || routingLabelMode == RoutingActiveGroupsWithChannels;
  CMap<int, int> groupsInUse;
  for (int i = 0; i < channelCount; ++i) {
    if (muted.findNode(i)) continue;
    const int g = roundedValue(grouping, i);
    if (listsGroups) {
      // In the group-listing modes every unmuted channel's group is recorded with a zero count,
      // whatever its group. The other modes skip channels outside the current group unless all
      // groups are shown.
      if (!groupsInUse.findNode(g)) groupsInUse[g] = 0;
    } else if (g != currentGroup && !showAllGroups)
      continue;

    CString label;
    bool isSeveral = false;
    auto* role = pairRoles.findNode(i);
    if (role) {
      const bool isSecond = role->value >= 1000;
      const CArray<int, 32>& pair = pairs[isSecond ? role->value - 1000 : role->value];
      label = isSecond ? "s(" : "m(";
      label += joinedNames(inputsOf(channelInputs, pair[0]), inputNames);
      label += " & ";
      label += joinedNames(inputsOf(channelInputs, pair[1]), inputNames);
      label += ")";
    } else if (const CArray<int, 32>* inputs = inputsOf(channelInputs, i)) {
      label = joinedNames(inputs, inputNames);
      isSeveral = inputs->getItemCount() > 1;
      // This mode lists each input name of the channel as its own item. The joined label is then
      // only checked for emptiness.
      if (routingLabelMode == RoutingActiveChannelNames)
        for (int k = 0; k < inputs->getItemCount(); ++k) values.add(inputNames[(*inputs)[k]]);
    }
    // A channel without inputs or a pair role gives no label. In the group-listing modes its group
    // stays recorded anyway.
    if (label.isEmpty()) continue;

    switch (routingLabelMode) {
      case RoutingFull: {
        if (isSeveral) label = enclosed(label);
        auto* source = sidechains.findNode(i);
        const CArray<int, 32>* sourceInputs = source ? inputsOf(channelInputs, source->value) : nullptr;
        if (sourceInputs && sourceInputs->getItemCount() > 0) {
          label += ":sc(";
          label += joinedNames(sourceInputs, inputNames);
          label += ")";
        }
        // For example, channel 0 fed by L and R with no side-chain gives "(L+R)[SUP]C[/SUP]".
        label += "[SUP]";
        label += channelLetter(i);
        label += "[/SUP]";
        values.add(label);
        break;
      }
      case RoutingActiveChannels:
        values.add(channelLetter(i));
        break;
      case RoutingActiveGroupsWithChannels:
        // Counts labelled channels per group. Groups whose count stays 0 are dropped below.
        ++groupsInUse[g];
        break;
      default:
        break;
    }
  }
  if (!listsGroups) return {};

  // The group selector is bound here only on demand, when disabling the current group is asked for
  // and none is bound yet.
  if (getBoolAttribute("routing-label-disable-current") && !groupSelector.get()) linkToGroupSelector();
  CUIParam* groupColor = activeParam(ParamGroupColor);
  CStructArray<CString, 32> colors;
  if (groupColor) {
    cptr<CDynListObject*> swatch;
    // A group colour parameter requires the swatch list object. If it is missing, the whole update
    // fails.
    if (auto err = findObjectByAttr(swatch, "group-color-swatch", true)) return QEN_ERR(std::move(err), getFullName(), "");
    swatch->getListItems(0, colors, false);
  }
  for (auto it = groupsInUse.begin(); it != groupsInUse.end(); ++it) {
    const int g = it.key();
    if (routingLabelMode == RoutingActiveGroupsWithChannels && it.value() == 0) continue;
    CString label = elementText(groupNames, g, 0, true);
    if (groupColor && colors.getItemCount() > 0) {
      // A colour index the swatch list does not hold shows no colour.
      const int index = roundedValue(groupColor, 0, g);
      if (index >= 0 && index < colors.getItemCount()) {
        CString colored = colors[index];
        colored += " ";
        colored += label;
        label = colored;
      }
    }
    // The item gets ";" and the 1-based group number. For example, group 2 named "Drums" gives
    // "Drums;3".
    label += ";";
    label += CString::itos(g + 1);
    // The current group shows as a disabled item.
    if (g == currentGroup && CTextWrapper::getItemEnabled(label)) {
      CString disabled = CTextWrapper::DisabledPrefix;
      disabled += label;
      label = disabled;
    }
    values.add(label);
  }
  return {};
}

}  // namespace qen
