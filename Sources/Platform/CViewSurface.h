#pragma once
// The pixels of a window as the window system shows them. The software renderer draws tiles of
// red, green, blue and pad bytes; a surface holds rows top to bottom in the byte order of a
// 32-bit X11 TrueColor image (blue, green, red, pad), so a headless render and an X11 window
// hold the same bytes. y counts downwards, as in X11: a tile lands at its top-down position.
#include <cstdint>

namespace qen {

/// A window surface into which the screen bitmaps of the tiles are copied when the view paints.
/// Called on the thread that paints the view; not to overlap with a resize of the surface.
class CViewSurface {
 public:
  CViewSurface() noexcept = default;
  virtual ~CViewSurface();
  CViewSurface(const CViewSurface&) = delete;
  CViewSurface& operator=(const CViewSurface&) = delete;

  /// Size in pixels.
  virtual int getWidth() const noexcept = 0;
  virtual int getHeight() const noexcept = 0;
  /// Copies a tile of width × height pixels (rows of 4 × width bytes: red, green, blue, pad)
  /// with its top-left corner at (x, y), cut to the surface. The covered pixels are replaced,
  /// not blended.
  virtual void putTile(const unsigned char* tile, int width, int height, int x, int y) noexcept = 0;

  /// Copies the part of a tile that falls on a framebuffer of frameWidth × frameHeight pixels
  /// with rows of frameStride bytes, into the TrueColor order: blue, green, red and a pad byte
  /// of 0. Every surface kind copies through it, so all of them hold the same bytes.
  static void copyTileToTrueColor(const unsigned char* tile, int tileWidth, int tileHeight, int x, int y,
                                  unsigned char* frame, int frameWidth, int frameHeight, int frameStride) noexcept;
};

}  // namespace qen
