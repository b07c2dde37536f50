#pragma once
// The frame that stands for a whole window ("ui:window-drag"): the root view of every window
// of the interface. Pressing and dragging on it moves its window, when the window's root view
// allows it ("is-window-draggable"). The base of the error-message and progress windows.
#include "Core/CTarget.h"
#include "UI/CDragInfo.h"
#include "UI/Controls/CFrame.h"

namespace qen {

/// See the file comment. Interface thread.
class CWinDrag : public CFrame {
 public:
  /// Creator of "ui:window-drag" (its row uses CView's handlers).
  static CObject* create();

  CWinDrag() = default;
  /// Gives up the window reference and stops a drag still running.
  ~CWinDrag() override;

  /// The frame's step; binds the window (the root view's "window", required) and copies the
  /// root view's "is-window-draggable".
  CErrorCode init() override;
  /// Runs the "mouse-press" commands; a draggable window that resolves starts a drag from its
  /// "actual-x" and "actual-y".
  CErrorCode onMousePress(CEventParams& params) override;
  /// While dragging a draggable window: runs the "mouse-move" commands and moves the window to
  /// the press origin plus the drag's accumulated offset (one move with both coordinates).
  CErrorCode onMouseMove(CEventParams& params) override;
  /// Runs the "mouse-release" commands; a draggable window ends its drag where the pointer was
  /// released and is held on the screen ("constrain-window"); a drag that ended away from its
  /// press tells its window that the user moved it.
  CErrorCode onMouseRelease(CEventParams& params) override;

  bool getIsDragging() const noexcept { return isDragging; }
  bool getIsWindowDraggableCopy() const noexcept { return isWindowDraggable; }
  const CDragInfo& getDrag() const noexcept { return drag; }

 private:
  // Moves the window to the press origin plus the drag's offset up to the last pointer position.
  CErrorCode followPointer();

  CDragInfo drag;
  bool isWindowDraggable = false;
  bool isDragging = false;
  // The drag has put the window somewhere since its press.
  bool hasMovedWindow = false;
  double originX = 0, originY = 0;
  CTarget<CObject*> window;
};

}  // namespace qen
