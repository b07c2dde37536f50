/*
 * Runs a progress window for a long operation on the main thread. createProgressBar collects the
 * title, the opener and the window origin into event params and builds the child from the
 * "ui:progress-bar" template. initChilds then binds the two bar fills. The operation reports
 * through setCurrentProgress, which writes the bar and pumps pending application events, so the
 * window's Pause and Cancel buttons can change isPaused and isCancelled. A reference-counted
 * released flag, set in releaseListeners, tells the pump and every other holder that the window is
 * gone.
 */
#include "UI/Controls/CProgressBar.h"

#include <cmath>

#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace qen {

namespace {

// Events one batch of the pump runs at most.
constexpr int PumpBatch = 10;

}  // namespace

CObject* CProgressBar::create() { return new CProgressBar; }

void CProgressBar::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regEvent("cancel", &_onCancel);
  handlers.regEvent("pause", &_onPause);
}

CErrorCode CProgressBar::createProgressBar(CView* view, CProgressBar*& out, const CString& title, bool doShowPauseButton,
                                           bool doShowOverallProgress) {
  CEventParams params;
  params["title"].assignOptimal(title);
  params["opener"].assignOptimal(view->getFullName());
  cptr<CWindowRenderer*> window;
  CView* root = view->getRootCView();
  // A view without a root view searches from itself for the window.
  CObject* finder = root ? static_cast<CObject*>(root) : view;
  if (auto err = finder->findObjectByAttr(window, CString("window"), true))
    return QEN_ERR(std::move(err), view->getFullName(), "");
  params["window-x"] = window->getDoubleAttribute("actual-x");
  params["window-y"] = window->getDoubleAttribute("actual-y");
  params["do-show-overall-progress"].assignOptimal(CString(doShowOverallProgress ? "true" : "false"));
  params["do-show-pause-button"].assignOptimal(CString(doShowPauseButton ? "true" : "false"));
  // Cleared first, so the caller never keeps a pointer from before this call.
  out = nullptr;
  if (auto err = view->createChild(out, CString("ui:progress-bar"), CString("progress-bar"), true, &params))
    return QEN_ERR(std::move(err), view->getFullName(), "");
  return {};
}

CProgressBar::CProgressBar() : releasedFlag(new CReleasedFlag(false)) {}

CProgressBar::~CProgressBar() {
  currentBarFill.reset();
  overallBarFill.reset();
  // The window's own holder is dropped last; holders made by shareReleasedFlag keep the flag alive
  // after this.
  releasedFlag.reset();
}

CErrorCode CProgressBar::initChilds() {
  if (auto err = CWinDrag::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  isCancelled = false;
  isPaused = false;
  currentBarFill.bindRequired(this, CString(), CString(), nullptr, CString("path-current-bar-fill"));
  overallBarFill.bindRequired(this, CString(), CString(), nullptr, CString("path-overall-bar-fill"));
  return {};
}

void CProgressBar::releaseListeners() {
  // Set before the listeners go, so a pump returning into setCurrentProgress sees the release
  // through its own holder.
  releasedFlag->set(true);
  CWinDrag::releaseListeners();
}

CErrorCode CProgressBar::onCancel() {
  isCancelled = true;
  // Clearing the pause lets the paused wait in setCurrentProgress end on the next batch.
  isPaused = false;
  return {};
}

CErrorCode CProgressBar::onPause() {
  isPaused = !isPaused;
  return {};
}

CErrorCode CProgressBar::setCaption(const CString& text) {
  if (auto err = setAttribute("current-caption", text, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CString CProgressBar::formatPercent(double fraction) {
  CString text;
  // 0.5 gives 500000, shown as "50.0000%"; 0.123456 gives 123456, shown as "12.3456%".
  text.convertIntToStringDec(std::llround(fraction * 1000000.0), 4);
  text.append("%");
  return text;
}

CErrorCode CProgressBar::writeBar(CTarget<CView*>& bar, double fraction) {
  CView* fill = bar.access();
  // An unbound fill writes nothing and is not an error.
  if (!fill) return {};
  if (auto err = fill->setAttribute("width", formatPercent(fraction), true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool CProgressBar::pumpBatch(const CReleasedFlag& released, bool wait) {
  // Runs up to PumpBatch events; when wait is true it first blocks until one arrives.
  const bool isEveryWindowOpen = CWindowSharedData::processApplicationEvents(wait, PumpBatch);
  // The batch may have released this window: nothing of it may be touched then.
  if (released.get()) return false;
  // A closed interface window cancels the operation and ends any pause, so the paused loop cannot
  // spin forever.
  if (!isEveryWindowOpen) {
    isCancelled = true;
    isPaused = false;
  }
  return true;
}

CErrorCode CProgressBar::setCurrentProgress(double fraction) {
  if (auto err = writeBar(currentBarFill, fraction)) return QEN_ERR(std::move(err), getFullName(), "");
  // A holder of our own: the window's may go with the window during the pump.
  const CReleasedFlag released(*releasedFlag);
  // Each paused batch waits for an event, so a pause costs no busy looping; a release during the
  // wait returns at once.
  while (isPaused)
    if (!pumpBatch(released, true)) return {};
  // The result is not needed: whether or not the window was released, nothing of it is touched
  // afterwards.
  pumpBatch(released, false);
  return {};
}

CErrorCode CProgressBar::setOverallProgress(double fraction) {
  if (auto err = writeBar(overallBarFill, fraction)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CProgressBar::close() {
  if (auto err = runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
