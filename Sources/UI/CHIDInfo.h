#pragma once
// The input-device record of one interface (a member of its shared window data): where the
// pointer is, which modifier keys and mouse buttons are held, how often the cursor was hidden
// and not shown again, and who is told about programmatic cursor moves. All positions are
// global top-down screen pixels. Main thread only.
#include "Core/CArray.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CObjectHandlers.h"
#include "Core/CRectangle.h"

namespace qen {

/// Told after each programmatic cursor move (a drag re-measures from its anchor then).
class CHIDInfoUpdateHandler : public CCheckedObject {
 public:
  virtual ~CHIDInfoUpdateHandler() = default;
  /// The cursor was moved by the program, not by the user.
  virtual void handleMouseMove() = 0;
};

class CHIDInfo {
 public:
  /// Pointer and buttons from a mouse event's "x", "y", "is-button-l", "is-button-r", then the
  /// modifiers (updateFromKeyEvent); the event's position becomes lastEventPos.
  void updateFromMouseEvent(CEventParams& params);
  /// The modifiers from an event's "is-alt", "is-ctrl", "is-shift"; absent or unreadable: false.
  void updateFromKeyEvent(CEventParams& params);
  /// Modifiers and buttons from the desktop now, with withPosition also the pointer position;
  /// with both flags the position also becomes lastEventPos.
  void updateFromCurrentState(bool withPosition, bool setLastEvent);

  /// Hides (show false) or shows the cursor with balancing: the desktop cursor is hidden while
  /// more hides than shows were asked for. False for a show without a hide to balance (the
  /// count then stays negative and the caller reports the mismatch).
  bool showCursor(bool show);
  /// Shows a cursor left hidden at once and forgets every unbalanced hide; false when the
  /// count was not above 0 (nothing done).
  bool resetHiddenCursor();

  /// Adds handler once (a second add keeps its place); removes it (nothing when absent).
  void addUpdateHandler(CHIDInfoUpdateHandler* handler);
  void removeUpdateHandler(CHIDInfoUpdateHandler* handler);
  /// Calls handleMouseMove of every handler, in registration order (after a programmatic move).
  void notifyMouseMove();

  /// Current pointer position: from the last mouse event, a programmatic move or a query.
  CPoint mousePos;
  /// Pointer position of the last mouse event or programmatic move; drags measure against it.
  CPoint lastEventPos;
  /// showCursor(false) calls not yet balanced by showCursor(true).
  int cursorHideCount = 0;
  bool isAlt = false;
  /// The Command key of the framework (Ctrl).
  bool isCtrl = false;
  /// The desktop cursor is hidden by showCursor.
  bool isCursorHidden = false;
  bool isButtonL = false;
  bool isButtonR = false;
  bool isShift = false;
  /// Told about programmatic cursor moves, in registration order, each once. Not owned.
  CArray<CHIDInfoUpdateHandler*, 32> updateHandlers;
};

}  // namespace qen
