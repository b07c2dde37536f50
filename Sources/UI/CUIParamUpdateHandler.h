#pragma once
// The mix-in of every object that hosts interface parameters (a second base beside CObject):
// controls, state switches, lists, the group selector. Slot hosts name the parameters they
// need and get values and their overall activity through handleUIParam and
// handleUIParamActivity; direct hosts register no slot and get every report of every child.
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"

namespace qen {

class CUIParam;

/// See the file comment. Interface thread only; no locks. Bound parameters are not owned.
class CUIParamUpdateHandler : public CCheckedObject {
 public:
  /// One reported change: elements are the audio parameter's own; (0, 0) is the whole
  /// parameter, a count of 0 above offset 0 means from the offset to the end.
  struct CUIParamChangeData {
    int elementOffset = 0;
    int elementCount = 0;
    CUIParam* param = nullptr;
    int slot = -1;
  };
  /// One named slot: required flag, the child's name relative to the host, the bound parameter.
  struct CUIParamHandlerStruct {
    bool isRequired = false;
    CString name;
    CUIParam* param = nullptr;
  };

  CUIParamUpdateHandler() = default;
  virtual ~CUIParamUpdateHandler() = default;

  // --- what direct hosts override; the mix-in's versions do nothing ---
  virtual void registerParam(CUIParam* param);
  virtual void activateParam(CUIParam* param);
  virtual void deactivateParam(CUIParam* param);
  virtual CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount);
  // --- what slot hosts override ---
  /// A value report of a bound parameter while the host is active.
  virtual CErrorCode handleUIParam(const CUIParamChangeData& change);
  /// The host's overall active state changed.
  virtual CErrorCode handleUIParamActivity(bool active);

  /// Reserves the next slot number (0, 1, ...) for the child of that relative name.
  int registerUIParam(const CString& name, bool isRequired);
  /// The parameter bound to a slot; null while the host is inactive or the slot is unbound.
  CUIParam* getUIParam(int slot) const;
  /// Recomputes the active state and the host view's disabled state; tells the host of a change.
  CErrorCode checkUIParamActivity();
  /// The host's overall state as last computed.
  bool getIsUIParamActive() const noexcept { return isActive; }

  // --- called by interface parameters ---
  CErrorCode performRegisterParam(CUIParam* param);
  CErrorCode performActivateParam(CUIParam* param);
  CErrorCode performDeactivateParam(CUIParam* param);
  CErrorCode performUpdateParamState(CUIParam* param, int elementOffset, int elementCount);

 protected:
  bool isActive = false;
  /// Disable the host view while a required slot is unbound.
  bool disableWhenUnbound = true;
  /// Disable the host view while a required parameter is inactive.
  bool disableWhenInactive = true;
  /// Unbound required slots count neither against activity nor for disabling.
  bool ignoreUnboundSlots = false;
  bool usesSlots = false;
  int nextSlot = 0;
  CMap<int, CUIParamHandlerStruct> slots;
};

}  // namespace qen
