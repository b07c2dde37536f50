/*
 * Mirrors one audio parameter on the interface side. attrParam subscribes through the bound
 * interface client, onParamInfoChange stores the description and sets the copy's layout, and
 * onParamChange applies incoming changes and raises "param-change". Reads go through readElement,
 * which uses the stored values, else the element's defaults, else zeros. Every write funnels into
 * sendElements, which fills gaps with defaults, clamps to the description's limits, rewrites item
 * ids into a fresh table and sends the change with the open undo record id. startParamChange and
 * finishParamChange bracket changes with an undo record, and releaseListeners removes one still
 * open.
 */
#include "UI/CParamBridge.h"

#include "Audio/CAudioParamConverter.h"
#include "Core/InitOrder.h"
#include "UI/EventParams.h"

namespace qen {

using C = CParamBridge;

// getRawDataValue returns a reference to this shared empty buffer when the value index lies
// outside the element.
__attribute__((init_priority(InitOrder::System))) const CByteBuffer C::EmptyRawData{};

namespace {

/// At most this many values of an element travel in a CSubDouble.
constexpr int SubDoubleSize = 4;

int minInt(int a, int b) noexcept { return a < b ? a : b; }

}  // namespace

CObject* C::create() { return new CParamBridge; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("param", &C::_attrParam);
  handlers.regEvent("reset", &C::_onReset);
}

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // Every later use goes through client.get() and skips the call when it yields null.
  client.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, "interface-client");
  return {};
}

void C::releaseListeners() {
  if (CAudioInterfaceClient* target = client.get()) {
    if (listenerId != -1) target->unlistenParam(listenerId);
    if (undoDataId != -1) target->removeUndoData(undoDataId);
  }
  // The ids are cleared even without a client, so a later release or attrParam never acts on an id
  // from an earlier subscription.
  listenerId = -1;
  undoDataId = -1;
  CObject::releaseListeners();
}

// --- subscription ---

CErrorCode C::attrParam(CAttribute& attribute) {
  // Switching parameters drops the description but leaves the stored values as they are.
  if (listenerId != -1) {
    if (CAudioInterfaceClient* target = client.get()) target->unlistenParam(listenerId);
    listenerId = -1;
    info.reset();
  }
  const CString name = attribute.getString();
  if (!name.isEmpty()) {
    // Without a client nothing is subscribed and listenerId stays -1.
    if (CAudioInterfaceClient* target = client.get()) listenerId = target->listenParam(name, this);
  }
  return {};
}

CErrorCode C::onReset(CEventParams& params) {
  bool ok = false;
  // A missing or non-numeric "undo-id" becomes -1, which resetParam treats as no record given.
  int undoId = getTextParam(params, "undo-id").getInt(-1, &ok);
  if (!ok) undoId = -1;
  resetParam(getIntParam(params, "group", 0), getIntParam(params, "element", 0), undoId,
             getBoolParam(params, "do-create-undo", false), getBoolParam(params, "use-first-element", false));
  return {};
}

CErrorCode C::onParamInfoChange(CInputStream& stream) {
  int hasInfo = 0;
  // The stream holds an int32 flag, followed by the description only when the flag is non-zero.
  if (auto err = stream.readInt32(hasInfo)) return QEN_ERR(std::move(err), getFullName(), "");
  if (hasInfo) {
    if (auto err = CAudioParamInfo::createAndLoad(info, stream)) return QEN_ERR(std::move(err), getFullName(), "");
    // A description without default groups comes without the change that would give the copy
    // its layout; without one the copy could never take a change.
    if (!values.getIsDefined() || values.getInfo() != info->storageInfo) values.setInfo(info->storageInfo);
    return {};
  }
  // A zero flag empties both, so getParamInfo returns null and every write is dropped from then
  // on.
  info.reset();
  values.clear();
  return {};
}

void C::onParamChange(const CAudioParamChangeData& change) {
  const CAudioParamInfo* described = getParamInfo();
  // Changes of another layout, or ones arriving before a usable description, are dropped without
  // an event, including the bridge's own notifySelf changes.
  if (!described || change.storageInfo != described->storageInfo) return;
  values.setElements(change);
  CEventParams params;
  params[CString("group")] = int(change.group);
  params[CString("element-offset")] = int(change.first);
  params[CString("element-count")] = int(change.count);
  params[CString("is-replacing")] = change.isTruncating ? 1 : 0;
  // Send errors are only echoed; the copy has already been updated.
  if (auto err = sendEvent("param-change", params, false)) err->echoLines();
}

// --- reads ---

const CAudioParamInfo* C::getParamInfo() const noexcept {
  const CAudioParamInfo* described = info.get();
  // A description whose esize is below 1 counts as none, which guards every esize-sized read and
  // write below.
  return described && described->storageInfo.esize >= 1 ? described : nullptr;
}

int C::getElementSize() const noexcept {
  const CAudioParamInfo* described = getParamInfo();
  return described ? described->storageInfo.esize : 0;
}

bool C::isSingleGroup() const noexcept {
  const CAudioParamInfo* described = getParamInfo();
  return described && described->storageInfo.isSingleGroup;
}

// Example: for a single-group parameter group 5 reads group 0; otherwise the group, negative or
// not, passes through unchanged.
int C::effectiveGroup(int group) const noexcept { return isSingleGroup() ? 0 : group; }

int C::getElementCount(int group) const { return values.getElementCount(effectiveGroup(group)); }

void C::readDefaultElement(int element, double* out) const {
  const int esize = getElementSize();
  const int defCount = values.getDefElementCount();
  const double* defaults = values.getDefElements();
  // Only a storage of the description's element size holds defaults of that shape.
  if (!defaults || defCount <= 0 || values.getInfo().esize != esize) {
    for (int i = 0; i < esize; ++i) out[i] = 0.0;
    return;
  }
  // An element beyond the defaults uses the first one: with 3 defaults, element 7 reads default 0.
  const int index = element >= 0 && element < defCount ? element : 0;
  for (int i = 0; i < esize; ++i) out[i] = defaults[index * esize + i];
}

void C::readElement(int group, int element, CArray<double, 32>& out) const {
  const int esize = getElementSize();
  // out is resized to esize first, so callers may index any value index below esize.
  out.setItemCount(esize);
  if (esize <= 0) return;
  const int g = effectiveGroup(group);
  // Defaults are used when the copy has no layout, the element lies outside the group, or the
  // copy's esize differs from the description's.
  if (values.getIsDefined() && g >= 0 && element >= 0 && element < values.getElementCount(g) &&
      values.getInfo().esize == esize) {
    // The int64 product keeps element times esize from overflowing int in large groups.
    const double* stored = values.getGroupValues(g) + std::int64_t(element) * esize;
    for (int i = 0; i < esize; ++i) out[i] = stored[i];
    return;
  }
  readDefaultElement(element, &out[0]);
}

void C::getRealValue(int group, int element, CSubDouble& out) const {
  // With a description, only the first min(esize, 4) entries are written: esize 2 leaves out[2]
  // and out[3] as the caller passed them.
  if (!getParamInfo()) out = CSubDouble();
  CArray<double, 32> element_;
  readElement(group, element, element_);
  const int n = minInt(element_.getItemCount(), SubDoubleSize);
  for (int i = 0; i < n; ++i) out[i] = element_[i];
}

void C::getAutomationValue(int group, int element, CSubDouble& out) const {
  if (!getParamInfo()) out = CSubDouble();
  CArray<double, 32> element_;
  readElement(group, element, element_);
  const int n = minInt(element_.getItemCount(), SubDoubleSize);
  // Each value is converted with the converter of its own value index.
  for (int i = 0; i < n; ++i) out[i] = convertRealToAutomationValue(element_[i], i);
}

void C::getStringValue(int group, int element, int valueIndex, CString& out, int formatMode) const {
  out.clear();
  const CAudioParamInfo* described = getParamInfo();
  if (!described || valueIndex < 0 || valueIndex >= described->storageInfo.esize) return;
  const CAudioParamConverter* converter = described->getConverter(valueIndex);
  if (!converter) return;
  CArray<double, 32> element_;
  readElement(group, element, element_);
  out = converter->convertRealToString(*described, valueIndex, element_[valueIndex], &values.getData(), formatMode);
}

const CByteBuffer& C::getRawDataValue(int group, int element, int valueIndex) const {
  const int esize = getElementSize();
  if (valueIndex < 0 || valueIndex >= esize) return EmptyRawData;
  CArray<double, 32> element_;
  readElement(group, element, element_);
  // The value at the index is an item id into the copy's table; toId turns the stored double into
  // that id.
  return values.getData().getRawData(CAudioParamData::toId(element_[valueIndex]));
}

double C::getDefRealValue(int element, int valueIndex) const {
  const int esize = getElementSize();
  if (esize <= 0 || valueIndex < 0 || valueIndex >= esize) return 0.0;
  CArray<double, 32> defaults;
  defaults.setItemCount(esize);
  readDefaultElement(element, &defaults[0]);
  return defaults[valueIndex];
}

double C::getDefAutomationValue(int element, int valueIndex) const {
  // Without a description this gives 0.5, the middle of the 0..1 automation range, not 0.
  if (!getParamInfo()) return 0.5;
  return convertRealToAutomationValue(getDefRealValue(element, valueIndex), valueIndex);
}

// --- conversions ---

double C::convertAutomationToRealValue(double value, int valueIndex) const {
  // Each conversion looks up the converter of the given value index; with no description or no
  // converter the result is 0.
  const CAudioParamInfo* described = getParamInfo();
  const CAudioParamConverter* converter = described ? described->getConverter(valueIndex) : nullptr;
  return converter ? converter->convertAutomationToReal(*described, valueIndex, value) : 0.0;
}

double C::convertAutomationToDisplayValue(double value, int valueIndex) const {
  const CAudioParamInfo* described = getParamInfo();
  const CAudioParamConverter* converter = described ? described->getConverter(valueIndex) : nullptr;
  return converter ? converter->convertAutomationToDisplay(*described, valueIndex, value) : 0.0;
}

double C::convertRealToAutomationValue(double value, int valueIndex) const {
  const CAudioParamInfo* described = getParamInfo();
  const CAudioParamConverter* converter = described ? described->getConverter(valueIndex) : nullptr;
  return converter ? converter->convertRealToAutomation(*described, valueIndex, value) : 0.0;
}

double C::convertStringToRealValue(const CString& text, int valueIndex) const {
  const CAudioParamInfo* described = getParamInfo();
  const CAudioParamConverter* converter = described ? described->getConverter(valueIndex) : nullptr;
  return converter ? converter->convertStringToReal(*described, valueIndex, text, nullptr) : 0.0;
}

CString C::convertRealToStringValue(double value, int valueIndex, int formatMode) const {
  const CAudioParamInfo* described = getParamInfo();
  const CAudioParamConverter* converter = described ? described->getConverter(valueIndex) : nullptr;
  if (!converter) return CString();
  // A negative format mode is passed on as 0.
  return converter->convertRealToString(*described, valueIndex, value, &values.getData(),
                                        formatMode < 0 ? 0 : formatMode);
}

CString C::convertAutomationToStringValue(double value, int valueIndex, int formatMode) const {
  // Converts to real first, so the text comes from the same converter as in
  // convertRealToStringValue.
  return convertRealToStringValue(convertAutomationToRealValue(value, valueIndex), valueIndex, formatMode);
}

// --- writes ---

void C::writeSubDouble(int group, int element, const CSubDouble& value, bool fromAutomation) {
  // A negative element is rejected here; a negative group goes on to sendElements, which drops it.
  if (!getParamInfo() || element < 0) return;
  CArray<double, 32> element_;
  // Reads the current element first, so value indexes from 4 up are written back unchanged.
  readElement(group, element, element_);
  const int n = minInt(element_.getItemCount(), SubDoubleSize);
  for (int i = 0; i < n; ++i) {
    double v = value[i];
    // Automation input is clamped to 0..1 before conversion: 1.3 is converted as 1.
    if (fromAutomation) v = convertAutomationToRealValue(CAudioParamConverter::clamp(v, 0.0, 1.0), i);
    element_[i] = v;
  }
  // The copy's table is passed because the kept item ids name its items.
  writeElement(group, element, element_, values.getData());
}

void C::setRealValue(int group, int element, const CSubDouble& value) { writeSubDouble(group, element, value, false); }

void C::setAutomationValue(int group, int element, const CSubDouble& value) {
  writeSubDouble(group, element, value, true);
}

void C::setAutomationValues(int group, int elementOffset, int count, const CSubDouble* newValues, bool isReplacing) {
  const int esize = getElementSize();
  // A count of 0 passes the checks and still sends a change, which may hold only gap defaults.
  if (esize <= 0 || count < 0 || elementOffset < 0 || (count > 0 && !newValues)) return;
  CArray<double, 32> all;
  all.setItemCount(count * esize);
  CArray<double, 32> element_;
  for (int e = 0; e < count; ++e) {
    // Value indexes beyond the four a CSubDouble carries keep the element's values.
    readElement(group, elementOffset + e, element_);
    for (int i = 0; i < esize; ++i) {
      double v = element_[i];
      if (i < SubDoubleSize)
        v = convertAutomationToRealValue(CAudioParamConverter::clamp(newValues[e][i], 0.0, 1.0), i);
      all[e * esize + i] = v;
    }
  }
  // With notifySelf true the copy is updated and "param-change" raised right after sending.
  sendElements(group, elementOffset, count, count > 0 ? &all[0] : nullptr, values.getData(), isReplacing, true);
}

void C::setStringValue(int group, int element, int valueIndex, const CString& text) {
  const CAudioParamInfo* described = getParamInfo();
  if (!described || element < 0 || effectiveGroup(group) < 0 || valueIndex < 0 ||
      valueIndex >= described->storageInfo.esize)
    return;
  CArray<double, 32> element_;
  readElement(group, element, element_);
  // The fresh table is used only for texts: the new string becomes its item and the element's
  // value at valueIndex names it.
  CAudioParamData table;
  if (described->storageInfo.dtype == CAudioParamStorageInfo::Float) {
    const CAudioParamConverter* converter = described->getConverter(valueIndex);
    bool ok = false;
    const double parsed = converter ? converter->convertStringToReal(*described, valueIndex, text, &ok) : 0.0;
    // A text the converter rejects, or no converter, leaves the value untouched and sends nothing.
    if (!ok) return;
    element_[valueIndex] = parsed;
    writeElement(group, element, element_, values.getData());
    return;
  }
  // Other storage types, such as raw data, cannot be set from text.
  if (described->storageInfo.dtype != CAudioParamStorageInfo::String) return;
  element_[valueIndex] = table.addString(text);
  writeElement(group, element, element_, table);
}

void C::moveRawDataValue(int group, int element, int valueIndex, CByteBuffer& bytes) {
  const CAudioParamInfo* described = getParamInfo();
  if (!described || element < 0 || effectiveGroup(group) < 0 || valueIndex < 0 ||
      valueIndex >= described->storageInfo.esize || described->storageInfo.dtype != CAudioParamStorageInfo::Raw)
    return;
  CArray<double, 32> element_;
  readElement(group, element, element_);
  CAudioParamData table;
  // moveRawData takes the bytes over from the caller's buffer into the new item.
  element_[valueIndex] = table.moveRawData(bytes);
  writeElement(group, element, element_, table);
}

void C::writeElement(int group, int element, const CArray<double, 32>& elementValues, const CAudioParamData& table) {
  // Always a single, non-replacing element that is applied locally too.
  sendElements(group, element, 1, &elementValues[0], table, false, true);
}

void C::setElements(int group, int elementOffset, int count, const double* newValues, bool isReplacing,
                    bool notifySelf) {
  // Ids in newValues name items of the copy's table.
  sendElements(group, elementOffset, count, newValues, values.getData(), isReplacing, notifySelf);
}

void C::sendElements(int group, int elementOffset, int count, const double* newValues, const CAudioParamData& table,
                     bool isReplacing, bool notifySelf) {
  const CAudioParamInfo* described = getParamInfo();
  if (!described) return;
  const int g = effectiveGroup(group);
  // Checked before isChanged is set, so a rejected write leaves it as it was.
  if (g < 0 || elementOffset < 0 || count < 0 || (count > 0 && !newValues)) return;
  isChanged = true;
  const CAudioParamStorageInfo& layout = described->storageInfo;
  const int esize = layout.esize;

  // Elements skipped between the group's end and the offset take their defaults.
  const int n = values.getElementCount(g);
  // Example: with 3 elements in the group and elementOffset 5, first is 3 and gap is 2, so
  // elements 3 and 4 go out as defaults ahead of the count new ones.
  const int first = elementOffset > n ? n : elementOffset;
  const int gap = elementOffset - first;
  const int total = count + gap;
  CArray<double, 32> all;
  all.setItemCount(total * esize);
  for (int e = 0; e < gap; ++e) readDefaultElement(first + e, &all[e * esize]);
  for (int i = 0; i < count * esize; ++i) {
    const int valueIndex = i % esize;
    double v = newValues[i];
    // Only value indexes with both a minimum and a maximum in the description are clamped; the
    // others pass as given.
    if (valueIndex < described->minValues.getItemCount() && valueIndex < described->maxValues.getItemCount())
      v = CAudioParamConverter::clamp(v, described->minValues[valueIndex], described->maxValues[valueIndex]);
    all[gap * esize + i] = v;
  }

  // Item ids travel with a table of their own: the gap's name the copy's items, the new
  // values the caller's table.
  CAudioParamData sent;
  if (layout.hasItems()) {
    for (int i = 0; i < total * esize; ++i) {
      const CAudioParamData& source = i < gap * esize ? values.getData() : table;
      // Each id is replaced by the id its item gets in sent, so the change carries its own table.
      all[i] = sent.copyItemOrEmpty(CAudioParamData::toId(all[i]), &source, layout.dtype);
    }
  }

  CAudioParamChangeData change;
  change.group = g;
  change.first = first;
  change.count = total;
  change.isTruncating = isReplacing;
  change.source = this;
  change.storageInfo = layout;
  change.values = total > 0 ? &all[0] : nullptr;
  change.data = &sent;
  // The change goes out with the open undo record id, which is -1 when none is open.
  if (CAudioInterfaceClient* target = client.get()) target->changeParam(listenerId, change, undoDataId);
  // Without notifySelf, the copy changes only when a change later arrives through onParamChange.
  if (notifySelf) onParamChange(change);
}

// --- transactions ---

void C::startParamChange(int group, bool isCombinable, int combineId, const CArray<int, 32>* groups) {
  const CAudioParamInfo* described = getParamInfo();
  if (!described) return;
  CAudioInterfaceClient* target = client.get();
  // An earlier record that was never submitted is removed, not submitted.
  if (undoDataId != -1 && target) target->removeUndoData(undoDataId);
  undoDataId = -1;
  CString name = described->visualName;
  // For a visualName of "Gain": a single group gives "Gain change", otherwise "Gain change (" plus
  // the group names joined with ", " plus ")".
  if (described->storageInfo.isSingleGroup) {
    name += " change";
  } else {
    CString groupText;
    if (groups && groups->getItemCount() > 0) {
      for (int i = 0; i < groups->getItemCount(); ++i) {
        if (i) groupText += ", ";
        if (target) groupText += target->getGroupName((*groups)[i]);
      }
    } else if (target) {
      // Without a client the group text stays empty, leaving "Gain change ()".
      groupText = target->getGroupName(group);
    }
    name += " change (";
    name += groupText;
    name += ")";
  }
  if (target) undoDataId = target->createUndoData(name, isCombinable, combineId);
  // Restarted so that getIsChanged tells whether anything was sent within this record.
  isChanged = false;
}

void C::finishParamChange() {
  // After submitting, the id is forgotten whether or not a client was there.
  if (undoDataId == -1) return;
  if (CAudioInterfaceClient* target = client.get()) target->submitUndoData(undoDataId, CString());
  undoDataId = -1;
}

void C::setUndoDataId(int id) {
  // -1 forgets the id without removing the record, whereas taking another id below removes the
  // held one.
  if (id == -1) {
    undoDataId = -1;
    return;
  }
  // Without a description another id is not taken.
  if (!getParamInfo() || id == undoDataId) return;
  if (undoDataId != -1) {
    if (CAudioInterfaceClient* target = client.get()) target->removeUndoData(undoDataId);
  }
  undoDataId = id;
  isChanged = false;
}

// --- group operations ---

void C::resetParam(int group, int element, int undoId, bool doCreateUndo, bool useFirstElement) {
  CAudioInterfaceClient* target = client.get();
  if (!target) return;
  const CAudioParamInfo* described = getParamInfo();
  // Group -1 means all groups and stays -1 even for a single-group parameter.
  const int g = group == -1 ? -1 : effectiveGroup(group);
  // When an undo id is given or no undo is wanted, the client resets under that id, possibly -1,
  // and no record is made here.
  if (undoId != -1 || !doCreateUndo) {
    target->resetParam(listenerId, g, element, undoId, useFirstElement);
    return;
  }
  int recordId = undoDataId;
  // An open record from startParamChange takes the reset, with isChanged set, and is then
  // submitted below.
  if (recordId >= 0) {
    isChanged = true;
  } else {
    CString name = described ? described->visualName : CString();
    // Example: "Gain reset" for all groups or a single-group parameter, otherwise "Gain reset ("
    // plus the group name plus ")".
    if (g == -1 || isSingleGroup()) {
      name += " reset";
    } else {
      name += " reset (";
      name += target->getGroupName(g);
      name += ")";
    }
    recordId = target->createUndoData(name, false, -1);
  }
  target->resetParam(listenerId, g, element, recordId, useFirstElement);
  target->submitUndoData(recordId, CString());
}

void C::copyGroupToGroup(int srcGroup, int dstGroup, int undoId) {
  const CAudioParamInfo* described = getParamInfo();
  // Only multi-group parameters copy, and the groups are used as given, not through
  // effectiveGroup.
  if (!described || described->storageInfo.isSingleGroup) return;
  if (dstGroup < 0) return;
  const int count = values.getElementCount(srcGroup);
  CAudioParamChangeData change;
  change.group = dstGroup;
  change.first = 0;
  change.count = count;
  change.isTruncating = true;
  change.source = this;
  change.storageInfo = described->storageInfo;
  // The source group's values are sent straight out of the copy together with the copy's table,
  // and the local copy is not updated here.
  change.values = count > 0 ? values.getGroupValues(srcGroup) : nullptr;
  change.data = &values.getData();
  if (CAudioInterfaceClient* target = client.get()) target->changeParam(listenerId, change, undoId);
}

}  // namespace qen
