#pragma once
// The order and equality that maps and arrays use for their keys and items.
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qen {

/// Three-way comparison of a stored value with a sought one, chosen by the stored type:
/// - a type with a member compare() (strings) uses it, so a string key is sought by a
///   plain text without building a string;
/// - pointers and cptr order by their address as an unsigned number;
/// - everything else by its own == and <; equal only when == holds, so a NaN double equals
///   nothing and a search for it always goes to the larger side.
class CValueOrder {
 public:
  /// Negative when stored sorts before sought, zero when they are equal, positive otherwise.
  template <class K, class U>
  static int compare(const K& stored, const U& sought) {
    if constexpr (hasCompare<K, U>(0)) {
      const auto r = stored.compare(sought);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    } else if constexpr (hasAddress<K>(0)) {
      const std::uintptr_t a = stored.address();
      const std::uintptr_t b = K(sought).address();
      return a == b ? 0 : (a < b ? -1 : 1);
    } else if constexpr (std::is_pointer_v<K>) {
      const auto a = reinterpret_cast<std::uintptr_t>(stored);
      const auto b = reinterpret_cast<std::uintptr_t>(static_cast<K>(sought));
      return a == b ? 0 : (a < b ? -1 : 1);
    } else {
      const K& s = sought;  // converts an enumeration or a related key type once
      if (stored == s) return 0;
      return s < stored ? 1 : -1;
    }
  }

  /// Item equality of find, remove and addUnique.
  template <class T, class U>
  static bool equals(const T& item, const U& value) {
    if constexpr (hasCompare<T, U>(0))
      return item.compare(value) == 0;
    else
      return item == value;
  }

 private:
  template <class K, class U>
  static constexpr auto hasCompare(int)
      -> decltype(std::declval<const K&>().compare(std::declval<const U&>()), bool()) {
    return true;
  }
  template <class K, class U>
  static constexpr bool hasCompare(...) {
    return false;
  }
  template <class K>
  static constexpr auto hasAddress(int) -> decltype(std::declval<const K&>().address(), bool()) {
    return true;
  }
  template <class K>
  static constexpr bool hasAddress(...) {
    return false;
  }
};

}  // namespace qen
