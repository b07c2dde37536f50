#pragma once
// A value the processing thread gives a parameter without waiting for another thread.
#include <atomic>
#include <limits>

namespace qen {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamSync;
class CUpdateListener;

/// The slot of one parameter's value on its way from the processing thread: the value is
/// applied at once when the parameter and its collector's deliveries can be had without
/// waiting; otherwise it waits here, a later value replacing it, until a later apply finds
/// both free. Any thread may drop it, where a newer value is applied by other means.
class CAudioParamHandOff {
 public:
  /// Applies value under sync, a root scope on the parameter (on the audio thread while the
  /// collector's deliveries are held as well); context is the caller's.
  using Apply = void (*)(void* context, double value, CAudioParamSync& sync);

  /// Applies value at once when param and collector's deliveries can be had without waiting
  /// (a value that waited is then superseded; true); otherwise puts it into the slot,
  /// replacing the one that waited (see apply; false). The deliveries are not asked for while
  /// nobody would hear the change that sender (the parameter's listener making it, or null)
  /// makes. // audio thread
  bool hand(double value, CAudioParam* param, CAudioParamCollector* collector, const CUpdateListener* sender,
            Apply applyValue, void* context) noexcept;
  /// Applies the waiting value when neither param nor collector's deliveries are held by
  /// another thread (see hand); true when none waits any more. // audio thread
  bool apply(CAudioParam* param, CAudioParamCollector* collector, const CUpdateListener* sender, Apply applyValue,
             void* context) noexcept;
  /// Applies the waiting value, if any, on a thread that may wait (the main thread, where no
  /// block can come to take it): the parameter is taken as any change there takes it, and
  /// the value leaves the slot only then, so that none handed after it can land before it.
  /// True when a value was applied.
  bool settle(CAudioParam* param, Apply applyValue, void* context);
  /// Forgets the waiting value, if any; true when one waited, whose sender must then be told
  /// what the parameter holds instead.
  bool drop() noexcept {
    if (!isWaiting()) return false;
    const double value = waiting.exchange(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
    return value == value;
  }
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
