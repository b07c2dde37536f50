// Kadrin's own interface on a real X display (Xvfb): the editor builds it from the embedded
// mark-up inside a host's window and the server shows the main window's frame.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "EditorTestSupport.h"
#include "UI/CView.h"
#include "public.sdk/source/common/memorystream.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "X11HostPump.h"
#include "XvfbDisplay.h"
// After Xlib: the key symbols.
#include <X11/keysym.h>

using namespace Steinberg;

namespace qen::test {
namespace {

class KadrinInterfaceOnX11 : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    ASSERT_TRUE(display.isReady()) << display.getError();
    CAudioWrapperVST3Editor::setDisplayOpener(previousOpener);
    startKadrin();
  }
  bool waitFor(const std::function<bool()>& condition) { return pumpHostUntil(display, runLoop, condition); }
  /// Pumps the loop and the connections a few rounds, letting input and drawing pass.
  void pumpRounds(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      XSync(display.getHost(), False);
      syncEditorConnections();
      runLoop.pump(10);
    }
  }
  /// A left-button drag 32 pixels upwards from (x, y) of the screen, in steps.
  void dragUp(int x, int y) {
    display.movePointer(x, y);
    pumpRounds(5);
    display.pressButton(1, true);
    pumpRounds(5);
    for (int step = 1; step <= 8; ++step) {
      display.movePointer(x, y - 4 * step);
      pumpRounds(5);
    }
    display.pressButton(1, false);
    pumpRounds(10);
  }
  /// Element 0 of an audio parameter's current values on controller's side.
  static double audioValue(CAudioWrapperVST3* controller, const char* fullName) {
    CAudioParamSync sync(controller->getCollector()->getParam(fullName), nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }
  CXvfbDisplay display;
};

TEST_F(KadrinInterfaceOnX11, ShowsTheMainWindowsFrameInsideTheHostsWindow) {
  CAudioWrapperVST3Editor* editor = makeEditor(makeController(), &frame);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(attachTo(editor, display.getParentHandle()));
  for (const std::string& line : takeLog())
    for (const char* fault : {"not found", "NULL pointer", "Creating CObject", "Event handler", "does not exist"})
      EXPECT_EQ(line.find(fault), std::string::npos) << line;
  auto* window = dynamic_cast<CX11Window*>(editor->getMainWindow()->getPlatformWindow());
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->isTopLevel());
  EXPECT_EQ(window->getWidth(), 446);
  EXPECT_EQ(window->getHeight(), 163);
  // The frame is drawn: the middle of the window is neither the server's black nor unpainted.
  EXPECT_TRUE(waitFor([&] {
    const std::vector<unsigned char> pixel = display.readBack(display.getParent(), 223, 81, 1, 1);
    return pixel.size() == 4 && (pixel[0] | pixel[1] | pixel[2]) != 0;
  }));
  writeServerPicture(display, display.getParent(), 446, 163, "-x11");
  EXPECT_EQ(editor->removed(), kResultOk);
}

TEST_F(KadrinInterfaceOnX11, TwoEditorsOfTwoInstancesDrawAndTakeAKnobDragEach) {
  // The second host window lies below the first editor, so that each editor has its own place
  // on the screen.
  CXvfbDisplay second;
  ASSERT_TRUE(second.isReady()) << second.getError();
  const int secondTop = 240;
  XMoveWindow(second.getHost(), second.getParent(), 0, secondTop);
  XSync(second.getHost(), False);

  struct Instance {
    CAudioWrapperVST3* controller;
    CAudioWrapperVST3Editor* editor;
    Window parent;
    int top;
  };
  CTestPlugFrame secondFrame{&runLoop};
  std::vector<Instance> instances;
  for (const auto& [host, hostFrame, top] :
       std::vector<std::tuple<CXvfbDisplay*, CTestPlugFrame*, int>>{{&display, &frame, 0}, {&second, &secondFrame, secondTop}}) {
    CAudioWrapperVST3* controller = makeController();
    CAudioWrapperVST3Editor* editor = makeEditor(controller, hostFrame);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(attachTo(editor, host->getParentHandle()));
    instances.push_back({controller, editor, host->getParent(), top});
  }
  for (const std::string& line : takeLog())
    for (const char* fault : {"not found", "NULL pointer", "Creating CObject", "Event handler", "does not exist"})
      EXPECT_EQ(line.find(fault), std::string::npos) << line;

  for (const Instance& instance : instances) {
    EXPECT_TRUE(waitFor([&] {
      const std::vector<unsigned char> pixel = display.readBack(instance.parent, 223, 81, 1, 1);
      return pixel.size() == 4 && (pixel[0] | pixel[1] | pixel[2]) != 0;
    })) << "editor at " << instance.top << " draws";
  }

  const char* freq = "plugin.modMain.modKadrinModule.freq";
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Instance& instance = instances[i];
    auto* knob = dynamic_cast<CView*>(
        instance.editor->getInterfaceRoot()->findObject(CString("ui.main-window.knob-freq.knob-base")));
    ASSERT_TRUE(knob);
    const CRectangle area = knob->getLastTotalArea();
    const int x = int(area.x + area.width / 2), y = instance.top + int(area.y + area.height * 0.45);
    std::vector<double> before;
    for (const Instance& other : instances) before.push_back(audioValue(other.controller, freq));
    dragUp(x, y);
    for (std::size_t j = 0; j < instances.size(); ++j) {
      if (j == i)
        EXPECT_GT(audioValue(instances[j].controller, freq), before[j]) << "the dragged editor " << i;
      else
        EXPECT_EQ(audioValue(instances[j].controller, freq), before[j]) << "the other editor " << j;
    }
  }
  for (const Instance& instance : instances) EXPECT_EQ(instance.editor->removed(), kResultOk);
}

TEST_F(KadrinInterfaceOnX11, CtrlZAndCtrlYOverTheEditorUndoAndRedoWhileTheHostKeepsTheKeyboard) {
  CAudioWrapperVST3* controller = makeController();
  CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(attachTo(editor, display.getParentHandle()));
  auto* window = dynamic_cast<CX11Window*>(editor->getMainWindow()->getPlatformWindow());
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitFor([&] {
    const std::vector<unsigned char> pixel = display.readBack(display.getParent(), 223, 81, 1, 1);
    return pixel.size() == 4 && (pixel[0] | pixel[1] | pixel[2]) != 0;
  }));
  const char* gain = "plugin.modMain.modKadrinModule.gain";
  const double start = audioValue(controller, gain);
  auto* knob = dynamic_cast<CView*>(editor->getInterfaceRoot()->findObject(CString("ui.main-window.knob-gain.knob-base")));
  ASSERT_TRUE(knob);
  const CRectangle area = knob->getLastTotalArea();
  const int x = int(area.x + area.width / 2), y = int(area.y + area.height * 0.45);
  dragUp(x, y);
  const double dragged = audioValue(controller, gain);
  ASSERT_NE(dragged, start);

  // The pointer rests over the editor; the keyboard focus stays where the host has it.
  display.movePointer(x, y);
  pumpRounds(5);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display.getHost(), &focus, &revert);
  EXPECT_NE(focus, window->getWindowId()) << "a click does not take the keyboard from the host";
  display.typeKey(XK_z, {XK_Control_L});
  EXPECT_TRUE(waitFor([&] { return audioValue(controller, gain) == start; })) << "Ctrl+Z undoes";
  display.typeKey(XK_y, {XK_Control_L});
  EXPECT_TRUE(waitFor([&] { return audioValue(controller, gain) == dragged; })) << "Ctrl+Y redoes";
  display.typeKey(XK_z, {XK_Control_L});
  EXPECT_TRUE(waitFor([&] { return audioValue(controller, gain) == start; }));
  display.typeKey(XK_z, {XK_Control_L, XK_Shift_L});
  EXPECT_TRUE(waitFor([&] { return audioValue(controller, gain) == dragged; })) << "Ctrl+Shift+Z redoes";
  EXPECT_EQ(editor->removed(), kResultOk);
}

// A session opening: the host loads the stored state before the user touched anything; the
// musician's first Ctrl+Z over the editor must not take the session's sound away. A host preset
// loaded after a change of the user's is one step that Ctrl+Z undoes.
TEST_F(KadrinInterfaceOnX11, CtrlZRightAfterTheHostLoadedTheSessionKeepsTheSessionsSound) {
  CAudioWrapperVST3* controller = makeController();
  const char* gain = "plugin.modMain.modKadrinModule.gain";
  const char* period = "plugin.modMain.modKadrinModule.period";
  // The host's state of the instance with the gain at value.
  const auto stateWithGain = [&](double value) {
    EXPECT_EQ(controller->setParamNormalized(4, value), kResultOk);
    runLoop.pumpAll();
    IPtr<MemoryStream> state = owned(new MemoryStream);
    EXPECT_EQ(controller->getState(state), kResultOk);
    return state;
  };
  const auto load = [&](IPtr<MemoryStream> state) {
    int64 position = 0;
    state->seek(0, IBStream::kIBSeekSet, &position);
    EXPECT_EQ(controller->setState(state), kResultOk);
    pumpRounds(5);
  };
  IPtr<MemoryStream> session = stateWithGain(0.3);
  const double sessionGain = audioValue(controller, gain);
  IPtr<MemoryStream> hostPreset = stateWithGain(0.6);
  const double presetGain = audioValue(controller, gain);
  stateWithGain(0.9);

  CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(attachTo(editor, display.getParentHandle()));
  ASSERT_TRUE(waitFor([&] {
    const std::vector<unsigned char> pixel = display.readBack(display.getParent(), 223, 81, 1, 1);
    return pixel.size() == 4 && (pixel[0] | pixel[1] | pixel[2]) != 0;
  }));
  // The session opens: the host loads its state (twice, as some hosts do).
  load(session);
  load(session);
  ASSERT_DOUBLE_EQ(audioValue(controller, gain), sessionGain);
  auto* knob = dynamic_cast<CView*>(editor->getInterfaceRoot()->findObject(CString("ui.main-window.knob-period.knob-base")));
  ASSERT_TRUE(knob);
  const CRectangle area = knob->getLastTotalArea();
  const int x = int(area.x + area.width / 2), y = int(area.y + area.height * 0.45);
  display.movePointer(x, y);
  pumpRounds(5);
  // However often the musician tries.
  for (int press = 1; press <= 3; ++press) {
    display.typeKey(XK_z, {XK_Control_L});
    pumpRounds(30);
    EXPECT_DOUBLE_EQ(audioValue(controller, gain), sessionGain)
        << "nothing to undo before the session's state, Ctrl+Z " << press;
  }

  dragUp(x, y);
  const double dragged = audioValue(controller, period);
  load(hostPreset);
  ASSERT_DOUBLE_EQ(audioValue(controller, gain), presetGain);
  display.movePointer(x, y);
  pumpRounds(5);
  display.typeKey(XK_z, {XK_Control_L});
  EXPECT_TRUE(waitFor([&] { return audioValue(controller, gain) == sessionGain; })) << "the host's preset is undone";
  EXPECT_DOUBLE_EQ(audioValue(controller, period), dragged) << "and only it";
  EXPECT_EQ(editor->removed(), kResultOk);
}

}  // namespace
}  // namespace qen::test
