/*
 * Counts the significant bits of a 32-bit value through a compile-time table whose entry v holds
 * the bit length of v, with entry 0 set to 1.
 */
#include "Core/CBuffer.h"

namespace qen {

namespace {
struct CBitTable {
  unsigned char bits[256];
  constexpr CBitTable() : bits() {
    bits[0] = 1;
    for (int v = 1; v < 256; ++v) {
      int n = 0;
      for (int x = v; x; x >>= 1) ++n;
      bits[v] = static_cast<unsigned char>(n);
    }
  }
};
constexpr CBitTable BitTable;
}  // namespace

int getBitOccupancy(std::uint32_t v) noexcept {
  // Example: 0x1234 has a zero top two bytes and third byte 0x12, whose table entry is 5, giving 8
  // + 5 = 13.
  if (v >> 24) return 24 + BitTable.bits[v >> 24];
  if (v >> 16) return 16 + BitTable.bits[(v >> 16) & 255];
  if (v >> 8) return 8 + BitTable.bits[(v >> 8) & 255];
  return BitTable.bits[v];
}

}  // namespace qen
