// The plug-in's editor as an LV2 UI on a real X display (Xvfb), opened through the UI descriptor
// as an LV2 host opens it: a parent window of the host, idle calls from the host's timer, the
// instance reached through instance access, and the host's write function and touch recorded.
// The UI draws the whole interface built from the real "UserInterface.xml", a knob drag writes
// its port inside a touch gesture, a port event moves the knob, knob changes while no run comes
// wait as one change, and cleanup leaves nothing.
#include <gtest/gtest.h>
#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "AllocationCounter.h"
#include "Core/Application.h"
#include "Core/CConsoleCapture.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Formats/LV2/CAudioWrapperLV2.h"
#include "Formats/LV2/CAudioWrapperLV2Editor.h"
#include "Formats/LV2/CAudioWrapperLV2Ports.h"
#include "UI/CUIParam.h"
#include "EmbeddedApplication.h"
#include "Platform/CIdleMainLoopDriver.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopLease.h"
#include "Platform/CManualMainLoopDriver.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Surface.h"
#include "Platform/X11/CX11Window.h"
#include "ServerPicture.h"
#include "XvfbDisplay.h"

namespace qen::test {
namespace {

// Bytes the process holds from the system heap.
std::int64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return std::int64_t(info.uordblks) + std::int64_t(info.hblkhd);
}

// Host-automation indices of the list (Bypass, Period, Duratn, Freq, Gain, Variatn, Signal).
constexpr int Freq = 3;
constexpr const char* FreqName = "plugin.modMain.modKadrinModule.freq";
constexpr int Gain = 4;
constexpr const char* GainName = "plugin.modMain.modKadrinModule.gain";
// What the host's parent window is filled with before the editor opens: no pixel of the
// editor's window may still show it.
constexpr unsigned long Sentinel = 0xFF00FF;

/// What the host heard from the UI, in order: a write of a port's value, or a touch.
struct CHostCall {
  enum Kind { Write, Touch } kind;
  std::uint32_t port;
  float value;   // Write: the port value
  bool grabbed;  // Touch
};

/// The host side of one LV2 UI: the features it hands over and the calls it records.
class CLV2TestUIHost {
 public:
  CLV2TestUIHost(void* parent, CAudioWrapperLV2* instance) {
    touch.handle = this;
    touch.touch = [](LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
      auto* host = static_cast<CLV2TestUIHost*>(handle);
      host->calls.push_back({CHostCall::Touch, port, 0.0f, grabbed});
      if (host->onTouch) host->onTouch(port, grabbed);
    };
    resize.handle = this;
    resize.ui_resize = [](LV2UI_Feature_Handle handle, int width, int height) {
      static_cast<CLV2TestUIHost*>(handle)->sizes.emplace_back(width, height);
      return 0;
    };
    parentFeature = {LV2_UI__parent, parent};
    instanceFeature = {LV2_INSTANCE_ACCESS_URI, instance};
    touchFeature = {LV2_UI__touch, &touch};
    resizeFeature = {LV2_UI__resize, &resize};
    features = {&parentFeature, &instanceFeature, &touchFeature, &resizeFeature, nullptr};
  }
  static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    auto* host = static_cast<CLV2TestUIHost*>(controller);
    EXPECT_EQ(size, sizeof(float));
    EXPECT_EQ(protocol, 0u);
    host->calls.push_back({CHostCall::Write, port, *static_cast<const float*>(buffer), false});
    if (host->onWrite) host->onWrite(port, *static_cast<const float*>(buffer));
  }

  /// Offers the host's ui:scaleFactor among its options (with the URID map they need).
  void offerScaleFactor(float factor) {
    scaleFactor = factor;
    map.handle = &uris;
    map.map = [](LV2_URID_Map_Handle handle, const char* uri) {
      auto& known = *static_cast<std::vector<std::string>*>(handle);
      for (std::size_t i = 0; i < known.size(); ++i)
        if (known[i] == uri) return LV2_URID(i + 1);
      known.emplace_back(uri);
      return LV2_URID(known.size());
    };
    options[0] = {LV2_OPTIONS_INSTANCE, 0, map.map(&uris, LV2_UI__scaleFactor), sizeof(float),
                  map.map(&uris, LV2_ATOM__Float), &scaleFactor};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    mapFeature = {LV2_URID__map, &map};
    optionsFeature = {LV2_OPTIONS__options, options};
    features.insert(features.end() - 1, {&mapFeature, &optionsFeature});
  }
  /// Opens the UI through the descriptor; null when it refused.
  LV2UI_Handle open(const LV2UI_Descriptor* descriptor, const char* pluginUri) {
    widget = nullptr;
    return descriptor->instantiate(descriptor, pluginUri, "/nonexistent/Kadrin.lv2/", &write, this, &widget,
                                   features.data());
  }

  LV2UI_Touch touch{};
  LV2UI_Resize resize{};
  LV2_Feature parentFeature{}, instanceFeature{}, touchFeature{}, resizeFeature{};
  std::vector<const LV2_Feature*> features;
  LV2UI_Widget widget = nullptr;
  /// Told of every touch call, after it is recorded (null: nobody).
  std::function<void(std::uint32_t port, bool grabbed)> onTouch;
  std::vector<CHostCall> calls;
  /// Also told of each write, when set: the host's audio side.
  std::function<void(std::uint32_t port, float value)> onWrite;
  std::vector<std::pair<int, int>> sizes;
  std::vector<std::string> uris;
  LV2_URID_Map map{};
  float scaleFactor = 0;
  LV2_Options_Option options[2]{};
  LV2_Feature mapFeature{}, optionsFeature{};
};

/// The audio side of an LV2 host for the editor tests: it runs the instance on a thread of its
/// own, in steps the test asks for (the test waits for each), and handles the UI's port writes
/// as a host does before a run: it puts each into its port takeAfter runs after it was made, or
/// never (it keeps its port, as an automation lane playing does). After the run that handled a
/// write it tells the UI the value the port then holds, as hosts answer a write. A host that
/// takes the writes at its GUI tick (Qtractor) puts them into the ports and tells the UI there,
/// between two steps (deliverAtTick).
class CLockstepHostAudio {
 public:
  /// Never: the host keeps its ports.
  static constexpr int Never = -1;
  /// The host takes the writes at its GUI tick.
  static constexpr int AtGuiTick = -2;

  /// Runs of frames samples of instance, whose control ports are controls (indexed by
  /// parameter); watched is the parameter whose value is recorded after each run.
  CLockstepHostAudio(CAudioWrapperLV2& instance, std::vector<float>& controls, int takeAfter, std::uint32_t frames,
                     const CAudioExtParam& watched)
      : instance(instance), controls(controls), takeAfter(takeAfter), frames(frames), watched(watched) {
    thread = std::thread([this] { serve(); });
  }
  ~CLockstepHostAudio() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    changed.notify_all();
    thread.join();
  }
  /// The UI wrote value to port (the UI's thread).
  void write(std::uint32_t port, float value) {
    std::lock_guard<std::mutex> lock(mutex);
    writes.push_back({port, value, runs + std::int64_t(takeAfter)});
    if (firstWriteRun < 0) firstWriteRun = runs;
    lastWriteRun = runs;
  }
  /// The host's GUI tick (the UI's thread, between steps): every write waiting goes into its
  /// port, and the UI is told the port's value.
  void deliverAtTick(const LV2UI_Descriptor* descriptor, LV2UI_Handle ui) {
    std::vector<std::pair<std::uint32_t, float>> told;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (const CWrite& write : writes) {
        const std::size_t index = write.port - CAudioWrapperLV2Ports::FirstControl;
        controls[index] = write.value;
        told.emplace_back(write.port, controls[index]);
      }
      writes.clear();
    }
    for (const auto& [port, value] : told) descriptor->port_event(ui, port, sizeof value, 0, &value);
  }
  /// Runs count blocks on the host's audio thread and waits for them; then tells the UI of the
  /// writes handled meanwhile.
  void step(int count, const LV2UI_Descriptor* descriptor, LV2UI_Handle ui) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      toRun = count;
      changed.notify_all();
      changed.wait(lock, [&] { return toRun == 0; });
    }
    for (const auto& [port, value] : answers) descriptor->port_event(ui, port, sizeof value, 0, &value);
    answers.clear();
  }
  /// Runs done.
  std::int64_t getRuns() const {
    std::lock_guard<std::mutex> lock(mutex);
    return runs;
  }
  /// Writes not handled yet.
  std::size_t getWaitingWrites() const {
    std::lock_guard<std::mutex> lock(mutex);
    return writes.size();
  }
  /// The watched parameter's automation value after each run since the first write.
  std::vector<double> getPlayedSinceFirstWrite() const {
    std::lock_guard<std::mutex> lock(mutex);
    return playedSinceWrite;
  }
  /// The runs done before the first and before the last write; -1 before any.
  std::int64_t getFirstWriteRun() const {
    std::lock_guard<std::mutex> lock(mutex);
    return firstWriteRun;
  }
  std::int64_t getLastWriteRun() const {
    std::lock_guard<std::mutex> lock(mutex);
    return lastWriteRun;
  }

 private:
  struct CWrite {
    std::uint32_t port;
    float value;
    std::int64_t due;  // the run before which it goes into its port
  };
  void serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return quit || toRun > 0; });
      if (quit) return;
      for (; toRun > 0; --toRun) {
        for (auto write = writes.begin(); write != writes.end() && takeAfter != AtGuiTick;) {
          if (takeAfter != Never && write->due > runs) break;
          const std::size_t index = write->port - CAudioWrapperLV2Ports::FirstControl;
          if (takeAfter != Never) controls[index] = write->value;
          answers.emplace_back(write->port, controls[index]);
          write = writes.erase(write);
        }
        instance.run(frames);
        ++runs;
        if (firstWriteRun >= 0) playedSinceWrite.push_back(watched.getLastAutomationValue());
      }
      changed.notify_all();
    }
  }

  CAudioWrapperLV2& instance;
  std::vector<float>& controls;
  const int takeAfter;
  const std::uint32_t frames;
  const CAudioExtParam& watched;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;
  bool quit = false;
  int toRun = 0;
  std::int64_t runs = 0;
  std::int64_t firstWriteRun = -1;
  std::int64_t lastWriteRun = -1;
  std::vector<CWrite> writes;
  std::vector<std::pair<std::uint32_t, float>> answers;
  std::vector<double> playedSinceWrite;
};

class AudioWrapperLV2EditorOnX11 : public ::testing::Test {
 protected:
  /// Connects every control port to an element of controls, at its default, and the two
  /// inputs and two outputs to frames frames of audio (the inputs at 0.25).
  void connectAllPorts(std::vector<float>& controls, std::vector<float> (&audio)[4], std::size_t frames = 64) {
    CAudioExtParamList& list = *instance->getExtParamList();
    controls.assign(std::size_t(list.getCount()), 0.0f);
    for (int i = 0; i < list.getCount(); ++i) {
      controls[std::size_t(i)] = float(CAudioWrapperLV2Ports::describe(*list[i]).defaultValue);
      instance->connectPort(CAudioWrapperLV2Ports::controlPort(i), &controls[std::size_t(i)]);
    }
    for (std::uint32_t port = 0; port < 4; ++port) {
      audio[port].assign(frames, port < 2 ? 0.25f : 0.0f);
      instance->connectPort(port, audio[port].data());
    }
  }
  void SetUp() override {
    ASSERT_TRUE(display.isReady()) << display.getError();
    ASSERT_EQ(application.start("lv2-editor"), "<success>");
    instance = std::make_unique<CAudioWrapperLV2>(48000.0, nullptr);
    instance->setStores(application.getLocal(), application.getGlobal());
    CErrorCode err = instance->initialise();
    ASSERT_FALSE(err) << narrow(err->getLines());
    descriptor = CAudioWrapperLV2Editor::getDescriptor(0);
    ASSERT_TRUE(descriptor);
    idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    ASSERT_TRUE(idle && idle->idle);
    // The host's window shows the sentinel wherever nothing else is drawn.
    XSetWindowBackground(display.getHost(), display.getParent(), Sentinel);
    XClearWindow(display.getHost(), display.getParent());
    XSync(display.getHost(), False);
    host = std::make_unique<CLV2TestUIHost>(display.getParentHandle(), instance.get());
  }
  void TearDown() override {
    if (ui) descriptor->cleanup(ui);
    ui = nullptr;
    instance.reset();
  }

  /// Opens the UI in the host's window; the test fails when it refuses.
  void openUI() {
    ui = host->open(descriptor, narrow(instance->getPluginUri()).c_str());
    ASSERT_TRUE(ui);
  }
  CAudioWrapperLV2Editor* editor() const { return static_cast<CAudioWrapperLV2Editor*>(ui); }
  /// The interface parameter of the Freq knob, or null.
  CUIParam* freqKnob() const {
    return dynamic_cast<CUIParam*>(
        editor()->getInterface().getRoot()->findObject(CString("ui.main-window.knob-freq.knob-base.ui-param")));
  }
  /// Whether the Freq knob shows the automation value.
  bool freqKnobShows(double automation) const {
    CUIParam* knob = freqKnob();
    return knob && std::abs(double(knob->getAutomationValue(0)) - automation) < 1e-4;
  }
  CX11Window* window() const {
    CWindowRenderer* renderer = editor()->getInterface().getMainWindow();
    return renderer ? dynamic_cast<CX11Window*>(renderer->getPlatformWindow()) : nullptr;
  }

  /// What an LV2 host does while its plug-in window is open: calls idle on a timer of about 60 Hz
  /// and lets the server handle what was sent, until condition holds; false after a bound only a
  /// broken test reaches. The host's own events are dropped.
  bool idleUntil(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      XSync(display.getHost(), False);
      for (CX11Connection* connection : CX11Connection::getConnections()) connection->sync();
      lastIdle = idle->idle(ui);
      if (everyRound) everyRound();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > limit) return false;
      std::vector<pollfd> fds;
      for (CX11Connection* connection : CX11Connection::getConnections())
        fds.push_back(pollfd{ConnectionNumber(connection->getDisplay()), POLLIN, 0});
      (void)poll(fds.data(), fds.size(), 16);
      while (XPending(display.getHost()) > 0) {
        XEvent ignored;
        XNextEvent(display.getHost(), &ignored);
      }
    }
  }
  void idleRounds(int rounds) {
    int n = 0;
    (void)idleUntil([&] { return ++n >= rounds; });
  }

  /// The window's pixels as the server shows them equal what the interface drew into its surface,
  /// and none shows the host's sentinel.
  bool serverShowsTheDrawnWindow() {
    CX11Window* shown = window();
    auto* surface = shown ? dynamic_cast<CX11Surface*>(shown->getSurface()) : nullptr;
    if (!surface || !surface->getPixels()) return false;
    const int width = shown->getWidth(), height = shown->getHeight();
    const std::vector<unsigned char> pixels = display.readBack(display.getParent(), 0, 0, width, height);
    if (pixels.size() != std::size_t(4 * width * height)) return false;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char* server = &pixels[std::size_t(4 * (y * width + x))];
        const unsigned char* drawn = surface->getPixels() + y * surface->getStride() + 4 * x;
        if (server[0] != drawn[0] || server[1] != drawn[1] || server[2] != drawn[2]) return false;
        if (server[0] == 0xFF && server[1] == 0x00 && server[2] == 0xFF) return false;
      }
    return true;
  }
  /// The knob of the frequency in window pixels.
  CRectangle freqKnobArea() const { return knobArea("knob-freq"); }
  /// The knob of the main window's view named (knob-freq, knob-gain ...) in window pixels.
  CRectangle knobArea(const char* name) const {
    auto* knob = dynamic_cast<CView*>(editor()->getInterface().getRoot()->findObject(
        CString((std::string("ui.main-window.") + name + ".knob-base").c_str())));
    EXPECT_TRUE(knob) << name;
    return knob ? knob->getLastTotalArea() : CRectangle();
  }
  /// Presses the left button over the frequency knob and moves the pointer up in 8 steps of 4
  /// pixels, with idleRoundsPerStep idle rounds after each; the button stays down. Where the press
  /// began, on the screen.
  CPoint pressAndRaiseFreqKnob(int idleRoundsPerStep) {
    const CRectangle area = freqKnobArea();
    const int x = parentX + int(area.x + area.width / 2), y = parentY + int(area.y + area.height * 0.45);
    display.movePointer(x, y);
    idleRounds(5);
    display.pressButton(1, true);
    idleRounds(5);
    for (int step = 1; step <= 8; ++step) {
      display.movePointer(x, y - 4 * step);
      idleRounds(idleRoundsPerStep);
    }
    return CPoint{double(x), double(y)};
  }
  /// A left-button drag of the pointer upwards over the frequency knob, with idle calls between
  /// its steps, until the host heard its touch released.
  void dragFreqKnob() {
    pressAndRaiseFreqKnob(5);
    display.pressButton(1, false);
    ASSERT_TRUE(idleUntil([&] { return !host->calls.empty() && host->calls.back().kind == CHostCall::Touch &&
                                       !host->calls.back().grabbed; }));
  }
  /// A left click on the middle of a view of the interface.
  void clickOn(const char* name) {
    auto* view = dynamic_cast<CView*>(editor()->getInterface().getRoot()->findObject(CString(name)));
    ASSERT_TRUE(view) << name;
    const CRectangle area = view->getLastTotalArea();
    display.movePointer(int(area.x + area.width / 2), int(area.y + area.height / 2));
    idleRounds(3);
    display.click(int(area.x + area.width / 2), int(area.y + area.height / 2));
  }
  double freqValue() const {
    CAudioParamSync sync(instance->getCollector()->getParam(FreqName), nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }
  /// The instance's state as a host saves it; empty when it cannot be saved.
  std::vector<unsigned char> savedState() {
    CWriteSeqBuffer out(4096);
    CByteBuffer state;
    if (instance->storeHostState(out) || out.moveToBuffer(state)) {
      ADD_FAILURE() << "no state saved";
      return {};
    }
    return std::vector<unsigned char>(state.getData(), state.getData() + state.getCapacity());
  }
  /// The frequency state sets, as an instance of its own that loads it holds it; -1 when it
  /// cannot be loaded.
  double freqOfState(const std::vector<unsigned char>& state) { return valueOfState(state, FreqName); }
  /// The value of the parameter named that state sets, as for freqOfState.
  double valueOfState(const std::vector<unsigned char>& state, const char* name) {
    auto other = std::make_unique<CAudioWrapperLV2>(48000.0, nullptr);
    other->setStores(application.getLocal(), application.getGlobal());
    CErrorCode err = other->initialise();
    if (!err) {
      CMemoryReader reader(state.data(), int(state.size()));
      err = other->loadHostState(reader);
    }
    if (err) {
      ADD_FAILURE() << narrow(err->getLines());
      return -1.0;
    }
    CAudioParamSync sync(other->getCollector()->getParam(name), nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }
  /// Runs steps in a death test's child process, which ends with status 0 when no expectation
  /// failed: a UI that reaches into freed memory brings down the child, not the test process.
  static void inChild(const std::function<void()>& steps) {
    steps();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  std::vector<Window> childrenOfParent() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(display.getHost(), display.getParent(), &root, &parent, &children, &count))
      found.assign(children, children + count);
    if (children) XFree(children);
    return found;
  }

  /// The audio side of a host that keeps param's port at the value controls holds there, as a
  /// lane in Play does, and answers each of the editor's writes with the port's
  /// value: runs of 256 frames, runsPerRound of them at each round of idleUntil; the instance has
  /// run once on the port when it returns. Set everyRound and host->onWrite back to null before
  /// it ends.
  std::unique_ptr<CLockstepHostAudio> keepPortAtLane(std::vector<float>& controls, const CAudioExtParam& param,
                                                     int runsPerRound) {
    auto audioSide = std::make_unique<CLockstepHostAudio>(*instance, controls, CLockstepHostAudio::Never, 256, param);
    CLockstepHostAudio* const side = audioSide.get();
    host->onWrite = [side](std::uint32_t port, float value) { side->write(port, value); };
    everyRound = [this, side, runsPerRound] { side->step(runsPerRound, descriptor, ui); };
    side->step(1, descriptor, ui);
    return audioSide;
  }

  CXvfbDisplay display;
  CManualMainLoopDriver* manual = new CManualMainLoopDriver;  // owned by loop
  CMainLoop loop{std::unique_ptr<CMainLoopDriver>(manual)};
  CMainLoop::CScopedMain scopedMain{loop};
  CEmbeddedApplication application;
  std::unique_ptr<CAudioWrapperLV2> instance;
  const LV2UI_Descriptor* descriptor = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  std::unique_ptr<CLV2TestUIHost> host;
  LV2UI_Handle ui = nullptr;
  int lastIdle = 0;
  /// What the host does besides at each round of idleUntil (its audio side running), when set.
  std::function<void()> everyRound;
  /// Where the host's window lies on the screen (a test may move it away from the screen's
  /// edges, where a drag wraps the pointer around).
  int parentX = 0;
  int parentY = 0;
};

TEST_F(AudioWrapperLV2EditorOnX11, DrawsEveryPixelOfItsFixedSizeWindowInsideTheHostsWindowOnIdleCalls) {
  openUI();
  CX11Window* shown = window();
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->isTopLevel());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(host->widget), std::uintptr_t(shown->getWindowId()))
      << "the widget is the editor's X window";
  EXPECT_EQ(childrenOfParent(), std::vector<Window>{shown->getWindowId()});
  EXPECT_EQ(host->sizes, (std::vector<std::pair<int, int>>{{446, 163}})) << "the fixed size, told through ui:resize";
  EXPECT_TRUE(dynamic_cast<CIdleMainLoopDriver*>(&loop.getDriver())) << "the main loop runs on the idle calls";
  EXPECT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }))
      << "every pixel of the window is the interface's own";
  EXPECT_EQ(lastIdle, 0) << "open";
  writeServerPicture(display, display.getParent(), 446, 163, "-lv2");
  EXPECT_TRUE(host->calls.empty()) << "opening writes no port";
}

// A host on a screen at 200 % offers ui:scaleFactor 2: the UI opens at twice its size, tells the
// host that size, and fills its window.
TEST_F(AudioWrapperLV2EditorOnX11, TheHostsScaleFactorOptionOpensTheEditorAtThatScale) {
  host->offerScaleFactor(2.0f);
  openUI();
  ASSERT_TRUE(window());
  EXPECT_EQ(editor()->getInterface().getAppliedContentScale(), 2.0);
  EXPECT_EQ(host->sizes, (std::vector<std::pair<int, int>>{{892, 326}})) << "the doubled size, told through ui:resize";
  EXPECT_EQ(window()->getWidth(), 892);
  EXPECT_EQ(window()->getHeight(), 326);
  descriptor->cleanup(ui);
  ui = nullptr;
  EXPECT_EQ(LocalSettings, 1.0) << "the user's scale is back once the UI went";
}

TEST_F(AudioWrapperLV2EditorOnX11, AKnobDragWritesItsPortInsideATouchGesture) {
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  const double before = freqValue();
  dragFreqKnob();
  EXPECT_GT(freqValue(), before) << "the drag reached the instance";

  const std::uint32_t port = CAudioWrapperLV2Ports::controlPort(Freq);
  const std::vector<CHostCall>& calls = host->calls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().kind, CHostCall::Touch);
  EXPECT_TRUE(calls.front().grabbed);
  EXPECT_EQ(calls.front().port, port);
  int writes = 0;
  for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].kind, CHostCall::Write) << "call " << i << " lies inside the gesture";
    EXPECT_EQ(calls[i].port, port);
    ++writes;
  }
  EXPECT_GE(writes, 1);
  EXPECT_EQ(calls.back().port, port);
  CAudioExtParam& param = *(*instance->getExtParamList())[Freq];
  EXPECT_FLOAT_EQ(calls[calls.size() - 2].value,
                  float(CAudioWrapperLV2Ports::portValueOf(param, param.getLastAutomationValue())))
      << "the last write carries the knob's value in the port's unit";
}

// A host tells the UI of a control's value that its input port does not hold (Ardour, stopped
// inside interpolated automation, sends the lane's value while the port keeps the last block's):
// the knob shows it, while the instance keeps its port's value through the blocks that follow,
// in what it plays and in its state; the port's own value, told again, brings the instance's
// back to the knob, and a change of the port moves both. Nothing goes back to the host.
TEST_F(AudioWrapperLV2EditorOnX11, APortEventMovesTheKnobButTheInstanceFollowsItsPortAlone) {
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  CAudioExtParamList& list = *instance->getExtParamList();
  CAudioExtParam& param = *list[Freq];
  std::vector<float> controls(std::size_t(list.getCount()));
  for (int i = 0; i < list.getCount(); ++i) {
    controls[std::size_t(i)] = float(CAudioWrapperLV2Ports::describe(*list[i]).defaultValue);
    instance->connectPort(CAudioWrapperLV2Ports::controlPort(i), &controls[std::size_t(i)]);
  }
  std::vector<float> audio[4];
  for (std::uint32_t port = 0; port < 4; ++port) {
    audio[port].assign(64, 0.0f);
    instance->connectPort(port, audio[port].data());
  }
  const auto portValueOf = [&](double automation) { return float(CAudioWrapperLV2Ports::portValueOf(param, automation)); };
  controls[Freq] = portValueOf(0.3);
  instance->activate();
  instance->run(64);
  ASSERT_NEAR(param.getLastAutomationValue(), 0.3, 1e-4) << "the instance took its port";
  const double played = freqValue();
  const std::vector<unsigned char> saved = savedState();

  CUIParam* knob = freqKnob();
  ASSERT_TRUE(knob);
  ASSERT_TRUE(idleUntil([&] { return freqKnobShows(0.3); }));
  const CRectangle area = freqKnobArea();
  const auto knobPixels = [&] {
    return display.readBack(display.getParent(), int(area.x), int(area.y), int(area.width), int(area.height));
  };
  const std::vector<unsigned char> before = knobPixels();

  const std::uint32_t port = CAudioWrapperLV2Ports::controlPort(Freq);
  const float told = portValueOf(0.9);
  descriptor->port_event(ui, port, sizeof told, 0, &told);
  EXPECT_TRUE(idleUntil([&] { return freqKnobShows(0.9) && knobPixels() != before; })) << "the knob shows the host's value";
  for (int block = 0; block < 20; ++block) {
    instance->run(64);
    idleRounds(1);
  }
  EXPECT_EQ(freqValue(), played) << "the instance plays its port's value";
  EXPECT_NEAR(param.getLastAutomationValue(), 0.3, 1e-4);
  EXPECT_TRUE(savedState() == saved) << "and saves it";
  EXPECT_TRUE(freqKnobShows(0.9)) << "the knob keeps what the host said while the port stays";

  const float held = controls[Freq];
  descriptor->port_event(ui, port, sizeof held, 0, &held);
  EXPECT_TRUE(idleUntil([&] { return freqKnobShows(0.3); })) << "the port's value told: the knob shows the instance's";

  descriptor->port_event(ui, port, sizeof told, 0, &told);
  ASSERT_TRUE(idleUntil([&] { return freqKnobShows(0.9); }));
  controls[Freq] = portValueOf(0.6);
  instance->run(64);
  EXPECT_NEAR(param.getLastAutomationValue(), 0.6, 1e-4) << "a new port value is the instance's";
  EXPECT_TRUE(idleUntil([&] { return freqKnobShows(0.6); })) << "and the knob's";

  // A state loaded while the port stays is the instance's until the port changes: the port's
  // value told again leaves the state's shown.
  CMemoryReader reader(saved.data(), int(saved.size()));
  ASSERT_FALSE(instance->loadHostState(reader));
  ASSERT_TRUE(idleUntil([&] { return freqKnobShows(0.3); }));
  const float moved = controls[Freq];
  descriptor->port_event(ui, port, sizeof moved, 0, &moved);
  idleRounds(10);
  EXPECT_TRUE(freqKnobShows(0.3)) << "the knob shows the instance's value, not the port's it left behind";
  idleRounds(5);
  EXPECT_TRUE(host->calls.empty()) << "the host's own values go back to nobody";
  instance->deactivate();
}

// A host that reopens a session restores each instance's state while the UI may be open; a port
// written or touched after it would be an edit of the session just opened (Qtractor then shows
// it modified). The UI shows the restored values and writes nothing; a later drag still writes.
TEST_F(AudioWrapperLV2EditorOnX11, ARestoredStateIsShownAndWritesNoPort) {
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  CAudioExtParam& param = *(*instance->getExtParamList())[Freq];
  param.setAutomationValueFromHost(0.8);
  ASSERT_TRUE(idleUntil([&] { return param.getLastAutomationValue() > 0.79; }));
  const std::vector<unsigned char> state = savedState();
  const double restored = freqValue();
  dragFreqKnob();
  ASSERT_NE(freqValue(), restored);
  idleRounds(30);
  host->calls.clear();

  CMemoryReader reader(state.data(), int(state.size()));
  ASSERT_FALSE(instance->loadHostState(reader));
  EXPECT_EQ(freqValue(), restored);
  const CRectangle area = freqKnobArea();
  const auto knobPixels = [&] {
    return display.readBack(display.getParent(), int(area.x), int(area.y), int(area.width), int(area.height));
  };
  const std::vector<unsigned char> before = knobPixels();
  EXPECT_TRUE(idleUntil([&] { return knobPixels() != before; })) << "the knob shows the restored value";
  idleRounds(30);
  EXPECT_TRUE(host->calls.empty()) << host->calls.size() << " calls, the first on port "
                                   << (host->calls.empty() ? 0 : host->calls.front().port);
  dragFreqKnob();
  EXPECT_FALSE(host->calls.empty()) << "a drag after the restore still writes its port";
}

// Ardour with a Gain lane in Play: the user drags the knob and lets go; the host keeps the lane's
// value in the port and answers each write with it, its GUI loop calling idle at every run or at
// 30 Hz. The instance played the drag at once, and gives way to its port once the host has run on
// and had its turns without taking the write, well within a second of the last write: it plays
// the port's value again, the knob shows it and a state saved then holds it.
TEST_F(AudioWrapperLV2EditorOnX11, AnEditTheHostKeepsOutOfItsPortGivesWayToThePortInInstanceKnobAndState) {
  struct CCase {
    const char* host;
    int runsPerRound;  // runs of 256 frames at 48 kHz per idle call
  };
  const CCase cases[] = {{"idle at every run", 1}, {"idle at 30 Hz", 6}};
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  CAudioExtParam& param = *(*instance->getExtParamList())[Freq];
  std::vector<float> controls;
  std::vector<float> audio[4];
  connectAllPorts(controls, audio, 256);
  CUIParam* knob = freqKnob();
  ASSERT_TRUE(knob);
  instance->activate();
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.host);
    const float lane = float(CAudioWrapperLV2Ports::portValueOf(param, 0.3));
    controls[Freq] = lane;
    const double laneValue = CAudioWrapperLV2Ports::automationValueOf(CAudioWrapperLV2Ports::conversionOf(param), lane);
    const std::uint64_t giveWays = instance->getGiveWayCount();
    const std::unique_ptr<CLockstepHostAudio> audioSide = keepPortAtLane(controls, param, row.runsPerRound);
    std::int64_t released = -1;
    host->onTouch = [&](std::uint32_t port, bool grabbed) {
      if (port == CAudioWrapperLV2Ports::controlPort(Freq) && !grabbed) released = audioSide->getRuns();
    };
    ASSERT_EQ(param.getLastAutomationValue(), laneValue) << "the instance took its port";
    const double played = freqValue();
    const std::vector<unsigned char> saved = savedState();
    ASSERT_TRUE(idleUntil([&] { return freqKnobShows(laneValue); }));
    host->calls.clear();

    dragFreqKnob();
    int writes = 0;
    for (const CHostCall& call : host->calls)
      writes += call.kind == CHostCall::Write && call.port == CAudioWrapperLV2Ports::controlPort(Freq) ? 1 : 0;
    ASSERT_GE(writes, 1) << "the drag wrote its port";
    // The host runs on; enough runs for the give-way many times over, counted, not timed.
    const std::int64_t dragged = audioSide->getRuns();
    EXPECT_TRUE(idleUntil([&] {
      return (param.getLastAutomationValue() == laneValue && freqKnobShows(laneValue)) || audioSide->getRuns() > dragged + 600;
    }));
    idleRounds(20);
    everyRound = nullptr;
    host->onWrite = nullptr;
    host->onTouch = nullptr;
    EXPECT_EQ(controls[Freq], lane) << "the host kept its port";
    EXPECT_EQ(param.getLastAutomationValue(), laneValue) << "the instance plays its port's value again";
    EXPECT_EQ(freqValue(), played);
    EXPECT_TRUE(freqKnobShows(laneValue)) << "the knob shows the port's value, not the drag's: "
                                  << double(knob->getAutomationValue(0));
    EXPECT_EQ(freqOfState(savedState()), freqOfState(saved)) << "a state saved now holds the port's value";
    EXPECT_GE(instance->getGiveWayCount(), giveWays + 1) << "the drag's write gave way";
    // The first run after the touch's end that played the lane's value again: 188 runs are 1 s.
    // (A host meets the touch's end at most a quarter second after the last write; the test's
    // runs do not keep to the clock that times it.)
    const std::vector<double> since = audioSide->getPlayedSinceFirstWrite();
    const std::int64_t first = audioSide->getFirstWriteRun(), last = audioSide->getLastWriteRun();
    ASSERT_GE(released, last) << "the touch ended after the last write";
    std::int64_t back = -1;
    for (std::int64_t run = released; run - first < std::int64_t(since.size()) && back < 0; ++run)
      if (since[std::size_t(run - first)] == laneValue) back = run - released + 1;
    EXPECT_GE(back, 1) << "runs after the touch's end until the instance took the lane's value again";
    EXPECT_LE(back, 188) << "runs after the touch's end until the instance took the lane's value again";
  }
  instance->deactivate();
}

// The user holds the Freq knob while the editor's window leaves the screen, releases the button
// while it is away, and the window comes back: a host that hides its plug-in window (minimised,
// moved to another desktop) or unmaps the editor's own. The editor never sees the release: it
// ends the drag as soon as it can no longer see the button (a host that makes no idle call while
// its window is hidden: as soon as it reads of the hiding), the host hears the touch end, and
// against a host that keeps its port (Ardour with a lane in Play) the instance plays the port's
// value again within 2 s of samples of the hiding, a state saved then holding it too. A window
// hidden and shown again before the editor looked, the button then released outside it, ends the
// drag when the editor reads of the hiding; with the button still held then and released outside
// it afterwards, the drag is left to the next move or press over the editor, which ends it before
// anything else. Every later drag has a touch of its own, and every write lies inside a touch.
TEST_F(AudioWrapperLV2EditorOnX11, ADragWhoseReleaseTheEditorNeverSeesEndsItsTouchAndGivesWayToAPortTheHostKeeps) {
  enum EHiding { HostWindow, HostWindowWithoutIdle, EditorWindow, ShownAgainAtOnce, ShownAgainAtOnceReleasedLater };
  // Where the pointer is when the window goes: over the knob (its scale's window of its own lies
  // there), elsewhere over the editor, or dragged outside it.
  enum EPointer { OverKnob, OverEditor, OutsideEditor };
  struct CCase {
    const char* how;
    EHiding hiding;
    EPointer pointer;
  };
  const CCase cases[] = {
      {"the host's window hidden", HostWindow, OverKnob},
      {"the host's window hidden, the pointer elsewhere over the editor", HostWindow, OverEditor},
      {"the host's window hidden, the pointer dragged outside the editor", HostWindow, OutsideEditor},
      {"the host's window hidden, no idle call until it is shown again", HostWindowWithoutIdle, OverKnob},
      {"the editor's window unmapped by the host", EditorWindow, OverKnob},
      {"hidden and shown again before the editor looked, the button released outside it", ShownAgainAtOnce,
       OverEditor},
      {"hidden and shown again before the editor looked, the button released outside it after it looked",
       ShownAgainAtOnceReleasedLater, OverEditor},
  };
  // 2 s of runs of 256 frames at 48 kHz.
  constexpr std::int64_t TwoSecondsOfRuns = 375;
  // Away from the screen's edges, so that the drags below move the pointer where they say.
  parentX = 300;
  parentY = 300;
  XMoveWindow(display.getHost(), display.getParent(), parentX, parentY);
  XSync(display.getHost(), False);
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  CAudioExtParam& param = *(*instance->getExtParamList())[Freq];
  const std::uint32_t port = CAudioWrapperLV2Ports::controlPort(Freq);
  std::vector<float> controls;
  std::vector<float> audio[4];
  connectAllPorts(controls, audio, 256);
  CUIParam* knob = freqKnob();
  ASSERT_TRUE(knob);
  // The port's touches in order (true: touched), and whether every write lies inside one.
  const auto touches = [&] {
    std::vector<bool> told;
    for (const CHostCall& call : host->calls)
      if (call.kind == CHostCall::Touch && call.port == port) told.push_back(call.grabbed);
    return told;
  };
  const auto writesOutsideTouches = [&] {
    int outside = 0;
    bool touched = false;
    for (const CHostCall& call : host->calls) {
      if (call.port != port) continue;
      if (call.kind == CHostCall::Touch) touched = call.grabbed;
      else if (!touched) ++outside;
    }
    return outside;
  };
  const auto isReleased = [&] {
    const std::vector<bool> told = touches();
    return !told.empty() && !told.back();
  };
  instance->activate();
  int rowIndex = 0;
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.how);
    const float lane = float(CAudioWrapperLV2Ports::portValueOf(param, 0.3 + 0.1 * rowIndex++));
    controls[Freq] = lane;
    const double laneValue = CAudioWrapperLV2Ports::automationValueOf(CAudioWrapperLV2Ports::conversionOf(param), lane);
    const std::unique_ptr<CLockstepHostAudio> audioSide = keepPortAtLane(controls, param, 3);
    ASSERT_EQ(param.getLastAutomationValue(), laneValue) << "the instance took its port";
    ASSERT_TRUE(idleUntil([&] { return freqKnobShows(laneValue); }));
    const std::vector<unsigned char> saved = savedState();
    host->calls.clear();

    const CPoint start = pressAndRaiseFreqKnob(3);
    const int x = int(start.x);
    const int outsideY = parentY + CXvfbDisplay::ParentHeight - 20;
    if (row.pointer != OverKnob) {
      display.movePointer(row.pointer == OverEditor ? parentX + 5 : x, row.pointer == OverEditor ? parentY + 5 : outsideY);
      idleRounds(3);
    }
    ASSERT_EQ(touches(), std::vector<bool>{true}) << "the drag touches its port";
    ASSERT_NE(param.getLastAutomationValue(), laneValue) << "the instance plays the drag";

    const Window hidden = row.hiding == EditorWindow ? Window(window()->getWindowId()) : display.getParent();
    const std::int64_t hiddenAt = audioSide->getRuns();
    XUnmapWindow(display.getHost(), hidden);
    if (row.hiding == ShownAgainAtOnce || row.hiding == ShownAgainAtOnceReleasedLater) {
      XMapWindow(display.getHost(), hidden);
      display.movePointer(x, outsideY);
      if (row.hiding == ShownAgainAtOnce) {
        display.pressButton(1, false);
        EXPECT_TRUE(idleUntil(isReleased)) << "the editor learns of the release when it reads of the hiding";
        EXPECT_EQ(touches(), (std::vector<bool>{true, false}));
      } else {
        idleRounds(20);
        display.pressButton(1, false);
        idleRounds(20);
        EXPECT_EQ(touches(), std::vector<bool>{true}) << "the editor cannot have seen the release";
      }
      dragFreqKnob();
      EXPECT_EQ(touches(), (std::vector<bool>{true, false, true, false}))
          << "the drag ended before the next began";
    } else {
      XSync(display.getHost(), False);
      const bool isIdleWhileHidden = row.hiding != HostWindowWithoutIdle;
      if (isIdleWhileHidden) idleRounds(10);
      display.pressButton(1, false);
      if (isIdleWhileHidden) idleRounds(10);
      XMapWindow(display.getHost(), hidden);
      EXPECT_TRUE(idleUntil([&] { return isReleased() || audioSide->getRuns() > hiddenAt + 2 * TwoSecondsOfRuns; }));
      EXPECT_EQ(touches(), (std::vector<bool>{true, false})) << "the touch ended";
      // The host runs on; counted in runs, not timed.
      EXPECT_TRUE(idleUntil([&] {
        return (param.getLastAutomationValue() == laneValue && freqKnobShows(laneValue)) ||
               audioSide->getRuns() > hiddenAt + 2 * TwoSecondsOfRuns;
      }));
      const std::vector<double> since = audioSide->getPlayedSinceFirstWrite();
      const std::int64_t first = audioSide->getFirstWriteRun();
      std::int64_t back = -1;
      for (std::int64_t run = hiddenAt; run - first < std::int64_t(since.size()) && back < 0; ++run)
        if (since[std::size_t(run - first)] == laneValue) back = run - hiddenAt + 1;
      EXPECT_GE(back, 1) << "runs after the hiding until the instance took the lane's value again";
      EXPECT_LE(back, TwoSecondsOfRuns) << "runs after the hiding until the instance took the lane's value again";
      EXPECT_EQ(freqOfState(savedState()), freqOfState(saved)) << "a state saved now holds the port's value";
      EXPECT_TRUE(freqKnobShows(laneValue)) << "the knob shows the port's value";
      dragFreqKnob();
      EXPECT_EQ(touches(), (std::vector<bool>{true, false, true, false})) << "a later drag has a touch of its own";
    }
    EXPECT_EQ(writesOutsideTouches(), 0);
    EXPECT_EQ(controls[Freq], lane) << "the host kept its port";
    idleRounds(10);
    everyRound = nullptr;
    host->onWrite = nullptr;
  }
  instance->deactivate();
}

// The user presses the Gain knob and holds still, the host hides its window (the editor's
// parent) and the button is released while it is hidden; then the window comes back and the
// pointer moves over the editor without a button. Hosts may call idle while their window is
// hidden or not at all, and the editor may read the press only after the hiding: whenever it
// reads what happened, the release it never saw ends the press, so no move after it drags the
// knob. The host hears no touch after the release, every touch it heard ends, and against a
// host that keeps its port the instance plays the port's value, a state saved then holding it
// too.
TEST_F(AudioWrapperLV2EditorOnX11, APressHiddenBeforeAnyDragNeverTouchesItsPortAfterTheRelease) {
  struct CCase {
    const char* how;
    bool isPressRead;       // idle calls between the press and the hiding
    bool isIdleWhileHidden; // idle calls while the window is hidden
  };
  const CCase cases[] = {
      {"pressed without moving, idle called while the window is hidden", true, true},
      {"pressed without moving, no idle call while the window is hidden", true, false},
      {"pressed without moving, the press read only after the window came back", false, false},
  };
  // Away from the screen's edges, so that the moves below go where they say.
  parentX = 300;
  parentY = 300;
  XMoveWindow(display.getHost(), display.getParent(), parentX, parentY);
  XSync(display.getHost(), False);
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  CAudioExtParam& param = *(*instance->getExtParamList())[Gain];
  const std::uint32_t port = CAudioWrapperLV2Ports::controlPort(Gain);
  std::vector<float> controls;
  std::vector<float> audio[4];
  connectAllPorts(controls, audio, 256);
  // The port's touches from call first on, in order (true: touched).
  const auto touchesFrom = [&](std::size_t first) {
    std::vector<bool> told;
    for (std::size_t i = first; i < host->calls.size(); ++i)
      if (host->calls[i].kind == CHostCall::Touch && host->calls[i].port == port) told.push_back(host->calls[i].grabbed);
    return told;
  };
  // Every touch-on followed by its touch-off, and no write outside a touch.
  const auto isBalanced = [&] {
    bool touched = false;
    for (const CHostCall& call : host->calls) {
      if (call.port != port) continue;
      if (call.kind == CHostCall::Write && !touched) return false;
      if (call.kind == CHostCall::Touch && call.grabbed == touched) return false;
      if (call.kind == CHostCall::Touch) touched = call.grabbed;
    }
    return !touched;
  };
  const auto describe = [&] {
    std::string calls;
    for (const CHostCall& call : host->calls)
      if (call.port == port) calls += call.kind == CHostCall::Write ? "write " : call.grabbed ? "on " : "off ";
    return calls;
  };
  instance->activate();
  int rowIndex = 0;
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.how);
    const float lane = float(CAudioWrapperLV2Ports::portValueOf(param, 0.2 + 0.1 * rowIndex++));
    controls[Gain] = lane;
    const double laneValue = CAudioWrapperLV2Ports::automationValueOf(CAudioWrapperLV2Ports::conversionOf(param), lane);
    const std::unique_ptr<CLockstepHostAudio> audioSide = keepPortAtLane(controls, param, 3);
    ASSERT_EQ(param.getLastAutomationValue(), laneValue) << "the instance took its port";
    const std::vector<unsigned char> saved = savedState();
    host->calls.clear();

    const CRectangle area = knobArea("knob-gain");
    const int x = parentX + int(area.x + area.width / 2), y = parentY + int(area.y + area.height * 0.45);
    display.movePointer(x, y);
    idleRounds(5);
    display.pressButton(1, true);
    if (row.isPressRead) idleRounds(5);
    XUnmapWindow(display.getHost(), display.getParent());
    XSync(display.getHost(), False);
    if (row.isIdleWhileHidden) idleRounds(10);
    display.pressButton(1, false);
    const std::size_t released = host->calls.size();
    if (row.isIdleWhileHidden) idleRounds(10);
    XMapWindow(display.getHost(), display.getParent());
    XSync(display.getHost(), False);
    // Drawn again: the editor read what happened while it was hidden.
    ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
    EXPECT_TRUE(idleUntil(isBalanced)) << "once the window is back: " << describe();
    // The user moves the pointer over the editor, the button up.
    for (int step = 1; step <= 4; ++step) {
      display.movePointer(x + 4 * step, y - 20 + 4 * step);
      idleRounds(3);
    }
    idleRounds(10);
    const std::vector<bool> afterRelease = touchesFrom(released);
    EXPECT_EQ(std::count(afterRelease.begin(), afterRelease.end(), true), 0)
        << "touches after the release: " << describe();
    EXPECT_TRUE(idleUntil(isBalanced)) << "after moves over the editor: " << describe();
    // The host runs on; counted in runs, not timed.
    const std::int64_t shown = audioSide->getRuns();
    EXPECT_TRUE(idleUntil([&] { return param.getLastAutomationValue() == laneValue || audioSide->getRuns() > shown + 750; }));
    idleRounds(10);
    EXPECT_EQ(param.getLastAutomationValue(), laneValue) << "the instance plays the port's value";
    EXPECT_EQ(valueOfState(savedState(), GainName), valueOfState(saved, GainName)) << "a state saved now holds it";
    EXPECT_EQ(controls[Gain], lane) << "the host kept its port";
    everyRound = nullptr;
    host->onWrite = nullptr;
  }
  instance->deactivate();
}

// Hosts that take the UI's writes put them into the port before a later run: Ardour and the probe
// host before the next, jalv at its next cycle, others after a hop through a thread of theirs,
// Qtractor at its GUI tick, where it calls idle too, 0.3-1 s apart when its GUI thread is busy.
// The drag's last write lands in the port and stays the instance's, the knob's and the state's;
// no write gives way meanwhile, so once the drag left the value from before, the instance never
// plays it again, the knob never shows it and no state saved between the host's runs holds it:
// with large blocks the write lands after more than the give-way's samples, with small ones
// after more than its runs, at a slow GUI tick after both.
TEST_F(AudioWrapperLV2EditorOnX11, AnEditTheHostTakesLaterStaysInPortInstanceKnobAndState) {
  struct CCase {
    const char* host;
    int takeAfter;          // runs after the write, or at the GUI tick
    std::uint32_t frames;   // per run
    int runsPerRound;       // of the host's UI timer, whose every round calls idle
  };
  // 48 kHz: 14 runs of 1,024 last 0.3 s, 47 runs 1 s.
  const CCase cases[] = {
      {"before the next run", 0, 256, 1},
      {"large blocks, seven runs later", 7, 8192, 1},
      {"small blocks, 200 runs later", 200, 32, 25},
      {"at its GUI tick every 0.3 s", CLockstepHostAudio::AtGuiTick, 1024, 14},
      {"at its GUI tick every 1 s", CLockstepHostAudio::AtGuiTick, 1024, 47},
  };
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  CAudioExtParam& param = *(*instance->getExtParamList())[Freq];
  const CAudioWrapperLV2Ports::CPortConversion conversion = CAudioWrapperLV2Ports::conversionOf(param);
  CUIParam* knob = freqKnob();
  ASSERT_TRUE(knob);
  std::vector<float> controls;
  std::vector<float> audio[4];
  connectAllPorts(controls, audio, 8192);
  instance->activate();
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.host);
    const float before = float(CAudioWrapperLV2Ports::portValueOf(param, 0.3));
    controls[Freq] = before;
    const double beforeValue = CAudioWrapperLV2Ports::automationValueOf(conversion, before);
    const std::uint64_t giveWays = instance->getGiveWayCount();
    CLockstepHostAudio audioSide(*instance, controls, row.takeAfter, row.frames, param);
    host->onWrite = [&](std::uint32_t port, float value) { audioSide.write(port, value); };
    // What the knob shows after each idle call and a state saved every few runs: once either
    // left the value from before, the times it shows or holds it again.
    std::vector<unsigned char> stateBefore;
    bool knobLeft = false, stateLeft = false;
    int knobBack = 0, stateBack = 0;
    const auto see = [](bool atBefore, bool& left, int& back) {
      if (!atBefore) left = true;
      else if (left) ++back;
    };
    everyRound = [&] {
      see(freqKnobShows(beforeValue), knobLeft, knobBack);
      for (int done = 0; done < row.runsPerRound; done += 5) {
        audioSide.step(std::min(5, row.runsPerRound - done), descriptor, ui);
        if (!stateBefore.empty()) see(savedState() == stateBefore, stateLeft, stateBack);
      }
      if (row.takeAfter == CLockstepHostAudio::AtGuiTick) audioSide.deliverAtTick(descriptor, ui);
    };
    audioSide.step(1, descriptor, ui);
    ASSERT_EQ(param.getLastAutomationValue(), beforeValue);
    ASSERT_TRUE(idleUntil([&] { return freqKnobShows(beforeValue); }));
    host->calls.clear();
    stateBefore = savedState();
    knobLeft = stateLeft = false;

    dragFreqKnob();
    float last = std::numeric_limits<float>::quiet_NaN();
    for (const CHostCall& call : host->calls)
      if (call.kind == CHostCall::Write && call.port == CAudioWrapperLV2Ports::controlPort(Freq)) last = call.value;
    ASSERT_FALSE(std::isnan(last)) << "the drag wrote its port";
    ASSERT_NE(last, before);
    // Every write delivered, then as many runs again as the longest delivery took.
    ASSERT_TRUE(idleUntil([&] { return audioSide.getWaitingWrites() == 0; }));
    const std::int64_t delivered = audioSide.getRuns();
    ASSERT_TRUE(idleUntil([&] { return audioSide.getRuns() > delivered + 2 * std::max(row.takeAfter, 0) + 100; }));
    everyRound = nullptr;
    host->onWrite = nullptr;

    const double lastValue = CAudioWrapperLV2Ports::automationValueOf(conversion, last);
    EXPECT_EQ(controls[Freq], last) << "the host took the drag's last write";
    EXPECT_EQ(param.getLastAutomationValue(), lastValue) << "the instance plays the port's value";
    EXPECT_TRUE(idleUntil([&] { return freqKnobShows(lastValue); })) << "the knob shows it";
    EXPECT_EQ(freqOfState(savedState()), freqValue()) << "a state saved now holds it";
    EXPECT_EQ(instance->getGiveWayCount(), giveWays) << "no write gave way";
    int olderPlayed = 0;
    for (double played : audioSide.getPlayedSinceFirstWrite()) olderPlayed += played == beforeValue ? 1 : 0;
    EXPECT_EQ(olderPlayed, 0) << "runs that played the port's value from before the drag";
    EXPECT_TRUE(knobLeft && stateLeft) << "the drag moved knob and state";
    EXPECT_EQ(knobBack, 0) << "idle calls after which the knob showed the value from before the drag again";
    EXPECT_EQ(stateBack, 0) << "states saved with the value from before the drag again";
  }
  instance->deactivate();
}

TEST_F(AudioWrapperLV2EditorOnX11, AChangeInOneStepKeepsItsPortTouchedUntilTheInstanceHasProcessedIt) {
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  dragFreqKnob();
  const std::uint32_t port = CAudioWrapperLV2Ports::controlPort(Freq);
  const auto isWriteOfFreq = [&](const CHostCall& call) { return call.kind == CHostCall::Write && call.port == port; };
  host->calls.clear();
  // Undo takes the drag back in one step: the port's touch opens with it and stays open while
  // no block has processed the value.
  clickOn("ui.main-window.title-bar.history.button-undo");
  ASSERT_TRUE(idleUntil([&] { return !host->calls.empty() && isWriteOfFreq(host->calls.back()); }));
  const auto written = std::chrono::steady_clock::now();
  ASSERT_GE(host->calls.size(), 2u);
  EXPECT_EQ(host->calls.front().kind, CHostCall::Touch);
  EXPECT_TRUE(host->calls.front().grabbed);
  EXPECT_EQ(host->calls.front().port, port);
  // Only a broken machine takes longer than the longest hold to get here.
  if (std::chrono::steady_clock::now() - written < std::chrono::milliseconds(150)) {
    idleRounds(2);
    EXPECT_TRUE(isWriteOfFreq(host->calls.back())) << "still touched while no block ran";
  }
  instance->activate();
  instance->run(64);
  EXPECT_TRUE(idleUntil([&] { return host->calls.back().kind == CHostCall::Touch && !host->calls.back().grabbed; }))
      << "released once a block has processed the value";
  EXPECT_EQ(host->calls.back().port, port);
  instance->deactivate();
}

// With the UI open, a host moves every control port before every run, 10,000 runs on an audio
// thread of its own while its UI thread keeps calling idle and telling the UI of the ports'
// values, as hosts do: the runs hand the changes to the UI without a heap call, and once the
// host told the ports' last values, the UI shows the last run's.
TEST_F(AudioWrapperLV2EditorOnX11, RunsThatMoveEveryControlWithTheUIOpenTakeNothingFromTheHeap) {
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  CAudioExtParamList& list = *instance->getExtParamList();
  std::vector<float> controls;
  std::vector<float> audio[4];
  connectAllPorts(controls, audio);
  std::vector<CAudioWrapperLV2Ports::CControlInfo> ports;
  for (int i = 0; i < list.getCount(); ++i) ports.push_back(CAudioWrapperLV2Ports::describe(*list[i]));
  instance->activate();
  std::atomic<bool> done{false};
  std::int64_t heap = 0, firstHeapRun = -1;
  std::thread runs([&] {
    CAllocationCounter counter;
    for (int r = 0; r < 10000; ++r) {
      for (int i = 0; i < list.getCount(); ++i) {
        const CAudioWrapperLV2Ports::CControlInfo& port = ports[std::size_t(i)];
        const double share = double((r * 7 + i * 13) % 64) / 63.0;
        controls[std::size_t(i)] = float(port.minimum + share * (port.maximum - port.minimum));
      }
      counter.reset();
      instance->run(64);
      const std::int64_t calls = counter.systemHeapRequests() + counter.systemHeapCalls();
      if (calls > 0 && firstHeapRun < 0) firstHeapRun = r;
      heap += calls;
    }
    done = true;
  });
  // The host's word on each port, one of the runs' values, between their runs.
  int round = 0;
  const auto tell = [&](int index, float value) {
    descriptor->port_event(ui, CAudioWrapperLV2Ports::controlPort(index), sizeof value, 0, &value);
  };
  everyRound = [&] {
    ++round;
    for (int i = 0; i < list.getCount(); ++i) {
      const CAudioWrapperLV2Ports::CControlInfo& port = ports[std::size_t(i)];
      tell(i, float(port.minimum + double((round * 5 + i) % 64) / 63.0 * (port.maximum - port.minimum)));
    }
  };
  (void)idleUntil([&] { return done.load(); });
  runs.join();
  everyRound = nullptr;
  for (int i = 0; i < list.getCount(); ++i) tell(i, controls[std::size_t(i)]);
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(heap, 0) << "first in run " << firstHeapRun;
  }
  auto* shown = dynamic_cast<CUIParam*>(
      editor()->getInterface().getRoot()->findObject(CString("ui.main-window.knob-freq.knob-base.ui-param")));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(idleUntil([&] { return double(shown->getRealValue(0)) == freqValue(); }))
      << "the UI shows the last run's frequency";
  instance->deactivate();
}

// An LV2 host that keeps the instance activated but calls no run (its transport or its engine
// stands) while the user turns a knob of the open UI step after step, the host's timer calling
// idle meanwhile: what waits for the next run is one change of the parameter, so the memory
// kept does not grow with the steps, and the next run, on the host's audio thread, takes
// nothing from the system heap.
TEST_F(AudioWrapperLV2EditorOnX11, KnobStepsWhileNoRunComesKeepNoMoreMemoryAndTheNextRunTakesNothingFromTheHeap) {
  if (!CAllocationCounter::systemHeapCounted()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  std::vector<float> controls;
  std::vector<float> audio[4];
  connectAllPorts(controls, audio);
  instance->activate();
  std::thread([&] {
    for (int r = 0; r < 8; ++r) instance->run(64);
  }).join();
  CUIParam* knob = freqKnob();
  ASSERT_TRUE(knob);
  // A step of the wheel: a change of its own, combined with the one before in the history.
  const auto step = [&](int n) {
    knob->startChange(true, 0);
    knob->setAutomationValue(0, CSubDouble(double(n % 1000) / 1000.0));
    knob->finishChange();
    if (n % 100 == 99) {
      (void)idle->idle(ui);
      host->calls.clear();
    }
  };
  int n = 0;
  for (; n < 1000; ++n) step(n);
  const std::int64_t after1000 = heapInUse();
  for (; n < 20000; ++n) step(n);
  const std::int64_t after20000 = heapInUse();
  // A change that waits as an event of its own keeps about 200 bytes: 19,000 keep 3.8 MB.
  EXPECT_LT(after20000 - after1000, 256 * 1024) << "bytes kept by 19,000 further steps";

  std::int64_t heapCalls = -1;
  std::thread([&] {
    CAllocationCounter counter;
    instance->run(64);
    heapCalls = counter.systemHeapCalls() + counter.systemHeapRequests();
  }).join();
  EXPECT_EQ(heapCalls, 0) << "heap calls in the first run after the steps";
  instance->deactivate();
}

TEST_F(AudioWrapperLV2EditorOnX11, CleanupLeavesNoWindowNoConnectionAndTheMainLoopAsItWas) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
    openUI();
    ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
    EXPECT_EQ(CMainLoopLease::getCount(), 1);
    descriptor->cleanup(ui);
    ui = nullptr;
    EXPECT_TRUE(CX11Connection::getConnections().empty()) << "the UI's X connection is closed";
    EXPECT_EQ(CMainLoopLease::getCount(), 0);
    EXPECT_EQ(&loop.getDriver(), manual) << "the main loop is handed back";
    EXPECT_EQ(instance->setEditorLink(nullptr), nullptr) << "the instance no longer reports to the UI";
    XSync(display.getHost(), False);
    EXPECT_TRUE(childrenOfParent().empty()) << "no window is left in the host's window";
  }
}

// The host closes the UI while the user holds a knob: no release can come any more, and the host
// hears the touch end before cleanup returns.
TEST_F(AudioWrapperLV2EditorOnX11, AKnobHeldWhileTheUIClosesEndsItsTouch) {
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  const std::uint32_t port = CAudioWrapperLV2Ports::controlPort(Freq);
  const auto touches = [&] {
    std::vector<bool> told;
    for (const CHostCall& call : host->calls)
      if (call.kind == CHostCall::Touch && call.port == port) told.push_back(call.grabbed);
    return told;
  };
  const CRectangle area = freqKnobArea();
  const int x = int(area.x + area.width / 2), y = int(area.y + area.height * 0.45);
  display.movePointer(x, y);
  idleRounds(5);
  display.pressButton(1, true);
  idleRounds(5);
  // Downwards: near the screen's top edge a drag wraps the pointer around.
  for (int step = 1; step <= 4; ++step) {
    display.movePointer(x, y + 4 * step);
    idleRounds(3);
  }
  ASSERT_EQ(touches(), std::vector<bool>{true}) << "the drag touches its port";
  descriptor->cleanup(ui);
  ui = nullptr;
  EXPECT_EQ(touches(), (std::vector<bool>{true, false})) << "the touch ended with the UI";
  display.pressButton(1, false);
}

TEST_F(AudioWrapperLV2EditorOnX11, IdleTellsTheHostOnceTheWindowClosedItself) {
  openUI();
  ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
  EXPECT_EQ(lastIdle, 0);
  // The host's window goes under the editor: the editor's window closes itself.
  display.destroyParent();
  EXPECT_TRUE(idleUntil([&] { return lastIdle != 0; })) << "idle answers non-zero";
}

TEST_F(AudioWrapperLV2EditorOnX11, RefusesAHostWithoutParentOrInstanceAccess) {
  for (int missing = 0; missing < 2; ++missing) {
    std::vector<const LV2_Feature*> features;
    if (missing != 0) features.push_back(&host->parentFeature);
    if (missing != 1) features.push_back(&host->instanceFeature);
    features.push_back(nullptr);
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle refused = descriptor->instantiate(descriptor, "uri", "/", &CLV2TestUIHost::write, host.get(), &widget,
                                                   features.data());
    EXPECT_EQ(refused, nullptr) << (missing == 0 ? "no parent" : "no instance access");
    EXPECT_TRUE(CX11Connection::getConnections().empty());
    EXPECT_EQ(CMainLoopLease::getCount(), 0);
  }
}

// A host that frees the instance before cleaning up its UI (a hasty close, a crash of its own):
// the instance's going closes the UI's interface at once and releases the touch it held, idle
// then tells the host that the UI closed, a port event reaches nothing and writes nothing, and
// cleanup frees the UI alone.
TEST_F(AudioWrapperLV2EditorOnX11, AnInstanceFreedBeforeItsUIClosesTheUIAndCleanupFreesItAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(inChild([&] {
                openUI();
                ASSERT_TRUE(idleUntil([&] { return serverShowsTheDrawnWindow(); }));
                dragFreqKnob();
                // Undo takes the drag back in one step: its port stays touched for a while.
                const std::uint32_t port = CAudioWrapperLV2Ports::controlPort(Freq);
                host->calls.clear();
                clickOn("ui.main-window.title-bar.history.button-undo");
                ASSERT_TRUE(idleUntil([&] {
                  return !host->calls.empty() && host->calls.back().kind == CHostCall::Write &&
                         host->calls.back().port == port;
                }));
                instance.reset();
                ASSERT_FALSE(host->calls.empty());
                EXPECT_EQ(host->calls.back().kind, CHostCall::Touch);
                EXPECT_EQ(host->calls.back().port, port);
                EXPECT_FALSE(host->calls.back().grabbed) << "no touch is left open";
                EXPECT_TRUE(CX11Connection::getConnections().empty()) << "the UI's X connection is closed";
                EXPECT_EQ(CMainLoopLease::getCount(), 0);
                EXPECT_EQ(&loop.getDriver(), manual) << "the main loop is handed back";
                XSync(display.getHost(), False);
                EXPECT_TRUE(childrenOfParent().empty()) << "no window is left in the host's window";
                EXPECT_NE(idle->idle(ui), 0) << "idle tells the host the UI is closed";
                host->calls.clear();
                const float hertz = 1000.0f;
                descriptor->port_event(ui, port, sizeof hertz, 0, &hertz);
                EXPECT_NE(idle->idle(ui), 0);
                descriptor->cleanup(ui);
                ui = nullptr;
                EXPECT_TRUE(host->calls.empty()) << "nothing is written or touched any more";
              }),
              ::testing::ExitedWithCode(0), "");
}

// The instance a host hands over must be a live one of this module: one it freed already, or a
// handle of something else, opens no editor and the log says why.
TEST_F(AudioWrapperLV2EditorOnX11, RefusesAHandleThatIsNoLiveInstanceOfThisModule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(inChild([&] {
                int notAnInstance[64] = {};
                const std::pair<const char*, void*> handles[] = {{"a freed instance", instance.get()},
                                                                 {"something else", notAnInstance}};
                instance.reset();
                for (const auto& [what, handle] : handles) {
                  CConsoleCapture log;
                  host->instanceFeature.data = handle;
                  EXPECT_EQ(host->open(descriptor, "https://www.quenvar.com/lv2/kadrin"), nullptr) << what;
                  EXPECT_TRUE(CX11Connection::getConnections().empty()) << what;
                  EXPECT_EQ(CMainLoopLease::getCount(), 0) << what;
                  bool told = false;
                  for (int i = 0; i < log.getLineCount(); ++i)
                    told = told || narrow(log.getLine(i)).find("no open instance of this plug-in") != std::string::npos;
                  EXPECT_TRUE(told) << what;
                }
              }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qen::test
