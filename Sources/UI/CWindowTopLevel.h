#pragma once
// A borderless window of the interface's own (popups and separate windows), as opposed to the
// content view placed inside the host's window: a top-level platform window whose content is a
// CWindowContentView.
#include <memory>

#include "UI/CWindowContentView.h"

namespace qen {

class CObject;

/// One own window. Main thread only.
class CWindowTopLevel {
 public:
  /// An own window at (x, y) of the screen, width × height pixels, whose content view runs its
  /// events on window (not owned); on display, or from the installed window factory when
  /// display is null. Null when the platform cannot make the window.
  static std::unique_ptr<CWindowTopLevel> create(CObject* window, int x, int y, int width, int height,
                                                 CPlatformDisplay* display = nullptr);
  CWindowTopLevel(const CWindowTopLevel&) = delete;
  CWindowTopLevel& operator=(const CWindowTopLevel&) = delete;

  /// The content view; it lives as long as this window.
  CWindowContentView& getContent() const noexcept { return *content; }
  CPlatformWindow* getPlatformWindow() const noexcept { return content->getPlatformWindow(); }
  /// Keeps the window above the application's other windows, as a modal window.
  void makeModalQenWindow();
  /// Makes the window a dialog of the program's on the desktop (CPlatformWindow::makeDialog),
  /// titled by the text of the root view's caption "title" (the root view's own "title" when it
  /// has no such caption, the program's name when both are empty); opener (may be null) is the
  /// window that opened it, which gets the keyboard back when it closes.
  void makeDialogQenWindow(const CObject& rootView, const CPlatformWindow* opener);
  /// Takes the window off the screen; its content view ends as CWindowContentView::destroy says.
  static void destroyQenWindow(std::unique_ptr<CWindowTopLevel> window);

 private:
  explicit CWindowTopLevel(std::unique_ptr<CWindowContentView> content) noexcept : content(std::move(content)) {}

  std::unique_ptr<CWindowContentView> content;
};

}  // namespace qen
