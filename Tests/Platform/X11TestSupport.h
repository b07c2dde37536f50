#pragma once
// The X11 backend's tests: an Xvfb display with a host parent window, a main loop on the real
// clock, a connection of ours, and a window client that paints a pattern of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Core/CConsoleCapture.h"
#include "Core/CString.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMemorySurface.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "XvfbDisplay.h"

namespace qen::test {

/// The colour the pattern gives pixel (x, y), as the tile bytes red, green, blue, pad.
inline void patternPixel(int x, int y, int seed, unsigned char* out) {
  out[0] = static_cast<unsigned char>(x * 3 + y + seed);
  out[1] = static_cast<unsigned char>(y * 5 + seed * 7);
  out[2] = static_cast<unsigned char>((x ^ y) + seed * 13);
  out[3] = 0x55;  // a pad the surface must not keep
}

/// A window client that paints the pattern of its seed into the area asked for and records
/// each paint.
class CPatternClient final : public CPlatformWindowClient {
 public:
  void paintPlatformWindow(double x, double y, double width, double height) override {
    paints.push_back({int(x), int(y), int(width), int(height)});
    CViewSurface* surface = window ? window->getSurface() : nullptr;
    if (!surface) return;
    std::vector<unsigned char> tile(4 * std::size_t(width) * std::size_t(height));
    for (int row = 0; row < int(height); ++row)
      for (int column = 0; column < int(width); ++column)
        patternPixel(int(x) + column, int(y) + row, seed,
                     tile.data() + 4 * (std::size_t(row) * std::size_t(width) + std::size_t(column)));
    surface->putTile(tile.data(), int(width), int(height), int(x), int(y));
  }

  /// The whole pattern of width × height as a headless surface holds it.
  std::vector<unsigned char> expected(int width, int height) const {
    CMemorySurface memory;
    EXPECT_TRUE(memory.resize(width, height));
    std::vector<unsigned char> tile(4 * std::size_t(width) * std::size_t(height));
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        patternPixel(column, row, seed, tile.data() + 4 * (std::size_t(row) * std::size_t(width) + std::size_t(column)));
    memory.putTile(tile.data(), width, height, 0, 0);
    return std::vector<unsigned char>(memory.getPixels(), memory.getPixels() + memory.getStride() * height);
  }

  void platformButtonPress(const CPlatformPointerInput& input) override {
    record("press", input);
    // As a press on a view that takes keys sets the keyboard hook.
    if (wantsKeyboardOnPress) wantsKeyboard = true;
  }
  void platformButtonRelease(const CPlatformPointerInput& input) override { record("release", input); }
  void platformPointerMotion(const CPlatformPointerInput& input) override { record("motion", input); }
  void platformKeyPress(const CPlatformKeyInput& input) override { keys.push_back(input); }
  void platformPointerLeft(bool causedByGrab, std::uint32_t) override {
    inputs.push_back(causedByGrab ? "left by grab" : "left");
  }
  void platformParentDestroyed() override { ++parentDestroyed; }
  bool platformWantsKeyboard() override { return wantsKeyboard; }
  // Keeps wanting keys: the window must not take them back by itself.
  void platformFocusOut() override { ++focusOuts; }
  void platformActivation(bool isActive) override { activations.push_back(isActive); }
  void platformCloseRequested() override { ++closeRequests; }

  /// "press 1 at 10,20 state 0x0": what a pointer input carried.
  void record(const char* what, const CPlatformPointerInput& input) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %u at %d,%d state 0x%x", what, input.button, input.x, input.y, input.state);
    inputs.emplace_back(line);
    times.push_back(input.time);
  }

  CPlatformWindow* window = nullptr;
  std::vector<CX11Window::CArea> paints;
  std::vector<std::string> inputs;
  std::vector<std::uint32_t> times;
  std::vector<CPlatformKeyInput> keys;
  int parentDestroyed = 0;
  int focusOuts = 0;
  int closeRequests = 0;
  std::vector<bool> activations;
  bool wantsKeyboard = false;
  bool wantsKeyboardOnPress = false;
  int seed = 0;
};

/// Xvfb with a host parent window, a main loop on the real clock installed as the main loop,
/// a connection of ours on it and the log captured.
class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.isReady()) << display.getError();
    CErrorCode err = CX11Connection::open(display.getDisplayName().c_str(), connection);
    ASSERT_FALSE(err) << "no connection";
  }
  void TearDown() override { connection.reset(); }

  /// A window of ours for client (a child of the host's parent unless topLevel), its client
  /// told about it.
  std::unique_ptr<CX11Window> makeWindow(CPatternClient& client, int x, int y, int width, int height,
                                         bool topLevel = false) {
    std::unique_ptr<CPlatformWindow> made =
        connection->createWindow(client, topLevel ? nullptr : display.getParentHandle(), x, y, width, height);
    std::unique_ptr<CX11Window> window(dynamic_cast<CX11Window*>(made.release()));
    client.window = window.get();
    // What the host asks of the server next comes after our requests.
    connection->sync();
    return window;
  }
  /// The log lines so far.
  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    for (int i = 0; i < log.getLineCount(); ++i) {
      CByteBuffer bytes;
      log.getLine(i).convertToUTF8(bytes);
      lines.push_back(reinterpret_cast<const char*>(bytes.getData()));
    }
    return lines;
  }
  /// True when a log line contains text.
  bool hasLogged(const std::string& text) const {
    for (const std::string& line : logged())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  CConsoleCapture log;
  CMainLoop loop;
  CMainLoop::CScopedMain scoped{loop};
  CXvfbDisplay display;
  std::unique_ptr<CX11Connection> connection;
};

/// An X11Test with one window of ours for client: the host's parent stands at (100, 50) of the
/// screen and our window fills its top-left 200 × 100.
class X11ChildWindowTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (HasFatalFailure()) return;
    XMoveWindow(display.getHost(), display.getParent(), 100, 50);
    XSync(display.getHost(), False);
    window = makeWindow(client, 0, 0, 200, 100);
    ASSERT_TRUE(window);
    display.settle();
  }
  void TearDown() override {
    window.reset();
    X11Test::TearDown();
  }
  /// The window holding the X focus, as the server tells the host once it handled our
  /// window's requests: a focus request flushed on our connection may still be queued.
  Window focus() {
    display.syncAll();
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display.getHost(), &focused, &revert);
    return focused;
  }

  CPatternClient client;
  std::unique_ptr<CX11Window> window;
};

}  // namespace qen::test
