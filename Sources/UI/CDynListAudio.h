#pragma once
// The base of dynamic lists that depend on a few named interface parameters: the parameters
// are children of the list, attached to entries by their object names, and the list follows
// their activity and values.
#include "Core/CMap.h"
#include "UI/CDynListObject.h"
#include "UI/CUIParamUpdateHandler.h"

namespace qen {

class CUIParam;

/// See the file comment. Subclasses add their entries in init and generate the list. Interface
/// thread only; no locks.
class CDynListAudio : public CDynListObject, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// One parameter the list depends on.
  struct CParamListItem {
    /// The attached parameter is active.
    bool isActive = false;
    /// The list is generated only while this parameter is active.
    bool isActivityRequired = true;
    /// Building fails when no parameter is attached.
    bool isRequired = true;
    /// The attached interface parameter (a child, not owned), or null.
    CUIParam* param = nullptr;
    /// The object name of the interface parameter that attaches here.
    CString name;
  };

  CDynListAudio() = default;
  ~CDynListAudio() override = default;

  /// Builds the children, then fails when a required entry has no parameter.
  CErrorCode initChilds() override;

  // CUIParamUpdateHandler, as a direct host of its parameters
  /// Attaches the parameter to the first entry of its object name; other names attach nothing.
  void registerParam(CUIParam* param) override;
  void activateParam(CUIParam* param) override;
  void deactivateParam(CUIParam* param) override;
  /// Any change of an attached parameter announces the list as changed.
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;

  /// Records a parameter's activity; a change of the overall activity announces the list.
  CErrorCode assignParamActivity(CUIParam* param, bool isActive);

  /// Whether every entry that requires activity is active.
  bool getAreRequiredParamsActive() const noexcept { return areRequiredParamsActive; }
  /// The entry of an index, or null.
  const CParamListItem* findParamEntry(int index) const;

 protected:
  /// Adds (or replaces) the entry of an index, with no parameter attached.
  void addParamEntry(int index, const CString& name, bool isActivityRequired, bool isRequired);
  /// The parameter of an entry while it is attached and active, and the required parameters
  /// are all active; else null.
  CUIParam* usableParam(int index) const;

  bool areRequiredParamsActive = false;
  CMap<int, CParamListItem> paramEntries;

 private:
  /// Whether no entry that requires activity is inactive.
  bool everyRequiredActive() const;
};

}  // namespace qen
