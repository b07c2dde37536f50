#pragma once
// Where the arrays keep the spare items they hand back when the heap refuses an item: a place
// for each item type in an area of each thread's own.
#include <cstddef>

namespace qen {

/// The threads' areas of spare items. Each thread's area is taken from the system's pages, not
/// from the heap (which has just refused), on the thread's first refusal, and found through one
/// thread-local pointer, so that the module's thread-local storage stays a few pointers. An ended
/// thread's area stays mapped.
class CSpareItems {
 public:
  /// Bytes of each area; what a type reserves beyond them wraps to the area's start.
  static constexpr std::size_t AreaSize = 32768;
  /// Alignment of every place.
  static constexpr std::size_t Alignment = 16;

  /// Reserves size bytes in every thread's area for one item type; their offset. Called once
  /// per type.
  static std::size_t reserve(std::size_t size) noexcept;
  /// The calling thread's area, zero-filled when first made and kept while the process lives;
  /// when the system refuses its pages, one area that every such thread shares.
  static unsigned char* threadArea() noexcept;
};

}  // namespace qen
