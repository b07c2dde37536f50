#pragma once
// The window object (tag "ui:window-renderer"): the child "window-renderer" of a window's root
// view that turns the view tree into a window of the windowing system. It owns the window's
// content view (in an own top-level window, or for the main window inside the host's window),
// the drawing threads and its update timers, registers with the interface's shared window data,
// and receives the window's events, which the content view raises. Interface thread only; the drawing threads only draw
// sectors and copy them onto the surface (runWorkerJob).
#include <atomic>
#include <memory>

#include "Core/CListenerPresence.h"
#include "Core/CObject.h"
#include "Core/CRectangle.h"
#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "Other/CWorkerThreadPool.h"
#include "Platform/CPlatformWindow.h"
#include "UI/CIdleTickListener.h"
#include "UI/CWindowContentView.h"
#include "UI/CWindowTopLevel.h"

namespace qen {

class CGlobalSettings;
class CSector;
class CSectorMap;
class CUpdateTimer;
class CView;
class CWindowSharedData;

class CWindowRenderer : public CObject, public CIdleTickListener {
 public:
  /// A renderer with every field zero, null or empty.
  static CObject* create();
  /// CObject's handlers, the origin attributes "x" and "y", then the window events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered handlers: each calls the virtual method of its name and adds a location
  /// line to its error.
  static CErrorCode _attrOrigin(CObject* object, CAttribute& attribute);
  static CErrorCode _onActivateWindow(CObject* object);
  static CErrorCode _onAutoClickTimer(CObject* object);
  static CErrorCode _onChangeKeyFocus(CObject* object, CEventParams& params);
  static CErrorCode _onCloseApp(CObject* object);
  static CErrorCode _onCloseWindow(CObject* object);
  static CErrorCode _onConstrainWindow(CObject* object);
  static CErrorCode _onContentReady(CObject* object);
  static CErrorCode _onDeactivateTimer(CObject* object);
  static CErrorCode _onDeactivateWindow(CObject* object);
  static CErrorCode _onFocusLost(CObject* object);
  static CErrorCode _onKeyPress(CObject* object, CEventParams& params);
  static CErrorCode _onKeyRelease(CObject* object, CEventParams& params);
  static CErrorCode _onMouseButton(CObject* object, CEventParams& params);
  static CErrorCode _onMouseExit(CObject* object);
  static CErrorCode _onMouseMove(CObject* object, CEventParams& params);
  static CErrorCode _onMouseWheel(CObject* object, CEventParams& params);
  static CErrorCode _onMouseXButton(CObject* object, CEventParams& params);
  static CErrorCode _onMoveMouseCursor(CObject* object, CEventParams& params);
  static CErrorCode _onPaint(CObject* object, CEventParams& params);
  static CErrorCode _onPerformCloseWindow(CObject* object);
  static CErrorCode _onPopupChanged(CObject* object, CEventParams& params);
  static CErrorCode _onPopupClose(CObject* object);
  static CErrorCode _onPopupPositionTimer(CObject* object);
  static CErrorCode _onPressOutside(CObject* object);
  static CErrorCode _onRenderTimer(CObject* object);
  static CErrorCode _onResetAutoClick(CObject* object);
  static CErrorCode _onUpdateWindowBounds(CObject* object, CEventParams& params);
  static CErrorCode _onUpdateWindowOrigin(CObject* object);
  static CErrorCode _onWrapAroundMouseCursor(CObject* object);

  CWindowRenderer();
  /// Finishes the drawing threads, then frees them and the renderer's members.
  ~CWindowRenderer() override;

  /// Starts "num-threads" drawing threads, links the renderer to its root view (which must be
  /// a view with a sector map; its "window" becomes the renderer's full name), registers with
  /// the shared window data, requires an event bridge of the calling thread, takes the origin
  /// from "window-x" and "window-y" and the window kind from the root view, and records a
  /// popup window with its owner.
  CErrorCode init() override;
  /// After CObject's: the main window becomes the interface's main window.
  CErrorCode initAttrs() override;
  /// After CObject's: finds the timers ".render-timer", ".auto-click-timer" (with an
  /// "auto-click-timeout" above 0) and ".deactivate-timer" (popups).
  CErrorCode initChilds() override;
  /// Leaves the render timer's idle checks while the timer, a child released before the
  /// window's own performRelease, is still there.
  void releaseListeners() override;
  /// Forgets the main window's record of this window as the popup of its "window-tag" (while
  /// the record still names it), unregisters from the shared window data and destroys the
  /// window (errors go to the log), then detaches.
  void performRelease() override;

  // ---- virtual operations, in slot order ----

  /// "x", "y": the origin the window is to have (screen pixels, top-down).
  virtual CErrorCode attrOrigin(CAttribute& attribute);
  /// The window events: "content-ready" creates and shows the window, "render-timer" renders a
  /// frame, "paint" copies the sectors of its rectangle onto the platform window's surface, the
  /// geometry events place the window; the input events hit-test the windows of the interface
  /// and deliver per-view events; the focus, activation, popup, auto-click and closing events
  /// change the window's standing.
  virtual CErrorCode onActivateWindow();
  virtual CErrorCode onAutoClickTimer();
  virtual CErrorCode onChangeKeyFocus(CEventParams& params);
  virtual CErrorCode onCloseApp();
  virtual CErrorCode onCloseWindow();
  virtual CErrorCode onConstrainWindow();
  /// A drag of the window's own ended away from where it started: its position is worth storing.
  void noteMovedByUser() noexcept { isMovedByUser = true; }
  bool getIsMovedByUser() const noexcept { return isMovedByUser; }
  virtual CErrorCode onContentReady();
  virtual CErrorCode onDeactivateTimer();
  virtual CErrorCode onDeactivateWindow();
  virtual CErrorCode onFocusLost();
  virtual CErrorCode onKeyPress(CEventParams& params);
  virtual CErrorCode onKeyRelease(CEventParams& params);
  /// A press or release of a mouse button, paired press to release across the interface's
  /// windows. A release with "is-release-lost" (the window could not be told of it) ends the
  /// press where the pointer last was: the view holding the pointer (intercepting it, as a drag
  /// does) hears the release, a view merely clicked is cancelled. A press of the button still
  /// held ends that press so first.
  virtual CErrorCode onMouseButton(CEventParams& params);
  virtual CErrorCode onMouseExit();
  virtual CErrorCode onMouseMove(CEventParams& params);
  virtual CErrorCode onMouseWheel(CEventParams& params);
  virtual CErrorCode onMouseXButton(CEventParams& params);
  virtual CErrorCode onMoveMouseCursor(CEventParams& params);
  virtual CErrorCode onPaint(CEventParams& params);
  virtual CErrorCode onPerformCloseWindow();
  virtual CErrorCode onPopupChanged(CEventParams& params);
  virtual CErrorCode onPopupClose();
  virtual CErrorCode onPopupPositionTimer();
  /// A press outside every window of the program: the open popups close, the newest first.
  virtual CErrorCode onPressOutside();
  virtual CErrorCode onRenderTimer();
  /// The render timer's idle check: true unless the window is embedded, not resizing, nobody
  /// listens to "render", no sector is dirty and the interface's expression system holds no
  /// pending list (layout, compaction, redraw or update). Dirty sectors and queued objects
  /// raise CTickWork; a listener of "render" is a subscription.
  bool hasTickWork() override;
  /// A frame without drawing: counts the frame and advances the shared clock as render does.
  void passTick(double now) override;
  /// The frame clock follows the main loop's clock until the next frame.
  void fallAsleep() override;
  virtual CErrorCode onResetAutoClick();
  virtual CErrorCode onUpdateWindowBounds(CEventParams& params);
  virtual CErrorCode onUpdateWindowOrigin();
  virtual CErrorCode onWrapAroundMouseCursor();

  // ---- the window ----

  /// Makes the window once the renderer is built and its root view is at least 1 pixel wide
  /// and high: sizes the sector grid, makes the platform window (for the main window under a
  /// root object's "ParentWindow" a child of it), keeps a modal window on top, makes the
  /// popup-position timer of popups and helper windows and listens to the timers. A second
  /// call only brings the platform window up to date. On failure nothing stays on screen and
  /// the window is not created.
  CErrorCode createWindow();
  /// Takes the window off the screen, with unlistenTimers also stops listening to the timers
  /// and forgets them. Nothing when there is no window. Always succeeds.
  CErrorCode destroyWindow(bool unlistenTimers);
  /// The width and height of the root view's clip rectangle; 0 and 0 without root view.
  void getWindowSize(double& width, double& height) const;
  /// The window in which this window's root view hangs; null for a window of its own.
  CWindowRenderer* getParentWindow() const;
  /// The last window reached by getParentWindow from this one (this one without parent).
  CWindowRenderer* getMainWindow();

  // ---- geometry (global top-down screen pixels) ----

  /// Measures where the platform window stands on the screen (origin and actual origin), then
  /// publishes "actual-x", "actual-y", "x", "y" without their handlers.
  CErrorCode updateWindowOrigin();
  /// The actual origin after updateWindowOrigin (whose error goes to the log).
  CPoint getWindowActualOrigin();
  /// After a size change (once the children are built and the size is at least 1 × 1): resizes
  /// the sector map and, for a window of its own, re-aligns it and marks the bounds pending;
  /// with apply hands them over at once.
  CErrorCode updateWindowBounds(bool apply);
  /// Hands pending bounds to the platform window once (a window refusing the width gets one
  /// more request a pixel narrower); inside the host's window only the size.
  CErrorCode updateWindowBoundsReal();
  /// The origin from the root view's "window-alignment", its opener and "window-x"/"window-y";
  /// an unknown alignment fails and leaves the origin.
  CErrorCode updateWindowAlignment();
  /// Moves a "bottom" or "bottom-local-center" popup above its opener when there is no room
  /// below it or the opener lies in the lower half of its window, and room above.
  CErrorCode updateWindowAlignmentVertical();
  /// Restores the position stored under the window's "winpos-" key relative to its parent
  /// window (the main display's corner without one). Fails without own "window-position-id".
  CErrorCode restoreWindowPosition();
  /// Stores the window's offset from its parent window once the pointer has moved over it.
  void storeWindowPosition();
  /// Holds a window of its own inside the visible area of its screen (through "x" and "y").
  CErrorCode constrainWindowToScreen(bool);
  /// The visible area of the window's screen and the platform window's rectangle; false
  /// without platform window or screen.
  bool getWindowAndDesktopRect(CRectangle& desktop, CRectangle& window) const;
  /// The visible area of the screen holding the point; false when no screen does.
  bool getDesktopRectAt(const CPoint& point, CRectangle& rect) const;
  /// True when this window lies behind other among the application's own windows, and also
  /// when either has no place there (not created, or inside the host's window).
  bool isBelowWindow(const CWindowRenderer& other) const;

  // ---- input, activation, popups, closing ----

  /// Translates the key of a "key-press" or "key-release" map ("is-alt", "is-ctrl", "is-shift",
  /// "keycode") and runs "key-press" (isPress) or "key-release" on the focused view unless it is
  /// disabled. With no focused view in this window a press the root view answers (answersKey)
  /// runs the root's commands of that key. A dropped key: nothing. Returns the first error.
  CErrorCode translateKey(CEventParams& params, bool isPress);
  /// The code a view receives for keycode: with isCtrl (the Command key) only the editing keys
  /// survive as the codes 0x7F14 to 0x7F19, everything else gives 0; with isShift Insert is paste
  /// and undo is redo. 0, 0x7F0F and 0x7F10 are dropped by translateKey.
  static int translateKeyCode(int keycode, bool isCtrl, bool isShift) noexcept;
  /// True when the root view answers the key (a code as translateKeyCode gives it) with view
  /// commands of its own, bound to KeyCode::windowKeyEvent's name.
  bool answersKey(int code) const;
  /// True for an own window (no popup, helper or main window) whose root answers Escape or
  /// Return: it takes the keyboard when it opens or is clicked, also with no view focused.
  bool getTakesKeys() const;
  /// One wheel step from the host: downward (-1) with isDown, else upward (+1), at the pointer,
  /// through "mouse-wheel". An error is written to the log. Always true.
  bool handleMouseWheel(bool isDown);
  /// Closes the popup window when it is this one and its root view does not have
  /// "is-close-on-deact-disabled"; an error is written to the log.
  void handleDeactivation();

  /// The pointer hovers a view of this window.
  bool getIsHoverActive() const noexcept { return isHoverActive; }
  /// A "perform-close-window" waits for the nested event pump to end.
  bool getIsClosePending() const noexcept { return isClosePending; }
  /// Shared window time (s) of the next automatic click; below 1 while unarmed.
  double getAutoClickDeadline() const noexcept { return autoClickDeadline; }
  /// Shared window time (s) up to which "focus-lost" is ignored; text views set it when a
  /// focus opens a virtual keyboard (whose window must not take the focus away) and clear it
  /// when an edit ends.
  void setFocusLossGuardTime(double time) noexcept { focusLossGuardTime = time; }
  double getFocusLossGuardTime() const noexcept { return focusLossGuardTime; }
  /// The owner window's top-left corner as the first popup-position check saw it.
  CPoint getOwnerWindowPos() const noexcept { return ownerWindowPos; }

  // ---- the frame loop ----

  /// One frame: sends "render", advances the shared clock, lays out, turns the redraw requests
  /// into dirty sectors, prepares and draws them (with the drawing threads when there are three
  /// or more) and asks the platform window to show each drawn sector again. Nothing is drawn
  /// while the sector grid is rebuilt. An error ends the frame; undrawn sectors stay dirty.
  CErrorCode render();
  /// What every frame does first, drawn or not: advances the shared clock and takes the
  /// pointer's position as the last event's.
  void advanceFrameClock();
  /// The first phase of a frame's drawing: the layout pass, the redraw requests handed to the
  /// sector map, and every dirty sector prepared (prepareSector).
  CErrorCode renderFindDirtySectors();
  /// Runs the layout pass and hands every queued redraw request to the sector map.
  CErrorCode renderCalcUpdates();
  /// Prepares the views of the sector at index for this frame and lists, in drawing order, the
  /// visible ones that want to be drawn. Nothing for an index outside the grid.
  void prepareSector(const CPointInt& index);
  /// Draws the prepared dirty sectors, last dirty first, and lists them as rendered in the order
  /// they were handed out; sectors with nothing to draw are dropped. With more than two sectors
  /// the drawing threads take part, one woken per sector beyond the calling thread's first, up
  /// to all of them; every woken thread is waited for. On an error the sectors no thread took
  /// stay dirty and the first error is returned.
  CErrorCode renderDirtySectors();
  /// Takes the next sector of the frame's hand-out and draws it; more tells whether another
  /// sector may be left. Taking a sector is one atomic step, without a lock. Any thread, only
  /// while renderDirtySectors runs (outside it there is nothing to take).
  CErrorCode renderNextSector(bool& more);
  /// A drawing thread's job: takes and draws sectors (renderNextSector), or during a paint
  /// copies them onto the surface (paintNextSector), until none is left or one fails.
  CErrorCode runWorkerJob();
  /// Takes the next sector of the paint's hand-out and copies it onto the surface; more tells
  /// whether another may be left. Any thread, only while onPaint runs.
  void paintNextSector(bool& more);
  /// Draws one sector from its snapshot of static views when that still matches its draw
  /// list, else whole (collecting the snapshot again), and clears its dirty rectangle.
  CErrorCode renderSector(const CPointInt& index, CSector* sector);
  /// Asks the platform window to show every sector of the last frame's rendered list again.
  void showRenderedSectors();
  // Hands the root view's colour to the platform window for what lies outside the interface
  // (a host's window larger than the editor).
  void showBackgroundColor();
  /// Asks the platform window to show the sector at index again (top-down window pixels).
  void invalidateSector(const CPointInt& index);

  // ---- state ----

  /// The root view, the renderer's parent (the window view); null before init.
  CView* getRootView() const noexcept { return rootView; }
  CSectorMap* getSectorMap() const noexcept { return sectorMap; }
  /// The window view's "unique-name" as init read it.
  const CString& getUniqueName() const noexcept { return uniqueName; }
  /// The platform window; null while the window is not created.
  CPlatformWindow* getPlatformWindow() const noexcept { return platformWindow; }
  /// The content view of the window (inside the host's window or of the own window); null
  /// while the window is not created.
  CWindowContentView* getContentView() const noexcept {
    return embeddedView ? embeddedView.get() : topLevelWindow ? &topLevelWindow->getContent() : nullptr;
  }
  /// The native window the main window is a child of; null otherwise.
  void* getHostWindow() const noexcept { return hostWindow; }
  CUpdateTimer* getAutoClickTimer() const noexcept { return autoClickTimer; }
  CUpdateTimer* getDeactivateTimer() const noexcept { return deactivateTimer; }
  CUpdateTimer* getRenderTimer() const noexcept { return renderTimer; }
  /// The drawing threads.
  const CWorkerThreadPool& getWorkers() const noexcept { return workers; }
  bool getIsWindowCreated() const noexcept { return isWindowCreated; }
  /// Set once the window has performed its close.
  bool getIsWindowClosed() const noexcept { return isWindowClosed; }
  bool getIsEmbedded() const noexcept { return isEmbedded; }
  bool getIsMainWindow() const noexcept { return isMainWindow; }
  bool getIsPopupWindow() const noexcept { return isPopupWindow; }
  bool getIsHelperWindow() const noexcept { return isHelperWindow; }
  bool getIsWindowPositionStored() const noexcept { return isWindowPositionStored; }
  bool getIsWindowPositionStoredGlobally() const noexcept { return isWindowPositionStoredGlobally; }
  /// Size or origin changed and must still reach the platform window.
  bool getIsBoundsUpdatePending() const noexcept { return isBoundsUpdatePending; }
  /// A "mouse-move" reached the window (its position is stored only then).
  bool getHasMouseMoved() const noexcept { return hasMouseMoved; }
  /// Records that a mouse move reached the window; the input dispatch calls it.
  void markMouseMoved() noexcept { hasMouseMoved = true; }
  /// Frames rendered since init.
  int getFrameCounter() const noexcept { return frameCounter; }
  /// The origin the window is to have.
  CPoint getOrigin() const noexcept { return CPoint(originX, originY); }
  /// The origin the window was opened with ("window-x", "window-y" of the root view).
  CPoint getWindowXY() const noexcept { return CPoint(windowX, windowY); }
  /// The shared window data of the interface; null when it cannot be found (logged).
  CWindowSharedData* getSharedData();
  /// The interface's global settings ("ui.global-settings"); null when they cannot be found
  /// (logged).
  CGlobalSettings* getGlobalSettings();

  /// Told the new size (pixels) each time the platform window takes a size other than the one
  /// it had; main thread.
  using CSizeListener = void (*)(void* context, int width, int height);
  /// Installs the listener with its context (null: none); the editor view uses it to ask the
  /// host for a frame of the window's size.
  void setSizeListener(CSizeListener listener, void* context) noexcept {
    sizeListener = listener;
    sizeListenerContext = context;
  }

 private:
  // Puts the screen point (x, y) into out as "x" and "y" relative to the total rectangle of view,
  // which lies in window.
  static void putViewCoords(CEventParams& out, CWindowRenderer& window, const CView& view, double x, double y);
  // A key event: the modifiers go to the input record; unless the window is blocked the key to
  // the focused view.
  CErrorCode handleKey(CEventParams& params, bool isPress);
  // Steps 5 to 15 of a button event, once the press and release are paired. isLost: a release
  // whose place is unknown (see onMouseButton).
  CErrorCode dispatchMouseButton(CEventParams& params, int button, bool isDown, bool isLost);
  // The release of the held button, which never reached the interface, as a release with
  // "is-release-lost" set; press carries the button's parameters (its "button" and "xbutton").
  CErrorCode endLostRelease(CEventParams& press);

  // Makes the platform window of width × height and, for popups and helper windows, the
  // popup-position timer.
  CErrorCode createPlatformWindow(double width, double height);
  CErrorCode createPopupPositionTimer();
  // Removes the popup record of the root view's "window-tag" from the main window's root view
  // when it names this window.
  void forgetPopupRecord();
  // Takes the window off the screen without a "close-window" from its content view.
  void releasePlatformWindow();
  // Whether the view under the mouse lies in this window.
  bool holdsHoverView(const CWindowSharedData& shared) const;
  // After a close that took the keys with it: the parent window has them when it takes keys.
  void handKeysToParent();
  // Subscribes or unsubscribes the handler event to the "tick" of timer, when there is one.
  void listenTimer(CUpdateTimer* timer, const char* handlerEvent);
  void unlistenTimer(CUpdateTimer* timer);
  // The opener view of the window (root view's "opener"); null without one.
  CView* findOpener() const;
  // The key and store of the stored position; false (with the log line) when the parent
  // window has no "window-position-id". withIdCheck fails without an own id.
  CErrorCode getWindowPositionKey(bool withIdCheck, CString& key, bool& isKnown) const;
  // The origin of the parent window, measured afresh; the main display's corner without one.
  CPoint getParentOrigin() const;
  // Sets "x" and "y" from the origin, without handlers.
  CErrorCode publishOrigin();
  // Moves the origin of a window of its own that opens inside the work area of a screen: a
  // restored position as little as it can, and where it covers the editor beside the editor
  // where there is room; else into the work area of the screen of what it must leave visible:
  // a dialog beside the editor (and beside the window that opened it), an on-screen keyboard
  // beside the dialog of its field, else off its field.
  CErrorCode placeInWorkArea();
  // Moves a restored position into the work area of the screen it falls on, as little as it can.
  CErrorCode keepRestoredPositionInWorkArea(double width, double height);
  // The screen rectangle of a view in its window, and the visible area of that window's
  // screen; false without window or screen.
  static bool getViewAndDesktopRect(const CView& view, CRectangle& desktop, CRectangle& viewRect);

  // First, right after the idle tick listener base that a passed tick reaches it through: what
  // a passed tick advances. frameClock is the shared data the last frame advanced, for the
  // ticks that pass after it: they pass only while its update timer group, a child of it, lives.
  int frameCounter = 0;
  CWindowSharedData* frameClock = nullptr;
  CSizeListener sizeListener = nullptr;
  void* sizeListenerContext = nullptr;
  // Set by every mouse move the window handles.
  bool hasMouseMoved = false;
  // The user moved the window (a drag ended away from where it started): only then is its
  // position worth storing.
  bool isMovedByUser = false;
  bool isBoundsUpdatePending = false;
  // The last createWindow took a stored position.
  bool isPositionRestored = false;

  // The window inside the host's window, or the own window; one of them while the window is
  // created.
  std::unique_ptr<CWindowContentView> embeddedView;
  std::unique_ptr<CWindowTopLevel> topLevelWindow;
  // The platform window of either (not owned).
  CPlatformWindow* platformWindow = nullptr;
  void* hostWindow = nullptr;
  CPoint ownerWindowPos;
  double autoClickDeadline = 0;
  double focusLossGuardTime = 0;
  cptr<CUpdateTimer*> autoClickTimer;
  cptr<CUpdateTimer*> deactivateTimer;
  bool isHelperWindow = false;
  bool isEmbedded = false;
  bool isMainWindow = false;
  bool isHoverActive = false;
  bool isPopupWindow = false;
  bool isClosePending = false;
  bool isWindowCreated = false;
  bool isWindowClosed = false;
  bool isWindowPositionStored = false;
  bool isWindowPositionStoredGlobally = false;
  CSendRoute renderRoute;  // to the listeners of "render"
  CListenerPresence renderListeners;  // of "render"
  cptr<CUpdateTimer*> renderTimer;
  CView* rootView = nullptr;
  CSectorMap* sectorMap = nullptr;
  double actualOriginX = 0, actualOriginY = 0;
  double windowX = 0, windowY = 0;
  double originX = 0, originY = 0;
  CTarget<CWindowSharedData*> sharedData;
  CTarget<CGlobalSettings*> globalSettings;
  CString uniqueName;
  CWorkerThreadPool workers;
  // The frame's hand-out: the first sectorsToDraw entries of the rendered list, taken in order;
  // during a paint the paint's list onto paintSurface instead (paintSurface set).
  std::atomic<int> sectorsTaken{0};
  int sectorsToDraw = 0;
  CArray<CPointInt, 32> paintList;
  CViewSurface* paintSurface = nullptr;
};

}  // namespace qen
