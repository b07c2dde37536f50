#pragma once
// Real windows for the window tests: concrete views whose roots carry a window renderer, the
// update timers with their run-time templates, headless platform windows and a main loop whose
// clock the test sets, and a view that records the input events the shared window data sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CViewTestSupport.h"
#include "Core/CTimer.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "Platform/CManualMainLoopDriver.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace qen::test {

/// A drawn view that records "name event" for the hover and focus events it gets (name is its
/// own name), fails the event its "fail-on" names, and runs Hook inside each of them.
class CEventView : public CDrawnView {
 public:
  static CObject* create() { return new CEventView; }

  CErrorCode onMouseEnter() override { return record("mouse-enter"); }
  CErrorCode onMouseExit() override { return record("mouse-exit"); }
  CErrorCode onMouseTopExit() override { return record("mouse-top-exit"); }
  CErrorCode onBlur() override { return record("blur"); }
  CErrorCode onFocus(CEventParams& params) override {
    auto tab = params.find("is-tab");
    const bool isInt = tab != params.end() && tab.value().getType() == CAttribute::Int;
    return record(isInt ? ("focus " + std::to_string(tab.value().getInt(-1))).c_str() : "focus ?");
  }

  /// What the views recorded, in order.
  static inline std::vector<std::string> Events;
  /// Runs inside every recorded event (after recording), with the view and the event.
  static inline std::function<void(CEventView&, const std::string&)> Hook;

 private:
  CErrorCode record(const char* event) {
    const std::string name = CRecorder::text(getName());
    Events.push_back(name + " " + event);
    if (Hook) Hook(*this, event);
    if (CRecorder::text(getStringAttribute("fail-on")) == event)
      return QEN_ERR({}, getFullName(), "@qenstr_Test_event_Failed The view refused '%1'.", CString(event));
    return {};
  }
};

/// An event view.
inline markup::Node eventView(std::string name, int x, int y, int width, int height, Attributes more = {},
                              std::vector<markup::Node> children = {}) {
  return node("test:events", std::move(name), overlayAt(x, y, width, height, more), std::move(children));
}

/// The run-time templates of the timers, as the interface's mark-up gives them.
inline std::vector<markup::Node> timerTemplates() {
  return {markup::Node{"template", "ui:update-timer-group", {{"interval", ""}, {"timer-tag", "core:timer"}}, {}, true,
                       "ui:update-timer-group"},
          markup::Node{"template", "ui:update-timer", {}, {}, true, "ui:update-timer"}};
}

/// The drawing threads of a test window unless a test names its own: none, or the count that the
/// environment variable KADRIN_TEST_RENDER_THREADS gives (set it to 4 for a thread-sanitizer run,
/// so that every window test also draws its sectors on several threads at once).
inline std::string defaultRenderThreads() {
  const char* threads = std::getenv("KADRIN_TEST_RENDER_THREADS");
  return threads && *threads ? threads : "0";
}

/// A window renderer as the window templates give it: the default drawing threads unless more says, the
/// frame rate 60, "is-blocked" following its window view, and its timers "auto-click-timer",
/// "cursor-timer" and "render-timer" (with "deactivate-timer" for a popup).
inline markup::Node renderer(Attributes more = {}, bool popup = false) {
  std::vector<markup::Node> timers = {
      node("ui:update-timer", "auto-click-timer", {{"fps", "{*/^ fps}"}, {"order-asc", "0"}}),
      node("ui:interval-timer", "cursor-timer", {{"interval", "0.3"}, {"update-timer", ".update-timer"}},
           {node("ui:update-timer", "update-timer", {{"fps", "60"}})}),
      node("ui:update-timer", "render-timer", {{"fps", "{*/^ fps}"}, {"order-asc", "1000"}})};
  if (popup) timers.push_back(node("ui:update-timer", "deactivate-timer", {{"fps", "{*/^ fps}"}, {"order-asc", "0"}}));
  return node("ui:window-renderer", "window-renderer",
              with({{"num-threads", defaultRenderThreads()},
                    {"fps", "60"},
                    {"is-blocked", "{*/^ is-blocked}"},
                    {"timer-tag", "ui:update-timer"}},
                   more),
              std::move(timers));
}

/// A window: an event-recording root view of width × height at (x, y) of the screen with the
/// palette "test" and the alignment "bottom" (unless more gives one), its renderer first, then
/// children.
inline markup::Node windowNode(std::string name, int x, int y, int width, int height, Attributes more = {},
                           std::vector<markup::Node> children = {}, Attributes rendererMore = {}) {
  bool popup = false, aligned = false;
  for (const auto& [key, value] : more) {
    if (key == "is-popup-window") popup = value == "true";
    if (key == "window-alignment") aligned = true;
  }
  if (!aligned) more.push_back({"window-alignment", "bottom"});
  children.insert(children.begin(), renderer(std::move(rendererMore), popup));
  return node("test:events", std::move(name),
              with({{"is-root-view", "true"}, {"palette", "test"}, {"width", std::to_string(width)},
                    {"height", std::to_string(height)}, {"window-x", std::to_string(x)}, {"window-y", std::to_string(y)}},
                   more),
              std::move(children));
}

/// Concrete views with real windows under "ui", after the timer templates; a manual main loop
/// at t = 100 s serves the timers, the event bridge and the headless windows.
class WindowFixture : public ConcreteViews {
 protected:
  WindowFixture() : driver(new CManualMainLoopDriver), loop(std::unique_ptr<CMainLoopDriver>(driver)), scoped(loop) {
    withStandInWindow = false;
    driver->setTime(100.0);
  }

  void SetUp() override {
    ConcreteViews::SetUp();
    CEventView::Events.clear();
    CEventView::Hook = nullptr;
    addCreator("core:timer", &CTimer::create, &CTimer::registerHandlers);
    addCreator("test:events", &CEventView::create, &CView::registerHandlers);
    addCreator("ui:interval-timer", &CIntervalTimer::create, &CIntervalTimer::registerHandlers);
    addCreator("ui:update-timer", &CUpdateTimer::create, &CUpdateTimer::registerHandlers);
    addCreator("ui:update-timer-group", &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerHandlers);
    addCreator("ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::registerHandlers);
  }
  void TearDown() override {
    CEventView::Hook = nullptr;
    ConcreteViews::TearDown();
  }

  /// Loads the nodes after the timer templates; returns the error.
  CErrorCode loadWindows(std::vector<markup::Node> nodes) {
    std::vector<markup::Node> all = timerTemplates();
    all.insert(all.end(), nodes.begin(), nodes.end());
    return load(std::move(all));
  }
  /// Loads the nodes after the timer templates, expects success and forgets the log and the
  /// events of the load.
  void buildWindows(std::vector<markup::Node> nodes) {
    CErrorCode err = loadWindows(std::move(nodes));
    ASSERT_FALSE(err) << lines(err);
    log.clear();
    CEventView::Events.clear();
  }
  /// The renderer of the window view of that full name.
  CWindowRenderer* rendererOf(const std::string& windowView) const {
    return get<CWindowRenderer>(windowView + ".window-renderer");
  }
  /// The event view of that full name.
  CEventView* view(const std::string& name) const { return get<CEventView>(name); }
  /// Moves the clock by seconds and pumps the loop once.
  void pumpAfter(double seconds) {
    driver->advance(seconds);
    loop.pump();
  }
  /// The events recorded since the last call.
  std::vector<std::string> takeEvents() {
    std::vector<std::string> events;
    events.swap(CEventView::Events);
    return events;
  }

  CManualMainLoopDriver* driver;  // owned by loop
  CMainLoop loop;
  CMainLoop::CScopedMain scoped;
};

}  // namespace qen::test
