#pragma once
// The interface side's image of one audio parameter ("ui:param-bridge"): subscribes to it
// through the audio client, keeps its description and a copy of its values, answers reads by
// group, element and value index, converts between value forms, sends changes, resets and undo
// records to the audio side and raises "param-change" for every change it applies.
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CRectangle.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceParamListener.h"

namespace qen {

/// See the file comment. Interface thread only; takes no lock. Reads and writes other than the
/// conversions and default reads expect a description (callers check the parameter is active);
/// without one reads give zeros and empty texts and writes do nothing.
class CParamBridge : public CObject, public CParamInterfaceParamListener {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Returned by raw-data reads outside the element.
  static const CByteBuffer EmptyRawData;

  /// Creator of "ui:param-bridge".
  static CObject* create();
  /// CObject's handlers, then "param" and the event "reset".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrParam(CObject* object, CAttribute& attribute) {
    if (auto err = static_cast<CParamBridge*>(object)->attrParam(attribute))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onReset(CObject* object, CEventParams& params) {
    if (auto err = static_cast<CParamBridge*>(object)->onReset(params))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  /// Not listening, unchanged, no description, empty values, no undo record.
  CParamBridge() = default;
  ~CParamBridge() override = default;

  /// CObject::init, then binds the required interface-client reference.
  CErrorCode init() override;
  /// Ends the subscription and removes an open undo record, then CObject's release.
  void releaseListeners() override;

  /// "param": ends the old subscription (dropping the description) and subscribes to the new
  /// name when it is not empty. Never fails.
  virtual CErrorCode attrParam(CAttribute& attribute);
  /// "reset": resetParam with "group", "element", "undo-id", "do-create-undo", "use-first-element".
  virtual CErrorCode onReset(CEventParams& params);
  /// Reads the has-description flag and the description (flag 0 drops description and values).
  CErrorCode onParamInfoChange(CInputStream& stream) override;
  /// Applies a change of the description's layout to the copy and raises "param-change".
  void onParamChange(const CAudioParamChangeData& change) override;

  // --- reads ---
  /// The description, or null while none is usable (none received, or an element size below 1).
  const CAudioParamInfo* getParamInfo() const noexcept;
  /// The element count of a group; 0 for groups outside the copy.
  int getElementCount(int group) const;
  /// The element size of the values (0 without a description).
  int getElementSize() const noexcept;
  /// Whether the values are of one group only.
  bool isSingleGroup() const noexcept;
  /// Up to four values of an element (stored, else its default, else zeros); the rest of out
  /// stays as it was.
  void getRealValue(int group, int element, CSubDouble& out) const;
  /// As getRealValue, each value converted to automation.
  void getAutomationValue(int group, int element, CSubDouble& out) const;
  /// The converter's text of one value; empty beyond the element size or without a description.
  void getStringValue(int group, int element, int valueIndex, CString& out, int formatMode) const;
  /// The bytes of the raw item a value names; EmptyRawData outside the element.
  const CByteBuffer& getRawDataValue(int group, int element, int valueIndex) const;
  /// The default of an element at a value index; 0 without a description.
  double getDefRealValue(int element, int valueIndex) const;
  /// The same as automation; 0.5 without a description.
  double getDefAutomationValue(int element, int valueIndex) const;

  // --- conversions (0 or empty without a description) ---
  double convertAutomationToRealValue(double value, int valueIndex) const;
  double convertAutomationToDisplayValue(double value, int valueIndex) const;
  double convertRealToAutomationValue(double value, int valueIndex) const;
  double convertStringToRealValue(const CString& text, int valueIndex) const;
  CString convertRealToStringValue(double value, int valueIndex, int formatMode) const;
  CString convertAutomationToStringValue(double value, int valueIndex, int formatMode) const;

  // --- writes; a single-group parameter writes group 0, a negative group is ignored ---
  /// Writes value indexes 0..3 of an element; values beyond stay.
  void setRealValue(int group, int element, const CSubDouble& value);
  /// Clamps each value to 0..1, converts it to real and writes it as setRealValue.
  void setAutomationValue(int group, int element, const CSubDouble& value);
  /// Writes count elements from values (one CSubDouble each) as setAutomationValue does.
  void setAutomationValues(int group, int elementOffset, int count, const CSubDouble* values, bool isReplacing);
  /// Parses text (numbers) or stores it as a new string item (texts) at one value index.
  void setStringValue(int group, int element, int valueIndex, const CString& text);
  /// Takes the bytes over as a new raw item named at one value index.
  void moveRawDataValue(int group, int element, int valueIndex, CByteBuffer& bytes);
  /// The common write path: count x element size values (item ids of the copy's table for
  /// texts and raw data), clamped to the range and sent; applied locally with notifySelf.
  void setElements(int group, int elementOffset, int count, const double* values, bool isReplacing,
                   bool notifySelf);

  // --- transactions ---
  /// Opens a new undo record (an unsubmitted one is removed first) named after the group(s).
  void startParamChange(int group, bool isCombinable, int combineId, const CArray<int, 32>* groups);
  /// Submits the open record, keeping its name.
  void finishParamChange();
  /// Takes another record's id (-1 only forgets); the id already held changes nothing.
  void setUndoDataId(int id);
  /// The open record's id, -1 for none.
  int getUndoDataId() const noexcept { return undoDataId; }
  /// Whether a change was sent since the last record was started or taken over.
  bool getIsChanged() const noexcept { return isChanged; }

  // --- group operations ---
  /// Resets one element, a whole group (element -1) or all groups (group -1) on the audio side.
  void resetParam(int group, int element, int undoId, bool doCreateUndo, bool useFirstElement);
  /// Sends the stored values of one group as a replacing change of another.
  void copyGroupToGroup(int srcGroup, int dstGroup, int undoId);

  /// The listener id of the subscription, -1 while not listening.
  int getListenerId() const noexcept { return listenerId; }
  /// The copy of the values.
  const CAudioParamStorage& getValues() const noexcept { return values; }

 private:
  /// The group a read or write uses: 0 for a single-group parameter.
  int effectiveGroup(int group) const noexcept;
  /// Fills out with the element's esize values (stored, else default, else zeros).
  void readElement(int group, int element, CArray<double, 32>& out) const;
  /// The element's default values into out (esize doubles): its own default, the first
  /// default, or zeros.
  void readDefaultElement(int element, double* out) const;
  /// Writes one element whose esize values are in elementValues; item ids name table's items.
  void writeElement(int group, int element, const CArray<double, 32>& elementValues, const CAudioParamData& table);
  /// The write path with the table the item ids of values name.
  void sendElements(int group, int elementOffset, int count, const double* newValues, const CAudioParamData& table,
                    bool isReplacing, bool notifySelf);
  /// Writes values of value indexes 0..3 of an element through setElements.
  void writeSubDouble(int group, int element, const CSubDouble& value, bool fromAutomation);

  int listenerId = -1;
  bool isChanged = false;
  CPtrKeeper<CAudioParamInfo*> info;
  CAudioParamStorage values;
  int undoDataId = -1;
  CTarget<CAudioInterfaceClient*> client;
};

}  // namespace qen
