#pragma once
// The definition of a container process ("audio:process-def"): the shared attributes of every
// process definition, plus the sub-process definitions, links, link states and bypass states
// among its children.
#include "Audio/CAudioProcessDefBase.h"
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"

namespace qen {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

/// Makes container processes (CAudioProcess). Refers to its children (the object tree owns
/// them); read only after initChilds, by any number of processes.
class CAudioProcessDef : public CAudioProcessDefBase {
 public:
  /// The link definitions of one state id, in child order.
  using CLinkGroup = CArray<const CAudioProcessLinkDef*, 32>;

  /// Creator of "audio:process-def": a definition with empty lists.
  static CObject* create();

  CAudioProcessDef() = default;
  ~CAudioProcessDef() override = default;

  /// The base's child lists, then "is-auto-links" and the four lists of this kind; fails only
  /// when the base does.
  CErrorCode initChilds() override;
  /// A new, unconfigured container process; null when memory is exhausted.
  CAudioProcessBase* createProcessObject() const override;

  /// The container chains its children automatically, in definition order.
  bool getIsAutoLinks() const noexcept { return isAutoLinks; }
  /// Every child that is a process definition, in child order.
  const CArray<const CAudioProcessDefBase*, 32>& getProcessDefs() const noexcept { return processDefs; }
  /// The link definitions grouped by their state id, ascending.
  const CMap<int, CLinkGroup>& getLinkDefs() const noexcept { return linkDefs; }
  /// The link state definitions in child order.
  const CArray<const CAudioProcessLinkStateDef*, 32>& getLinkStateDefs() const noexcept { return linkStateDefs; }
  /// The bypass state definitions in child order.
  const CArray<const CAudioProcessBypassStateDef*, 32>& getBypassStateDefs() const noexcept { return bypassStateDefs; }

 private:
  bool isAutoLinks = false;
  CArray<const CAudioProcessDefBase*, 32> processDefs;
  CMap<int, CLinkGroup> linkDefs;
  CArray<const CAudioProcessLinkStateDef*, 32> linkStateDefs;
  CArray<const CAudioProcessBypassStateDef*, 32> bypassStateDefs;
};

}  // namespace qen
