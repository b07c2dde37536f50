#pragma once
// The values of a host-automation parameter that the plug-in reported to a host which sends
// every reported value back to the processing side a block or two later (a VST3 host passes the
// controller's edits on to the processor).
#include <cmath>

namespace qen {

/// The plug-in's latest reported values of one parameter, oldest first, each with the audio time
/// it was made at. A host value equal to one of them but the newest, while the parameter still
/// holds the newest, is the host sending back an earlier step of an edit that went on: it is no
/// change of the host's and must not pull the parameter back. Used under the parameter's lock.
class CAudioExtParamEchoes {
 public:
  /// The most values kept: a host sends each back within a block or two.
  static constexpr int MaxValues = 8;
  /// Seconds of audio after which a value is no longer waited for: a lane recorded from the
  /// edit and played later sends the same values as the host's own.
  static constexpr double WaitSeconds = 1.0;
  /// How far a value sent back may lie from the one reported (a host that keeps it as a float).
  static constexpr double Tolerance = 1e-6;

  /// The plug-in reported value, made at audio time time.
  void add(double value, double time) noexcept {
    if (count == MaxValues) drop(1);
    values[count++] = {value, time};
  }
  /// Forgets every value: a change of the host's own came after them.
  void clear() noexcept { count = 0; }
  /// Whether the host value value, arriving at audio time time while the parameter holds held,
  /// sends back an earlier value than the newest the plug-in reported and still holds. The
  /// values before the one it matches are forgotten (a host sends them back in order), the one
  /// it matches is kept (a host may send it again); a value that matches none is a change of the
  /// host's own, which forgets them all.
  bool isEarlierEcho(double value, double held, double time) noexcept {
    while (count > 0 && std::fabs(time - values[0].time) > WaitSeconds) drop(1);
    int match = count - 1;
    while (match >= 0 && std::fabs(values[match].value - value) > Tolerance) --match;
    if (match < 0) {
      count = 0;
      return false;
    }
    const bool earlier = match < count - 1 && values[count - 1].value == held;
    drop(match);
    return earlier;
  }
  /// True while no value is kept.
  bool isEmpty() const noexcept { return count == 0; }

 private:
  void drop(int n) noexcept {
    for (int i = n; i < count; ++i) values[i - n] = values[i];
    count -= n;
  }

  struct CValue {
    double value;
    double time;
  };
  CValue values[MaxValues]{};
  int count = 0;
};

}  // namespace qen
