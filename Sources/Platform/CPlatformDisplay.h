#pragma once
// A connection to a windowing system that makes the windows of one interface tree (the X
// connection of one editor). Its root object carries it as the pointer attribute
// "PlatformDisplay"; without it a tree's windows come from the installed window factory.
#include <memory>

namespace qen {

class CPlatformWindow;
class CPlatformWindowClient;

/// Makes platform windows on one display. Main thread only; outlives the windows it made.
class CPlatformDisplay {
 public:
  /// The root-object attribute that carries a tree's display.
  static constexpr const char* AttributeName = "PlatformDisplay";

  CPlatformDisplay() noexcept = default;
  virtual ~CPlatformDisplay();
  CPlatformDisplay(const CPlatformDisplay&) = delete;
  CPlatformDisplay& operator=(const CPlatformDisplay&) = delete;

  /// As CPlatformWindow::CFactory: with parent null an own top-level window at (x, y) of the
  /// screen, else a child of the native window parent at (x, y) of it. Null when the window
  /// cannot be made.
  virtual std::unique_ptr<CPlatformWindow> createWindow(CPlatformWindowClient& client, void* parent, int x, int y,
                                                        int width, int height) = 0;
  /// How many device pixels the desktop gives one of its logical pixels (2 on a screen set to
  /// 200 %): what a host that says nothing about its content scale leaves the editor to find.
  /// 1 when the desktop says nothing.
  virtual double getDesktopScale() const { return 1.0; }
};

}  // namespace qen
