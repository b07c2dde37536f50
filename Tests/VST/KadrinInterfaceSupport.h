// The fixture of the tests that open Kadrin's own interface headless: the module's project
// started, its editor attached inside a parent window, and the log lines that tell of a fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../UI/SurfacePictureSupport.h"
#include "Audio/CHeldEditGestures.h"
#include "EditorTestSupport.h"
#include "Platform/CDesktop.h"
#include "Platform/CHeadlessDesktop.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace qen::test {

/// Log texts that tell of a mark-up object that could not be found, made, typed or coloured, of
/// an event nobody handles, or of a caption title with mark-up a caption does not read.
inline const char* const KadrinFaultTexts[] = {"Target object not found", "NULL pointer usage detected!",
                                               "Creating CObject",        "Color not found",
                                               "Event handler",           "Unable to find object",
                                               "Incompatible type",       "does not exist",
                                               "Target not found",        "Z-index target not found",
                                               "Invalid placement",       "Errors in caption"};

class KadrinInterfaceFixture : public EditorFixture {
 protected:
  /// Starts the module's own project and opens its editor headless inside a parent window.
  CAudioWrapperVST3Editor* openEditor(double scale = 1.0) {
    LocalSettings = scale;
    startKadrin();
    controller = makeController();
    CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
    if (!editor) return nullptr;
    EXPECT_TRUE(attachTo(editor, reinterpret_cast<void*>(std::uintptr_t(0x400001))));
    runLoop.pumpAll();
    mainEditor = editor;
    return editor;
  }
  /// The log since the last call, with the lines that tell of a fault.
  std::vector<std::string> faultLines() {
    std::vector<std::string> faults;
    for (const std::string& line : takeLog())
      for (const char* text : KadrinFaultTexts)
        if (line.find(text) != std::string::npos) {
          faults.push_back(line);
          break;
        }
    return faults;
  }

  /// Lets the host's edit gestures held for changes made in one step end as they do while the
  /// host processes nothing: after their hold limit.
  void endHeldGestures() {
    const double end = CTestRunLoop::now() + CHeldEditGestures::MaxHoldSeconds + 0.05;
    while (CTestRunLoop::now() < end) runLoop.pump(10);
  }
  /// Lets the timers and posted work of a few frames run.
  void settle() {
    for (int i = 0; i < 10; ++i) runLoop.pump(30);
  }
  /// Draws a frame of the window and writes it out under the suffix (when KADRIN_INTERFACE_PICTURE
  /// names a file prefix).
  const CMemorySurface& draw(CWindowRenderer* renderer, const char* suffix) {
    CErrorCode err = renderer->render();
    EXPECT_FALSE(err) << (err ? narrow(err->getLines()) : "");
    settle();
    const CMemorySurface& surface = headlessSurface(renderer);
    writeSurfacePicture(surface, "KADRIN_INTERFACE_PICTURE", suffix);
    return surface;
  }

  /// Injects pointer input into a window's headless platform window (the main window's without
  /// one), the desktop's pointer following it as on a display. Positions are window pixels.
  void pointerAt(int x, int y, unsigned button, bool isPress, unsigned state = 0, CWindowRenderer* renderer = nullptr) {
    if (!renderer) renderer = mainEditor->getMainWindow();
    auto* window = dynamic_cast<CHeadlessWindow*>(renderer->getPlatformWindow());
    ASSERT_TRUE(window);
    const CPoint origin = renderer->getWindowActualOrigin();
    desktop.setPointerPosition(origin.x + x, origin.y + y);
    const CPlatformPointerInput input{button, state, pointerTime += 40, x, y};
    if (button == 0)
      window->injectPointerMotion(input);
    else if (isPress)
      window->injectButtonPress(input);
    else
      window->injectButtonRelease(input);
  }

  /// A left-button drag 32 pixels upwards from (x, y), in steps.
  void dragUp(int x, int y) {
    pointerAt(x, y, 0, false);
    pointerAt(x, y, 1, true);
    for (int step = 1; step <= 8; ++step) {
      pointerAt(x, y - 4 * step, 0, false, PlatformButton1Mask);
      runLoop.pump(5);
    }
    pointerAt(x, y - 32, 1, false);
  }
  /// The centre of a view of the main editor's interface in window pixels.
  CPoint centreOf(const std::string& name) const {
    auto* view = dynamic_cast<CView*>(mainEditor->getInterfaceRoot()->findObject(CString(name.c_str())));
    EXPECT_TRUE(view) << name;
    if (!view) return {};
    const CRectangle area = view->getLastTotalArea();
    return {area.x + area.width / 2, area.y + area.height / 2};
  }
  /// A click of button (1 left, 3 right) on the middle of the view, a pause after it.
  void clickOn(const std::string& name, unsigned button = 1) {
    const CPoint p = centreOf(name);
    pointerAt(int(p.x), int(p.y), 0, false);
    pointerAt(int(p.x), int(p.y), button, true);
    pointerAt(int(p.x), int(p.y), button, false);
    pointerTime += 2000;
    runLoop.pumpAll();
  }

  CHeadlessDesktop desktop;
  CDesktop::CScopedBackend scopedDesktop{desktop};
  std::uint32_t pointerTime = 1000;
  CAudioWrapperVST3* controller = nullptr;
  /// The editor openEditor opened last.
  CAudioWrapperVST3Editor* mainEditor = nullptr;
};

}  // namespace qen::test
