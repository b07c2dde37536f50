#pragma once
// An interface parameter ("ui:ui-param"): binds its host (the parent, a CUIParamUpdateHandler)
// to one value source, an audio parameter through a CParamBridge, a shared attribute or its own
// attribute, and gives the host one way to read, write, reset and watch values and to know
// whether they are usable (the active state). Offsets are relative to its element; a negative
// group means the current group, which follows a group selector when one is named.
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CRectangle.h"
#include "Core/cptr.h"

namespace qen {

class CParamBridge;
class CParamGroupSelector;
class CSharedAttribute;
class CUIParamUpdateHandler;

/// See the file comment. Interface thread only; no locks. Inactive parameters read zeros and
/// empty texts and ignore writes.
class CUIParam : public CObject {
 public:
  /// Creator of "ui:ui-param".
  static CObject* create();
  /// CObject's handlers, then "bridge", "element", "shared-attribute-value", "group-change"
  /// and "param-change".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrBridge(CObject* object, CAttribute& attribute) {
    if (auto err = static_cast<CUIParam*>(object)->attrBridge(attribute))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _attrElement(CObject* object, CAttribute& attribute) {
    if (auto err = static_cast<CUIParam*>(object)->attrElement(attribute))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _attrSharedAttributeValue(CObject* object, CAttribute& attribute) {
    if (auto err = static_cast<CUIParam*>(object)->attrSharedAttributeValue(attribute))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onGroupChange(CObject* object, CEventParams& params) {
    if (auto err = static_cast<CUIParam*>(object)->onGroupChange(params))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onParamChange(CObject* object, CEventParams& params) {
    if (auto err = static_cast<CUIParam*>(object)->onParamChange(params))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  CUIParam() = default;
  ~CUIParam() override = default;

  /// Finds the host, the source and the group selector, registers with the host and tells it
  /// the first active state.
  CErrorCode init() override;
  /// Listens to the bridge, gives the host its first update and sends "ui-param-ready".
  CErrorCode initChilds() override;

  virtual CErrorCode attrBridge(CAttribute& attribute);
  virtual CErrorCode attrElement(CAttribute& attribute);
  virtual CErrorCode attrSharedAttributeValue(CAttribute& attribute);
  virtual CErrorCode onGroupChange(CEventParams& params);
  virtual CErrorCode onParamChange(CEventParams& params);

  // --- state and binding ---
  CParamBridge* getBridge() const noexcept { return bridge; }
  int getElement() const noexcept { return element; }
  int getCurrentGroup() const noexcept { return currentGroup; }
  CParamGroupSelector* getGroupSelector() const noexcept { return groupSelector; }
  /// Recomputes the active state, tells the host of a change and returns it.
  bool checkActiveState();
  bool isActive() { return checkActiveState(); }
  int getElementCount(int group = -1);
  int getElementSize();
  double getMinValue(int valueIndex);
  double getMaxValue(int valueIndex);

  // --- reads ---
  CSubDouble getRealValue(int elementOffset, int group = -1);
  CSubDouble getAutomationValue(int elementOffset, int group = -1);
  void getStringValue(int elementOffset, CString& out, int formatMode, int group = -1, int valueIndex = 0);
  /// The raw bytes of a value of the current group, null when there are none.
  const CByteBuffer* getRawDataValue(int elementOffset, int valueIndex);
  double getDisplayValue(double automation, int valueIndex) const;
  double getDefRealValue(int elementOffset, int valueIndex) const;
  double getDefAutomationValue(int elementOffset, int valueIndex) const;
  CString getDefStringValue(int elementOffset, int valueIndex, int formatMode) const;

  // --- writes ---
  void setRealValue(int elementOffset, CSubDouble value, int group = -1);
  void setAutomationValue(int elementOffset, CSubDouble value, int group = -1);
  void setAutomationValues(int elementOffset, int count, const CSubDouble* values, bool isReplacing, int group = -1);
  void setStringValue(int elementOffset, const CString& text, int valueIndex = 0);
  void moveRawDataValue(int elementOffset, int valueIndex, CByteBuffer& bytes);
  void reset(int elementOffset, bool doCreateUndo, bool useFirstElement, int group = -1, int undoId = -1);
  /// Copies the whole current group to another group as one undoable change.
  void copyToGroup(int group);
  /// Writes the value text of an attribute-mode parameter: through the shared attribute to its
  /// setting, or in simple mode to the own "shared-attribute-value" (its handler runs only with
  /// callHandler), then "value-changed". Nothing in bridge mode.
  CErrorCode setAttrValue(const CString& text, bool callHandler);

  // --- changes ---
  /// Opens one nesting level of a change; the outermost records the options.
  void startChange(bool isCombinable = false, int combineId = -1, const CArray<int, 32>* groups = nullptr);
  /// Closes one nesting level; the outermost submits the bridge's record.
  void finishChange();
  /// Starts the bridge transaction of a pending change (every write runs it).
  void doStartChange();
  /// Holds host updates back until unholdUpdates.
  void holdUpdates();
  /// Replays the held updates as runs of consecutive elements (one whole update for -1).
  CErrorCode unholdUpdates();

 private:
  /// The group a call uses: the current group for a negative one.
  int groupOf(int group) const noexcept { return group < 0 ? currentGroup : group; }
  /// True in shared- and simple-attribute mode.
  bool isAttrMode() const noexcept;
  /// Stores a number as the attribute mode's value text.
  void storeNumber(double value);
  /// Marks elements first .. first + count - 1 (or -1) as held.
  void markHeld(int first, int count);
  /// Listens to or stops listening to the bridge's "param-change".
  void listenBridge(bool listen);
  /// Tells the host the active state.
  CErrorCode reportActiveState();

  cptr<CParamBridge*> bridge;
  int element = 0;
  int currentGroup = 0;
  CParamGroupSelector* groupSelector = nullptr;
  CMap<int, bool> heldElements;
  bool active = false;
  bool isBridgeChangeStarted = false;
  bool isHeld = false;
  bool isSimpleAttr = false;
  bool isUpdateOnAnyGroup = false;
  bool isStartPending = false;
  bool pendingCombinable = false;
  int pendingCombineId = -1;
  CArray<int, 32> pendingGroups;
  CUIParamUpdateHandler* host = nullptr;
  CSharedAttribute* sharedAttribute = nullptr;
  CString textValue;
  int changeDepth = 0;
};

}  // namespace qen
