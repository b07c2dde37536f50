// The plug-in wrapper's routing: the routing parameters rewritten into the default routing of
// the host's layout while they still hold a default routing, and the host's channel names
// imported into the channel-name parameter as one undoable step.
#include <cmath>

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CAudioWrapperHostRecords.h"
#include "Core/CBuffer.h"
#include "Core/CPtrKeeper.h"
#include "Core/CSyncObject.h"

namespace qen {

namespace {

// The most internal channels; every per-channel routing value fits in a buffer of this size.
constexpr int MaxChannels = 16;
// Number of group names written and checked: element 0 plus the defaults for groups 2 through 8.
constexpr int GroupNameCount = 8;

// True only for an existing parameter with info whose storage has the requested type and one value
// per element. A null parameter or missing info gives false.
bool hasType(const CAudioParam* param, int dtype) {
  const CAudioParamInfo* info = param ? param->getInfo() : nullptr;
  return info && info->storageInfo.dtype == dtype && info->storageInfo.esize == 1;
}

// Element e of group 0 rounded to the nearest integer; missing when the element does not exist.
int routingValue(const CAudioParamSync& sync, int e, int missing) {
  const CAudioParamStorage& storage = sync.getStorage();
  if (e >= storage.getElementCount(0)) return missing;
  return int(std::lround(storage.getElementValue(0, e, double(missing))));
}

// The decimal text of a group number 1..9.
CString groupNumber(int k) {
  CString text;
  text += '0' + k;
  return text;
}

// True for the decimal text of k, "G" and "G-" followed by it.
bool isDefaultGroupName(const CString& name, int k) {
  const CString number = groupNumber(k);
  return name == number || name == CString("G") + number || name == CString("G-") + number;
}

}  // namespace

// One sync per routing parameter. updateRouting assigns them and keeps them for the whole call, so
// the checks in isDefaultRouting and the writes that follow go through the same syncs.
struct CAudioWrapper::CRoutingLocks {
  CAudioParamSync inChannelNames, groupNames, inRouting, grouping, outRouting, msPairs, sidechain, sidechainMute;
};

// Holds channelNameSync so the host's channel-name lists stay unchanged while updateRouting reads
// them. Because it is not forced, nothing happens unless an update was requested earlier.
void CAudioWrapper::acquireRoutingInfo(CAudioParamUndoData* undo, CAudioEventList* events) {
  CSyncKeeper lock(channelNameSync);
  updateRouting(false, undo, events);
}

// True when the routing parameters still hold a default routing: the starting values or the ones
// updateRouting writes. Once the user has changed any of them, this returns false and the routing
// is left alone.
bool CAudioWrapper::isDefaultRouting(const CRoutingLocks& locks) const {
  const int n = internalChannelCount;
  if (useMidSide)
    for (int c = 0; c < n; ++c)
      if (routingValue(locks.msPairs, c, -1) != 0) return false;

  // The first group name may be a numeric default or one of the three names that updateRouting
  // writes for element 0.
  const CString first = groupNamesParam->getStringElement(0, 0, const_cast<CAudioParamSync&>(locks.groupNames));
  if (!(first == "1" || first == "G1" || first == "G-1" || first == "MONO" || first == "STEREO" || first == "ALL CH"))
    return false;
  for (int k = 2; k <= GroupNameCount; ++k)
    if (!isDefaultGroupName(groupNamesParam->getStringElement(0, k - 1, const_cast<CAudioParamSync&>(locks.groupNames)), k))
      return false;

  // Sidechain mutes must form one contiguous run, from firstMuted to lastMuted.
  int muted = 0, firstMuted = -1, lastMuted = -1;
  if (useSidechain) {
    for (int c = 0; c < n; ++c)
      if (routingValue(locks.sidechainMute, c, 0) != 0) {
        ++muted;
        if (firstMuted < 0) firstMuted = c;
        lastMuted = c;
      }
    if (muted == 0) {
      for (int c = 0; c < n; ++c)
        if (routingValue(locks.sidechain, c, -1) != c) return false;
    } else if (lastMuted - firstMuted + 1 != muted || !channelNamesSet) {
      return false;
    }
  }

  // Input routing must read 1, 2, 3 and so on up to its first 0, then only zeros. With n=4,
  // {1,2,0,0} gives unrouted=2. {1,0,3,0} fails at c=2, where 3 is not 0.
  int expected = 1, unrouted = -1;
  for (int c = 0; c < n; ++c) {
    const int r = routingValue(locks.inRouting, c, 0);
    if (r != expected) {
      if (r != 0) return false;
      expected = 0;
      if (unrouted < 0) unrouted = c;
    }
    const int o = routingValue(locks.outRouting, c, 0);
    const bool isMuted = muted > 0 && c >= firstMuted && c <= lastMuted;
    // Output routing must equal input routing, except that a muted channel may route to 0.
    if (o != r && !(o == 0 && isMuted)) return false;
    if (expected != 0) ++expected;
  }
  if (unrouted < 0) unrouted = n;
  for (int c = 0; c < n; ++c)
    if (routingValue(locks.grouping, c, -1) != (c < unrouted ? 0 : c / 2)) return false;

  if (useSidechain && muted > 0) {
    if (unrouted - muted != firstMuted) return false;
    for (int c = firstMuted; c <= lastMuted; ++c)
      if (routingValue(locks.sidechain, c, -1) != c) return false;
    for (int c = 0; c < firstMuted; ++c) {
      const int want = muted == 1 ? firstMuted : (c < muted ? firstMuted + c : c);
      if (routingValue(locks.sidechain, c, -1) != want) return false;
    }
  }
  return true;
}

void CAudioWrapper::writeRoutingValues(CAudioParam* param, CAudioParamSync& sync, const double* values, int count,
                                       const CAudioParamData* items, const CAudioParamDist& dist) {
  CAudioParamChangeData change;
  change.group = 0;
  change.first = 0;
  change.count = count;
  change.isTruncating = true;
  change.source = static_cast<CAudioWrapper*>(this);
  change.storageInfo = param->getInfo()->storageInfo;
  change.values = values;
  change.data = items;
  param->setElements(change, &sync, dist);
}

// A forced call marks routing as requested. An unforced one does nothing until such a request
// exists.
void CAudioWrapper::updateRouting(bool forced, CAudioParamUndoData* undo, CAudioEventList* events) {
  if (forced)
    routingRequested = true;
  else if (!routingRequested)
    return;
  if (!useRouting) return;

  CRoutingLocks locks;
  // A missing parameter or a wrong storage type abandons the whole update before anything is
  // written.
  const auto lockParam = [](CAudioParam* param, CAudioParamSync& sync, int dtype) {
    if (!param) return false;
    sync.assign(param, nullptr);
    return hasType(param, dtype);
  };
  const int stringType = CAudioParamStorageInfo::String, floatType = CAudioParamStorageInfo::Float;
  if (!lockParam(inChannelNamesParam, locks.inChannelNames, stringType)) return;
  if (!lockParam(groupNamesParam, locks.groupNames, stringType)) return;
  if (!lockParam(inRoutingParam, locks.inRouting, floatType)) return;
  if (!lockParam(groupingParam, locks.grouping, floatType)) return;
  if (!lockParam(outRoutingParam, locks.outRouting, floatType)) return;
  if (useMidSide && !lockParam(msPairsParam, locks.msPairs, floatType)) return;
  if (useSidechain && !lockParam(sidechainParam, locks.sidechain, floatType)) return;
  if (useSidechain && !lockParam(sidechainMuteParam, locks.sidechainMute, floatType)) return;

  // The channel count is clamped to the buffer's inline size.
  const int n = internalChannelCount < MaxChannels ? internalChannelCount : MaxChannels;
  if (n <= 0 || !isDefaultRouting(locks)) return;
  const int a = inputChannelNames.getItemCount(), b = sidechainChannelNames.getItemCount(), t = a + b;
  if (a == 0) return;

  const CAudioParamDist dist(undo, events, false);
  CBuffer<double, MaxChannels> values;
  // The buffer must hold the largest of the three writes: t names, 8 group names and n per-channel
  // values. With a=2, b=2 and n=4, t=4 and the size is 8.
  if (!values.allocinit(t > GroupNameCount ? (t > n ? t : n) : (GroupNameCount > n ? GroupNameCount : n))) return;

  CAudioParamData names;
  for (int i = 0; i < t; ++i)
    values[i] = names.addString(i < a ? inputChannelNames[i] : sidechainChannelNames[i - a]);
  writeRoutingValues(inChannelNamesParam, locks.inChannelNames, values.getData(), t, &names, dist);

  CAudioParamData groups;
  // One input name gives "MONO", two give "STEREO", more give "ALL CH". Groups 2 to 8 get "G-k",
  // which isDefaultGroupName accepts, so a later call still sees a default routing.
  values[0] = groups.addString(a == 1 ? "MONO" : a == 2 ? "STEREO" : "ALL CH");
  for (int k = 2; k <= GroupNameCount; ++k) values[k - 1] = groups.addString(CString("G-") + groupNumber(k));
  writeRoutingValues(groupNamesParam, locks.groupNames, values.getData(), GroupNameCount, &groups, dist);

  // A channel with a host name routes to its own number. With n=6 and t=4 the result is
  // {1,2,3,4,0,0}.
  for (int c = 0; c < n; ++c) values[c] = c < t ? c + 1 : 0;
  writeRoutingValues(inRoutingParam, locks.inRouting, values.getData(), n, nullptr, dist);

  int first = 0, last = -1, g = 0;
  if (useSidechain) {
    // The sidechain channels follow the inputs, from a up to the lower of n-1 and a+b-1. This
    // needs channelNamesSet, sidechain names and channels left over after the inputs.
    if (channelNamesSet && b > 0 && n > a) {
      first = a;
      last = n - 1 < a + b - 1 ? n - 1 : a + b - 1;
      g = last - first + 1;
      for (int c = 0; c < n; ++c)
        values[c] = c >= first && c <= last ? c : c < a ? (g == 1 ? first : c < g ? a + c : c) : 0;
      writeRoutingValues(sidechainParam, locks.sidechain, values.getData(), n, nullptr, dist);
      for (int c = 0; c < n; ++c) values[c] = c >= first && c <= last ? 1 : 0;
    } else {
      for (int c = 0; c < n; ++c) values[c] = c;
      writeRoutingValues(sidechainParam, locks.sidechain, values.getData(), n, nullptr, dist);
      for (int c = 0; c < n; ++c) values[c] = 0;
    }
    writeRoutingValues(sidechainMuteParam, locks.sidechainMute, values.getData(), n, nullptr, dist);
  }

  // Output drops unnamed channels and sidechain channels. For the example above it gives
  // {1,2,0,0,0,0}.
  for (int c = 0; c < n; ++c) values[c] = c >= t || (g > 0 && c >= first && c <= last) ? 0 : c + 1;
  writeRoutingValues(outRoutingParam, locks.outRouting, values.getData(), n, nullptr, dist);
  // Named channels go to group 0. The rest pair as c/2, giving {0,0,0,0,2,2} for n=6 and t=4. This
  // is the pattern isDefaultRouting expects.
  for (int c = 0; c < n; ++c) values[c] = c < t ? 0 : c / 2;
  writeRoutingValues(groupingParam, locks.grouping, values.getData(), n, nullptr, dist);
}

// Copies the host's input and sidechain names into the in-channel-names parameter. Nothing is
// written when the list is empty or already matches element by element.
void CAudioWrapper::importChannelLabels() {
  CAudioParam* param = collector ? collector->getParam("plugin.modMain.io-params.in-channel-names") : nullptr;
  if (!param) return;
  CAudioParamSync sync(param, nullptr);
  if (!hasType(param, CAudioParamStorageInfo::String)) return;

  CAudioParamData names;
  CBuffer<double, MaxChannels> ids;
  int count = 0;
  {
    // The name lists are read only under channelNameSync. The write happens after the lock is
    // released, using the copied ids and strings.
    CSyncKeeper lock(channelNameSync);
    const int a = inputChannelNames.getItemCount(), b = sidechainChannelNames.getItemCount();
    count = a + b;
    if (count == 0) return;
    bool equal = true;
    for (int i = 0; i < count && equal; ++i)
      equal = param->getStringElement(0, i, sync) == (i < a ? inputChannelNames[i] : sidechainChannelNames[i - a]);
    if (equal) return;
    if (!ids.allocinit(count)) return;
    for (int i = 0; i < count; ++i) ids[i] = names.addString(i < a ? inputChannelNames[i] : sidechainChannelNames[i - a]);
  }
  CAudioParamUndo* history = interfaceObject;
  // An undo record is made only when an undo history exists. CPtrKeeper owns the record until
  // detach hands it to the history. It is not combinable, so each import stays its own undo step.
  CPtrKeeper<CAudioParamUndoData*> record(history ? new CAudioParamUndoData : nullptr);
  if (record) {
    record->name = ChannelLabelImportName;
    record->isCombinable = false;
    record->combineId = -1;
  }
  writeRoutingValues(param, sync, ids.getData(), count, &names, CAudioParamDist(record, nullptr, false));
  if (history && record) history->addUndoData(record.detach(), nullptr);
}

}  // namespace qen
