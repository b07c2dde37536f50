// A host value applied through a host-automation parameter (lock, clamp, conversion to the real
// value, change record) beside the same change applied to the parameter directly, in the same
// run: the difference is the cost of the host road.
#include <benchmark/benchmark.h>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "BenchObjectTrees.h"

namespace {

using qen::CObject;
using qen::CString;

/// A shared tree with one linear converter, and a root with an environment, a collector, the
/// parameter "gain" (0 .. 1, default 0.5) and a host-automation parameter of it.
struct CHostRoad {
  CHostRoad() {
    qen::bench::addCreator("audio:cvt-real", &qen::CAudioParamConverterReal::create);
    qen::bench::addCreator("audio:audio-env", &qen::CAudioEnv::create);
    qen::bench::addCreator("audio:param-collector", &qen::CAudioParamCollector::create);
    qen::bench::addCreator("audio:ext-param", &qen::CAudioExtParam::create);
    CObject* shared = qen::bench::makeSharedTree();
    CObject* converter = nullptr;
    (void)shared->createChild(converter, "audio:cvt-real", "cvt", false);
    root = qen::bench::makeInstanceRoot();
    qen::CAudioEnv* env = nullptr;
    (void)root->createChild(env, "audio:audio-env", "audio-env", false);
    qen::CEventParams attrs;
    attrs[CString("env")] = "audio-env";
    (void)root->createChild(collector, "audio:param-collector", "param-collector", false, &attrs);
    info.storageInfo.esize = 1;
    info.converterNames.add(CString("shared::cvt"));
    (void)info.parseConverterNames();
    (void)info.parseMinMaxValues("0", "1");
    (void)info.defaultStorage.parseValues("0.5", info);
    info.name = CString("gain");
    param = collector->getParam(CString("gain"));
    param->assignParamInfo(info, nullptr, qen::CAudioParamDist());
    qen::CEventParams extAttrs;
    extAttrs[CString("param-collector")] = "param-collector";
    extAttrs[CString("param-name")] = "gain";
    extAttrs[CString("ext-name")] = "Gain";
    (void)root->createChild(ext, "audio:ext-param", "ext-gain", false, &extAttrs);
  }
  ~CHostRoad() {
    qen::bench::releaseTrees(root);
  }

  CObject* root = nullptr;
  qen::CAudioParamCollector* collector = nullptr;
  qen::CAudioParamInfo info;
  qen::CAudioParam* param = nullptr;
  qen::CAudioExtParam* ext = nullptr;
};

// Outside processing every change merges into the one pending event of the parameter, so the
// pending list stays one event long in both loops.
void ExtParamFromHost(benchmark::State& state) {
  CHostRoad road;
  int i = 0;
  for (auto _ : state) road.ext->setAutomationValueFromHost((++i & 1) ? 0.25 : 0.75);
  benchmark::DoNotOptimize(road.ext->getLastAutomationValue());
}

void ParamSetElements(benchmark::State& state) {
  CHostRoad road;
  qen::CAudioParamChangeData change;
  change.group = 0;
  change.first = 0;
  change.count = 1;
  change.source = &road;
  change.storageInfo = road.info.storageInfo;
  double value = 0.0;
  change.values = &value;
  int i = 0;
  for (auto _ : state) {
    value = (++i & 1) ? 0.25 : 0.75;
    road.param->setElements(change, nullptr, qen::CAudioParamDist());
  }
  benchmark::DoNotOptimize(value);
}

}  // namespace

BENCHMARK(ExtParamFromHost);
BENCHMARK(ParamSetElements);
