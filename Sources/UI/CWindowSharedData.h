#pragma once
// What all windows of one interface share (tag "ui:window-shared-data", the interface's object
// "ui.window-shared-data"): the registered windows, the view roles (hover with its chain of
// parents, focus, click, intercept, hint) with the events their changes send, hit testing
// across windows, modal blocking and the status line, the window roles (main, popup, really
// focused), the requests to its window opener and closer with the popup counter, the
// update-timer groups, the frame clock and the nested event pump.
//
// Every role that names a view or a window holds its full name and is looked up again on
// every read, with a class check: a released object drops out of its role by itself, and no
// role keeps an object alive. Main thread only, except the class-wide list and pump flag,
// which WinSharedDatasSync guards.
#include "Core/CArray.h"
#include "Core/CHostHeldCount.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"
#include "Core/CTarget.h"
#include "UI/CHIDInfo.h"

namespace qen {

class CUpdateTimer;
class CUpdateTimerGroup;
class CView;
class CWindowCloser;
class CWindowOpener;
class CWindowRenderer;

class CWindowSharedData : public CObject {
 public:
  /// A new shared data: every role empty, no windows, no timer groups, the held button 63
  /// ('?'), the clock not started. Its creator row uses CObject's handlers.
  static CObject* create();

  CWindowSharedData();
  ~CWindowSharedData() override;

  /// The shared window data "ui.window-shared-data" of the interface that object belongs to;
  /// null, without a log line, when there is none (any more): for release paths.
  static CWindowSharedData* findFrom(const CObject& object);

  /// After CObject's: binds the children ".window-opener" and ".window-closer" and enters the
  /// object in WinSharedDatas.
  CErrorCode initChilds() override;
  /// Leaves WinSharedDatas, lets go of the opener and closer, ends the file dialogs this
  /// interface asked for, then gives up the subscriptions.
  void releaseListeners() override;

  // ---- windows ----

  /// Appends the window's full name (also when it is there already) and updates the modal
  /// blocking; returns its error.
  CErrorCode registerWindow(CWindowRenderer* window);
  /// Removes the first entry of the window's name, updates the modal blocking (its error is
  /// returned, and the rest skipped) and forgets the main window when it was this one.
  CErrorCode unregisterWindow(CWindowRenderer* window);
  /// The first registered window whose unique name is uniqueName; null when none.
  CWindowRenderer* findWindow(const CString& uniqueName) const;
  /// The full names of the registered windows, in registration order.
  const CStructArray<CString, 32>& getRegisteredWindows() const noexcept { return registeredWindows; }
  /// The view at (x, y), screen pixels: of the unblocked registered windows that contain the
  /// point the frontmost; none within its window view's inner borders and the pixel inside
  /// them; the sector map's view there (with forHint the view whose hint applies). Null for none.
  CView* getViewAt(double x, double y, bool forHint) const;

  // ---- view roles ----

  /// Makes view (null: none) the view under the mouse: views that leave the chain of it and
  /// its parents get "mouse-exit" (innermost first), enabled views that join it "mouse-enter",
  /// and every parent of the new view "mouse-top-exit". A call from a handler of a running
  /// change runs after it, with the last view asked for. The first handler error ends the
  /// change (the flag cleared, a waiting request dropped) and is returned.
  CErrorCode setHoverView(CView* view);
  /// The full names of the view under the mouse and its parents up to the root, innermost first.
  const CStructArray<CString, 32>& getHoverChain() const noexcept { return hoverChain; }
  /// Moves the keyboard focus to view (null: none) of window: the old view gets "blur" (not
  /// when disabled or when its window has left), a focusable enabled view gets "focus" with the
  /// Int "is-tab"; the focused window becomes window. Ignored while a change runs; the first
  /// handler error ends the change (the flag cleared) and is returned. With no view taking
  /// the focus the keyboard hook names window when it takes keys itself (a dialog that answers
  /// Escape or Return, CWindowRenderer::getTakesKeys), else nothing.
  CErrorCode setFocusedView(CWindowRenderer* window, CView* view, bool isTab);
  /// Gives the keys to window (null: nobody) with no view focused, without "blur" or "focus":
  /// the window that held them is closing and its views are going with it.
  void setKeyWindow(CWindowRenderer* window);
  /// The view with the keyboard focus and its window; null when none.
  CView* getFocusedView() const;
  CWindowRenderer* getFocusedWindow() const;
  /// The view that took the last button press (null: none); no event.
  void setClickedView(CView* view);
  CView* getClickedView() const;
  /// The view that intercepts the mouse (null: none); no event.
  void setInterceptingView(CView* view);
  CView* getInterceptingView() const;
  /// Shows the hint of view (null: none) in the status line of window, or, without one, of the
  /// view's window, else of the window that showed the last hint; returns the status error.
  CErrorCode setHintView(CView* view, CWindowRenderer* window);
  CView* getHintView() const;
  CWindowRenderer* getHintWindow() const;

  // ---- window status and roles ----

  /// Blocks ("is-blocked" 1 on the window view) every registered window outside the last
  /// registered modal window, unblocks all others, then with a modal window clears hint and
  /// hover. A registered window that cannot be found ends it with the look-up error.
  CErrorCode updateModalWindowBlocking();
  /// Holds (isHeld) or frees the registered window of the full name for a file chooser tied to
  /// it: a held window is blocked as one outside a modal window is, until every chooser that
  /// held it has freed it. Returns the error of updateModalWindowBlocking.
  CErrorCode holdWindowForChooser(const CString& windowName, bool isHeld);
  /// Sets the "title" of the hint window's status object (named by its window view's
  /// "window-status-path") to the hint of the hint view or its nearest parent that has one.
  /// Nothing without hint window; fails when the status object is missing.
  CErrorCode updateWinStatus();
  void setMainAppWindow(CWindowRenderer* window);
  CWindowRenderer* getMainAppWindow() const;
  /// Records the open popup window and the object that owns it (nulls clear).
  void setPopupWindow(CObject* owner, CWindowRenderer* window);
  CWindowRenderer* getPopupWindow() const;
  /// The popup window's window view; null without popup window.
  CObject* getPopupView() const;
  /// The object that owns the open popup; null when none.
  CObject* getPopupOwner() const;
  void setRealFocusedWindow(CWindowRenderer* window);
  CWindowRenderer* getRealFocusedWindow() const;

  // ---- opening and closing windows ----

  /// Hands the request unchanged to the window opener (CWindowOpener::openWindowDelayed),
  /// whose error is returned; fails when the interface has no window opener.
  CErrorCode openWindowDelayed(const CString& parentName, const CString& templateTag, const CString& childName,
                               const CEventParams& params, const CString& waitForName, bool isShowError);
  /// Starts a close queue on the window closer with the window as target, adds the root view of
  /// every registered window that is the window's root view or lies inside it (the modal ones
  /// first, then the others, each from the most recently registered to the oldest) and runs
  /// the queue. A registered window that cannot be found fails with its look-up error before
  /// any queue is started; fails when the interface has no window closer.
  CErrorCode prepareCloseWindow(CWindowRenderer* window);
  /// The next popup number: 1 for the first popup of the interface, then 2, 3 ...
  int takePopupNumber() noexcept { return ++popupCounter; }
  /// The number of the popup named last ("popup-" and the number); 0 before the first.
  int getPopupCount() const noexcept { return popupCounter; }
  /// The window opener and closer children; null when the interface has none.
  CWindowOpener* getWindowOpener();
  CWindowCloser* getWindowCloser();

  // ---- input fields the windows read and write ----

  /// The input-device record of the interface.
  CHIDInfo& getHIDInfo() noexcept { return hidInfo; }

  /// The code of the mouse button whose release is awaited ('L', 'R', ...); 63 ('?') for none.
  int heldButton = '?';
  /// The held press was a Control+click taken as a right click.
  bool isRightClickSimulated = false;

  // ---- update timers, frame clock, event pump ----

  /// Adds the timer to the group of its interval, making the group from the run-time template
  /// "ui:update-timer-group" when there is none; an error of the making is returned and
  /// nothing kept.
  CErrorCode addUpdateTimer(CUpdateTimer* timer);
  /// Removes the timer from the group of its interval (nothing when none); a group left empty
  /// is released, after its tick when it is ticking.
  void removeUpdateTimer(CUpdateTimer* timer);
  /// Forgets the group, which is being released (by the release of this object's tree, before
  /// timers released after it ask for their group).
  void forgetUpdateTimerGroup(const CUpdateTimerGroup* group);
  /// The group of an interval in milliseconds; null when none.
  CUpdateTimerGroup* getUpdateTimerGroup(int intervalMs) const;
  /// Number of timer groups.
  int getUpdateTimerGroupCount() const noexcept { return timerGroups.count; }

  /// Advances the frame clock: 0 at the first call, then the seconds since it on the main
  /// loop's clock. Returns the frame time.
  double updateTime();
  /// What every frame does first, drawn or not: advances the frame clock to `now` (seconds of
  /// the main loop's clock) and takes the pointer's position as the last event's.
  void advanceFrame(double now) {
    isFrameClockAsleep = false;
    updateTime(now);
    hidInfo.lastEventPos = hidInfo.mousePos;
  }
  /// Seconds of the frame clock at the last updateTime; 0 before the first. While the frames
  /// sleep, the main loop's clock read now, so that what an input starts between frames (a
  /// transition, a deadline) starts at the time it came, as when frames passed at their rate.
  double getFrameTime() const noexcept { return isFrameClockAsleep ? getSleepingFrameTime() : frameTime; }
  /// The frames stop until the next advanceFrame: getFrameTime follows the main loop's clock.
  void sleepFrameClock() noexcept { isFrameClockAsleep = isClockStarted; }

  /// The nested event pump of long operations on the main thread: runs up to count events of
  /// the main loop (one pump each), the first waited for when wait is set and the loop can
  /// wait, and returns whether every interface still has an open window. Returns true at once
  /// when called from inside an event it runs.
  static bool processApplicationEvents(bool wait, int count);

  /// Every shared data whose children are built and whose listeners are not released.
  static CStaticKeptWhileHostHeld<CArray<CWindowSharedData*, 32>> WinSharedDatas;
  /// Guards WinSharedDatas and IsProcessingEvents.
  static CStaticKeptWhileHostHeld<CSyncObject> WinSharedDatasSync;
  /// True while processApplicationEvents runs an event.
  static bool IsProcessingEvents;

 private:
  CView* findView(const CString& name) const;
  CWindowRenderer* findWindowRenderer(const CString& name) const;
  static const CString& nameOf(const CObject* object);
  // The body of setHoverView between setting and clearing the busy flag.
  CErrorCode changeHover(CView* view);
  // The body of setFocusedView between setting and clearing the busy flag.
  CErrorCode changeFocus(CWindowRenderer* window, CView* view, bool isTab);
  // Names window in the keyboard hook when it takes keys with no view focused, else nobody.
  void hookKeyWindow(CWindowRenderer* window);
  // Runs event on every view of names that still resolves (and is not skip).
  CErrorCode runOnViews(const CStructArray<CString, 32>& names, const char* event, const CView* skip);
  // True when some registered window of this interface resolves and is open.
  bool hasOpenWindow() const;

  // updateTime with the main loop's clock read.
  double updateTime(double now) {
    if (!isClockStarted) {
      clockStart = now;
      isClockStarted = true;
    }
    frameTime = now - clockStart;
    return frameTime;
  }

  // getFrameTime while the frames sleep.
  double getSleepingFrameTime() const noexcept;

  // What a frame advances, together (one or two cache lines) for the ticks that pass.
  bool isFrameClockAsleep = false;
  double frameTime = 0;
  double clockStart = 0;
  bool isClockStarted = false;
  CHIDInfo hidInfo;

  CString clickedView;
  CString focusedView;
  CString focusedWindow;
  CMap<int, cptr<CUpdateTimerGroup*>> timerGroups;
  CString hintView;
  CString hintWindow;
  CStructArray<CString, 32> hoverChain;
  CString interceptingView;
  bool isHoverBusy = false;
  bool isHoverPending = false;
  bool isFocusBusy = false;
  CString mainAppWindow;
  CString popupOwner;
  CString popupWindow;
  CString pendingHoverView;
  CString realFocusedWindow;
  int popupCounter = 0;
  CStructArray<CString, 32> registeredWindows;
  /// Windows held by file choosers, once per chooser.
  CStructArray<CString, 32> chooserHeldWindows;
  CTarget<CWindowCloser*> windowCloser;
  CTarget<CWindowOpener*> windowOpener;
};

}  // namespace qen
