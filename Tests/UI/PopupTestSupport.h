#pragma once
// Popup windows for the opener, closer and popup tests: the shared window data with its window
// opener and closer, the interval-timer template the opener drives itself with, small window
// templates (popup, local popup, plain window, error window, one that fails to build), a view
// that records the popup and close events it gets and answers the closer as told, and a
// renderer that records its closing events and closes as a window does.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "WindowTestSupport.h"

namespace qen::test {

/// What the popup views and closing windows recorded, as "name event ..." in order.
inline std::vector<std::string> PopupEvents;

/// A drawn view (tag "test:popup-view") that records "name event" for "popup-created" (with its
/// "window-tag", "window" and "is-local-popup"), "popup-closed", "popup-result" and
/// "pre-close-window", fails the event its "fail-on" names, and answers "pre-close-window" as
/// its "consent" says: "" confirms at once (as every view does), "later" does not answer,
/// "deny" denies at once.
class CPopupView : public CDrawnView {
 public:
  static CObject* create() { return new CPopupView; }

  CErrorCode onPopupCreated(CEventParams& params) override {
    if (auto err = record("popup-created", " " + CRecorder::text(params["window-tag"].getString()) + " " +
                                               CRecorder::text(params["window"].getString()) + " " +
                                               std::to_string(params["is-local-popup"].getInt(-1))))
      return err;
    return CView::onPopupCreated(params);
  }
  CErrorCode onPopupClosed() override { return record("popup-closed", ""); }
  CErrorCode onPopupResult(CEventParams& params) override {
    auto source = params.find("source");
    if (auto err = record("popup-result", source == params.end() ? "" : " " + CRecorder::text(source.value().getString())))
      return err;
    return CView::onPopupResult(params);
  }
  CErrorCode onPreCloseWindow(CEventParams& params) override {
    if (auto err = record("pre-close-window", " " + std::to_string(params["queue-id"].getInt(-1)))) return err;
    const std::string consent = CRecorder::text(getStringAttribute("consent"));
    if (consent == "later") return {};
    if (consent == "deny") return confirmCloseWindow(params, false, false);
    return CView::onPreCloseWindow(params);
  }

 private:
  CErrorCode record(const char* event, const std::string& details) {
    PopupEvents.push_back(CRecorder::text(getName()) + " " + event + details);
    if (CRecorder::text(getStringAttribute("fail-on")) == event)
      return QEN_ERR({}, getFullName(), "@qenstr_Test_event_Failed The view refused '%1'.", CString(event));
    return {};
  }
};

/// A window renderer that records "close-window", "perform-close-window", "popup-changed"
/// (with its "opener" and "popup") and "popup-close" as "<window view> event ...". Its
/// "close-window" asks the shared window data's closer, and its "perform-close-window" takes
/// the window down and releases the window view through the event bridge.
class CClosingWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CClosingWindow; }

  CErrorCode onCloseWindow() override {
    record("close-window");
    return getSharedData()->prepareCloseWindow(this);
  }
  CErrorCode onPerformCloseWindow() override {
    record("perform-close-window");
    if (auto err = destroyWindow(true)) return err;
    getRootView()->releaseBridged();
    return {};
  }
  CErrorCode onPopupChanged(CEventParams& params) override {
    record("popup-changed " + CRecorder::text(params["opener"].getString()) + " " +
           CRecorder::text(params["popup"].getString()));
    return {};
  }
  CErrorCode onPopupClose() override {
    record("popup-close");
    return {};
  }

 private:
  void record(const std::string& event) {
    PopupEvents.push_back(CRecorder::text(getRootView()->getName()) + " " + event);
  }
};

/// A template of name made from the node (its tag becomes the tag the template creates).
inline markup::Node templateOf(std::string name, markup::Node body) {
  return runtimeTemplate(std::move(name), std::move(body));
}

/// A window of popup views: the root view records and answers as a popup view does.
inline markup::Node popupWindowNode(std::string name, int x, int y, int width, int height, Attributes more = {},
                                    std::vector<markup::Node> children = {}) {
  markup::Node window = windowNode(std::move(name), x, y, width, height, std::move(more), std::move(children));
  window.tag = "test:popup-view";
  return window;
}

/// A popup view at (x, y) of its parent, of width × height, whose error window is
/// "ui:win-error-message".
inline markup::Node popupViewNode(std::string name, int x, int y, int width, int height, Attributes more = {},
                              std::vector<markup::Node> children = {}) {
  return node("test:popup-view", std::move(name),
              overlayAt(x, y, width, height, with({{"win-error-message-tag", "ui:win-error-message"}}, more)),
              std::move(children));
}

/// The templates of the popup tests: the opener's interval timer; "test:popup" (a popup
/// window), "test:local" (a local popup), "test:window" (neither), the error window
/// "ui:win-error-message" (with the default title "Error occured") and "test:broken" (an
/// object whose init fails).
inline std::vector<markup::Node> popupTemplates() {
  return {
      markup::Node{"template", "ui:interval-timer", {{"interval", "1.0"}, {"update-timer", ".update-timer"}},
                   {node("ui:update-timer", "update-timer", {{"fps", "60"}})}, true, "ui:interval-timer"},
      templateOf("test:popup", popupWindowNode("popup", 0, 0, 80, 40, {{"is-popup-window", "true"}})),
      templateOf("test:local", popupWindowNode("local", 0, 0, 80, 40, {{"is-local-popup", "true"}})),
      templateOf("test:window", popupWindowNode("window", 0, 0, 80, 40)),
      templateOf("ui:win-error-message",
                 popupWindowNode("error", 0, 0, 120, 60,
                                 {{"title", "Error occured"},
                                  {"title-message", ""},
                                  {"is-copy-to-clipboard-hidden", "0"},
                                  {"owner-window", ""}})),
      templateOf("test:broken", node("test:recorder", "broken", {{"fail", "1"}})),
  };
}

/// The window opener ("wait-timeout" 5 s, timer from "ui:interval-timer" at "update-interval"
/// "0.2", as the interface mark-up gives them) and closer of a shared window data.
inline std::vector<markup::Node> windowOpenerAndCloser() {
  return {node("ui:window-opener", "window-opener",
               {{"interval-timer-tag", "ui:interval-timer"}, {"update-interval", "0.2"}, {"wait-timeout", "5"}}),
          node("ui:window-closer", "window-closer")};
}

/// Real windows whose shared window data has its window opener ("wait-timeout" 5 s, timer
/// from "ui:interval-timer" at "update-interval" "0.2", as the interface mark-up gives them)
/// and closer, with the popup templates, popup views and closing windows.
class PopupFixture : public WindowFixture {
 protected:
  PopupFixture() { sharedDataChildren = windowOpenerAndCloser(); }
  void SetUp() override {
    WindowFixture::SetUp();
    PopupEvents.clear();
    addCreator("test:popup-view", &CPopupView::create, &CView::registerHandlers);
    addCreator("ui:window-closer", &CWindowCloser::create, &CWindowCloser::registerHandlers);
    addCreator("ui:window-opener", &CWindowOpener::create, &CWindowOpener::registerHandlers);
    addCreator("ui:window-renderer", &CClosingWindow::create, &CWindowRenderer::registerHandlers);
  }

  /// Builds the popup templates, then the nodes; forgets the log and the events of the load.
  void buildPopups(std::vector<markup::Node> nodes) {
    std::vector<markup::Node> all = popupTemplates();
    all.insert(all.end(), nodes.begin(), nodes.end());
    buildWindows(std::move(all));
    PopupEvents.clear();
  }
  /// The main window "ui.main" (400 × 300 at (50, 60)) with the popup view "btn" at (10, 20)
  /// of 100 × 30 and the popup view "other" at (10, 100) of 100 × 30, then more nodes.
  void buildMain(std::vector<markup::Node> more = {}, Attributes btn = {}) {
    std::vector<markup::Node> nodes = {popupWindowNode(
        "main", 50, 60, 400, 300, {}, {popupViewNode("btn", 10, 20, 100, 30, btn), popupViewNode("other", 10, 100, 100, 30)})};
    nodes.insert(nodes.end(), more.begin(), more.end());
    buildPopups(std::move(nodes));
  }

  CWindowOpener* opener() const { return get<CWindowOpener>("ui.window-shared-data.window-opener"); }
  CWindowCloser* closer() const { return get<CWindowCloser>("ui.window-shared-data.window-closer"); }
  CPopupView* popupView(const std::string& name) const { return get<CPopupView>(name); }
  /// Runs "popup-toggle" with the parameters on the view; returns the error.
  CErrorCode toggle(const std::string& viewName, const Attributes& parameters) {
    CEventParams params;
    for (const auto& [name, value] : parameters) params[CString(name.c_str())].assignOptimal(CString(value.c_str()));
    return get<CView>(viewName)->runEvent("popup-toggle", params);
  }
  /// The events recorded since the last call.
  std::vector<std::string> takePopupEvents() {
    std::vector<std::string> events;
    events.swap(PopupEvents);
    return events;
  }
};

}  // namespace qen::test
