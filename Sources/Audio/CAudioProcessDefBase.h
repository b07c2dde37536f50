#pragma once
// The base of every process definition: a mark-up object that describes one kind of audio
// process, gathers the parameter, slot, remap and filter definitions among its children and
// makes processes of its kind.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CPair.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamRemapDef;
class CDSPBlockManager;
struct CAudioProcessEnv;

/// Reads the attributes every process kind shares in init and sorts its children in
/// initChilds; read only afterwards, by any number of processes on any thread. A definition
/// refers to its children (the object tree owns them) and must outlive every process made from
/// it. Subclasses make the process object of their kind.
class CAudioProcessDefBase : public CObject {
 public:
  /// A parameter or filter definition with the name (or name prefix) it has in a process:
  /// "." and its own name, or "." group "." name inside a group.
  template <class Def>
  using CNamedDef = CPair<const Def*, CString>;

  CAudioProcessDefBase() = default;
  ~CAudioProcessDefBase() override = default;

  /// Reads the shared attributes; a negative "stack-index-shift" fails.
  CErrorCode init() override;
  /// Sorts the children into the slot, remap, filter and parameter lists; fails only when the
  /// children's own building does.
  CErrorCode initChilds() override;
  /// A new, unconfigured process of the definition's kind, owned by the caller; null when
  /// memory is exhausted.
  virtual CAudioProcessBase* createProcessObject() const = 0;

  /// The full parameter name that name, written relative to the process named base, stands
  /// for: "/x" is absolute, each leading "^" goes up one level, anything else follows a ".".
  static CString expandParamName(const CString& name, const CString& base);
  /// Gives the definition's global parameters, named prefix + their relative names, their
  /// descriptions through collector; names remapped elsewhere are skipped.
  void createParams(const CString& prefix, CAudioParamCollector* collector) const;
  /// Builds a process named *name (the caller keeps the text alive as long as the process): a
  /// multiband process for a multiband definition unless multiband is set, else a stacked
  /// process for a stacked definition unless stacked is set, else the definition's own kind;
  /// configures it, adds its remaps, parameters and filters (top-level calls only: both flags
  /// clear), runs regParam0 and init, and puts it into keeper. A filter error leaves keeper
  /// unchanged and discards the process; an init error leaves the failed process in keeper.
  CErrorCode createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, const CString* name, CAudioProcessEnv* env,
                           int group, int index, CDSPBlockManager* blockManager, bool stacked, bool multiband) const;

  /// The direct child named name when it is a parameter definition, else null.
  const CAudioParamDef* findParamDef(const CString& name) const;

  const CString& getMultibandFreqParam() const noexcept { return multibandFreqParam; }
  const CString& getMultibandCountParam() const noexcept { return multibandCountParam; }
  const CString& getStackParam() const noexcept { return stackParam; }
  bool getIsStacked() const noexcept { return isStacked; }
  /// Terminal processes rebuild their modules with a crossfade on any parameter change.
  bool getIsSmoothUpdate() const noexcept { return isSmoothUpdate; }
  /// Added to the element index of every process made from the definition; never negative.
  int getStackIndexShift() const noexcept { return stackIndexShift; }
  bool getIsMultiband() const noexcept { return isMultiband; }
  /// A terminal process runs one module for all its input channels.
  bool getIsTerminalWhole() const noexcept { return isTerminalWhole; }
  /// A stacked process makes one column per channel.
  bool getIsChannelStack() const noexcept { return isChannelStack; }
  /// A container does not instantiate the definition.
  bool getIsPrototype() const noexcept { return isPrototype; }
  /// A container leaves the process out of its automatic chain.
  bool getIsOutOfOrder() const noexcept { return isOutOfOrder; }
  /// The container's bypass state that bypasses processes of this definition.
  int getBypassStateId() const noexcept { return bypassStateId; }
  /// Latency delay lines start from the first input sample instead of silence.
  bool getIsCompInput() const noexcept { return isCompInput; }
  /// How several feeds of one input slot combine.
  CAudioProcessBase::InputComboMode getInputComboMode() const noexcept { return inputComboMode; }

  /// The parameter slot definitions by index; of two with one index the later one.
  const CMap<int, const CAudioParamAllocDef*>& getAllocDefs() const noexcept { return allocDefs; }
  /// The remap definitions in child order.
  const CArray<const CAudioParamRemapDef*, 32>& getRemapDefs() const noexcept { return remapDefs; }
  /// The filter definitions with their name prefixes ("" or "." group), in child order.
  const CStructArray<CNamedDef<CAudioParamFilterDef>, 32>& getFilterDefs() const noexcept { return filterDefs; }
  /// The parameter definitions with their names relative to a process, in child order.
  const CStructArray<CNamedDef<CAudioParamDef>, 32>& getParamDefs() const noexcept { return paramDefs; }

 protected:
  CString multibandFreqParam;
  CString multibandCountParam;
  CString stackParam;
  bool isStacked = false;
  bool isSmoothUpdate = false;
  std::int32_t stackIndexShift = 0;
  bool isMultiband = false;
  bool isTerminalWhole = false;
  bool isChannelStack = false;
  bool isPrototype = false;
  bool isOutOfOrder = false;
  std::int32_t bypassStateId = 0;
  bool isCompInput = false;
  CAudioProcessBase::InputComboMode inputComboMode = CAudioProcessBase::InputComboMode::Sum;

 private:
  // Adds the parameter and filter definitions among the children of the group object.
  void addGroupChilds(const CObject& group);
  // A new process object of the kind createProcess chooses; null when memory is exhausted.
  CAudioProcessBase* newProcessObject(bool stacked, bool multiband) const;
  // Adds the remaps, parameters and filters of a top-level creation to the new process.
  CErrorCode addProcessParams(CAudioProcessBase& process, CAudioProcessEnv* env) const;

  CMap<int, const CAudioParamAllocDef*> allocDefs;
  CArray<const CAudioParamRemapDef*, 32> remapDefs;
  CStructArray<CNamedDef<CAudioParamFilterDef>, 32> filterDefs;
  CStructArray<CNamedDef<CAudioParamDef>, 32> paramDefs;
};

}  // namespace qen
