// Steady stereo blocks of 512 samples through a stacked process of two levels and through a
// multiband process of three bands with high-pass crossovers, every process inside them a
// pass-through that copies its input into a block of its own, each beside as many plain copies
// of the same buffers, in the same run: the difference is what the composite, the hand-offs
// between its processes and (for the bands) the consumer's summing cost per block.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CAudioProcessMB.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/CDSPContext.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "BenchObjectTrees.h"
#include "BenchProcessRun.h"

namespace {

using qen::CObject;
using qen::CString;

// Copies per block: two levels of one column; three bands: two low-passes, two high-passes and
// three band processes.
constexpr int StackedCopies = 2;
constexpr int MultibandCopies = 7;

/// The shared definitions "stacked" (stack parameter "depth", 2) and "multiband" (count 3,
/// crossovers 200 and 2000 Hz, low-pass "lp" and high-pass "hp"), all of pass-through
/// processes, and an instance root with environment and collector.
struct CCompositeTree {
  CCompositeTree() {
    qen::bench::addCreator("audio:cvt-real", &qen::CAudioParamConverterReal::create);
    qen::bench::addCreator("audio:audio-env", &qen::CAudioEnv::create);
    qen::bench::addCreator("audio:param-collector", &qen::CAudioParamCollector::create);
    qen::bench::addCreator("audio:param", &qen::CAudioParamDef::create);
    qen::bench::addCreator("bench:pass", &qen::bench::CBenchPassDef::create);
    shared = qen::bench::makeSharedTree();
    CObject* converter = nullptr;
    (void)shared->createChild(converter, "audio:cvt-real", "cvt", false);
    (void)passDef("lp", {});
    (void)passDef("hp", {});
    stacked = passDef("stacked", {{"is-stacked", "true"}, {"stack-param", "depth"}}, {{"depth", "2"}});
    multiband = passDef("multiband",
                        {{"is-multiband", "true"},
                         {"multiband-count-param", "count"},
                         {"multiband-freq-param", "freqs"},
                         {"multiband-lp", "^lp"},
                         {"multiband-hp", "^hp"}},
                        {{"count", "3"}, {"freqs", "200,2000"}});

    root = qen::bench::makeInstanceRoot();
    CObject* env = nullptr;
    (void)root->createChild(env, "audio:audio-env", "audio-env", false);
    qen::CEventParams attrs;
    attrs[CString("env")] = "audio-env";
    CObject* collector = nullptr;
    (void)root->createChild(collector, "audio:param-collector", "param-collector", false, &attrs);
    processEnv.audioEnv = static_cast<qen::CAudioEnv*>(env);
    processEnv.dspContext = &context;
    processEnv.collector = static_cast<qen::CAudioParamCollector*>(collector);
  }
  ~CCompositeTree() { qen::bench::releaseTrees(root); }

  struct CAttr {
    const char* name;
    const char* value;
  };

  /// A pass-through definition with the attributes and a global parameter of one position in
  /// 0 .. 100000 per (name, defaults) pair.
  qen::CAudioProcessDefBase* passDef(const char* name, std::initializer_list<CAttr> attrs,
                                     std::initializer_list<CAttr> params = {}) {
    CObject* object = nullptr;
    (void)shared->addChild(object, "bench:pass", name, false);
    for (const CAttr& attr : attrs) (void)object->setAttribute(attr.name, attr.value, true);
    for (const CAttr& param : params) {
      qen::CEventParams values;
      values[CString("element-size")] = "1";
      values[CString("converter")] = "shared::cvt";
      values[CString("min-values")] = "0";
      values[CString("max-values")] = "100000";
      values[CString("def-values")] = param.value;
      values[CString("is-global")] = "true";
      CObject* child = nullptr;
      (void)object->createChild(child, "audio:param", param.name, false, &values);
    }
    (void)object->init();
    (void)object->initAttrs();
    (void)object->initChilds();
    return static_cast<qen::CAudioProcessDefBase*>(object);
  }

  qen::CDSPContext context;
  qen::CAudioProcessEnv processEnv;
  CObject* shared = nullptr;
  CObject* root = nullptr;
  qen::CAudioProcessDefBase* stacked = nullptr;
  qen::CAudioProcessDefBase* multiband = nullptr;
};

void stackedOfTwoLevels(benchmark::State& state) {
  CCompositeTree tree;
  qen::bench::CBenchProcessRun run(*tree.stacked, tree.processEnv, tree.context.getBlockManager(0));
  run.runBlock();
  const auto* stack = dynamic_cast<const qen::CAudioProcessStack*>(run.get());
  if (!stack || stack->getGroupStackCount() != 1 || stack->getGroupStack(0).getLevelCount() != StackedCopies) {
    state.SkipWithError("the stacked process did not build two levels");
    return;
  }
  run.measure(state);
}

void multibandOfThreeBands(benchmark::State& state) {
  CCompositeTree tree;
  qen::bench::CBenchProcessRun run(*tree.multiband, tree.processEnv, tree.context.getBlockManager(0));
  run.runBlock();
  const auto* bands = dynamic_cast<const qen::CAudioProcessMB*>(run.get());
  if (!bands || bands->getBandCount() != 3) {
    state.SkipWithError("the multiband process did not build three bands");
    return;
  }
  run.measure(state);
}

void plainCopiesForTheStack(benchmark::State& state) { qen::bench::copyStereoBlock(state, StackedCopies); }

void plainCopiesForTheBands(benchmark::State& state) { qen::bench::copyStereoBlock(state, MultibandCopies); }

}  // namespace

BENCHMARK(stackedOfTwoLevels)->Name("AudioProcess/steadyBlockThroughTwoStackLevels");
BENCHMARK(plainCopiesForTheStack)->Name("PlainLoop/copyStereoBlockTwice");
BENCHMARK(multibandOfThreeBands)->Name("AudioProcess/steadyBlockThroughThreeBands");
BENCHMARK(plainCopiesForTheBands)->Name("PlainLoop/copyStereoBlockSevenTimes");
