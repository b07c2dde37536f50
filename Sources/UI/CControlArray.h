#pragma once
// The control array ("ui:control-array"): a view holding a row of equal objects made from one
// run-time template ("object-tag"), as many as "object-count", a count parameter or the titles
// of a value list say. Object i shows element i of the values parameter ("ui-param-values") as
// a title from the value list, and the array writes a choice made on object i (a popup result,
// a toggle to the default) back to element i. The array talks to its objects only through
// attributes ("object-index", "object-value", "object-value-title", ...) and the state "error".
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "UI/CUIParamGroupUndo.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace qen {

class CAudioInterfaceClient;
class CDynListObject;
class CUIParam;
class CValueList;

/// See the file comment. Interface thread only; no locks. The objects and the interface
/// parameters are children of the array and not owned by these members.
class CControlArray : public CView, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Creator of "ui:control-array".
  static CObject* create();
  /// CView's handlers, then "element", "selected-object", "object-title-list-update",
  /// "object-value-list-update", "set-object-value-by-string" and "toggle-default-value".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrElement(CObject* object, CAttribute& attribute);
  static CErrorCode _attrSelectedObject(CObject* object, CAttribute& attribute);
  static CErrorCode _onObjectTitleListUpdate(CObject* object);
  static CErrorCode _onObjectValueListUpdate(CObject* object);
  static CErrorCode _onSetObjectValueByString(CObject* object, CEventParams& params);
  static CErrorCode _onToggleDefaultValue(CObject* object, CEventParams& params);

  CControlArray() = default;
  ~CControlArray() override = default;

  /// After CView's: binds the interface client, reads the flags, texts and the object tag
  /// (which must not be empty).
  CErrorCode init() override;
  /// After CView's: binds the title list, makes the first objects, sends "control-array-ready".
  CErrorCode initChilds() override;
  /// Drops the references before the children they may name are released.
  void releaseListeners() override;

  CErrorCode setIsDisabled(bool disabled) override;
  CErrorCode attrIsDisabled(CAttribute& attribute) override;
  CErrorCode updateCumulativeDisabledState() override;
  /// Writes the chosen value of the object named by "source"; does not close a popup.
  CErrorCode onPopupResult(CEventParams& params) override;

  /// Takes a child parameter as the count, selected-object or values parameter by its name.
  void registerParam(CUIParam* param) override;
  void activateParam(CUIParam* param) override;
  void deactivateParam(CUIParam* param) override;
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;

  virtual CErrorCode attrElement(CAttribute& attribute);
  virtual CErrorCode attrSelectedObject(CAttribute& attribute);
  virtual CErrorCode onObjectTitleListUpdate();
  virtual CErrorCode onObjectValueListUpdate();
  virtual CErrorCode onSetObjectValueByString(CEventParams& params);
  virtual CErrorCode onToggleDefaultValue(CEventParams& params);

  /// Grows (making objects from the object tag) or shrinks (hiding and handing back objects)
  /// to count objects; a count below 0 counts as 0. After a failure the count equals the
  /// objects held.
  CErrorCode changeObjectCount(int count);
  /// Stores the selected object index.
  CErrorCode changeSelectedObject(int index);
  /// The value index the object shows, -1 for none.
  int getParamValue(int objectIndex);
  /// Refreshes every object's value, value title and "error" state (once built).
  CErrorCode updateFromCurrentValues();
  /// Binds the value list when it is not bound yet.
  CErrorCode findDynamicLists();
  /// Disabled when flag is set or a role parameter is inactive.
  CErrorCode handleIsDisabled(bool flag);

  int getObjectCount() const noexcept { return objects.getItemCount(); }
  CView* getObject(int index) const { return objects[index]; }
  int getSelectedObject() const noexcept { return selectedObject; }

 private:
  /// The view named by the object's "object-state-path", else the object.
  CViewBaseState* stateViewOf(CView* object) const;
  /// Item x of the value list's list 0 as the value index it records (x itself without one).
  int chosenValueOf(int item);
  /// Writes value to element o of the values parameter as one change (combined or not).
  void writeChoice(int objectIndex, double value, bool combine);

  int element = 0;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  bool isAttrMode = false;
  bool isCallPopupResult = false;
  bool isDisableValuesUpdate = false;
  bool isIgnoreInactiveValues = false;
  bool isUniqueValuesOnly = false;
  CInitArray<cptr<CView*>, 32> objects;
  CString objectTag;
  CTarget<CValueList*> titleList;
  CTarget<CDynListObject*> valueList;
  CUIParamGroupUndo undo;
  /// Set when the undo got an interface client: only then can changes be combined.
  bool hasUndoClient = false;
  /// Set while the value list is being bound (its change event comes back to the binding).
  bool isBindingValueList = false;
  CMap<int, CMap<int, double>> savedValues;
  int selectedObject = -1;
  cptr<CUIParam*> countParam;
  cptr<CUIParam*> selectedObjectParam;
  cptr<CUIParam*> valuesParam;
  CString unknownValueText;
  CString valueSeparator;
};

}  // namespace qen
