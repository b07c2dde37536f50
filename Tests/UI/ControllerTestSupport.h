#pragma once
// Pieces of the drag-controller tests: real windows with the global settings, a knob view that
// hosts an interface parameter and its controller, and parameter bridges described by hand
// (no audio side: their writes apply to their own values).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CWriteSeqBuffer.h"
#include "InputTestSupport.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"
#include "UI/Controls/CUIParamController.h"

namespace qen::test {

/// A linear converter whose texts are plain numbers; "is-discrete" as its mark-up says.
class CLinearConverter : public CAudioParamConverter {
 public:
  static CObject* create() { return new CLinearConverter; }
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override {
    return parseReal(text, getMin(info, i), ok);
  }
  double convertStringToRealInit(const CAudioParamInfo&, int, const CString& text, bool* ok) const override {
    return parseReal(text, 0.0, ok);
  }
  CString convertRealToString(const CAudioParamInfo&, int, double x, const CAudioParamData*, int) const override {
    return CString::ftos(x, 2);
  }
};

/// A knob: an event view hosting its interface parameter "ui-param" and controller "ctl".
class CKnobView : public CEventView, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;
  static CObject* create() { return new CKnobView; }
};

/// Makes the shared converters "lin" (linear) and "step" (discrete) of the creator "test:lin".
inline void makeConverters() {
  for (const char* name : {"lin", "step"}) {
    CEventParams attrs;
    if (std::string(name) == "step") attrs[CString("is-discrete")] = "true";
    CObject* made = nullptr;
    CErrorCode err = CObject::SharedObject->createChild(made, "test:lin", name, false, &attrs);
    EXPECT_FALSE(err);
  }
}

/// A replacing change of group to values (esize values per element) in layout.
inline CAudioParamChangeData changeOf(int group, const std::vector<double>& values,
                                      const CAudioParamStorageInfo& layout, CAudioParamData& table) {
  CAudioParamChangeData change;
  change.group = group;
  change.count = int(values.size()) / layout.esize;
  change.isTruncating = true;
  change.storageInfo = layout;
  change.values = values.empty() ? nullptr : values.data();
  change.data = &table;
  return change;
}

/// Gives a bridge a description without an audio side: esize values per element in lo..hi
/// with converter (a shared converter's name), defaults as group 0 (and the defaults), and
/// further groups' values; isSingleGroup describes a parameter that all groups share, and
/// defaultGroups, when given, are the description's own default lists per group.
inline void describe(CParamBridge* bridge, int esize, const char* converter, double lo, double hi,
                     const std::vector<double>& defaults, const std::vector<std::vector<double>>& groups = {},
                     bool isSingleGroup = false, const std::vector<std::vector<double>>& defaultGroups = {}) {
  CAudioParamInfo info;
  info.storageInfo.esize = esize;
  info.storageInfo.isSingleGroup = isSingleGroup;
  info.visualName = "Test";
  std::string los, his;
  for (int i = 0; i < esize; ++i) {
    info.converterNames.add(CString(converter));
    los += (i ? " " : "") + std::to_string(lo);
    his += (i ? " " : "") + std::to_string(hi);
  }
  ASSERT_FALSE(isError(info.parseConverterNames()));
  ASSERT_FALSE(isError(info.parseMinMaxValues(CString(los.c_str()), CString(his.c_str()))));
  if (!defaultGroups.empty()) {
    info.defaultStorage.setInfo(info.storageInfo);
    for (std::size_t g = 0; g < defaultGroups.size(); ++g) {
      CAudioParamData table;
      info.defaultStorage.setElements(changeOf(int(g), defaultGroups[g], info.storageInfo, table));
    }
  }
  CWriteSeqBuffer out(256);
  ASSERT_FALSE(isError(out.writeDWord32LE(1)));
  ASSERT_FALSE(isError(info.store(out)));
  CByteBuffer bytes;
  ASSERT_FALSE(isError(out.moveToBuffer(bytes)));
  CMemoryReader reader(bytes);
  ASSERT_FALSE(isError(bridge->onParamInfoChange(reader)));
  auto apply = [&](int group, const std::vector<double>& values) {
    CAudioParamData table;
    bridge->onParamChange(changeOf(group, values, info.storageInfo, table));
  };
  apply(CAudioParamStorage::NewLayoutGroup, defaults);
  for (std::size_t g = 0; g < groups.size(); ++g) apply(int(g) + 1, groups[g]);
}

/// The values of a group of a bridge's copy.
inline std::vector<double> groupValues(const CParamBridge* bridge, int group) {
  const CAudioParamStorage& values = bridge->getValues();
  const double* data = values.getGroupValues(group);
  const int n = values.getElementCount(group) * values.getInfo().esize;
  return data ? std::vector<double>(data, data + n) : std::vector<double>();
}

/// The drag precision whose drag factor is factor.
inline double dragPrecisionFor(double factor) { return std::log(factor / 0.05) / std::log(0.02); }

}  // namespace qen::test
