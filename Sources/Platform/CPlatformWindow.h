#pragma once
// A window of the windowing system as the window layer sees it: an own top-level window or a
// child of a parent handle (the editor inside the host's window), with a position, a size, a
// place in the stacking order, redisplay requests and destruction. Coordinates are pixels,
// top-down. Which backend makes windows is installed here: the headless one until a real one
// is installed.
#include <memory>

namespace qen {

class CPlatformDisplay;
class CViewSurface;

/// The owner of a platform window: what the window asks of it. Called on the main thread, from
/// the main loop, never inside a call of the owner into the window.
class CPlatformWindowClient {
 public:
  virtual ~CPlatformWindowClient() = default;
  /// Draw the rectangle (window pixels from the window's top-left corner) onto the window's
  /// surface now.
  virtual void paintPlatformWindow(double x, double y, double width, double height) = 0;
};

/// One window. Destroying it takes it off the screen; no request of it reaches the client
/// afterwards. Main thread only.
class CPlatformWindow {
 public:
  /// What makes a window: with parent null an own top-level window at (x, y) of the screen,
  /// else a child of the native window parent at (x, y) of it; width × height pixels. Null
  /// when the window cannot be made.
  using CFactory = std::unique_ptr<CPlatformWindow> (*)(CPlatformWindowClient& client, void* parent, int x, int y,
                                                       int width, int height);

  CPlatformWindow(CPlatformWindowClient& client, void* parent) noexcept : client(client), parent(parent) {}
  virtual ~CPlatformWindow();
  CPlatformWindow(const CPlatformWindow&) = delete;
  CPlatformWindow& operator=(const CPlatformWindow&) = delete;

  /// Makes a window with the installed factory (the headless one when none is installed).
  static std::unique_ptr<CPlatformWindow> create(CPlatformWindowClient& client, void* parent, int x, int y,
                                                 int width, int height);
  /// Makes a window on display, or with the installed factory when display is null.
  static std::unique_ptr<CPlatformWindow> create(CPlatformDisplay* display, CPlatformWindowClient& client,
                                                 void* parent, int x, int y, int width, int height);
  /// Installs the factory of later windows (null: the headless one) and returns the one
  /// installed before (null for the headless one). Any thread.
  static CFactory setFactory(CFactory factory) noexcept;

  /// Moves the window to (x, y) (of the screen, or of the parent for a child) and sizes it.
  /// False when the new size cannot be had; the window then keeps its old size.
  virtual bool setFrame(int x, int y, int width, int height) = 0;
  virtual int getX() const noexcept = 0;
  virtual int getY() const noexcept = 0;
  virtual int getWidth() const noexcept = 0;
  virtual int getHeight() const noexcept = 0;
  /// Where the window's top-left corner is on the screen now (global top-down pixels), also
  /// for a child window and after the window manager moved a top-level window. By default the
  /// position itself, which is right for a top-level window nobody else moves.
  virtual void getScreenPosition(int& screenX, int& screenY) const {
    screenX = getX();
    screenY = getY();
  }
  /// Brings the window to the front of the application's windows.
  virtual void raise() = 0;
  /// Keeps the window above the application's ordinary windows, as a modal window.
  virtual void setStaysOnTop() = 0;
  /// Asks for the rectangle (window pixels) to be shown again: the client's paint comes later,
  /// from the main loop. Requests made before it come as one rectangle that holds them all.
  virtual void invalidate(double x, double y, double width, double height) = 0;
  /// The pixels the client's paint draws into; null when the window has none.
  virtual CViewSurface* getSurface() noexcept = 0;

  /// The native parent window; null for a top-level window.
  void* getParent() const noexcept { return parent; }
  CPlatformWindowClient& getClient() const noexcept { return client; }

 private:
  CPlatformWindowClient& client;
  void* const parent;
};

}  // namespace qen
