#pragma once
// The X11 form of a window's surface: the pixels live in an XImage of our own memory, shared
// with the server through MIT-SHM where it offers that, else sent as a plain image. The bytes
// are those of the headless surface (blue, green, red, pad), so a window shows exactly what a
// headless render holds.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "Platform/CViewSurface.h"

namespace qen {

class CX11Connection;

/// Pixels of one window. Main thread only (the connection's thread).
class CX11Surface final : public CViewSurface {
 public:
  /// The longest side X11 allows (its sides are 16-bit).
  static constexpr int MaxSide = 32767;

  /// A surface of width × height pixels, cleared to 0, through shared memory where the
  /// connection uses it and attaching works (else the connection stops using it), else a plain
  /// image. Null for a negative side, a side above 32767 or when the memory cannot be had.
  static std::unique_ptr<CX11Surface> create(CX11Connection& connection, int width, int height);
  /// Detaches the shared memory and frees the pixels.
  ~CX11Surface() override;

  int getWidth() const noexcept override { return width; }
  int getHeight() const noexcept override { return height; }
  void putTile(const unsigned char* tile, int tileWidth, int tileHeight, int x, int y) noexcept override;

  /// Sends the pixels of the rectangle, cut to the surface, to the same place of drawable. The
  /// caller syncs before the pixels change again when the surface uses shared memory.
  void blit(Drawable drawable, GC gc, int x, int y, int areaWidth, int areaHeight);
  /// True when the pixels are shared with the server.
  bool usesSharedMemory() const noexcept { return isShared; }
  /// The pixels, rows of getStride() bytes; null for an empty surface.
  const unsigned char* getPixels() const noexcept;
  int getStride() const noexcept;
  /// The connection is closing: free the pixels without asking the server anything more.
  void forgetConnection() noexcept;

 private:
  CX11Surface(CX11Connection& connection, int width, int height) noexcept;
  bool attachSharedMemory();
  bool makePlainImage();

  CX11Connection* connection;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  int width;
  int height;
  bool isShared = false;
};

}  // namespace qen
