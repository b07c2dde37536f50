#pragma once
// A value the processing thread gives a parameter without waiting for another thread.
#include <atomic>
#include <limits>

namespace qen {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamSync;

/// The slot of one parameter's value on its way from the processing thread: the value is
/// applied at once when the parameter and its collector's deliveries can be had without
/// waiting; otherwise it waits here, a later value replacing it, until a later apply finds
/// both free. Any thread may drop it, where a newer value is applied by other means.
class CAudioParamHandOff {
 public:
  /// Applies value under sync, a root scope on the parameter, while the collector's deliveries
  /// are held; context is the caller's.
  using Apply = void (*)(void* context, double value, CAudioParamSync& sync);

  /// Applies value at once when param and collector's deliveries can be had without waiting
  /// (a value that waited is then superseded; true); otherwise puts it into the slot,
  /// replacing the one that waited (see apply; false). // audio thread
  bool hand(double value, CAudioParam* param, CAudioParamCollector* collector, Apply applyValue,
            void* context) noexcept;
  /// Applies the waiting value when neither param nor collector's deliveries are held by
  /// another thread; true when none waits any more. // audio thread
  bool apply(CAudioParam* param, CAudioParamCollector* collector, Apply applyValue, void* context) noexcept;
  /// Forgets the waiting value, if any.
  void drop() noexcept { waiting.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed); }
  /// True while a value waits.
  bool isWaiting() const noexcept {
    const double value = waiting.load(std::memory_order_relaxed);
    return value == value;
  }

 private:
  // NaN when none waits.
  std::atomic<double> waiting{std::numeric_limits<double>::quiet_NaN()};
};

}  // namespace qen
