#pragma once
// Shared pieces of the visualisation tests: records that count themselves, a reader of "viz-data"
// bodies, and a fixture with the enable description in the shared tree and plug-in instances
// (environment, parameter collector, visualisation collector) whose audio thread a test plays.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CNotifyServer.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {

/// A meter record that counts the living instances of its class.
class CCountedRecord : public CAudioVizDataMeter {
 public:
  explicit CCountedRecord(int index, int group = 0) noexcept {
    itemIndex = index;
    this->group = group;
    alive.fetch_add(1);
  }
  ~CCountedRecord() override { alive.fetch_sub(1); }
  static inline std::atomic<int> alive{0};
};

/// One record of a "viz-data" body.
struct PolledRecord {
  std::string name;
  int type;
  int itemIndex;
  int slot;
  int group;
  double timeStamp;
};

/// A "viz-data" body read back.
struct Poll {
  double blockEndTime = -1.0;
  std::vector<PolledRecord> records;
  /// Blocks as written: name and record count.
  std::vector<std::pair<std::string, int>> blocks;
  bool complete = false;

  std::vector<int> indexes() const {
    std::vector<int> result;
    for (const PolledRecord& r : records) result.push_back(r.itemIndex);
    return result;
  }
};

/// Reads a "viz-data" body; complete is set when it ended with i32 0 and nothing followed.
inline Poll readPoll(const Bytes& bytes) {
  Poll poll;
  CMemoryReader reader = readerOf(bytes);
  if (isError(reader.readDouble(poll.blockEndTime))) return poll;
  for (;;) {
    int count = 0;
    if (isError(reader.readInt32(count))) return poll;
    if (count == 0) break;
    CString name;
    if (isError(reader.readString(name))) return poll;
    poll.blocks.emplace_back(narrow(name), count);
    for (int i = 0; i < count; ++i) {
      CPtrKeeper<CAudioVizData*> record;
      CErrorCode err = CAudioVizData::createAndLoad(reader, record);
      if (err || !record) {
        ADD_FAILURE() << linesOf(std::move(err));
        return poll;
      }
      poll.records.push_back({narrow(name), record->type, record->itemIndex, record->slot, record->group, record->timeStamp});
    }
  }
  long long position = 0;
  EXPECT_FALSE(isError(reader.getPosition(position)));
  poll.complete = position == long(bytes.size());
  return poll;
}

/// One plug-in instance's audio objects under a root of its own, and its audio thread.
struct VizInstance {
  CObject* root = nullptr;
  CAudioEnv* env = nullptr;
  CAudioParamCollector* params = nullptr;
  CAudioVizCollector* viz = nullptr;
  /// The host wrapper's keeper of the applied attachments, kept across processing calls.
  CPtrKeeper<CAudioVizCollector::CAttachmentList*> attachments;
  /// The parameter events distributed last, kept until the next call.
  CPtrKeeper<CAudioEventList*> events;

  /// Plays one processing call of the host wrapper of length seconds: the locked block start,
  /// the attachments, the parameter events; then the time position moves on.
  void process(double seconds = 0.01) {
    bool slotsChanged = false;
    events.reset();
    {
      CSyncKeeperSpin lock(&env->lock);
      env->blockEndTime = env->timePosition.load() + seconds;
      env->vizRate = env->vizRateRequested;
      viz->acquireLatestAttachments(attachments, slotsChanged);
      events = params->detachPendingList();
    }
    viz->updateAttachments(attachments, slotsChanged);
    params->distributeEvents(events);
    env->timePosition.store(env->timePosition.load() + seconds);
  }
  /// The body of a poll at rate 30.
  Poll poll() {
    CVectorOutput out;
    CErrorCode err = viz->requestVizData(out, 30.0);
    EXPECT_FALSE(err) << linesOf(std::move(err));
    Poll result = readPoll(out.bytes);
    EXPECT_TRUE(result.complete);
    return result;
  }
  /// The value of element 0 of group 0 of a parameter, -1 when it has none; the parameter is
  /// not made when it does not exist.
  double value(const char* name) {
    CAudioParam* param = params->findParam(CString(name));
    if (!param) return -1.0;
    CAudioParamSync sync(param, nullptr);
    const CAudioParamStorage& values = sync.getStorage();
    return values.getElementCount(0) > 0 ? values.getGroupValues(0)[0] : -1.0;
  }
};

/// Names of the parameters the export slots use in the tests.
inline constexpr const char* ExportSlotParam = "plugin.export-slot";
inline constexpr const char* ExportColorParam = "plugin.export-color";
inline constexpr const char* GroupNamesParam = "plugin.modMain.io-params.group-names";
inline constexpr const char* InstanceNameParam = "plugin.modMain.instance-name";

/// The shared description "audio.param-enable-viz" and the first instance on the fixture's
/// root; more instances on roots of their own. The process-wide slot manager is made afresh
/// for every test.
class VizFixture : public ParamRuntimeFixture {
 protected:
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    CAudioVizCollector::GlobalVizSlotManager.reset();
    addCreator("audio:param", &CAudioParamDef::create, &CObject::registerHandlers);
    addCreator("audio:viz-collector", &CAudioVizCollector::create, &CObject::registerHandlers);
    CObject* audio = create("test:plain", "audio", {});
    CEventParams attrs;
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"element-size", "1"}, {"data-type", ""}, {"is-storable", "false"}, {"is-persistent", "false"},
             {"is-global", "true"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"},
             {"is-single-group", "true"}, {"is-single-element", "true"}, {"converter", "shared::cvt"}})
      attrs[CString(key)] = value;
    CErrorCode err = audio->createChild(enableDef, "audio:param", "param-enable-viz", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    first.root = root;
    first.env = env;
    first.params = collector;
  }
  void TearDown() override {
    for (VizInstance* instance : instances()) {
      instance->attachments.reset();
      instance->events.reset();
    }
    for (auto& extra : others)
      if (extra->root) extra->root->release();
    others.clear();
    ParamRuntimeFixture::TearDown();
    CAudioVizCollector::GlobalVizSlotManager.reset();
  }

  std::vector<VizInstance*> instances() {
    std::vector<VizInstance*> all{&first};
    for (auto& extra : others) all.push_back(extra.get());
    return all;
  }

  /// Adds the visualisation collector to an instance with the given export parameters ("" for
  /// none); with an export slot parameter the naming parameters are described first.
  CErrorCode addVizCollector(VizInstance& instance, const char* slotParam = "", const char* colorParam = "",
                             const char* instanceName = "Kick") {
    if (*slotParam) describeExportParams(instance, slotParam, colorParam, instanceName);
    CEventParams attrs;
    attrs[CString("env")] = "^audio-env";
    attrs[CString("param-collector")] = "^param-collector";
    attrs[CString("export-slot-param")] = slotParam;
    attrs[CString("export-color-param")] = colorParam;
    return instance.root->createChild(instance.viz, "audio:viz-collector", "viz-collector", false, &attrs);
  }
  /// A further instance with environment and parameter collector on a root of its own.
  VizInstance& addInstance() {
    others.push_back(std::make_unique<VizInstance>());
    setUpInstance(*others.back());
    return *others.back();
  }
  /// Gives an instance its root, environment and parameter collector.
  void setUpInstance(VizInstance& instance) {
    instance.root = new CObject;
    instance.root->initRoot(new CNotifyServer);
    instance.env = make<CAudioEnv>(instance.root, "audio:audio-env", "audio-env");
    CEventParams attrs;
    attrs[CString("env")] = "^audio-env";
    CErrorCode err = instance.root->createChild(instance.params, "audio:param-collector", "param-collector", false, &attrs);
    EXPECT_FALSE(err) << lines(err);
  }
  /// Describes the export slot and colour parameters (one float per group, default 0), the
  /// group names ("Main", "Side", "Aux") and the instance name.
  void describeExportParams(VizInstance& instance, const char* slotParam, const char* colorParam,
                            const char* instanceName) {
    for (const char* name : {slotParam, colorParam}) {
      if (!*name) continue;
      CAudioParam* param = instance.params->getParam(CString(name));
      param->assignParamInfo(floatInfo(name, "0"), nullptr, CAudioParamDist());
    }
    instance.params->getParam(CString(GroupNamesParam))
        ->assignParamInfo(textInfo(GroupNamesParam, {"Main", "Side", "Aux"}), nullptr, CAudioParamDist());
    instance.params->getParam(CString(InstanceNameParam))
        ->assignParamInfo(textInfo(InstanceNameParam, {instanceName}), nullptr, CAudioParamDist());
  }
  /// Sets element 0 of group g of a float parameter of an instance.
  static void setGroupValue(VizInstance& instance, const char* name, int g, double value) {
    CAudioParam* param = instance.params->getParam(CString(name));
    param->setElements(Change(g, 0, {value}, true), nullptr, CAudioParamDist());
  }
  /// Sets one text element of a text parameter of an instance.
  static void setText(VizInstance& instance, const char* name, int element, const char* text) {
    CAudioParam* param = instance.params->getParam(CString(name));
    param->setStringElement(0, element, CString(text), nullptr, nullptr, CAudioParamDist());
  }

  CAudioParamDef* enableDef = nullptr;
  VizInstance first;
  std::vector<std::unique_ptr<VizInstance>> others;
};

}  // namespace qen::test
