#pragma once
// Windows whose views record the input the window delivers to them: every event view of the
// window fixture becomes an input view, which records its mouse, wheel, key, auto-click,
// close and popup events beside the hover and focus events, with the parameters it got.
// Helpers raise the window events as the content view will, with parameter maps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Platform/CDesktop.h"
#include "Platform/CHeadlessDesktop.h"
#include "Platform/CHeadlessWindow.h"
#include "WindowTestSupport.h"

namespace qen::test {

/// An event view (tag "test:events" in input tests) that also records "name event" for the
/// input events of a view, "auto-click" (registered for it as for a text view), "close-window"
/// and "popup-closed", keeps each recorded map, fails the event named by "fail-on", and answers
/// "is-text-view" as the text-view query.
class CInputView : public CEventView {
 public:
  static CObject* create() { return new CInputView; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent("auto-click", &_onAutoClick);
  }
  static CErrorCode _onAutoClick(CObject* object, CEventParams& params) {
    return static_cast<CInputView*>(object)->record("auto-click", &params);
  }

  CErrorCode init() override {
    if (auto err = CEventView::init()) return err;
    textView = getBoolAttribute("is-text-view");
    return {};
  }
  bool isTextView() const noexcept override { return textView; }

  CErrorCode onMouseCancel() override { return record("mouse-cancel", nullptr); }
  CErrorCode onMouseCancelR() override { return record("mouse-cancel-r", nullptr); }
  CErrorCode onMouseMove(CEventParams& p) override { return record("mouse-move", &p); }
  CErrorCode onMousePress(CEventParams& p) override { return record("mouse-press", &p); }
  CErrorCode onMousePressR(CEventParams& p) override { return record("mouse-press-r", &p); }
  CErrorCode onMouseRelease(CEventParams& p) override { return record("mouse-release", &p); }
  CErrorCode onMouseReleaseR(CEventParams& p) override { return record("mouse-release-r", &p); }
  CErrorCode onMouseWheel(CEventParams& p) override { return record("mouse-wheel", &p); }
  CErrorCode onMouseXButtonPress(CEventParams& p) override { return record("mouse-xbutton-press", &p); }
  CErrorCode onMouseXButtonRelease(CEventParams& p) override { return record("mouse-xbutton-release", &p); }
  CErrorCode onKeyPress(CEventParams& p) override { return record("key-press", &p); }
  CErrorCode onKeyRelease(CEventParams& p) override { return record("key-release", &p); }
  CErrorCode onCloseWindow() override { return record("close-window", nullptr); }
  CErrorCode onPopupClosed() override { return record("popup-closed", nullptr); }

  /// The maps of the recorded events that carry one, with the text recorded for them.
  static inline std::vector<std::pair<std::string, CEventParams>> Maps;

 private:
  CErrorCode record(const char* event, CEventParams* params) {
    const std::string text = CRecorder::text(getName()) + " " + event;
    Events.push_back(text);
    if (params) Maps.emplace_back(text, *params);
    if (Hook) Hook(*this, event);
    if (CRecorder::text(getStringAttribute("fail-on")) == event)
      return QEN_ERR({}, getFullName(), "@qenstr_Test_event_Failed The view refused '%1'.", CString(event));
    return {};
  }

  bool textView = false;
};

/// A window renderer that records "root.window event" for "close-window", "focus-lost" and
/// "perform-close-window"; it handles the last two and stops at the request to close, which
/// goes on to the interface's window closer.
class CRecordingWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CRecordingWindow; }
  CErrorCode onCloseWindow() override {
    record("close-window");
    return {};
  }
  CErrorCode onFocusLost() override {
    record("focus-lost");
    return CWindowRenderer::onFocusLost();
  }
  CErrorCode onPerformCloseWindow() override {
    record("perform-close-window");
    return CWindowRenderer::onPerformCloseWindow();
  }

 private:
  void record(const char* event) {
    CEventView::Events.push_back(CRecorder::text(getParent()->getName()) + ".window " + event);
  }
};

/// The window fixture with input views and recording renderers on a headless desktop of its own
/// (one screen of 1920 × 1080), and the window events of the content view.
class WindowInputFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    replaceCreator("test:events", &CInputView::create, &CInputView::registerHandlers);
    replaceCreator("ui:window-renderer", &CRecordingWindow::create, &CWindowRenderer::registerHandlers);
    CInputView::Maps.clear();
  }

  /// The shared window data of the last load.
  CWindowSharedData& data() const { return *sharedData(); }
  /// The renderer events go to unless a test names another: the window view "ui.main".
  CWindowRenderer* mainWindow() const { return rendererOf("ui.main"); }

  /// Raises event with params on window (mainWindow when null) and returns its error.
  CErrorCode raise(const char* event, CEventParams params = {}, CWindowRenderer* window = nullptr) {
    CWindowRenderer* target = window ? window : mainWindow();
    return target->runEvent(CString(event), params);
  }
  /// "mouse-button" at the screen point with the button code, down or up, plus more.
  CErrorCode button(double x, double y, int code, bool isDown, CEventParams more = {}, CWindowRenderer* window = nullptr) {
    more["x"] = x;
    more["y"] = y;
    more["button"] = code;
    more["is-button-down"] = isDown ? 1 : 0;
    return raise("mouse-button", std::move(more), window);
  }
  CErrorCode press(double x, double y, int code = 'L', CEventParams more = {}, CWindowRenderer* window = nullptr) {
    return button(x, y, code, true, std::move(more), window);
  }
  CErrorCode release(double x, double y, int code = 'L', CEventParams more = {}, CWindowRenderer* window = nullptr) {
    return button(x, y, code, false, std::move(more), window);
  }
  /// A left click (press and release) on the middle of the view of window, at its place on
  /// the headless screen.
  void clickOn(CWindowRenderer* window, const CView* target) {
    ASSERT_TRUE(window && target);
    auto* platform = dynamic_cast<CHeadlessWindow*>(window->getPlatformWindow());
    ASSERT_TRUE(platform);
    const double x = platform->getX() + target->getDrawOriginX() + target->getDrawSizeX() / 2;
    const double y = platform->getY() + target->getDrawOriginY() + target->getDrawSizeY() / 2;
    EXPECT_FALSE(press(x, y, 'L', {}, window));
    EXPECT_FALSE(release(x, y, 'L', {}, window));
  }
  /// "mouse-move" at the screen point, plus more.
  CErrorCode move(double x, double y, CEventParams more = {}, CWindowRenderer* window = nullptr) {
    more["x"] = x;
    more["y"] = y;
    return raise("mouse-move", std::move(more), window);
  }
  /// "key-press" of keycode with the modifiers.
  CErrorCode key(int keycode, bool isCtrl = false, bool isShift = false, bool isAlt = false) {
    CEventParams params;
    params["keycode"] = keycode;
    params["is-ctrl"] = isCtrl ? 1 : 0;
    params["is-shift"] = isShift ? 1 : 0;
    params["is-alt"] = isAlt ? 1 : 0;
    return raise("key-press", std::move(params));
  }

  /// The map of the last recorded event text ("view event"); fails the test when there is none.
  CEventParams mapOf(const std::string& text) const {
    for (auto it = CInputView::Maps.rbegin(); it != CInputView::Maps.rend(); ++it)
      if (it->first == text) return it->second;
    ADD_FAILURE() << "no map recorded for " << text;
    return {};
  }
  /// A parameter of the last map recorded for text, as a double (NaN when absent).
  double number(const std::string& text, const char* name) const {
    CEventParams map = mapOf(text);
    auto found = map.find(name);
    return found == map.end() ? std::nan("") : found.value().getDouble(std::nan(""));
  }
  /// The recorded events that are not hover events ("mouse-enter", "mouse-exit", "mouse-top-exit").
  std::vector<std::string> takeInput() {
    std::vector<std::string> input;
    for (const std::string& event : takeEvents()) {
      const bool isHover = event.find(" mouse-enter") != std::string::npos || event.find(" mouse-exit") != std::string::npos ||
                           event.find(" mouse-top-exit") != std::string::npos;
      if (!isHover) input.push_back(event);
    }
    return input;
  }
  /// Moves the main loop's clock by seconds and brings the shared window time up to it.
  void advanceTime(double seconds) {
    driver->advance(seconds);
    data().updateTime();
  }

 private:
  void replaceCreator(const char* tag, CObject* (*create)(), void (*reg)(CObjectHandlers&)) {
    auto found = CObject::Creators.find(CString(tag));
    if (found != CObject::Creators.end()) delete found.value().handlers;
    addCreator(tag, create, reg);
  }

 protected:
  CHeadlessDesktop desktop;
  CDesktop::CScopedBackend scopedDesktop{desktop};
};

}  // namespace qen::test
