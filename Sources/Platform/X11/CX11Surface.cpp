/*
 * Builds and frees the pixels of a window surface. create checks the sides, then tries an MIT-SHM
 * image where the connection allows it, else a plain image in calloc'd memory; an empty surface or
 * a broken connection gets no image at all. putTile writes into the image's bytes, and blit sends
 * a rectangle of them with the request that matches how the image was made. A format the server
 * cannot share, or a failed attach, turns shared memory off for the connection, so later surfaces
 * go straight to the plain image.
 */
#include "Platform/X11/CX11Surface.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11ErrorTrap.h"

namespace qen {

std::unique_ptr<CX11Surface> CX11Surface::create(CX11Connection& connection, int width, int height) {
  if (width < 0 || height < 0 || width > MaxSide || height > MaxSide) return nullptr;
  std::unique_ptr<CX11Surface> surface(new (std::nothrow) CX11Surface(connection, width, height));
  if (!surface) return nullptr;
  // An empty or unconnected surface keeps a null image: getPixels gives null, and putTile and blit
  // do nothing.
  if (width == 0 || height == 0 || connection.isBroken()) return surface;
  if (connection.getUsesSharedMemory() && surface->attachSharedMemory()) return surface;
  // Also reached when shared memory was refused or could not be had; a null result here means the
  // plain pixels could not be allocated.
  if (!surface->makePlainImage()) return nullptr;
  return surface;
}

CX11Surface::CX11Surface(CX11Connection& connection, int width, int height) noexcept
    : connection(&connection), width(width), height(height) {}

bool CX11Surface::attachSharedMemory() {
  Display* display = connection->getDisplay();
  CX11ErrorTrap trap;
  image = XShmCreateImage(display, connection->getVisual(), connection->getDepth(), ZPixmap, nullptr, &segment,
                          unsigned(width), unsigned(height));
  // The server reads shared pixels as they are: only our own byte order will do.
  if (!image || image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
    if (image) XDestroyImage(image);
    image = nullptr;
    connection->setSharedMemoryAllowed(false);
    return false;
  }
  const std::size_t bytes = std::size_t(image->bytes_per_line) * std::size_t(height);
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (address == reinterpret_cast<void*>(-1)) {
    // The segment is removed when attaching our side failed; a negative shmid means none was made.
    if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    image = nullptr;
    return false;
  }
  segment.shmaddr = image->data = static_cast<char*>(address);
  segment.readOnly = False;
  // A failed XShmAttach shows as an error that arrives later, so the sync and the error count are
  // what tell whether the server reached the segment.
  const unsigned long errorsBefore = connection->getErrorCount();
  const bool attached = XShmAttach(display, &segment);
  XSync(display, False);
  // Gone from the system once both sides have detached.
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (!attached || connection->getErrorCount() != errorsBefore || connection->isBroken()) {
    // A server that cannot reach our memory (another machine) will not later either.
    connection->setSharedMemoryAllowed(false);
    shmdt(segment.shmaddr);
    // Cleared so that XDestroyImage does not free the shared address, which was detached just
    // before.
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
    return false;
  }
  isShared = true;
  return true;
}

bool CX11Surface::makePlainImage() {
  const std::size_t stride = 4 * std::size_t(width);
  // calloc leaves every pixel 0, so a new surface starts cleared.
  char* pixels = static_cast<char*>(std::calloc(stride * std::size_t(height), 1));
  if (!pixels) return false;
  CX11ErrorTrap trap;
  image = XCreateImage(connection->getDisplay(), connection->getVisual(), unsigned(connection->getDepth()), ZPixmap,
                       0, pixels, unsigned(width), unsigned(height), 32, int(stride));
  if (!image) {
    std::free(pixels);
    return false;
  }
  // Our bytes are little-endian words; Xlib converts them for a server of the other order.
  image->byte_order = LSBFirst;
  image->bitmap_bit_order = LSBFirst;
  return true;
}

CX11Surface::~CX11Surface() {
  if (!image) return;
  CX11ErrorTrap trap;
  if (isShared) {
    // The server is told to detach only while the connection works; our own mapping is always
    // dropped.
    if (connection && !connection->isBroken()) XShmDetach(connection->getDisplay(), &segment);
    shmdt(segment.shmaddr);
    image->data = nullptr;
  }
  // Frees the plain pixels too, which came from calloc.
  XDestroyImage(image);
}

// Afterwards blit sends nothing and the destructor skips XShmDetach.
void CX11Surface::forgetConnection() noexcept { connection = nullptr; }

void CX11Surface::putTile(const unsigned char* tile, int tileWidth, int tileHeight, int x, int y) noexcept {
  if (!image) return;
  copyTileToTrueColor(tile, tileWidth, tileHeight, x, y, reinterpret_cast<unsigned char*>(image->data), width,
                      height, image->bytes_per_line);
}

void CX11Surface::blit(Drawable drawable, GC gc, int x, int y, int areaWidth, int areaHeight) {
  if (!image || !connection || connection->isBroken()) return;
  const int left = std::max(x, 0), top = std::max(y, 0);
  // The sum is taken in 64 bits so that a large x plus areaWidth cannot overflow int. For example,
  // x -10, areaWidth 50 and width 30 give left 0 and right 30: 30 columns are sent, each to the
  // same place in drawable.
  const int right = int(std::min<std::int64_t>(std::int64_t(x) + areaWidth, width));
  const int bottom = int(std::min<std::int64_t>(std::int64_t(y) + areaHeight, height));
  if (right <= left || bottom <= top) return;
  CX11ErrorTrap trap;
  Display* display = connection->getDisplay();
  if (isShared)
    XShmPutImage(display, drawable, gc, image, left, top, left, top, unsigned(right - left), unsigned(bottom - top),
                 False);
  else
    XPutImage(display, drawable, gc, image, left, top, left, top, unsigned(right - left), unsigned(bottom - top));
}

const unsigned char* CX11Surface::getPixels() const noexcept {
  return image ? reinterpret_cast<const unsigned char*>(image->data) : nullptr;
}

int CX11Surface::getStride() const noexcept { return image ? image->bytes_per_line : 0; }

}  // namespace qen
