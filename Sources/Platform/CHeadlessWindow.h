#pragma once
// The window backend of tests and of tools without a display: the framebuffer is a
// CMemorySurface, the position and stacking are only recorded, and a redisplay request runs the
// client's paint at the next pump of the main loop.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/CMemorySurface.h"
#include "Platform/CPlatformWindow.h"

namespace qen {

/// A window without a display. Main thread only.
class CHeadlessWindow final : public CPlatformWindow {
 public:
  /// The factory of headless windows: null when the framebuffer cannot be had (a negative
  /// side, too many pixels, no memory).
  static std::unique_ptr<CPlatformWindow> create(CPlatformWindowClient& client, void* parent, int x, int y,
                                                 int width, int height);

  /// A window at (x, y) without framebuffer, in front of every headless window so far; setFrame
  /// gives it one.
  CHeadlessWindow(CPlatformWindowClient& client, void* parent, int x, int y);
  /// Drops a redisplay request that has not run yet.
  ~CHeadlessWindow() override;

  /// A frame asked for with setFrame.
  struct CFrameRequest {
    int x, y, width, height;
  };

  /// Records the request; a width above the one set with setMaxWidth is cut to it.
  bool setFrame(int x, int y, int width, int height) override;
  int getX() const noexcept override { return x; }
  int getY() const noexcept override { return y; }
  int getWidth() const noexcept override { return surface ? surface->getWidth() : 0; }
  int getHeight() const noexcept override { return surface ? surface->getHeight() : 0; }
  /// The position, plus the parent's screen position (setParentScreenPosition) for a child.
  void getScreenPosition(int& screenX, int& screenY) const override;
  /// Puts the window in front of every headless window made or raised so far.
  void raise() override;
  void setStaysOnTop() override { staysOnTop = true; }
  /// Records the description of a top-level window (a child stays as it is).
  void makeDialog(const CPlatformDialogInfo& info) override {
    if (getParent()) return;
    dialogInfo = info;
    isDialogWindow = true;
  }
  /// Records the keys asked for.
  void grabKeys(const std::vector<CPlatformKeyInput>& keys) override { grabbedKeys = keys; }
  const std::vector<CPlatformKeyInput>& getGrabbedKeys() const noexcept { return grabbedKeys; }
  /// Posts one paint to the main loop for all requests until it runs; the rectangle is the
  /// smallest that holds them. Empty rectangles ask for nothing.
  void invalidate(double x, double y, double width, double height) override;
  CViewSurface* getSurface() noexcept override { return surface.get(); }

  /// The framebuffer; null until a size is set.
  const CMemorySurface* getMemorySurface() const noexcept { return surface.get(); }
  /// Place in the stacking order: a window with a larger number lies in front.
  std::uint64_t getStackingOrder() const noexcept { return stackingOrder; }
  /// Number of raise calls.
  int getRaiseCount() const noexcept { return raiseCount; }
  bool getStaysOnTop() const noexcept { return staysOnTop; }
  /// True once the window was made a dialog; its description then.
  bool isDialog() const noexcept { return isDialogWindow; }
  const CPlatformDialogInfo& getDialogInfo() const noexcept { return dialogInfo; }
  /// The frames asked for, oldest first (the one at creation included).
  const std::vector<CFrameRequest>& getFrameRequests() const noexcept { return frameRequests; }
  /// Makes later frames at most this wide, as a window manager that refuses a width (tests).
  void setMaxWidth(int width) noexcept { maxWidth = width; }
  /// Where the native parent window of a child window stands on the screen (tests).
  void setParentScreenPosition(int screenX, int screenY) noexcept {
    parentScreenX = screenX;
    parentScreenY = screenY;
  }
  /// The live headless windows without parent, front to back.
  static std::vector<const CPlatformWindow*> getTopLevelWindows();

  // Raw input for tests: each hands the input to the client at once, as the main loop would,
  // and then counts it, as a backend goes on with its own work after the client returned (a
  // window its client destroyed meanwhile shows up under the address sanitizer).
  void injectButtonPress(const CPlatformPointerInput& input) {
    getClient().platformButtonPress(input);
    ++deliveredInputs;
  }
  void injectButtonRelease(const CPlatformPointerInput& input) {
    getClient().platformButtonRelease(input);
    ++deliveredInputs;
  }
  void injectPointerMotion(const CPlatformPointerInput& input) {
    getClient().platformPointerMotion(input);
    ++deliveredInputs;
  }
  void injectKeyPress(const CPlatformKeyInput& input) {
    getClient().platformKeyPress(input);
    ++deliveredInputs;
  }
  void injectPointerLeft(bool causedByGrab, std::uint32_t time) {
    getClient().platformPointerLeft(causedByGrab, time);
    ++deliveredInputs;
  }
  void injectButtonsLost(std::uint32_t time) {
    getClient().platformButtonsLost(time);
    ++deliveredInputs;
  }
  void injectParentDestroyed() {
    getClient().platformParentDestroyed();
    ++deliveredInputs;
  }
  void injectCloseRequest() {
    getClient().platformCloseRequested();
    ++deliveredInputs;
  }
  /// Number of inputs injected.
  int getDeliveredInputs() const noexcept { return deliveredInputs; }

 private:
  // The request waiting for its paint, shared with the work posted to the main loop, which
  // finds it gone once the window is destroyed.
  struct CPaintRequest {
    CPlatformWindowClient* client;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool posted = false;
  };
  static void runPaint(const std::weak_ptr<CPaintRequest>& request);

  std::unique_ptr<CMemorySurface> surface;
  std::shared_ptr<CPaintRequest> request;
  std::uint64_t stackingOrder = 0;
  int x = 0;
  int y = 0;
  int raiseCount = 0;
  int deliveredInputs = 0;
  int maxWidth = -1;
  int parentScreenX = 0;
  int parentScreenY = 0;
  std::vector<CFrameRequest> frameRequests;
  std::vector<CPlatformKeyInput> grabbedKeys;
  CPlatformDialogInfo dialogInfo;
  bool staysOnTop = false;
  bool isDialogWindow = false;
};

}  // namespace qen
