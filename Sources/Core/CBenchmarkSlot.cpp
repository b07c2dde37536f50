/*
 * Defines the slot table, constructed at the System init priority and destroyed at exit. Each
 * slot's destructor prints its totals. CBenchmarkScope reads mach_absolute_time on entry and exit
 * and adds the difference to its slot. Tick totals turn into milliseconds by dividing by
 * BenchmarkPerfFrequency, taken as 1e9 ticks per second.
 */
#include "Core/CBenchmarkSlot.h"

#include <cstdio>

#include "Core/CConsole.h"
#include "Core/InitOrder.h"
#include "Platform/AbsoluteTime.h"

namespace qen {

__attribute__((init_priority(InitOrder::System))) CBenchmarkSlot BenchmarkSlots[BenchmarkSlotCount];
const double BenchmarkPerfFrequency = 1e9;

CBenchmarkSlot::~CBenchmarkSlot() {
  const auto* first = &BenchmarkSlots[0];
  // The slot's index is recovered from its address, and a slot outside the table prints as -1.
  const bool inTable = this >= first && this < first + BenchmarkSlotCount;
  echoTotals(inTable ? int(this - first) : -1);
}

void CBenchmarkSlot::echoTotals(int index) const {
  const std::uint64_t callCount = getCalls();
  if (callCount == 0) return;
  const std::uint64_t tickCount = getTicks();
  // Example: 2,000,000 ticks / 1e9 * 1000 = 2.0 ms.
  const double ms = double(tickCount) / BenchmarkPerfFrequency * 1000.0;
  char line[1024];
  std::snprintf(line, sizeof line, "BENCH %i: %6.1f msec, %7llu calls, %.8f ms/call, %4.0f tk/call", index, ms,
                static_cast<unsigned long long>(callCount), ms / double(callCount),
                double(tickCount) / double(callCount));
  CConsole::writeToLog(line);
}

CBenchmarkScope::CBenchmarkScope(int index) noexcept : slot(BenchmarkSlots[index]), start(mach_absolute_time()) {}

CBenchmarkScope::~CBenchmarkScope() { slot.addCall(mach_absolute_time() - start); }

}  // namespace qen
