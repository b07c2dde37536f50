// Reading attribute values: a cached read beside a plain field read, and a fresh text
// conversion beside std::strtod doing the same parse, in the same run. Sending an update to a
// few listeners beside calling them directly.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Core/CAttribute.h"
#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"

namespace {

using qen::CAttribute;
using qen::CString;

void readCachedDouble(benchmark::State& state) {
  CAttribute a;
  a = "0.125";
  a.getDouble(0.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.getDouble(1.0));
  }
}

void readPlainDouble(benchmark::State& state) {
  volatile double field = 0.125;
  for (auto _ : state) benchmark::DoNotOptimize(field);
}

void convertTextToDouble(benchmark::State& state) {
  const CString text("0.125");
  CAttribute a;
  for (auto _ : state) {
    a.assignOptimal(text);  // drops the cached form, so every read converts
    benchmark::DoNotOptimize(a.getDouble(1.0));
  }
}

void strtodReference(benchmark::State& state) {
  const char* text = "0.125";
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(text, nullptr));
}

class CCountingListener : public qen::CUpdateListener {
 public:
  ~CCountingListener() override { setUpdateNotifier(nullptr, nullptr); }
  void onUpdate(qen::CUpdateData const*) override { benchmark::DoNotOptimize(++calls); }
  long calls = 0;
};

void sendUpdateToListeners(benchmark::State& state) {
  qen::CUpdateNotifier notifier;
  CCountingListener listeners[4];
  for (auto& l : listeners) l.setUpdateNotifier(&notifier, nullptr);
  for (auto _ : state) notifier.sendUpdate(nullptr);
}

void callListenersDirectly(benchmark::State& state) {
  CCountingListener listeners[4];
  qen::CUpdateListener* targets[4] = {&listeners[0], &listeners[1], &listeners[2], &listeners[3]};
  for (auto _ : state) {
    benchmark::DoNotOptimize(targets);
    for (auto* l : targets) l->onUpdate(nullptr);
  }
}

}  // namespace

BENCHMARK(readCachedDouble);
BENCHMARK(readPlainDouble);
BENCHMARK(convertTextToDouble);
BENCHMARK(strtodReference);
BENCHMARK(sendUpdateToListeners);
BENCHMARK(callListenersDirectly);
