#pragma once
// The progress window of long operations on the main thread: a window-drag frame made from the
// run-time template "ui:progress-bar" with a current bar, an optional overall bar, a caption
// and Pause and Cancel. Each progress report pumps the interface's pending events, so the
// window stays responsive while the operation runs. The module's creators table has no row
// for it (this interface defines no progress window); an interface that defines the template
// registers the class under "ui:progress-bar".
//
// The operation's side, which createProgressBar's caller follows:
//   1. create the window and take a holder of its released flag (shareReleasedFlag);
//   2. per step: lock the flag; stop when it is set (the window is gone); otherwise report
//      (setCurrentProgress, setOverallProgress, setCaption) and read the flag again, and only
//      while it is still clear ask getIsCancelled; unlock;
//   3. at the end, while the flag is clear, close().
#include "Core/CPtrKeeper.h"
#include "Core/CRefCountVariable.h"
#include "Core/CTarget.h"
#include "UI/Controls/CWinDrag.h"

namespace qen {

/// See the file comment. Interface thread; only the released flag is shared with other threads.
class CProgressBar : public CWinDrag {
 public:
  /// Set (under its own mutex) once the window's listeners are released: the window is gone.
  using CReleasedFlag = CRefCountVariable<bool>;

  /// Creator for an interface that defines "ui:progress-bar".
  static CObject* create();
  /// CView's handlers, then the events "cancel" and "pause" of the window's buttons.
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onCancel(CObject* object) {
    if (auto err = static_cast<CProgressBar*>(object)->onCancel()) return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onPause(CObject* object) {
    if (auto err = static_cast<CProgressBar*>(object)->onPause()) return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  /// Opens the progress window as the child "progress-bar" of view, from the run-time template
  /// "ui:progress-bar", at the origin of view's window, with "title", "opener", "window-x",
  /// "window-y", "do-show-overall-progress" and "do-show-pause-button" given to it during its
  /// init. out is null when the template is missing or view's window cannot be found; a window
  /// whose building failed stays attached to view (see CObject::createChild).
  static CErrorCode createProgressBar(CView* view, CProgressBar*& out, const CString& title, bool doShowPauseButton,
                                      bool doShowOverallProgress);

  /// A window with its released flag: clear, one holder.
  CProgressBar();
  /// Gives up both bar references and the window's holder of the flag.
  ~CProgressBar() override;

  /// The view's step; running, neither cancelled nor paused; binds the bar fills named by
  /// "path-current-bar-fill" and "path-overall-bar-fill" (required).
  CErrorCode initChilds() override;
  /// Sets the released flag under its mutex, then releases the listeners.
  void releaseListeners() override;

  /// "cancel": the operation is to end (final); a pause ends with it.
  virtual CErrorCode onCancel();
  /// "pause": pauses or resumes the operation.
  virtual CErrorCode onPause();

  /// A new holder of the released flag, owned by the caller (the operation).
  CReleasedFlag* shareReleasedFlag() const { return new CReleasedFlag(*releasedFlag); }

  /// Writes "current-caption" (with its handler).
  CErrorCode setCaption(const CString& text);
  /// Shows fraction on the current bar ("width" as a percentage with four decimals), then pumps
  /// the interface's events: while paused, batches of up to 10 that wait for their first, until
  /// the pause ends; then one batch of up to 10 pending ones. A window of the interface that
  /// has gone cancels the operation. Returns at once, touching nothing of the window, when the
  /// window was released during the pump. A failed write is returned and pumps nothing.
  CErrorCode setCurrentProgress(double fraction);
  /// Shows fraction on the overall bar; pumps nothing.
  CErrorCode setOverallProgress(double fraction);
  /// Closes the window ("close-window" on itself).
  CErrorCode close();

  /// The text "width" gets for fraction: fraction × 1,000,000 rounded, shown with four decimals,
  /// then "%" (0.5 gives "50.0000%").
  static CString formatPercent(double fraction);

  bool getIsCancelled() const noexcept { return isCancelled; }
  bool getIsPaused() const noexcept { return isPaused; }

 private:
  // Writes the bar's "width" for fraction, with its handler.
  CErrorCode writeBar(CTarget<CView*>& bar, double fraction);
  // One batch of the pump; false when the window was released by it.
  bool pumpBatch(const CReleasedFlag& released, bool wait);

  CPtrKeeper<CReleasedFlag*> releasedFlag;
  CTarget<CView*> currentBarFill;
  bool isCancelled = false;
  bool isPaused = false;
  CTarget<CView*> overallBarFill;
};

}  // namespace qen
