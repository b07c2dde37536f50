#pragma once
// The framework's two-member record.

namespace qen {

/// Two public members, first and second, with their own copy and assignment; destroyed
/// second member first. Mostly an item of arrays.
template <class A, class B>
struct CPair {
  A first{};
  B second{};

  /// Both members equal.
  friend bool operator==(const CPair& a, const CPair& b) {
    return a.first == b.first && a.second == b.second;
  }
  friend bool operator!=(const CPair& a, const CPair& b) { return !(a == b); }
};

}  // namespace qen
