// Distributing N parameter change events to M subscribers of each parameter, beside a plain loop
// that appends the same event pointers to preallocated arrays, in the same run: the difference
// is the cost of reference counting, matching and committing the previous cycle.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSubscriber.h"
#include "Core/CPtrKeeper.h"

namespace {

// Events are spread round-robin over these parameters; with N = 16 each parameter gets 4 events.
constexpr int ParamCount = 4;

/// A collector whose parameters each have M subscribers, and a list of N float events spread
/// over the parameters.
struct Setup {
  // Its events, storage and flag are handed by address to registerSubscriber. Each Process sits
  // behind a unique_ptr, so those addresses stay fixed while the vector grows.
  struct Process {
    qen::CAudioEventList events;
    qen::CAudioParamStorage storage;
    bool changed = false;
    qen::CAudioParamSubscriber* record = nullptr;
    qen::CAudioParam* param = nullptr;
  };

  Setup(int eventCount, int subscriberCount) : collector(new qen::CAudioParamCollector), list(new qen::CAudioEventList) {
    qen::CAudioParamStorageInfo layout;
    for (int i = 0; i < ParamCount; ++i) {
      qen::CAudioParam* param = collector->getParam(qen::CString("p") + qen::CString::itos(i, 0, 10));
      params.push_back(param);
      for (int s = 0; s < subscriberCount; ++s) {
        processes.push_back(std::make_unique<Process>());
        Process& process = *processes.back();
        process.param = param;
        // Each parameter gets subscriberCount subscribers, in parameter-major order, giving
        // ParamCount * m processes (32 for m = 8).
        process.record = param->registerSubscriber(&process.events, &process.storage, &process.changed, -1, -1);
      }
    }
    const double value = 0.5;
    qen::CAudioParamChangeData change;
    change.count = 1;
    change.isTruncating = true;
    change.storageInfo = layout;
    change.values = &value;
    // Every event carries the same single value, 0.5; only which parameter it targets varies.
    for (int k = 0; k < eventCount; ++k) list->addEvent(params[std::size_t(k % ParamCount)], change);
  }
  ~Setup() {
    // The parameters hold addresses inside each Process, so every subscriber is unregistered
    // before the processes are freed, and all of this happens before the collector goes.
    for (auto& process : processes) process->param->unregisterSubscriber(process->record);
    processes.clear();
    list.reset();
    collector.reset();
  }

  qen::CPtrKeeper<qen::CAudioParamCollector*> collector;
  qen::CPtrKeeper<qen::CAudioEventList*> list;
  std::vector<qen::CAudioParam*> params;
  std::vector<std::unique_ptr<Process>> processes;
};

void DistributeEvents(benchmark::State& state) {
  const int n = int(state.range(0)), m = int(state.range(1));
  Setup setup(n, m);
  for (auto _ : state) {
    setup.collector->distributeEvents(setup.list);
    // Emptying each subscriber's list makes every iteration start from the same state and do the
    // same work.
    for (auto& process : setup.processes) process->events.clear();
  }
  // Each event reaches all m subscribers of its parameter, so {16, 8} counts 128 deliveries per
  // iteration.
  state.SetItemsProcessed(state.iterations() * n * m);
}

void AppendPointers(benchmark::State& state) {
  const int n = int(state.range(0)), m = int(state.range(1));
  Setup setup(n, m);
  std::vector<qen::CAudioEvent*> events;
  // Copies the event pointers out of the same list once, so the reference loop stores the very
  // pointers that distributeEvents hands out.
  for (qen::CAudioEventListItem* item = setup.list->getHead(); item; item = item->next) events.push_back(item->event);
  std::vector<std::vector<qen::CAudioEvent*>> arrays(std::size_t(ParamCount * m), std::vector<qen::CAudioEvent*>(std::size_t(n)));
  std::vector<int> counts(arrays.size());
  for (auto _ : state) {
    for (int k = 0; k < n; ++k) {
      qen::CAudioEvent* event = events[std::size_t(k)];
      const int param = k % ParamCount;
      for (int s = 0; s < m; ++s) {
        // Matches the process order in Setup; for m = 8, parameter 2 and subscriber 3 map to array
        // 19.
        const std::size_t a = std::size_t(param * m + s);
        arrays[a][std::size_t(counts[a]++)] = event;
      }
    }
    benchmark::DoNotOptimize(arrays.data());
    benchmark::ClobberMemory();
    // Resetting the counts makes the next iteration write from index 0 again; without it, the
    // indices would run past the n slots of each array.
    for (int& count : counts) count = 0;
  }
  state.SetItemsProcessed(state.iterations() * n * m);
}

}  // namespace

BENCHMARK(DistributeEvents)->Args({16, 1})->Args({16, 8})->Args({256, 4});
BENCHMARK(AppendPointers)->Args({16, 1})->Args({16, 8})->Args({256, 4});
