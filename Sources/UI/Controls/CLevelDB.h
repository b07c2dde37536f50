#pragma once
// A level in decibels, and the one conversion from a magnitude that the spectrum display uses.
#include <cmath>

namespace qen {

/// A level in dB held in one double.
class CLevelDB {
 public:
  CLevelDB() noexcept = default;
  explicit CLevelDB(double db) noexcept : db(db) {}

  /// 20·log10(|magnitude| + 1e-20): finite for every finite magnitude, 0 included (-400 dB).
  static double fromMagnitude(double magnitude) noexcept { return 20.0 * std::log10(std::fabs(magnitude) + 1e-20); }

  double db = 0.0;
};

}  // namespace qen
