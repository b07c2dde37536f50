#pragma once
// The window opener (tag "ui:window-opener", the child "window-opener" of the shared window
// data): makes windows from run-time templates a little after they are asked for. A request
// names the view that becomes the new window's parent, the template and the child's name, and
// optionally a window that must be gone first (the popup being replaced). Requests wait in a
// queue that is worked off at once and then on the ticks of an interval timer the opener keeps
// as its child while requests wait. Interface thread only.
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CStructArray.h"

namespace qen {

class CIntervalTimer;

class CWindowOpener : public CObject {
 public:
  /// One request.
  struct CQueueItem {
    /// Full name of the view that becomes the parent of the new window.
    CString parentName;
    /// The run-time template to make the window from, and the new child's name.
    CString templateTag;
    CString childName;
    /// The creation parameters handed to the template.
    CEventParams params;
    /// A creation failure is shown in an error window of the parent instead of returned.
    bool isShowError = false;
    /// The object that must be gone before the window is made; empty for none.
    CString waitForName;
    /// Main-loop seconds of the (last) request, and the opener's "wait-timeout" then.
    double queuedTime = 0;
    double waitTimeout = 0;
  };

  /// An opener with an empty queue and no timer.
  static CObject* create();
  /// CObject's handlers, then "update-timer".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onUpdateTimer(CObject* object);

  CWindowOpener();
  ~CWindowOpener() override;

  /// "update-timer" (also every tick of the timer): works off the queue. Each request whose
  /// awaited object is gone has its window made (doOpenWindow) and leaves the queue, failed or
  /// not; a request that waited longer than its time-out leaves it with nothing made. The first
  /// failure ends the pass and is returned, after the timer was brought in line with the queue.
  virtual CErrorCode onUpdateTimer();

  /// Queues a request and works the queue off at once. A waiting request of the same parent
  /// and template is replaced (and keeps its place) instead of a second one being queued.
  CErrorCode openWindowDelayed(const CString& parentName, const CString& templateTag, const CString& childName,
                               const CEventParams& params, const CString& waitForName, bool isShowError);
  /// Makes the timer child "update-timer" (from "interval-timer-tag", with "interval" =
  /// "update-interval" read as an integer) while requests wait, and lets it go when none do.
  CErrorCode checkTimerObject();
  /// Makes one window: the child of the parent view from the template with the parameters,
  /// then "popup-changed" on the parent's window for a popup window and "popup-created" on the
  /// parent. A parent that is gone or no view makes nothing and is no error. A window that
  /// fails to build is released again; with isShowError its failure is shown by the parent.
  CErrorCode doOpenWindow(const CQueueItem& item);

  /// The waiting requests, in order.
  const CStructArray<CPtrKeeper<CQueueItem*>, 32>& getQueue() const noexcept { return queue; }
  /// The timer child while requests wait; null otherwise.
  CIntervalTimer* getTimer() const noexcept { return timer; }

 private:
  // Seconds of the main loop's clock.
  static double now();

  CStructArray<CPtrKeeper<CQueueItem*>, 32> queue;
  CIntervalTimer* timer = nullptr;
  // Set while a tick of the timer is being handled: the timer cannot be deleted inside it.
  bool isInTimerTick = false;
};

}  // namespace qen
