// The visualisation collector's audio-thread work: taking and applying the attachments once per
// processing call with nothing pending, and submitting records that the own interface watches,
// beside appending the same record pointers to a preallocated array, in the same run.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

namespace {

using qen::CAudioVizCollector;
using qen::CAudioVizData;
using qen::CAudioVizDataMeter;
using qen::CObject;
using qen::CString;

// Benchmarks the visualisation collector's per-call work against a plain reference. An Instance
// builds a shared tree holding the enable parameter and its enum converter, then an instance root
// with environment, parameter collector and visualisation collector. It attaches the visualisation
// "meter" and makes one processing call, so later calls find nothing pending. ApplyNothingPending
// times that call alone. SubmitWatchedRecord times submitting a batch of meter records and drains
// them untimed. AppendRecordPointers times storing the same pointers into a preallocated vector,
// and record allocation always runs with the clock paused.
constexpr int BatchSize = 256;

/// Appends no bytes anywhere.
class CDiscardOutput : public qen::COutputStream {
 public:
  // Every write reports success and drops its bytes, so draining records costs only the
  // collector's own work.
  qen::CErrorCode write(const void*, int) override { return {}; }
};

/// A shared tree with the enable description and one instance's environment, parameter
/// collector and visualisation collector; the visualisation "meter" has one own viewer.
class Instance {
 public:
  Instance() {
    // Creators, DefHandlers and SharedObject are static, and the destructor clears them again, so
    // each benchmark builds and tears down its one Instance around its loop.
    CObject::DefHandlers = qen::CObjectHandlers();
    CObject::registerHandlers(CObject::DefHandlers);
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    addCreator("audio:cvt-enum", &qen::CAudioParamConverterEnum::create, &qen::CAudioParamConverterEnum::registerHandlers);
    addCreator("audio:param", &qen::CAudioParamDef::create, &CObject::registerHandlers);
    addCreator("audio:audio-env", &qen::CAudioEnv::create, &CObject::registerHandlers);
    addCreator("audio:param-collector", &qen::CAudioParamCollector::create, &CObject::registerHandlers);
    addCreator("audio:viz-collector", &CAudioVizCollector::create, &CObject::registerHandlers);
    auto* shared = new CObject;
    shared->initRoot(nullptr);
    CObject::SharedObject.reset(shared);
    CObject* audio = make(shared, "core:object", "audio", {});
    make(audio, "audio:cvt-enum", "enum-enable", {{"state-names", "Off;On"}});
    // The converter attribute names the enum converter made just above through its shared path, so
    // that converter must exist first.
    make(audio, "audio:param", "param-enable-viz",
         {{"element-size", "1"}, {"is-global", "true"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"},
          {"is-single-group", "true"}, {"is-single-element", "true"}, {"converter", "shared::audio.enum-enable"}});
    root = new CObject;
    // Only the instance root gets a notify server; the shared root is made without one.
    root->initRoot(new qen::CNotifyServer);
    env = static_cast<qen::CAudioEnv*>(make(root, "audio:audio-env", "audio-env", {}));
    params = static_cast<qen::CAudioParamCollector*>(make(root, "audio:param-collector", "param-collector",
                                                          {{"env", "^audio-env"}}));
    viz = static_cast<CAudioVizCollector*>(make(root, "audio:viz-collector", "viz-collector",
                                                {{"env", "^audio-env"}, {"param-collector", "^param-collector"}}));
    // The meter is attached, then one call takes that attachment, so the timed calls that follow
    // have nothing new to apply.
    meter = viz->getViz("meter");
    viz->attachViz(meter);
    processCall();
  }
  ~Instance() {
    attachments.reset();
    root->release();
    CObject::SharedObject.reset();
    // Frees the handler tables that addCreator allocated for each tag before the map is emptied.
    for (auto it = CObject::Creators.begin(); it != CObject::Creators.end(); ++it) delete it.value().handlers;
    CObject::Creators.clear();
  }

  /// What the host wrapper does for the collector at the start of each processing call.
  void processCall() {
    bool slotsChanged = false;
    {
      // Only taking the latest attachments happens under the environment's spin lock; applying
      // them runs after the lock is released.
      qen::CSyncKeeperSpin lock(&env->lock);
      viz->acquireLatestAttachments(attachments, slotsChanged);
    }
    viz->updateAttachments(attachments, slotsChanged);
  }

  qen::CAudioEnv* env = nullptr;
  qen::CAudioParamCollector* params = nullptr;
  CAudioVizCollector* viz = nullptr;
  qen::CAudioViz* meter = nullptr;

 private:
  static void addCreator(const char* tag, CObject* (*create)(), void (*reg)(qen::CObjectHandlers&)) {
    auto* handlers = new qen::CObjectHandlers;
    reg(*handlers);
    CObject::Creators[CString(tag)] = qen::CObjectCreator{create, handlers};
  }
  static CObject* make(CObject* parent, const char* tag, const char* name,
                       std::vector<std::pair<const char*, const char*>> attrs) {
    qen::CEventParams params;
    for (const auto& [key, value] : attrs) params[CString(key)] = value;
    CObject* child = nullptr;
    // Any failed creation stops the run, since every caller goes on to use the returned child.
    if (qen::isError(parent->createChild(child, tag, name, false, &params))) std::abort();
    return child;
  }

  CObject* root = nullptr;
  qen::CPtrKeeper<CAudioVizCollector::CAttachmentList*> attachments;
};

void ApplyNothingPending(benchmark::State& state) {
  Instance instance;
  for (auto _ : state) instance.processCall();
  state.SetItemsProcessed(state.iterations());
}

/// Makes a batch of records while the clock stands still.
void makeBatch(std::vector<CAudioVizData*>& batch) {
  // Fresh records every batch: the submit benchmark hands them to the collector and never deletes
  // them itself.
  for (CAudioVizData*& record : batch) record = new CAudioVizDataMeter;
}

void SubmitWatchedRecord(benchmark::State& state) {
  Instance instance;
  std::vector<CAudioVizData*> batch(BatchSize);
  CDiscardOutput discard;
  for (auto _ : state) {
    state.PauseTiming();
    makeBatch(batch);
    state.ResumeTiming();
    for (CAudioVizData* record : batch) instance.viz->submitVizData(instance.meter, record);
    state.PauseTiming();
    // Drains what was submitted into the discarding stream with the clock paused, so the timed
    // part is submission alone.
    if (qen::isError(instance.viz->requestVizData(discard, 30.0))) std::abort();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * BatchSize);
}

void AppendRecordPointers(benchmark::State& state) {
  std::vector<CAudioVizData*> batch(BatchSize);
  std::vector<CAudioVizData*> kept(BatchSize);
  for (auto _ : state) {
    state.PauseTiming();
    makeBatch(batch);
    state.ResumeTiming();
    int count = 0;
    // count runs from 0 to BatchSize - 1, matching the size of kept, so no bounds check or growth
    // is timed.
    for (CAudioVizData* record : batch) kept[std::size_t(count++)] = record;
    benchmark::DoNotOptimize(kept.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    // The reference owns its records and deletes them untimed, as the submit benchmark leaves that
    // to the collector.
    for (CAudioVizData* record : kept) delete record;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * BatchSize);
}

}  // namespace

BENCHMARK(ApplyNothingPending)->Name("VizCollector/applyAttachmentsNothingPending");
BENCHMARK(SubmitWatchedRecord)->Name("VizCollector/submitWatchedRecord");
BENCHMARK(AppendRecordPointers)->Name("Reference/appendRecordPointers");
