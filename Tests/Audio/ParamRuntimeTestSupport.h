#pragma once
// Shared pieces of the parameter-runtime tests: change records that own their values, readers
// of storages and event lists, a recording update listener, filter and host bridge, a registry
// set up by hand, and a fixture with an audio environment, a collector and described parameters.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioEventList.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamSubscriber.h"
#include "Audio/CAudioParamUpdateData.h"
#include "AudioTestSupport.h"
#include "Core/CUpdateListener.h"

namespace qen::test {

using Values = std::vector<double>;
using Texts = std::vector<std::string>;

/// A layout of esize doubles per element of data type dtype.
inline CAudioParamStorageInfo layoutOf(int esize = 1, int dtype = CAudioParamStorageInfo::Float,
                                       bool singleGroup = false, bool singleElement = false) {
  CAudioParamStorageInfo layout;
  layout.esize = esize;
  layout.dtype = dtype;
  layout.isSingleGroup = singleGroup;
  layout.isSingleElement = singleElement;
  return layout;
}

/// A change record that owns its values and, for text changes, its item table.
class Change {
 public:
  /// A float change of the elements in values (a whole number of elements of layout).
  Change(int group, int first, Values values, bool truncating, const CAudioParamStorageInfo& layout = layoutOf())
      : values(std::move(values)) {
    record.group = group;
    record.first = first;
    record.count = int(this->values.size()) / layout.esize;
    record.isTruncating = truncating;
    record.storageInfo = layout;
    record.values = this->values.empty() ? nullptr : this->values.data();
    record.data = &table;
  }
  /// A text change: one item per element.
  static Change texts(int group, int first, const Texts& texts, bool truncating) {
    return Change(group, first, texts, truncating, 0);
  }
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  operator const CAudioParamChangeData&() const { return record; }
  const CAudioParamChangeData* operator->() const { return &record; }

  Values values;
  CAudioParamData table;
  CAudioParamChangeData record;

 private:
  Change(int group, int first, const Texts& texts, bool truncating, int)
      : Change(group, first, Values(), truncating, layoutOf(1, CAudioParamStorageInfo::String)) {
    for (const std::string& text : texts) values.push_back(table.addString(CString(text.c_str())));
    record.count = int(texts.size());
    record.values = values.empty() ? nullptr : values.data();
  }
};

/// The count x esize values of a change record.
inline Values valuesOf(const CAudioParamChangeData& change) {
  const int n = change.count * change.storageInfo.esize;
  return change.values && n > 0 ? Values(change.values, change.values + n) : Values();
}

/// The texts a text change record names.
inline Texts textsOf(const CAudioParamChangeData& change) {
  Texts texts;
  for (double id : valuesOf(change)) texts.push_back(narrow(change.data->getString(CAudioParamData::toId(id))));
  return texts;
}

/// The values of group g of a storage.
inline Values valuesOf(const CAudioParamStorage& storage, int g) {
  const double* values = storage.getGroupValues(g);
  const int n = storage.getElementCount(g) * storage.getInfo().esize;
  return values ? Values(values, values + n) : Values();
}

/// The texts of group g of a text storage.
inline Texts textsOf(const CAudioParamStorage& storage, int g) {
  Texts texts;
  for (double id : valuesOf(storage, g)) texts.push_back(narrow(storage.getData().getString(CAudioParamData::toId(id))));
  return texts;
}

/// The events of a list, in order.
inline std::vector<CAudioEvent*> eventsOf(const CAudioEventList& list) {
  std::vector<CAudioEvent*> events;
  for (CAudioEventListItem* item = list.getHead(); item; item = item->next) events.push_back(item->event);
  return events;
}

/// What a listener or filter saw of one change.
struct Seen {
  int group, first, count;
  bool truncating;
  Values values;
  const void* source;
};

inline Seen seenOf(const CAudioParamChangeData& change) {
  return Seen{change.group, change.first, change.count, change.isTruncating, valuesOf(change), change.source};
}

/// Records the changes of one parameter announced through its collector.
class CRecordingListener : public CUpdateListener {
 public:
  CRecordingListener(CAudioParamCollector* collector, CAudioParam* param) { setUpdateNotifier(collector, param); }
  ~CRecordingListener() override { setUpdateNotifier(nullptr, nullptr); }
  void onUpdate(const CUpdateData* data) override {
    seen.push_back(seenOf(*static_cast<const CAudioParamUpdateData*>(data)->change));
  }
  std::vector<Seen> seen;
};

/// Records every change it is given, with its distribution.
class CRecordingFilter : public CAudioParamFilter {
 public:
  int getReqSrcParamCount() const override { return 0; }
  int getReqDstParamCount() const override { return 0; }
  void filterChange(CAudioParamSync& sync, const CAudioParamChangeData& change, const CAudioParamDist& dist) override {
    seen.push_back(seenOf(change));
    texts.push_back(change.storageInfo.hasItems() ? textsOf(change) : Texts());
    immediate.push_back(dist.isImmediate && !dist.eventList && !dist.undoData);
    syncParams.push_back(sync.getParam());
  }
  std::vector<Seen> seen;
  std::vector<Texts> texts;
  std::vector<bool> immediate;
  std::vector<CAudioParam*> syncParams;
};

/// Records the host updates it is given.
class CRecordingBridge : public CAudioExtParamHostBridge {
 public:
  void setAutomationValue(int index, double value) override {
    calls.emplace_back(index, value);
    if (onCall) onCall();
  }
  std::vector<std::pair<int, double>> calls;
  std::function<void()> onCall;
};

/// A process's side of a subscription: its event list, private values and changed flag. Ends
/// the subscription when destroyed.
struct TestProcess {
  TestProcess(CAudioParam* param, int group, int element) : param(param) {
    record = param->registerSubscriber(&events, &storage, &changed, group, element);
  }
  ~TestProcess() {
    if (record) param->unregisterSubscriber(record);
  }
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;
  /// Takes the received events: empties the list and clears the flag.
  void forget() {
    events.clear();
    changed = false;
  }

  CAudioEventList events;
  CAudioParamStorage storage;
  bool changed = false;
  CAudioParam* param;
  CAudioParamSubscriber* record = nullptr;
};

/// A registry whose prefix, flags and preset-name parameter a test sets.
class CTestRegistry : public CAudioParamRegistry {
 public:
  static CObject* create() { return new CTestRegistry; }
  /// Set up by hand instead of from attributes, and registered by the test.
  CErrorCode init() override { return CObject::init(); }
  CErrorCode initChilds() override { return CObject::initChilds(); }
  void setUp(const char* hierarchy, bool enumerated, bool master = false, CAudioParam* presetName = nullptr,
             bool globalStorable = false) {
    hierarchyPrefix = CString(hierarchy) + ".";
    isEnumerated = enumerated;
    isMaster = master;
    presetNameParam = presetName;
    isGlobalParamStorable = globalStorable;
  }
  /// Parameters accepted and not yet mapped.
  int pendingCount() { return pending.getItemCount(); }
  /// The relative names of the accepted parameters.
  std::vector<std::string> mappedNames() {
    CSyncKeeper keeper(getParamMapSync());
    processParamMap();
    std::vector<std::string> names;
    for (auto it = getParamMap().begin(); it != getParamMap().end(); ++it) names.push_back(narrow(it.key()));
    return names;
  }
};

/// A shared tree with the test converters, a root holding "audio-env" and "param-collector"
/// (env "^audio-env"), and parameters described by the test.
class ParamRuntimeFixture : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    addCreator("audio:audio-env", &CAudioEnv::create, &CObject::registerHandlers);
    addCreator("audio:param-collector", &CAudioParamCollector::create, &CObject::registerHandlers);
    addCreator("test:registry", &CTestRegistry::create, &CObject::registerHandlers);
    env = make<CAudioEnv>(root, "audio:audio-env", "audio-env");
    CEventParams attrs;
    attrs[CString("env")] = "^audio-env";
    CErrorCode err = root->createChild(collector, "audio:param-collector", "param-collector", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
  }
  void TearDown() override {
    // Processes' lists go before the collector and its parameters.
    processes.clear();
    taken.reset();
    AudioFixture::TearDown();
    infos.clear();
  }

  /// A float description named name of esize positions in 0..100 with the defaults defText.
  CAudioParamInfo& floatInfo(const char* name, const char* defText, int esize = 1, bool storable = true) {
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    std::string lo, hi;
    for (int i = 0; i < esize; ++i) {
      lo += i ? " 0" : "0";
      hi += i ? " 100" : "100";
    }
    describe(info, esize, lo.c_str(), hi.c_str(), defText);
    info.name = CString(name);
    info.isStorable = storable;
    return info;
  }
  /// A text description whose default group 0 holds defaults.
  CAudioParamInfo& textInfo(const char* name, const Texts& defaults, bool storable = true) {
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    info.storageInfo = layoutOf(1, CAudioParamStorageInfo::String);
    info.converterNames.add(CString("shared::cvt"));
    CErrorCode err = info.parseConverterNames();
    EXPECT_FALSE(err) << lines(err);
    err = info.parseMinMaxValues("", "");
    EXPECT_FALSE(err) << lines(err);
    info.defaultStorage.setInfo(info.storageInfo);
    Change change = Change::texts(CAudioParamStorage::NewLayoutGroup, 0, defaults, true);
    info.defaultStorage.setElements(change);
    info.name = CString(name);
    info.isStorable = storable;
    return info;
  }
  /// The parameter of that name, given info as its description (events go to the collector).
  CAudioParam* define(const char* name, const CAudioParamInfo& info) {
    CAudioParam* param = collector->getParam(CString(name));
    param->assignParamInfo(info, nullptr, CAudioParamDist());
    return param;
  }
  /// A float parameter named name with the given defaults.
  CAudioParam* defineFloat(const char* name, const char* defText, int esize = 1, bool storable = true) {
    return define(name, floatInfo(name, defText, esize, storable));
  }

  /// A process subscribed to param with the given filters; ends with the test.
  TestProcess& subscribe(CAudioParam* param, int group, int element) {
    processes.push_back(std::make_unique<TestProcess>(param, group, element));
    return *processes.back();
  }

  /// Plays the audio thread once: takes the pending list and distributes it; the list is kept
  /// in taken until the next cycle.
  void cycle() {
    taken.reset();
    collector->takePendingList(taken);
    collector->distributeEvents(taken);
  }
  /// Two cycles: everything queued so far reaches the audio-side values.
  void settle() {
    cycle();
    CPtrKeeper<CAudioEventList*> empty(new CAudioEventList);
    collector->distributeEvents(empty);
    taken.reset();
  }
  /// The number of events pending.
  int pendingCount() {
    CPtrKeeper<CAudioEventList*> list;
    collector->takePendingList(list);
    const int n = list ? list->getEventCount() : 0;
    if (list) collector->attachEventList(list);
    return n;
  }
  /// Applies change to param through the collector's queue.
  static void apply(CAudioParam* param, const CAudioParamChangeData& change, const CAudioParamDist& dist = {}) {
    param->setElements(change, nullptr, dist);
  }
  /// The current values of group g of param.
  static Values current(CAudioParam* param, int g) {
    CAudioParamSync sync(param, nullptr);
    return valuesOf(sync.getStorage(), g);
  }

  CAudioEnv* env = nullptr;
  CAudioParamCollector* collector = nullptr;
  CPtrKeeper<CAudioEventList*> taken;
  std::vector<std::unique_ptr<TestProcess>> processes;
  std::deque<std::unique_ptr<CAudioParamInfo>> infos;
};

}  // namespace qen::test
