// A process applying one change to each of N numeric parameters before its update (look-up of
// the registered parameter, the change applied to its private copy, the flag words set and
// cleared, the events released), beside a plain loop storing the same values into an array, in
// the same run: the difference is the cost of the per-block event road.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioEvent.h"
#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CDSPContext.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "BenchObjectTrees.h"

namespace {

using qen::CObject;
using qen::CString;

constexpr int MaxParams = 64;

/// Registers every slot of its definition in init, each with a flag word of its own.
class CBenchProcess : public qen::CAudioProcessBase {
 public:
  using qen::CAudioProcessBase::events;
  using qen::CAudioProcessBase::processEvents;

  qen::CErrorCode init() override {
    const auto& slots = def->getAllocDefs();
    for (auto it = slots.begin(); it != slots.end(); ++it) allocateParam(it.key(), storages[it.key()], &flags[it.key()]);
    return {};
  }
  void update() override { benchmark::DoNotOptimize(flags[0]); }

  int flags[MaxParams] = {};
  qen::CAudioParamStorageP* storages[MaxParams] = {};
};

class CBenchProcessDef : public qen::CAudioProcessDefBase {
 public:
  static CObject* create() { return new CBenchProcessDef; }
  qen::CAudioProcessBase* createProcessObject() const override { return new CBenchProcess; }
};

/// A shared tree with a definition of N global parameters 0 .. 1 and a slot for each, an
/// instance root with environment and collector, the process "proc" made from the definition,
/// and one float change event per parameter.
struct CEventRoad {
  explicit CEventRoad(int count) {
    qen::bench::addCreator("audio:cvt-real", &qen::CAudioParamConverterReal::create);
    qen::bench::addCreator("audio:audio-env", &qen::CAudioEnv::create);
    qen::bench::addCreator("audio:param-collector", &qen::CAudioParamCollector::create);
    qen::bench::addCreator("audio:param", &qen::CAudioParamDef::create);
    qen::bench::addCreator("audio:param-alloc", &qen::CAudioParamAllocDef::create);
    qen::bench::addCreator("bench:process-def", &CBenchProcessDef::create);
    CObject* shared = qen::bench::makeSharedTree();
    CObject* converter = nullptr;
    (void)shared->createChild(converter, "audio:cvt-real", "cvt", false);
    CObject* object = nullptr;
    (void)shared->addChild(object, "bench:process-def", "def", false);
    def = static_cast<CBenchProcessDef*>(object);
    for (int i = 0; i < count; ++i) {
      const CString name = CString("p") + CString::itos(i, 0, 10);
      qen::CEventParams param;
      param[CString("element-size")] = "1";
      param[CString("converter")] = "shared::cvt";
      param[CString("min-values")] = "0";
      param[CString("max-values")] = "1";
      param[CString("def-values")] = "0.5";
      param[CString("is-global")] = "true";
      (void)def->createChild(object, "audio:param", name, false, &param);
      qen::CEventParams slot;
      slot[CString("param-name")].assignOptimal(name);
      slot[CString("index")] = i;
      (void)def->createChild(object, "audio:param-alloc", CString("s") + CString::itos(i, 0, 10), false, &slot);
    }
    (void)def->init();
    (void)def->initAttrs();
    (void)def->initChilds();

    root = qen::bench::makeInstanceRoot();
    (void)root->createChild(env, "audio:audio-env", "audio-env", false);
    qen::CEventParams attrs;
    attrs[CString("env")] = "audio-env";
    (void)root->createChild(collector, "audio:param-collector", "param-collector", false, &attrs);
    processEnv.audioEnv = env;
    processEnv.dspContext = &context;
    processEnv.collector = collector;
    (void)def->createProcess(keeper, &name, &processEnv, 0, 0, context.getBlockManager(0), false, false);
    process = static_cast<CBenchProcess*>(keeper.get());
    process->processEvents();  // the private copies take their layouts and defaults

    qen::CAudioParamChangeData change;
    change.count = 1;
    change.isTruncating = true;
    change.values = &value;
    for (int i = 0; i < count; ++i) {
      qen::CAudioParam* param = collector->findParam(name + ".p" + CString::itos(i, 0, 10));
      change.storageInfo = param->getInfo()->storageInfo;
      changes.add(param, change);
    }
  }
  ~CEventRoad() {
    keeper.reset();
    changes.clear();
    qen::bench::releaseTrees(root);
  }

  /// The change events, one per parameter; the list keeps a reference of each.
  struct CChanges {
    void add(qen::CAudioParam* param, const qen::CAudioParamChangeData& change) { list.addEvent(param, change); }
    void clear() { list.clear(); }
    qen::CAudioEventList list;
  };

  double value = 0.25;
  CObject* root = nullptr;
  CBenchProcessDef* def = nullptr;
  qen::CAudioEnv* env = nullptr;
  qen::CAudioParamCollector* collector = nullptr;
  qen::CDSPContext context;
  qen::CAudioProcessEnv processEnv;
  const CString name{"proc"};
  qen::CPtrKeeper<qen::CAudioProcessBase*> keeper;
  CBenchProcess* process = nullptr;
  CChanges changes;
};

void ProcessEventsOfNumericParams(benchmark::State& state) {
  const int n = int(state.range(0));
  CEventRoad road(n);
  for (auto _ : state) {
    for (qen::CAudioEventListItem* item = road.changes.list.getHead(); item; item = item->next)
      road.process->events.appendEvent(item->event);
    road.process->processEvents();
  }
  benchmark::DoNotOptimize(road.process->storages[0]->getGroupValues(0));
  state.SetItemsProcessed(state.iterations() * n);
}

void StoreValuesInAnArray(benchmark::State& state) {
  const int n = int(state.range(0));
  CEventRoad road(n);
  std::vector<const qen::CAudioEvent*> events;
  for (qen::CAudioEventListItem* item = road.changes.list.getHead(); item; item = item->next) events.push_back(item->event);
  std::vector<double> values(static_cast<std::size_t>(n));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) values[std::size_t(i)] = events[std::size_t(i)]->change.values[0];
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(ProcessEventsOfNumericParams)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(StoreValuesInAnArray)->Arg(1)->Arg(8)->Arg(64);
