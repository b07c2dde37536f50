// The built build/Kadrin.clap loaded by a small CLAP host of the tests' own, as CLAP hosts load
// it: the entry and its factory, the parameters, the audio ports, the state in and out, blocks
// on a thread of their own with parameter events at offsets and the editor open, and the editor
// embedded in a window of the tests' Xvfb with the host's timer calls driving it, where a knob
// drag reaches the host as a gesture with values.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AddressSpaceLimit.h"
#include "AllocationCounter.h"
#include "PresetBlock.h"
#include "kadrin-host/CHostCLAPPlugin.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "ServerPicture.h"
#include "XvfbDisplay.h"

namespace qen::test {
namespace {

const std::string ClapFile = KADRIN_CLAP_FILE;

// Parameter ids: Bypass, Period, Duratn, Freq, Gain, Variatn, Signal.
constexpr clap_id Freq = 3;
constexpr clap_id Signal = 6;
// The editor's fixed size, and the middle of the frequency knob in it.
constexpr int EditorWidth = 446, EditorHeight = 163;
constexpr int FreqKnobX = 219, FreqKnobY = 83;
// What the host's window is filled with before the editor opens.
constexpr unsigned long Sentinel = 0xFF00FF;

class KadrinCLAPHost : public ::testing::Test {
 protected:
  void SetUp() override {
    CErrorCode err = plugin.open(CString(ClapFile.c_str()), CString());
    ASSERT_FALSE(err) << narrow(err->getLines());
    params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_TRUE(params);
  }
  static std::string narrow(const CString& text) {
    CByteBuffer bytes;
    text.convertToUTF8(bytes);
    return reinterpret_cast<const char*>(bytes.getData());
  }
  std::string textOf(clap_id id, double value) {
    char text[CLAP_NAME_SIZE] = {};
    EXPECT_TRUE(params->value_to_text(plugin.getPlugin(), id, value, text, sizeof text));
    return text;
  }
  double valueOf(clap_id id) {
    double value = -1.0;
    EXPECT_TRUE(params->get_value(plugin.getPlugin(), id, &value));
    return value;
  }

  CHostCLAPPlugin plugin;
  const clap_plugin_params_t* params = nullptr;
};

TEST_F(KadrinCLAPHost, TheEntryServesOneDescriptorOfTheProject) {
  const clap_plugin_entry_t* entry = plugin.getEntry();
  EXPECT_EQ(entry->clap_version.major, 1u);
  EXPECT_EQ(entry->get_factory("clap.no-such-factory"), nullptr);
  const clap_plugin_factory_t* factory = plugin.getFactory();
  ASSERT_EQ(factory->get_plugin_count(factory), 1u);
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
  const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
  ASSERT_TRUE(descriptor);
  EXPECT_STREQ(descriptor->id, "com.quenvar.kadrin");
  EXPECT_STREQ(descriptor->name, "Kadrin");
  EXPECT_STREQ(descriptor->vendor, "Quenvar");
  EXPECT_STREQ(descriptor->version, "2.7");
  std::vector<std::string> features;
  for (const char* const* feature = descriptor->features; feature && *feature; ++feature) features.push_back(*feature);
  EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "utility", "stereo"}));
  clap_host_t host{};
  host.clap_version = CLAP_VERSION;
  EXPECT_EQ(factory->create_plugin(factory, &host, "com.quenvar.other"), nullptr) << "another id makes nothing";
}

TEST_F(KadrinCLAPHost, EveryParameterHasItsRangeDefaultAndFlags) {
  struct Case {
    const char* name;
    double minimum, maximum;
    const char* defaultText;
    bool stepped, bypass;
  };
  const Case cases[] = {{"Bypass", 0, 1, "Off", true, true},      {"Period", 0, 1, "30.0 s", false, false},
                        {"Duratn", 0, 1, "0.50 s", false, false},  {"Freq", 0, 1, "440 Hz", false, false},
                        {"Gain", 0, 1, "-12.0 dB", false, false},  {"Variatn", 0, 1, "25.0 %", false, false},
                        {"Signal", 0, 2, "Beep", true, false}};
  ASSERT_EQ(params->count(plugin.getPlugin()), std::size(cases));
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(plugin.getPlugin(), i, &info));
    EXPECT_EQ(info.id, i);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(info.min_value, c.minimum);
    EXPECT_EQ(info.max_value, c.maximum);
    EXPECT_EQ(textOf(info.id, info.default_value), c.defaultText);
    double back = -1;
    EXPECT_TRUE(params->text_to_value(plugin.getPlugin(), info.id, c.defaultText, &back)) << "the text reads back";
    EXPECT_NEAR(back, info.default_value, 1e-6);
    EXPECT_EQ(valueOf(info.id), info.default_value) << "a new instance holds the defaults";
    EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE);
    EXPECT_EQ(bool(info.flags & CLAP_PARAM_IS_STEPPED), c.stepped);
    EXPECT_EQ(bool(info.flags & CLAP_PARAM_IS_BYPASS), c.bypass);
  }
  clap_param_info_t info{};
  EXPECT_FALSE(params->get_info(plugin.getPlugin(), 7, &info));
  // The three values of the signal, by value and by text.
  const char* signals[] = {"Beep", "Noise", "Mute"};
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(textOf(Signal, v), signals[v]);
    double value = -1;
    EXPECT_TRUE(params->text_to_value(plugin.getPlugin(), Signal, signals[v], &value));
    EXPECT_EQ(value, v);
  }
  double freq = -1;
  EXPECT_TRUE(params->text_to_value(plugin.getPlugin(), Freq, "1000", &freq));
  EXPECT_EQ(textOf(Freq, freq), "1.00k Hz");
  EXPECT_FALSE(params->text_to_value(plugin.getPlugin(), Freq, "loud", &freq));
}

TEST_F(KadrinCLAPHost, OneStereoInputAndOutputProcessedInPlace) {
  const auto* ports = plugin.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  ASSERT_TRUE(ports);
  for (bool isInput : {true, false}) {
    ASSERT_EQ(ports->count(plugin.getPlugin(), isInput), 1u);
    clap_audio_port_info_t info{};
    ASSERT_TRUE(ports->get(plugin.getPlugin(), 0, isInput, &info));
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
    EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_EQ(info.in_place_pair, info.id);
    EXPECT_FALSE(ports->get(plugin.getPlugin(), 1, isInput, &info));
  }
  EXPECT_TRUE(plugin.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY));
}

TEST_F(KadrinCLAPHost, AStateComesBackWholeAndABadOneChangesNothing) {
  plugin.setValue(int(Signal), 2);
  plugin.setValue(int(Freq), 0.25);
  std::string saved;
  ASSERT_TRUE(plugin.saveState(saved));
  EXPECT_EQ(valueOf(Signal), 2);

  CHostCLAPPlugin other;
  ASSERT_FALSE(other.open(CString(ClapFile.c_str()), CString()));
  ASSERT_TRUE(other.loadState(saved));
  EXPECT_EQ(other.getValue(int(Signal)), 2);
  EXPECT_DOUBLE_EQ(other.getValue(int(Freq)), 0.25);
  std::string again;
  ASSERT_TRUE(other.saveState(again));
  EXPECT_TRUE(again == saved) << "the block comes back byte for byte";

  std::string flipped = saved;
  flipped[flipped.size() / 2] ^= 0x5A;
  const std::pair<const char*, std::string> bad[] = {
      {"empty", ""}, {"text", "not a state of this plug-in"}, {"cut in half", saved.substr(0, saved.size() / 2)},
      {"a byte changed", flipped}};
  CHostCLAPPlugin fresh;
  ASSERT_FALSE(fresh.open(CString(ClapFile.c_str()), CString()));
  fresh.setValue(int(Signal), 1);
  std::string before;
  ASSERT_TRUE(fresh.saveState(before));
  for (const auto& [name, block] : bad) {
    SCOPED_TRACE(name);
    if (fresh.loadState(block)) continue;  // a changed byte may still be a valid state
    std::string after;
    ASSERT_TRUE(fresh.saveState(after));
    EXPECT_TRUE(after == before) << "nothing changed";
  }
  EXPECT_FALSE(fresh.loadState(std::string())) << "an empty block is refused";
  EXPECT_FALSE(fresh.loadState(saved.substr(0, saved.size() / 2))) << "a cut block is refused";
}

// A state of a megabyte whose preset block inflates to a gigabyte is refused before it costs
// the gigabyte, whether the block claims it or only the preset it starts with.
TEST_F(KadrinCLAPHost, AStateThatInflatesToAGigabyteIsRefusedAtOnceWithBoundedMemory) {
  plugin.setValue(int(Freq), 0.25);
  std::string before;
  ASSERT_TRUE(plugin.saveState(before));
  // The host state's preset block has a preset's ceiling.
  for (const CInflatingState& c : inflatingStatesOf(before, CAudioPreset::MaxPayloadBytes)) {
    SCOPED_TRACE(c.what);
    bool loaded = true;
    {
      // Room for the state's copies and the ceiling's megabyte; the gigabyte would fail in it.
      std::optional<CAddressSpaceLimit> limit;
      if (CAddressSpaceLimit::supported()) limit.emplace(32 << 20);
      loaded = plugin.loadState(c.bytes);
    }
    EXPECT_FALSE(loaded);
    std::string after;
    ASSERT_TRUE(plugin.saveState(after));
    EXPECT_TRUE(after == before) << "nothing changed";
  }
}

// A host's scale beyond any screen's is taken as the nearest the interface takes (50 % to
// 400 %): the size the editor reports before it opens cannot overflow.
TEST_F(KadrinCLAPHost, AScaleBeyondAnyScreensIsTakenAsTheNearestUsableOne) {
  const auto* gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
  ASSERT_TRUE(gui);
  ASSERT_TRUE(gui->create(plugin.getPlugin(), CLAP_WINDOW_API_X11, false));
  const struct {
    double scale;
    std::uint32_t width, height;
  } cases[] = {{1e7, 1784, 652}, {1e300, 1784, 652}, {1e-9, 223, 82}, {2.0, 892, 326}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_TRUE(gui->set_scale(plugin.getPlugin(), c.scale));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(plugin.getPlugin(), &width, &height));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  gui->destroy(plugin.getPlugin());
}

/// The tests' Xvfb with the host's window, and the host's main loop: timer calls and the server's
/// events, until a condition holds.
class KadrinCLAPEditor : public KadrinCLAPHost {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.isReady()) << display.getError();
    KadrinCLAPHost::SetUp();
    gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_TRUE(gui);
    XSetWindowBackground(display.getHost(), display.getParent(), Sentinel);
    XClearWindow(display.getHost(), display.getParent());
    XSync(display.getHost(), False);
  }
  void TearDown() override {
    if (isOpen) gui->destroy(plugin.getPlugin());
  }
  void openEditor() {
    ASSERT_TRUE(gui->is_api_supported(plugin.getPlugin(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->create(plugin.getPlugin(), CLAP_WINDOW_API_X11, false));
    isOpen = true;
    ASSERT_TRUE(gui->set_scale(plugin.getPlugin(), 1.0));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(plugin.getPlugin(), &width, &height));
    EXPECT_EQ(width, uint32_t(EditorWidth));
    EXPECT_EQ(height, uint32_t(EditorHeight));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = display.getParent();
    ASSERT_TRUE(gui->set_parent(plugin.getPlugin(), &window));
    ASSERT_TRUE(gui->show(plugin.getPlugin()));
  }
  bool tickUntil(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      XSync(display.getHost(), False);
      plugin.tickTimers();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > limit) return false;
      pollfd fd{ConnectionNumber(display.getHost()), POLLIN, 0};
      (void)poll(&fd, 1, 16);
      while (XPending(display.getHost()) > 0) {
        XEvent ignored;
        XNextEvent(display.getHost(), &ignored);
      }
    }
  }
  void tickRounds(int rounds) {
    int n = 0;
    (void)tickUntil([&] { return ++n >= rounds; });
  }
  /// No pixel of the editor's rectangle shows the host's window any more, and it is not one colour.
  bool everyPixelDrawn() {
    const std::vector<unsigned char> pixels = display.readBack(display.getParent(), 0, 0, EditorWidth, EditorHeight);
    if (pixels.size() != std::size_t(4 * EditorWidth * EditorHeight)) return false;
    bool varied = false;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      if (pixels[i] == 0xFF && pixels[i + 1] == 0x00 && pixels[i + 2] == 0xFF) return false;
      varied = varied || std::memcmp(&pixels[i], &pixels[0], 3) != 0;
    }
    return varied;
  }

  /// Stereo blocks handed to the plug-in one after another with the host's output list, as a
  /// host's processing does; without input events unless a block brings its own.
  struct CHostBlocks {
    static constexpr uint32_t Frames = 256;
    CHostBlocks() = default;
    CHostBlocks(const CHostBlocks&) = delete;
    CHostBlocks& operator=(const CHostBlocks&) = delete;
    void process(CHostCLAPPlugin& host, const clap_input_events_t* in = nullptr) {
      clap_process_t process{};
      process.steady_time = steadyTime;
      steadyTime += Frames;
      process.frames_count = Frames;
      process.audio_inputs = &buffer;
      process.audio_outputs = &buffer;
      process.audio_inputs_count = 1;
      process.audio_outputs_count = 1;
      process.in_events = in ? in : &none.list;
      process.out_events = host.getOutputEvents();
      host.getPlugin()->process(host.getPlugin(), &process);
    }
    std::vector<float> left = std::vector<float>(Frames), right = std::vector<float>(Frames);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    CHostCLAPPlugin::CInputEvents none;
    int64_t steadyTime = 0;
  };

  CXvfbDisplay display;
  const clap_plugin_gui_t* gui = nullptr;
  bool isOpen = false;
};

TEST_F(KadrinCLAPEditor, IsEmbeddedInTheHostsWindowAndDrawsEveryPixelOnTheHostsTimer) {
  EXPECT_FALSE(gui->is_api_supported(plugin.getPlugin(), CLAP_WINDOW_API_X11, true)) << "no floating window";
  EXPECT_FALSE(gui->is_api_supported(plugin.getPlugin(), CLAP_WINDOW_API_WAYLAND, false));
  EXPECT_FALSE(gui->can_resize(plugin.getPlugin()));
  openEditor();
  ASSERT_EQ(plugin.timers.size(), 1u) << "the main loop runs on one timer of the host's";
  EXPECT_TRUE(tickUntil([&] { return everyPixelDrawn(); })) << "every pixel of the editor is drawn";
  writeServerPicture(display, display.getParent(), EditorWidth, EditorHeight, "-clap");
  gui->destroy(plugin.getPlugin());
  isOpen = false;
  EXPECT_TRUE(plugin.timers.empty()) << "the timer goes with the editor";
  XSync(display.getHost(), False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(XQueryTree(display.getHost(), display.getParent(), &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(count, 0u) << "no window is left in the host's window";
}

TEST_F(KadrinCLAPEditor, AKnobDragReachesTheHostAsAGestureWithValues) {
  openEditor();
  ASSERT_TRUE(tickUntil([&] { return everyPixelDrawn(); }));
  const double before = valueOf(Freq);
  plugin.outEvents.clear();
  display.movePointer(FreqKnobX, FreqKnobY);
  tickRounds(5);
  display.pressButton(1, true);
  tickRounds(5);
  for (int step = 1; step <= 8; ++step) {
    display.movePointer(FreqKnobX, FreqKnobY - 4 * step);
    tickRounds(5);
  }
  display.pressButton(1, false);
  tickRounds(5);
  EXPECT_GT(plugin.flushRequests, 0) << "the host, not processing, is asked for a flush";
  // The host's flushes take the edits out; the drag's end comes once its hold is over.
  CHostCLAPPlugin::CInputEvents none;
  EXPECT_TRUE(tickUntil([&] {
    params->flush(plugin.getPlugin(), &none.list, plugin.getOutputEvents());
    return !plugin.outEvents.empty() && plugin.outEvents.back().type == CLAP_EVENT_PARAM_GESTURE_END;
  }));
  const std::vector<CHostCLAPPlugin::COutEvent>& events = plugin.outEvents;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
  for (const auto& event : events) EXPECT_EQ(event.id, Freq);
  for (std::size_t i = 1; i + 1 < events.size(); ++i)
    EXPECT_EQ(events[i].type, CLAP_EVENT_PARAM_VALUE) << "event " << i << " lies inside the gesture";
  EXPECT_GT(valueOf(Freq), before) << "the drag moved the frequency up";
  EXPECT_DOUBLE_EQ(events[events.size() - 2].value, valueOf(Freq)) << "the last value is the parameter's";
}

// A host that writes touch automation on a tick of its own (Ardour, about every 32 ms) sees a
// gesture only when it is open across such a tick: a change made in one step (a wheel notch, a
// double-click reset) keeps its gesture open at least 100 ms, however often blocks come, and
// ends it once a block has passed, within 250 ms.
TEST_F(KadrinCLAPEditor, AChangeInOneStepHoldsItsGestureWhileBlocksCome) {
  openEditor();
  ASSERT_TRUE(tickUntil([&] { return everyPixelDrawn(); }));
  CHostBlocks blocks;
  const clap_plugin_t* p = plugin.getPlugin();
  ASSERT_TRUE(p->activate(p, 44100.0, 1, CHostBlocks::Frames));
  ASSERT_TRUE(p->start_processing(p));
  // The gesture events of Freq as the blocks hand them out, with the time each came.
  struct CGestureEvent {
    std::uint16_t type;
    double time;
  };
  std::vector<CGestureEvent> gestures;
  const auto start = std::chrono::steady_clock::now();
  // A block between two of the host's timer calls, about every 16 ms.
  const auto processBlock = [&] {
    plugin.outEvents.clear();
    blocks.process(plugin);
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& event : plugin.outEvents)
      if (event.id == Freq && event.type != CLAP_EVENT_PARAM_VALUE) gestures.push_back({event.type, now});
  };
  const auto isClosed = [&] {
    int open = 0;
    for (const CGestureEvent& event : gestures) open += event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 1 : -1;
    return !gestures.empty() && open == 0;
  };
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a wheel notch on the knob",
       [&] {
         display.pressButton(4, true);
         display.pressButton(4, false);
       }},
      {"a double-click reset",
       [&] {
         for (int i = 0; i < 2; ++i) {
           display.pressButton(1, true);
           display.pressButton(1, false);
         }
       }},
  };
  display.movePointer(FreqKnobX, FreqKnobY);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double before = valueOf(Freq);
    (void)tickUntil([&] {
      processBlock();
      return true;
    });
    gestures.clear();
    c.change();
    ASSERT_TRUE(tickUntil([&] {
      processBlock();
      return isClosed();
    }));
    EXPECT_NE(valueOf(Freq), before) << "the change reached the parameter";
    ASSERT_EQ(gestures.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    // Each event is stamped when the block after it hands it out, so the begin may be stamped
    // a little later than the plug-in started holding (by the host's own delay on a busy machine).
    const double held = gestures.back().time - gestures.front().time;
    EXPECT_GE(held, 0.1 - 0.005) << "held for " << held << " s";
    EXPECT_LE(held, 0.25 + 0.1) << "held for " << held << " s";
  }
  p->stop_processing(p);
  p->deactivate(p);
}

// A host that restores a session gives every instance its state; Qtractor marks the session
// modified on any report of a change that follows (a rescan of the values among them). After a
// restore, with the editor closed or open, blocks and timer calls bring no such report and no
// value handed out, and the restored values are the plug-in's.
TEST_F(KadrinCLAPEditor, ARestoredStateReportsNoChangeToTheHost) {
  std::string saved, defaults;
  {
    CHostCLAPPlugin other;
    ASSERT_FALSE(other.open(CString(ClapFile.c_str()), CString()));
    ASSERT_TRUE(other.saveState(defaults));
    other.setValue(int(Signal), 2);
    other.setValue(int(Freq), 0.25);
    ASSERT_TRUE(other.saveState(saved));
  }
  CHostBlocks blocks;
  const clap_plugin_t* p = plugin.getPlugin();
  for (const bool isEditorOpen : {false, true}) {
    SCOPED_TRACE(isEditorOpen ? "editor open" : "editor closed");
    if (isEditorOpen) {
      openEditor();
      ASSERT_TRUE(tickUntil([&] { return everyPixelDrawn(); }));
    }
    // As Qtractor opens a session: the instance is activated and processing, then restored.
    ASSERT_TRUE(plugin.loadState(defaults));
    ASSERT_TRUE(p->activate(p, 48000.0, 1, CHostBlocks::Frames));
    ASSERT_TRUE(p->start_processing(p));
    tickRounds(5);
    ASSERT_NE(valueOf(Signal), 2);
    plugin.changeReports = {};
    plugin.flushRequests = 0;
    plugin.outEvents.clear();
    ASSERT_TRUE(plugin.loadState(saved));
    int rounds = 0;
    (void)tickUntil([&] {
      blocks.process(plugin);
      return ++rounds >= 40;
    });
    EXPECT_EQ(plugin.changeReports.rescans, 0);
    EXPECT_EQ(plugin.changeReports.total(), 0) << "rescans, clears, latency changes, dirty marks, restarts";
    EXPECT_EQ(plugin.flushRequests, 0);
    for (const auto& event : plugin.outEvents)
      ADD_FAILURE() << "handed out: type " << event.type << " of parameter " << event.id << " value " << event.value;
    EXPECT_EQ(valueOf(Signal), 2) << "the restored values are the plug-in's";
    EXPECT_DOUBLE_EQ(valueOf(Freq), 0.25);
    p->stop_processing(p);
    p->deactivate(p);
  }
}

// Blocks on a thread other than the one that activated the plug-in, with parameter events at a
// new offset in every block, and with the editor open and its timer ticking: from the first
// block on, nothing comes from the system heap.
struct CHeapCase {
  const char* name;
  bool isEditorOpen;
  bool hasEvents;
};

class KadrinCLAPProcessing : public KadrinCLAPEditor, public ::testing::WithParamInterface<CHeapCase> {};

TEST_P(KadrinCLAPProcessing, TakesNothingFromTheSystemHeapFromTheFirstBlock) {
  if (GetParam().isEditorOpen) {
    openEditor();
    ASSERT_TRUE(tickUntil([&] { return everyPixelDrawn(); }));
  }
  constexpr uint32_t Frames = CHostBlocks::Frames;
  CHostBlocks blocks;
  const clap_plugin_t* p = plugin.getPlugin();
  ASSERT_TRUE(p->activate(p, 44100.0, 1, Frames));
  CHostCLAPPlugin::CInputEvents events;
  events.events.reserve(4);
  std::atomic<bool> done{false};
  std::int64_t heapCalls = -1;
  std::thread audio([&] {
    p->start_processing(p);
    const auto block = [&](int n) {
      events.events.clear();
      if (GetParam().hasEvents) {
        events.add(uint32_t(n * 37) % Frames, Signal, double(n % 3));
        events.add(uint32_t(n * 91) % Frames, Freq, (n % 100) / 100.0);
      }
      blocks.process(plugin, &events.list);
    };
    CAllocationCounter counter;
    for (int n = 0; n < 600; ++n) block(n);
    heapCalls = counter.systemHeapCalls() + counter.systemHeapRequests();
    p->stop_processing(p);
    done = true;
  });
  (void)tickUntil([&] { return done.load(); });
  audio.join();
  p->deactivate(p);
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(heapCalls, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KadrinCLAPProcessing,
                         ::testing::Values(CHeapCase{"ParameterEventsAtOffsets", false, true},
                                           CHeapCase{"EditorOpen", true, false},
                                           CHeapCase{"EditorOpenWithParameterEvents", true, true}),
                         [](const ::testing::TestParamInfo<CHeapCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qen::test
