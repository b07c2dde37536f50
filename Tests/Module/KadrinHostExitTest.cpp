// Kadrin in hosts that exit while they still hold it, as many hosts and scanners do: the
// process ends with status 0 and nothing reads freed memory, whether the host's audio thread
// still calls process through the exit, a static object of the host releases the effect (or an
// open editor: the VST3 view, the LV2 UI, the CLAP gui) after the module's own static objects
// have ended, or the host simply exits holding everything. An editor is released after a glance,
// or after its timers fell asleep (with or without the user's input first).
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <functional>

#include "Core/StreamTestSupport.h"
#include "HostedKadrin.h"
#include "VST/TestRunLoop.h"
#include "kadrin-host/CHostCLAPPlugin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostProcessData.h"
#include "pluginterfaces/gui/iplugview.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/extensions/XTest.h>

#include "XvfbDisplay.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// What the host holds of Kadrin when it exits. A static object of the test program, built
// before main: the module, loaded later, has its static objects end before this one does.
struct CHeldAtExit {
  ~CHeldAtExit() {
    if (!releaseAtExit) return;
    reuseTheHeap();
    // As a host's own static object would: the editor removed and released, the effect
    // terminated and released, then the factory released, the module's exit called and the
    // module closed.
    if (view) {
      view->removed();
      view->release();
    }
    delete kadrin;
    delete module;
    if (ui) uiDescriptor->cleanup(ui);
    if (instance) lv2Descriptor->cleanup(instance);
    if (lv2Module) dlclose(lv2Module);
    if (clapGui) clapGui->destroy(clap->getPlugin());
    delete clap;  // destroys the plug-in, calls the entry's deinit and closes the file
  }
  // What the host's own exit does before (freeing and allocating) takes whatever the system
  // heap got back meanwhile: blocks of many sizes, written over and freed again.
  static void reuseTheHeap() {
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    for (std::size_t size = 16; size <= (std::size_t(1) << 20); size *= 2) {
      for (std::size_t total = 0; total < (std::size_t(2) << 20); total += size) {
        blocks.emplace_back(new unsigned char[size]);
        std::memset(blocks.back().get(), 0xA5, size);
      }
    }
  }
  // The run loop and the frame the view is attached to: the host keeps them until it released
  // the view (members end after the destructor's body).
  CTestRunLoop runLoop;
  CTestPlugFrame frame{&runLoop};
  CHostModule* module = nullptr;
  CHostedKadrin* kadrin = nullptr;
  CHostProcessData* block = nullptr;
  Steinberg::IPlugView* view = nullptr;
  void* lv2Module = nullptr;
  const LV2_Descriptor* lv2Descriptor = nullptr;
  LV2_Handle instance = nullptr;
  const LV2UI_Descriptor* uiDescriptor = nullptr;
  LV2UI_Handle ui = nullptr;
  CHostCLAPPlugin* clap = nullptr;
  const clap_plugin_gui_t* clapGui = nullptr;
  bool releaseAtExit = false;
};
CHeldAtExit Held;

enum class CExitWay {
  HoldingEverything,
  ReleasingAfterTheModule,
  WhileProcessing,
  ReleasingAnOpenViewAfterTheModule,
  CleaningUpAnOpenLV2UIAfterTheModule,
  DestroyingAnOpenCLAPGuiAfterTheModule
};

// How long the host shows an editor before it exits: a glance (its timers still run), or until
// its timers fell asleep because nothing changes, with or without the user's input first.
enum class CEditorUse { Glance, UntilItsTimersSleep, InputThenUntilItsTimersSleep };

// The host's loop over the given time: a round of its calls, then a short wait.
void runHostFor(std::chrono::milliseconds time, const std::function<void()>& round) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    round();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The idle editor's timers sleep after a few ticks of its 60 Hz frame loop; this is many more.
constexpr std::chrono::milliseconds UntilTimersSleep{600};

// The host's own connections to the X server, kept to its end (plain storage, never destroyed,
// so that the leak check at the exit sees them held).
Display* HostConnections[4] = {};

// The host's window that an editor opens in: mapped on the test's X server, on a connection the
// host keeps to its end.
void* openHostWindow() {
  Display* host = XOpenDisplay(nullptr);
  if (!host) std::_Exit(7);
  for (Display*& kept : HostConnections)
    if (!kept) {
      kept = host;
      break;
    }
  const Window window = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 640, 480, 0, 0, 0);
  XMapWindow(host, window);
  XSync(host, False);
  return reinterpret_cast<void*>(std::uintptr_t(window));
}

// A user's input on the editor: the pointer moved over it, a wheel notch up and one down.
void sendInput(const std::function<void()>& hostRound) {
  Display* host = HostConnections[0];
  XTestFakeMotionEvent(host, -1, 300, 160, CurrentTime);
  for (unsigned int button : {4u, 5u}) {
    XTestFakeButtonEvent(host, button, True, CurrentTime);
    XTestFakeButtonEvent(host, button, False, CurrentTime);
  }
  XTestFakeMotionEvent(host, -1, 420, 240, CurrentTime);
  XSync(host, False);
  runHostFor(std::chrono::milliseconds(200), hostRound);
}

// Lets the open editor draw for a glance, or takes the user's input and waits until its timers
// sleep, calling hostRound as the host's loop does.
void useEditor(CEditorUse use, const std::function<void()>& hostRound) {
  for (int i = 0; i < 20; ++i) hostRound();
  if (use == CEditorUse::Glance) return;
  if (use == CEditorUse::InputThenUntilItsTimersSleep) sendInput(hostRound);
  runHostFor(UntilTimersSleep, hostRound);
}

// Opens Kadrin.vst3's editor view in a host window, as a host with a run loop does, and uses it.
void openView(CEditorUse use) {
  Held.view = Held.kadrin->controller->createView(Vst::ViewType::kEditor);
  if (!Held.view || Held.view->setFrame(&Held.frame) != kResultOk ||
      Held.view->attached(openHostWindow(), kPlatformTypeX11EmbedWindowID) != kResultOk)
    std::_Exit(8);
  useEditor(use, [] { Held.runLoop.pump(5); });
  // Asleep, the editor's frame loop holds no timer of the host's run loop any more.
  if (use != CEditorUse::Glance && !Held.runLoop.timers.empty()) std::_Exit(14);
}

// Loads Kadrin.lv2's module, makes an instance and opens its UI in a host window, as an LV2
// host does, and uses it.
void openLV2UI(CEditorUse use) {
  const std::string file = std::string(KADRIN_LV2_BUNDLE) + "/Kadrin.so";
  Held.lv2Module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Held.lv2Module) std::_Exit(9);
  using PluginEntry = const LV2_Descriptor* (*)(std::uint32_t);
  using UIEntry = const LV2UI_Descriptor* (*)(std::uint32_t);
  const auto pluginEntry = reinterpret_cast<PluginEntry>(dlsym(Held.lv2Module, "lv2_descriptor"));
  const auto uiEntry = reinterpret_cast<UIEntry>(dlsym(Held.lv2Module, "lv2ui_descriptor"));
  Held.lv2Descriptor = pluginEntry ? pluginEntry(0) : nullptr;
  Held.uiDescriptor = uiEntry ? uiEntry(0) : nullptr;
  if (!Held.lv2Descriptor || !Held.uiDescriptor) std::_Exit(10);
  const LV2_Feature* const noFeatures[] = {nullptr};
  Held.instance = Held.lv2Descriptor->instantiate(Held.lv2Descriptor, 48000.0, KADRIN_LV2_BUNDLE, noFeatures);
  if (!Held.instance) std::_Exit(11);
  static LV2_Feature parent{LV2_UI__parent, openHostWindow()};
  static LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, Held.instance};
  const LV2_Feature* const features[] = {&parent, &instanceAccess, nullptr};
  const LV2UI_Write_Function write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};
  LV2UI_Widget widget = nullptr;
  Held.ui = Held.uiDescriptor->instantiate(Held.uiDescriptor, Held.lv2Descriptor->URI, KADRIN_LV2_BUNDLE, write,
                                           nullptr, &widget, features);
  if (!Held.ui) std::_Exit(12);
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(Held.uiDescriptor->extension_data(LV2_UI__idleInterface));
  if (!idle) std::_Exit(13);
  useEditor(use, [idle] { idle->idle(Held.ui); });
}

// Loads Kadrin.clap, makes and initialises a plug-in and opens its gui in a host window, as a
// CLAP host with timer support does, and uses it.
void openCLAPGui(CEditorUse use) {
  Held.clap = new CHostCLAPPlugin;
  if (Held.clap->open(CString(KADRIN_CLAP_FILE), CString())) std::_Exit(15);
  const clap_plugin_t* plugin = Held.clap->getPlugin();
  const auto* gui = Held.clap->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
  if (!gui || !gui->create(plugin, CLAP_WINDOW_API_X11, false)) std::_Exit(16);
  Held.clapGui = gui;
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = clap_xwnd(reinterpret_cast<std::uintptr_t>(openHostWindow()));
  if (!gui->set_parent(plugin, &window) || !gui->show(plugin)) std::_Exit(17);
  useEditor(use, [] { Held.clap->tickTimers(); });
}

// Loads the bundle, makes an effect, initialises, sets up and activates it and processes a few
// blocks, then exits the process the given way with status 0.
[[noreturn]] void holdKadrinAndExit(CExitWay way, CEditorUse use = CEditorUse::Glance) {
  Held.module = new CHostModule;
  if (Held.module->load(KADRIN_BUNDLE)) std::_Exit(3);
  Held.kadrin = new CHostedKadrin(*Held.module);
  CHostedKadrin& kadrin = *Held.kadrin;
  if (!kadrin.processor || kadrin.component->initialize(nullptr) != kResultOk) std::_Exit(4);
  Held.block = new CHostProcessData;
  if (Held.block->prepare(ProcessSetup{kRealtime, kSample32, 64, 44100.0}, {2}, {2})) std::_Exit(5);
  if (kadrin.processor->setupProcessing(Held.block->getSetup()) != kResultOk ||
      kadrin.component->setActive(true) != kResultOk || kadrin.processor->setProcessing(true) != kResultOk)
    std::_Exit(6);
  for (int i = 0; i < 8; ++i) kadrin.processor->process(Held.block->getData());
  if (way == CExitWay::ReleasingAnOpenViewAfterTheModule) openView(use);
  if (way == CExitWay::CleaningUpAnOpenLV2UIAfterTheModule) openLV2UI(use);
  if (way == CExitWay::DestroyingAnOpenCLAPGuiAfterTheModule) openCLAPGui(use);
  Held.releaseAtExit = way != CExitWay::HoldingEverything && way != CExitWay::WhileProcessing;
  if (way == CExitWay::WhileProcessing) {
    static std::atomic<int> blocks{0};
    // The host's audio thread goes on calling process until the process is gone.
    std::thread([] {
      for (;;) {
        Held.kadrin->processor->process(Held.block->getData());
        blocks.fetch_add(1, std::memory_order_release);
      }
    }).detach();
    while (blocks.load(std::memory_order_acquire) < 50) std::this_thread::yield();
  }
  std::exit(0);
}

const auto Clean = testing::AllOf(testing::Not(testing::HasSubstr("Sanitizer")),
                                 testing::Not(testing::HasSubstr("runtime error")));

class KadrinHostExit : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The editors open on the test's X server, started here; the process that exits (this
    // test run again) finds it through DISPLAY.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
      ASSERT_TRUE(CXvfbServer::get().isRunning()) << CXvfbServer::get().getError();
    }
  }
};

TEST_F(KadrinHostExit, AHostThatExitsHoldingTheEffectEndsWithStatusZeroAndNoSanitizerReport) {
  const struct {
    const char* name;
    CExitWay way;
  } rows[] = {{"holding everything", CExitWay::HoldingEverything},
              {"a static object releasing the effect after the module's", CExitWay::ReleasingAfterTheModule},
              {"an audio thread calling process through the exit", CExitWay::WhileProcessing},
              {"a static object releasing an open editor view after the module's",
               CExitWay::ReleasingAnOpenViewAfterTheModule},
              {"a static object cleaning up an open LV2 UI after the module's",
               CExitWay::CleaningUpAnOpenLV2UIAfterTheModule},
              {"a static object destroying an open CLAP gui after the module's",
               CExitWay::DestroyingAnOpenCLAPGuiAfterTheModule}};
  for (const auto& row : rows) {
    for (int run = 0; run < 3; ++run) {
      EXPECT_EXIT(holdKadrinAndExit(row.way), testing::ExitedWithCode(0), Clean) << row.name << ", run " << run;
    }
  }
}

// The editor's release after the module's static objects ended meets what its sleeping timers
// left behind (the list of sleepers it wakes) and the locks and tables the release goes through.
TEST_F(KadrinHostExit, AHostThatExitsHoldingAnEditorWhoseTimersSleptEndsWithStatusZeroAndNoSanitizerReport) {
  const struct {
    const char* name;
    CExitWay way;
  } forms[] = {{"the VST3 view", CExitWay::ReleasingAnOpenViewAfterTheModule},
               {"the LV2 UI", CExitWay::CleaningUpAnOpenLV2UIAfterTheModule},
               {"the CLAP gui", CExitWay::DestroyingAnOpenCLAPGuiAfterTheModule}};
  const struct {
    const char* name;
    CEditorUse use;
  } uses[] = {{"left idle until its timers slept", CEditorUse::UntilItsTimersSleep},
              {"given input, then left until its timers slept", CEditorUse::InputThenUntilItsTimersSleep}};
  for (const auto& form : forms) {
    for (const auto& use : uses) {
      for (int run = 0; run < 2; ++run) {
        EXPECT_EXIT(holdKadrinAndExit(form.way, use.use), testing::ExitedWithCode(0), Clean)
            << form.name << " " << use.name << ", run " << run;
      }
    }
  }
}

}  // namespace
}  // namespace qen::test
