// Process definitions: shared attributes, the child lists, parameter names relative to a
// process, and the making of processes.
#include "Audio/CAudioProcessDefBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CAudioProcessMB.h"
#include "Audio/CAudioProcessStack.h"
#include "Core/ObjectCast.h"

namespace qen {

namespace {

// The tag of the plain objects that group parameter and filter definitions.
const char* const GroupTag = "core:object";

// The mode an "input-combo-mode" text names; letter case counts.
CAudioProcessBase::InputComboMode comboModeOf(const CString& text) {
  if (text == "avg") return CAudioProcessBase::InputComboMode::Average;
  if (text == "max") return CAudioProcessBase::InputComboMode::Maximum;
  return CAudioProcessBase::InputComboMode::Sum;
}

// "." and the object's name (the last segment of its full name), cut from the full name in
// one piece.
CString dottedName(const CObject& object) {
  const CString& fullName = object.getFullName();
  // Trace: a full name "amp.gain" has its last dot at 3, so substr(3) gives ".gain"; a full name
  // without a dot, such as "gain", gets "." in front and gives the same ".gain".
  const int dot = fullName.rfindChar('.');
  return dot < 0 ? CString(".") + fullName : fullName.substr(dot);
}

}  // namespace

CErrorCode CAudioProcessDefBase::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  multibandFreqParam = getStringAttribute("multiband-freq-param");
  multibandCountParam = getStringAttribute("multiband-count-param");
  stackParam = getStringAttribute("stack-param");
  isStacked = getBoolAttribute("is-stacked");
  isSmoothUpdate = getBoolAttribute("is-smooth-update");
  stackIndexShift = getIntAttribute("stack-index-shift");
  // Checked here because createProcess adds this shift to every element index without a further
  // check.
  if (stackIndexShift < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value '%1' specified.",
                   CString::itos(stackIndexShift, 0, 10));
  isMultiband = getBoolAttribute("is-multiband");
  isTerminalWhole = getBoolAttribute("is-terminal-whole");
  isChannelStack = getBoolAttribute("is-channel-stack");
  isPrototype = getBoolAttribute("is-prototype");
  isOutOfOrder = getBoolAttribute("is-outoforder");
  bypassStateId = getIntAttribute("bypass-state-id");
  isCompInput = getBoolAttribute("is-comp-input");
  // comboModeOf compares exactly, so any text but "avg" or "max", including an empty one or "Avg",
  // gives Sum.
  inputComboMode = comboModeOf(getStringAttribute("input-combo-mode"));
  return {};
}

CErrorCode CAudioProcessDefBase::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // All four lists are emptied first, so running initChilds again rebuilds them instead of adding
  // each child a second time.
  allocDefs.clear();
  remapDefs.clear();
  filterDefs.clear();
  paramDefs.clear();
  const auto& children = getChilds();
  for (int i = 0; i < children.getItemCount(); ++i) {
    const CObject* child = children[i];
    // The four kinds are unrelated classes, so the order of the tests only matters for speed:
    // parameters, most of the children, come first.
    if (const auto* param = objectCast<CAudioParamDef>(child)) {
      paramDefs.add(CNamedDef<CAudioParamDef>{param, dottedName(*child)});
    } else if (const auto* alloc = objectCast<CAudioParamAllocDef>(child)) {
      // Slots are keyed by their own index, not by child order, so a later slot with the same
      // index replaces the earlier one.
      allocDefs[alloc->getIndex()] = alloc;
    } else if (const auto* remap = objectCast<CAudioParamRemapDef>(child)) {
      remapDefs.add(remap);
    } else if (const auto* filter = objectCast<CAudioParamFilterDef>(child)) {
      // A filter directly under the definition gets an empty prefix; one inside a group gets "."
      // and the group's name from addGroupChilds.
      filterDefs.add(CNamedDef<CAudioParamFilterDef>{filter, CString()});
    } else if (child->getTag() == GroupTag) {
      // A group is flattened one level only: addGroupChilds takes the group's parameters and
      // filters, and ignores its slots, remaps and nested groups.
      addGroupChilds(*child);
    }
  }
  return {};
}

void CAudioProcessDefBase::addGroupChilds(const CObject& group) {
  // The prefix uses the group's own name, not its full name: group "eq" with parameter "freq"
  // gives ".eq.freq", and a filter in it gets ".eq".
  const CString prefix = CString(".") + group.getName();
  const auto& children = group.getChilds();
  for (int i = 0; i < children.getItemCount(); ++i) {
    const CObject* child = children[i];
    if (const auto* param = objectCast<CAudioParamDef>(child))
      paramDefs.add(CNamedDef<CAudioParamDef>{param, prefix + "." + child->getName()});
    else if (const auto* filter = objectCast<CAudioParamFilterDef>(child))
      filterDefs.add(CNamedDef<CAudioParamFilterDef>{filter, prefix});
  }
}

const CAudioParamDef* CAudioProcessDefBase::findParamDef(const CString& name) const {
  // objectCast yields null when the child found has another kind, so a slot or filter with that
  // name is never returned.
  return objectCast<CAudioParamDef>(getNamedChild(name));
}

CString CAudioProcessDefBase::expandParamName(const CString& name, const CString& base) {
  // A leading "/" makes the rest absolute and drops the base, e.g. "/master.vol" gives
  // "master.vol".
  if (name.getLength() > 0 && name[0] == '/') return name.substr(1);
  CString cur = base;
  int pos = 0;
  for (; pos < name.getLength() && name[pos] == '^'; ++pos) {
    // Each "^" cuts the last segment off cur; base "chain.amp" with "^gain" gives cur "chain".
    // Once cur has no dot it becomes empty, and further carets keep it empty.
    const int dot = cur.rfindChar('.');
    cur = dot < 0 ? CString() : cur.substr(0, dot);
  }
  // A name made only of carets names the ancestor itself, and an empty name gives the base
  // unchanged.
  if (pos == name.getLength()) return cur;
  const CString rest = name.substr(pos);
  // ".gain" and "gain" expand alike: with base "amp" both give "amp.gain". With an empty cur, as
  // after "^^gain" from "chain.amp", the result is ".gain".
  return rest[0] == '.' ? cur + rest : cur + "." + rest;
}

void CAudioProcessDefBase::createParams(const CString& prefix, CAudioParamCollector* collector) const {
  // One distribution object is built before the loop and passed to every assignParamInfo call in
  // it.
  const CAudioParamDist immediate(nullptr, nullptr, true);
  for (int i = 0; i < paramDefs.getItemCount(); ++i) {
    const CAudioParamInfo& info = paramDefs[i].first->getParamInfo();
    // Only parameters marked global are described here; the others are skipped.
    if (!info.isGlobal) continue;
    // The relative names already start with ".", so prefix "amp" and ".gain" give "amp.gain".
    const CString fullName = prefix + paramDefs[i].second;
    if (collector->isParamRemapped(fullName)) continue;
    collector->getParam(fullName)->assignParamInfo(info, nullptr, immediate);
  }
}

CErrorCode CAudioProcessDefBase::addProcessParams(CAudioProcessBase& process, CAudioProcessEnv* env) const {
  // A process without a name expands its remaps against an empty base, so "gain" becomes ".gain".
  const CString& processName = process.name ? *process.name : CString::EmptyString;
  for (int i = 0; i < remapDefs.getItemCount(); ++i) {
    const auto& remaps = remapDefs[i]->getRemaps();
    for (int k = 0; k < remaps.getItemCount(); ++k)
      process.addParamNameRemapping(expandParamName(remaps[k].first, processName),
                                    expandParamName(remaps[k].second, processName));
  }
  // Parameters are described only when the environment has a collector; remaps and filters are
  // added either way.
  if (env && env->collector) createParams(processName, env->collector);
  for (int i = 0; i < filterDefs.getItemCount(); ++i)
    if (auto err = process.createParamFilter(filterDefs[i].first, filterDefs[i].second))
      return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CAudioProcessBase* CAudioProcessDefBase::newProcessObject(bool stacked, bool multiband) const {
  // The copies a multiband or stacked process makes of this definition are its own kind.
  if (isMultiband && !multiband) return new CAudioProcessMB;
  // Multiband is tested first, so a definition that is both multiband and stacked gives a
  // multiband process when both flags are clear, a stacked process when only multiband is set, and
  // its own kind when both are set.
  if (isStacked && !stacked) return new CAudioProcessStack;
  return createProcessObject();
}

CErrorCode CAudioProcessDefBase::createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, const CString* name,
                                               CAudioProcessEnv* env, int group, int index,
                                               CDSPBlockManager* blockManager, bool stacked, bool multiband) const {
  CPtrKeeper<CAudioProcessBase*> process(newProcessObject(stacked, multiband));
  if (!process)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioProcessDefBase_createProcess_NoMemory Unable to allocate memory for a process.");
  // Only the pointer is stored, so the caller's text must live as long as the process.
  process->name = name;
  process->def = this;
  process->env = env;
  process->groupIndex = group;
  process->isStackMember = stacked;
  // Trace: index 0 with a stack-index-shift of 2 gives element index 2.
  process->elementIndex = index + stackIndexShift;
  process->dspContext = env ? env->dspContext : nullptr;
  process->blockManager = blockManager;
  // Only a top-level creation, with both flags clear, gets remaps, parameters and filters. On
  // failure the process is still held by the local keeper, and the caller's keeper stays
  // unchanged.
  if (!stacked && !multiband)
    if (auto err = addProcessParams(*process, env)) return err;
  // regParam0 runs after the remaps, parameters and filters and before init.
  process->regParam0();
  // The process moves into the caller's keeper before init, so a failing init leaves the failed
  // process there.
  keeper = process.detach();
  if (auto err = keeper->init()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
