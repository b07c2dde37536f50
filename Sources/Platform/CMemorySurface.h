#pragma once
// The headless window surface: a framebuffer in memory, used by tests and by tools that render
// the interface without a display.
#include <cstdint>
#include <memory>

#include "Platform/CViewSurface.h"

namespace qen {

/// A surface whose pixels live in our own memory, rows of 4 × width bytes in the TrueColor
/// order (blue, green, red, pad). Owned and used by one thread at a time.
class CMemorySurface : public CViewSurface {
 public:
  CMemorySurface() noexcept = default;
  ~CMemorySurface() override;

  /// Sizes the framebuffer and clears every byte to 0. False, with an empty surface, for a
  /// negative side, a byte count beyond 31 bits or when the memory cannot be had.
  bool resize(int width, int height) noexcept;

  int getWidth() const noexcept override { return width; }
  int getHeight() const noexcept override { return height; }
  void putTile(const unsigned char* tile, int tileWidth, int tileHeight, int x, int y) noexcept override;

  /// The framebuffer; null when empty.
  const unsigned char* getPixels() const noexcept { return frame.get(); }
  /// Bytes per row, 4 × width.
  int getStride() const noexcept { return 4 * width; }
  /// The pixel at (x, y) as an X11 TrueColor value 0x00RRGGBB (the four bytes read
  /// little-endian); 0 outside the surface.
  std::uint32_t getPixel(int x, int y) const noexcept;

 private:
  std::unique_ptr<unsigned char[]> frame;
  int width = 0;
  int height = 0;
};

}  // namespace qen
