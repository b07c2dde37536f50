#pragma once
// The word that moves whenever a window's frame may have work beyond the ticks' own listeners: a
// sector marked dirty, an object queued for layout, update or redraw, a new visualisation
// listener, and any subscription made or withdrawn in a notify server. An update timer group
// lets its ticks pass only while the word has not moved since its last full tick began, so an
// idle tick looks at this one word instead of at each source.
#include <atomic>
#include <cstdint>

namespace qen {

/// One word for the process: a raise in one interface costs the others one full tick. Any thread.
class CTickWork {
 public:
  static void raise() noexcept { Raises.fetch_add(1, std::memory_order_release); }
  /// A number that moves on with every raise.
  static std::uint64_t read() noexcept { return Raises.load(std::memory_order_acquire); }

 private:
  static inline std::atomic<std::uint64_t> Raises{0};
};

}  // namespace qen
