// The built build/Kadrin.clap loaded by a small CLAP host of the tests' own, as CLAP hosts load
// it: the entry and its factory, the parameters, the audio ports, the state in and out, also
// with values and texts read while two instances process on the host's audio thread, blocks
// on a thread of their own with parameter events at offsets and the editor open, and the editor
// embedded in a window of the tests' Xvfb with the host's timer calls driving it, where a knob
// drag reaches the host as a gesture with values, also a host that keeps the plug-in started
// but runs no block and takes the edits by the flushes they ask for.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AddressSpaceLimit.h"
#include "AllocationCounter.h"
#include "Audio/CHeldEditGestures.h"
#include "TypedValues.h"
#include "PresetBlock.h"
#include "kadrin-host/CHostCLAPPlugin.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "ServerPicture.h"
#include "XvfbDisplay.h"

namespace qen::test {
namespace {

const std::string ClapFile = KADRIN_CLAP_FILE;

// Parameter ids: Bypass, Period, Duratn, Freq, Gain, Variatn, Signal.
constexpr clap_id Period = 1;
constexpr clap_id Freq = 3;
constexpr clap_id Signal = 6;
// The editor's fixed size, and the middles of the controls in it: the frequency and gain knobs,
// and in the title bar the A/B switch, its copy button, undo, redo, the Signal selector and the
// presets button.
constexpr int EditorWidth = 446, EditorHeight = 163;
constexpr int FreqKnobX = 219, FreqKnobY = 83, GainKnobX = 303, GainKnobY = 83;
constexpr int ABX = 28, ABY = 20, CopyX = 71, CopyY = 18, UndoX = 122, UndoY = 18, RedoX = 163, RedoY = 18;
constexpr int SignalX = 224, SignalY = 19, PresetsX = 332, PresetsY = 18;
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

// Hosts offer the text value_to_text shows for editing: every text shown over the whole range
// reads back as the value that shows it again, with the unit or without it.
TEST_F(KadrinCLAPHost, EveryShownTextReadsBackAsTheSameText) {
  for (const CTypedParameter& p : typedParameters()) {
    SCOPED_TRACE(p.name);
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(plugin.getPlugin(), p.id, &info));
    const bool stepped = info.flags & CLAP_PARAM_IS_STEPPED;
    const int count = stepped ? int(info.max_value - info.min_value) : 2000;
    for (int k = 0; k <= count; ++k) {
      const double value = info.min_value + (info.max_value - info.min_value) * k / count;
      const std::string shown = textOf(p.id, value);
      SCOPED_TRACE(shown);
      const std::string bare = *p.unit ? shown.substr(0, shown.size() - std::strlen(p.unit) - 1) : shown;
      for (const std::string& typed : {shown, bare}) {
        double back = -1.0;
        ASSERT_TRUE(params->text_to_value(plugin.getPlugin(), p.id, typed.c_str(), &back)) << typed;
        EXPECT_EQ(textOf(p.id, back), shown) << typed;
      }
    }
  }
}

// Users type what they see, with or without the unit and its blank, "k" for thousands, state
// names in any case.
TEST_F(KadrinCLAPHost, ReadsValuesTypedAsThePlugInShowsThem) {
  for (const CTypedParameter& p : typedParameters()) {
    SCOPED_TRACE(p.name);
    for (const auto& [typed, shown] : p.typed) {
      double value = -1.0;
      EXPECT_TRUE(params->text_to_value(plugin.getPlugin(), p.id, typed, &value)) << "'" << typed << "'";
      EXPECT_EQ(textOf(p.id, value), withUnit(shown, p.unit)) << "'" << typed << "'";
    }
  }
}

// Anything else is refused, and neither the answer nor the parameter changes.
TEST_F(KadrinCLAPHost, RefusesOtherTextsAndKeepsTheValue) {
  for (const CTypedParameter& p : typedParameters()) {
    SCOPED_TRACE(p.name);
    const double before = valueOf(p.id);
    std::vector<const char*> texts = refusedByAll();
    texts.insert(texts.end(), p.refused.begin(), p.refused.end());
    for (const char* text : texts) {
      double value = 0.125;
      EXPECT_FALSE(params->text_to_value(plugin.getPlugin(), p.id, text, &value)) << "'" << text << "'";
      EXPECT_EQ(value, 0.125) << "'" << text << "'";
      EXPECT_EQ(valueOf(p.id), before);
    }
  }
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

// A host that shows values or autosaves during playback: two instances process on the host's
// audio thread, events of every parameter in most blocks, while the main thread saves the
// first's state, loads it into the second and reads every value and its text of both. No save
// or load is refused, every value stays in its range and has a text, and afterwards a state
// loaded from the other instance saves the same bytes. The thread-sanitizer build runs it
// longer, for any race between those reads and the blocks.
TEST_F(KadrinCLAPHost, ValuesTextsAndStatesReadDuringProcessingStayWhole) {
#ifdef __SANITIZE_THREAD__
  constexpr double Seconds = 5.0;
#else
  constexpr double Seconds = 0.5;
#endif
  constexpr uint32_t Frames = 256;
  CHostCLAPPlugin other;
  ASSERT_FALSE(other.open(CString(ClapFile.c_str()), CString()));
  CHostCLAPPlugin* const hosts[] = {&plugin, &other};
  const uint32_t count = params->count(plugin.getPlugin());
  std::vector<clap_param_info_t> infos(count);
  for (uint32_t id = 0; id < count; ++id) ASSERT_TRUE(params->get_info(plugin.getPlugin(), id, &infos[id]));
  for (CHostCLAPPlugin* host : hosts) ASSERT_TRUE(host->getPlugin()->activate(host->getPlugin(), 48000.0, 1, Frames));
  // The state extension alone: the host helper's flush is the audio thread's while processing.
  const auto saveOf = [](CHostCLAPPlugin& host, std::string& block) {
    const auto* state = host.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    block.clear();
    const clap_ostream_t stream{&block, [](const clap_ostream_t* s, const void* bytes, uint64_t size) -> int64_t {
                                  static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(bytes), size);
                                  return int64_t(size);
                                }};
    return state && state->save(host.getPlugin(), &stream);
  };

  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> left(Frames, 0.25f), right(Frames, -0.125f);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    CHostCLAPPlugin::CInputEvents events;
    events.events.reserve(count);
    for (CHostCLAPPlugin* host : hosts) host->getPlugin()->start_processing(host->getPlugin());
    for (int n = 0; !done.load(); ++n) {
      for (std::size_t k = 0; k < std::size(hosts); ++k) {
        events.events.clear();
        // Every fourth block brings no event.
        for (clap_id id = 0; id < count && n % 4 != 3; ++id) {
          const clap_param_info_t& info = infos[id];
          const double value = info.flags & CLAP_PARAM_IS_STEPPED
                                   ? double((n + int(id + k)) % int(info.max_value + 1))
                                   : double((n * 7 + int(id * 13 + k * 29)) % 64) / 63.0;
          events.add(uint32_t(n * 37 + int(id) * 53) % Frames, id, value);
        }
        const clap_plugin_t* p = hosts[k]->getPlugin();
        const clap_process_t block = hosts[k]->blockOf(&buffer, &buffer, Frames, int64_t(n) * Frames, &events.list);
        p->process(p, &block);
      }
      blocks.fetch_add(1);
    }
    for (CHostCLAPPlugin* host : hosts) host->getPlugin()->stop_processing(host->getPlugin());
  });
  while (blocks.load() < 8) std::this_thread::yield();

  int rounds = 0, refusedSaves = 0, refusedLoads = 0, outOfRange = 0, withoutText = 0;
  std::string saved;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
  while (std::chrono::steady_clock::now() < end) {
    ++rounds;
    if (!saveOf(plugin, saved)) ++refusedSaves;
    if (!other.loadState(saved)) ++refusedLoads;
    for (CHostCLAPPlugin* host : hosts) {
      for (clap_id id = 0; id < count; ++id) {
        double value = -1.0;
        char text[CLAP_NAME_SIZE] = {};
        const clap_plugin_t* p = host->getPlugin();
        if (!params->get_value(p, id, &value) || !(value >= infos[id].min_value && value <= infos[id].max_value))
          ++outOfRange;
        if (!params->value_to_text(p, id, value, text, sizeof text) || !text[0]) ++withoutText;
      }
    }
  }
  done = true;
  audio.join();
  for (CHostCLAPPlugin* host : hosts) host->getPlugin()->deactivate(host->getPlugin());
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(refusedSaves, 0) << "of " << rounds;
  EXPECT_EQ(refusedLoads, 0) << "of " << rounds;
  EXPECT_EQ(outOfRange, 0) << "of " << rounds * 2 * int(count) << " values";
  EXPECT_EQ(withoutText, 0) << "of " << rounds * 2 * int(count) << " texts";

  // Each way, a state loaded from the other instance saves the same bytes.
  for (const auto& [from, to] : {std::pair{&plugin, &other}, std::pair{&other, &plugin}}) {
    std::string block, again;
    ASSERT_TRUE(from->saveState(block));
    ASSERT_TRUE(to->loadState(block));
    ASSERT_TRUE(to->saveState(again));
    EXPECT_TRUE(again == block) << "the block comes back byte for byte";
  }
}

// A host's last Gain change before it stops running blocks (in a block, or in a flush on the
// audio thread as a stopped transport's host makes it) while its main thread asks Gain's text,
// as an automation lane shows it: the text holds the parameter, so the change often has to wait
// for it. No block follows, yet get_value and the state hold the value sent, every time; and a
// state loaded after the stop, before the change could land, stands through the next block.
class KadrinCLAPLastChange : public KadrinCLAPHost, public ::testing::WithParamInterface<bool> {};

TEST_P(KadrinCLAPLastChange, BeforeAStopIsKeptAndNeverUndoesANewerState) {
  constexpr uint32_t Frames = 256;
  constexpr int Trials = 100;
  constexpr clap_id Gain = 4;
  const bool viaFlush = GetParam();
  const clap_plugin_t* const p = plugin.getPlugin();
  clap_param_info_t info{};
  ASSERT_TRUE(params->get_info(p, Gain, &info));
  ASSERT_TRUE(p->activate(p, 48000.0, 1, Frames));
  std::string older;
  ASSERT_TRUE(plugin.saveState(older));
  const double olderValue = valueOf(Gain);

  // go: the trial the audio thread runs next (a change, or with a negative number one block
  // without events); done: the last one it finished.
  std::atomic<int> go{0}, done{0};
  std::atomic<double> sent{0.0};
  std::atomic<bool> quit{false};
  std::thread audio([&] {
    std::vector<float> left(Frames, 0.0f), right(Frames, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    CHostCLAPPlugin::CInputEvents events;
    p->start_processing(p);
    int seen = 0;
    int64_t time = 0;
    const auto block = [&](const clap_input_events_t* in) {
      const clap_process_t b = plugin.blockOf(&buffer, &buffer, Frames, time, in);
      p->process(p, &b);
      time += Frames;
    };
    while (!quit.load()) {
      const int g = go.load();
      if (g == seen) {
        std::this_thread::yield();
        continue;
      }
      seen = g;
      events.events.clear();
      if (g > 0) {
        for (int k = 0; k < 3; ++k) block(nullptr);
        events.add(0, Gain, sent.load());
        if (viaFlush)
          params->flush(p, &events.list, plugin.getOutputEvents());
        else
          block(&events.list);
      } else {
        block(nullptr);
      }
      done.store(g);
    }
    p->stop_processing(p);
  });
  int turn = 0;
  // Runs a turn on the audio thread while this thread asks Gain's text; false when it took
  // longer than anything should.
  const auto busyWhile = [&](int g) {
    go.store(g);
    double x = info.min_value;
    char text[CLAP_NAME_SIZE] = {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done.load() != g) {
      params->value_to_text(p, Gain, x, text, sizeof text);
      x = x + (info.max_value - info.min_value) / 100 > info.max_value ? info.min_value : x + (info.max_value - info.min_value) / 100;
      if (std::chrono::steady_clock::now() > end) return false;
    }
    return true;
  };
  int lost = 0, inStateLost = 0, overwritten = 0;
  std::string firstLoss, firstOverwrite;
  for (int t = 0; t < Trials; ++t) {
    const double value = info.min_value + (info.max_value - info.min_value) * (t % 2 ? 0.25 + 0.001 * t : 0.75 - 0.001 * t);
    sent.store(value);
    ASSERT_TRUE(busyWhile(++turn)) << "trial " << t;
    // Every other trial, a newer state comes before anything else is asked.
    if (t % 2) {
      ASSERT_TRUE(plugin.loadState(older));
      ASSERT_TRUE(busyWhile(-++turn));
      if (valueOf(Gain) != olderValue && ++overwritten == 1)
        firstOverwrite = "trial " + std::to_string(t) + ": " + std::to_string(valueOf(Gain)) + " after the block";
      continue;
    }
    const double got = valueOf(Gain);
    std::string state;
    ASSERT_TRUE(plugin.saveState(state));
    if (got != value && ++lost == 1) firstLoss = "trial " + std::to_string(t) + ": sent " + std::to_string(value) + ", get_value " + std::to_string(got);
    if (state == older) ++inStateLost;
  }
  quit = true;
  audio.join();
  p->deactivate(p);
  EXPECT_EQ(lost, 0) << "of " << Trials / 2 << "; " << firstLoss;
  EXPECT_EQ(inStateLost, 0) << "of " << Trials / 2;
  EXPECT_EQ(overwritten, 0) << "of " << Trials / 2 << "; " << firstOverwrite;
}

INSTANTIATE_TEST_SUITE_P(InABlockOrAFlush, KadrinCLAPLastChange, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Flush" : "Block"; });

// A host resets an instance on a jump of its transport or a loop: like a new activation, the
// period starts again, and a running beep ends, within its fade (no click), on the audio thread
// with no heap call. Silent input, so that the output is the beep alone; no variation, so that
// the timeline is exact: the beep comes 1 s into its period and holds 0.5 s.
TEST_F(KadrinCLAPHost, AResetEndsARunningEventWithinItsFadeAndStartsThePeriodAgain) {
  constexpr double Rate = 48000.0;
  constexpr uint32_t Frames = 64;
  constexpr long long PeriodLength = 48000, Fade = 1440, Hold = 24000;
  const std::pair<const char*, const char*> values[] = {
      {"Period", "1"}, {"Duratn", "0.5"}, {"Freq", "1000"}, {"Gain", "-6"}, {"Variatn", "0"}, {"Signal", "Beep"}};
  for (const auto& [name, text] : values) {
    int control = -1;
    double value = 0;
    ASSERT_FALSE(plugin.findControl(CString(name), control));
    ASSERT_FALSE(plugin.plainOfText(control, CString(name), CString(text), value)) << name;
    plugin.setValue(control, value);
  }
  plugin.applyValues();
  struct Case {
    const char* what;
    long long resetAt;  // samples after the activation, a multiple of Frames
    bool isSounding;    // a beep runs at the reset
  };
  const Case cases[] = {
      {"in the idle period", PeriodLength / 2, false},
      {"in the hold of a beep", PeriodLength + Fade + Hold / 2, true},
      {"half-way into the fade-in", PeriodLength + Fade / 2 - Fade / 2 % Frames, true},
  };
  const clap_plugin_t* p = plugin.getPlugin();
  std::vector<float> left(Frames), right(Frames);
  float* channels[2] = {left.data(), right.data()};
  clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
  CHostCLAPPlugin::CInputEvents none;
  clap_process_t process = plugin.blockOf(&buffer, &buffer, Frames, 0, &none.list);
  // Renders count samples of silence; the left channel's output.
  const auto render = [&](long long count, std::vector<float>& out) {
    for (long long done = 0; done < count; done += Frames) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      ASSERT_EQ(p->process(p, &process), CLAP_PROCESS_CONTINUE);
      process.steady_time += Frames;
      out.insert(out.end(), left.begin(), left.end());
    }
  };
  const auto firstSound = [](const std::vector<float>& out, long long from) {
    for (long long i = from; i < (long long)out.size(); ++i)
      if (out[std::size_t(i)] != 0.0f) return i;
    return -1LL;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(p->activate(p, Rate, 1, Frames));
    ASSERT_TRUE(p->start_processing(p));
    std::vector<float> before;
    render(c.resetAt, before);
    const long long beep = firstSound(before, 0);
    ASSERT_EQ(beep >= 0, c.isSounding) << "first sound at " << beep;
    // The way out of a fade-in takes as long as the way in took so far.
    const long long fadeLimit = !c.isSounding ? 0 : std::min(Fade, c.resetAt - beep + 2);

    CAllocationCounter counter;
    p->reset(p);
    const std::int64_t heapCalls = counter.systemHeapCalls() + counter.systemHeapRequests();
    std::vector<float> after;
    render(2 * PeriodLength, after);
    long long fadeEnd = 0;  // the first sample of the silence after the reset
    for (long long i = 0; i < PeriodLength / 2; ++i)
      if (after[std::size_t(i)] != 0.0f) fadeEnd = i + 1;
    EXPECT_LE(fadeEnd, fadeLimit) << "what sounds ends within its fade";
    // A cut would jump by up to the beep's amplitude (0.5); the beep itself moves by at most
    // 2π·1000/48000·0.5 ≈ 0.066 a sample.
    float step = std::abs(after[0] - before.back());
    for (long long i = 1; i <= fadeEnd; ++i)
      step = std::max(step, std::abs(after[std::size_t(i)] - after[std::size_t(i - 1)]));
    EXPECT_LT(step, 0.07f) << "no click";
    // The period runs from the end of the fade, or from the reset when nothing sounded.
    const long long next = firstSound(after, fadeEnd);
    EXPECT_GE(next, fadeEnd + PeriodLength - 2) << "the period starts again";
    EXPECT_LE(next, fadeEnd + PeriodLength + 2) << "the period starts again";
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(heapCalls, 0);
    }
    p->stop_processing(p);
    p->deactivate(p);
  }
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
  /// Offers the plug-in the driven clock as its main loop's, for the editor opened next: from
  /// then on each round of tickUntil moves it on by one period of the host's timer, once
  /// canAdvance (when given) holds.
  void driveClock(std::function<bool()> canAdvance = nullptr) {
    plugin.setMainClock(&drivenNow);
    isClockDriven = true;
    canClockAdvance = std::move(canAdvance);
  }
  /// The driven clock, in seconds.
  static double drivenNow() { return DrivenTime; }
  /// The period of the host's timer the plug-in holds (16 ms when it holds none).
  double timerPeriod() const { return (plugin.timers.empty() ? 16 : plugin.timers.front().second) / 1000.0; }

  /// Calls the host's timers, about every 16 ms of the real clock, until condition holds; false
  /// after a bound that only a hang reaches.
  bool tickUntil(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      XSync(display.getHost(), False);
      if (isClockDriven && (!canClockAdvance || canClockAdvance())) DrivenTime += timerPeriod();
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
      const clap_process_t process = host.blockOf(&buffer, &buffer, Frames, steadyTime, in ? in : &none.list);
      steadyTime += Frames;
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
  bool isClockDriven = false;
  std::function<bool()> canClockAdvance;
  // Never set back, so that it never goes back for a plug-in that outlives a test.
  static inline double DrivenTime = 1000.0;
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
// double-click reset) keeps its gesture open at least the shortest hold, however often blocks
// come, and ends it once a block has passed, by the longest. The holds are timed on a clock the
// test drives and offers the plug-in as its main loop's.
TEST_F(KadrinCLAPEditor, AChangeInOneStepHoldsItsGestureWhileBlocksCome) {
  driveClock();
  openEditor();
  ASSERT_TRUE(tickUntil([&] { return everyPixelDrawn(); }));
  CHostBlocks blocks;
  const clap_plugin_t* p = plugin.getPlugin();
  ASSERT_TRUE(p->activate(p, 44100.0, 1, CHostBlocks::Frames));
  ASSERT_TRUE(p->start_processing(p));
  // The gesture events of Freq as the blocks hand them out, with the driven time of the round
  // that brought them: the plug-in queues them in the host's timer call of that round, which
  // runs at that time, and the round's block hands them out.
  struct CGestureEvent {
    std::uint16_t type;
    double time;
  };
  std::vector<CGestureEvent> gestures;
  // A block after each of the host's timer calls.
  const auto processBlock = [&] {
    plugin.outEvents.clear();
    blocks.process(plugin);
    for (const auto& event : plugin.outEvents)
      if (event.id == Freq && event.type != CLAP_EVENT_PARAM_VALUE) gestures.push_back({event.type, drivenNow()});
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
    const double end = drivenNow() + 1.0;
    ASSERT_TRUE(tickUntil([&] {
      processBlock();
      return isClosed() || drivenNow() > end;
    }));
    ASSERT_TRUE(isClosed()) << "within a second of the driven clock";
    EXPECT_NE(valueOf(Freq), before) << "the change reached the parameter";
    ASSERT_EQ(gestures.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    const double held = gestures.back().time - gestures.front().time;
    EXPECT_GE(held, CHeldEditGestures::MinHoldSeconds - 1e-9);
    // At the latest at the first timer call after the hold's limit.
    EXPECT_LE(held, CHeldEditGestures::MaxHoldSeconds + timerPeriod() + 1e-9);
  }
  p->stop_processing(p);
  p->deactivate(p);
}

// Qtractor saves an instance's state again only when told the state changed (mark_dirty): every
// change the user makes in the editor tells it so, on the host's main thread, and no value the
// host set itself does.
TEST_F(KadrinCLAPEditor, EveryEditInTheEditorMarksTheStateDirty) {
  openEditor();
  ASSERT_TRUE(tickUntil([&] { return everyPixelDrawn(); }));
  const std::thread::id mainThread = std::this_thread::get_id();
  CHostCLAPPlugin::CInputEvents none;
  // The host's main loop, as a host that does not process: its flushes take the edits out.
  const auto tickFor = [&](double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    (void)tickUntil([&] {
      params->flush(plugin.getPlugin(), &none.list, plugin.getOutputEvents());
      return std::chrono::steady_clock::now() > end;
    });
  };
  const auto click = [&](int x, int y, unsigned button) {
    display.movePointer(x, y);
    tickRounds(3);
    display.pressButton(button, true);
    display.pressButton(button, false);
  };
  const auto drag = [&](int x, int y) {
    display.movePointer(x, y);
    tickRounds(3);
    display.pressButton(1, true);
    for (int step = 1; step <= 8; ++step) {
      display.movePointer(x, y - 4 * step);
      tickRounds(2);
    }
    display.pressButton(1, false);
  };
  // Item of items of the popup list opened last (the top-most window of our own on the root).
  const auto choose = [&](int item, int items) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(display.getHost(), display.getRoot(), &root, &parent, &children, &count));
    XWindowAttributes popup{};
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display.getHost(), children[i], &attributes) && attributes.map_state == IsViewable &&
          attributes.override_redirect)
        popup = attributes;
    }
    if (children) XFree(children);
    ASSERT_GT(popup.height, 0) << "a popup list is open";
    click(popup.x + popup.width / 3, popup.y + (2 * item + 1) * popup.height / (2 * items), 1);
    tickRounds(10);
  };
  const auto values = [&] {
    std::vector<double> all;
    for (clap_id id = 0; id < params->count(plugin.getPlugin()); ++id) all.push_back(valueOf(id));
    return all;
  };
  const auto hostSets = [&](clap_id id, double value) {
    CHostCLAPPlugin::CInputEvents in;
    in.add(0, id, value);
    params->flush(plugin.getPlugin(), &in.list, plugin.getOutputEvents());
  };
  const struct {
    const char* what;
    std::function<void()> before, change;
  } cases[] = {
      {"a drag of a knob", nullptr, [&] { drag(FreqKnobX, FreqKnobY); }},
      {"a wheel notch on a knob", nullptr, [&] { click(GainKnobX, GainKnobY, 4); }},
      {"a double-click reset", nullptr,
       [&] {
         click(FreqKnobX, FreqKnobY, 1);
         click(FreqKnobX, FreqKnobY, 1);
       }},
      {"a right-click reset", [&] { hostSets(Signal, 1); }, [&] { click(SignalX, SignalY, 3); }},
      {"undo", [&] { drag(GainKnobX, GainKnobY); }, [&] { click(UndoX, UndoY, 1); }},
      {"redo", nullptr, [&] { click(RedoX, RedoY, 1); }},
      {"to B",
       [&] {
         click(CopyX, CopyY, 1);
         tickFor(0.1);
         hostSets(Period, 0.75);
       },
       [&] { click(ABX, ABY, 1); }},
      {"back to A", nullptr, [&] { click(ABX, ABY, 1); }},
      {"a choice from the Signal popup",
       [&] {
         click(SignalX, SignalY, 1);
         tickRounds(10);
       },
       [&] { choose(2, 3); }},
      {"a factory preset",
       [&] {
         click(PresetsX, PresetsY, 1);
         tickRounds(10);
         choose(1, 2);
       },
       [&] { choose(2, 7); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    // Apart from the last click, so that no two clicks make a double click.
    tickFor(0.7);
    plugin.changeReports = {};
    plugin.dirtyMarkThreads.clear();
    const std::vector<double> before = values();
    c.change();
    EXPECT_TRUE(tickUntil([&] {
      params->flush(plugin.getPlugin(), &none.list, plugin.getOutputEvents());
      return plugin.changeReports.dirtyMarks > 0;
    })) << "the state is marked dirty";
    EXPECT_NE(values(), before) << "the edit changed a value";
    for (const std::thread::id& thread : plugin.dirtyMarkThreads) EXPECT_EQ(thread, mainThread);
  }

  // The host's own values and a state it restores are no edit of the user's.
  std::string saved;
  ASSERT_TRUE(plugin.saveState(saved));
  tickFor(0.7);
  plugin.changeReports = {};
  hostSets(Freq, 0.2);
  hostSets(Signal, 2);
  ASSERT_TRUE(plugin.loadState(saved));
  tickFor(0.5);
  EXPECT_EQ(plugin.changeReports.dirtyMarks, 0);
}

// An edit in the editor is on its way to the host when a newer change of the host's own replaces
// it: the host's automation of the same parameter in the next block, or a state the host loads
// before any block comes. The host's view, the newest of what it sent and what it was told, is
// what the instance then holds.
TEST_F(KadrinCLAPEditor, AnEditANewerChangeOfTheHostsReplacedLeavesTheHostsViewWithTheInstance) {
  constexpr clap_id Gain = 4;
  openEditor();
  ASSERT_TRUE(tickUntil([&] { return everyPixelDrawn(); }));
  const clap_plugin_t* p = plugin.getPlugin();
  ASSERT_TRUE(p->activate(p, 44100.0, 1, CHostBlocks::Frames));
  ASSERT_TRUE(p->start_processing(p));
  CHostBlocks blocks;
  const auto hostSets = [&](double value) {
    CHostCLAPPlugin::CInputEvents in;
    in.add(CHostBlocks::Frames / 2, Gain, value);
    blocks.process(plugin, &in.list);
  };
  hostSets(0.2);
  std::string state;
  ASSERT_TRUE(plugin.saveState(state));
  double hostsView = 0.0;
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the host's automation in the next block",
       [&] {
         hostSets(0.9);
         hostsView = 0.9;
       }},
      {"a state the host loads before the next block",
       [&] {
         ASSERT_TRUE(plugin.loadState(state));
         hostsView = valueOf(Gain);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hostSets(0.6);
    // Apart from the case before, so that its held gesture has ended.
    for (int i = 0; i < 40; ++i) {
      blocks.process(plugin);
      tickRounds(1);
    }
    const double edited = valueOf(Gain);
    const int requests = plugin.flushRequests.load();
    display.movePointer(GainKnobX, GainKnobY);
    tickRounds(3);
    display.pressButton(4, true);
    display.pressButton(4, false);
    ASSERT_TRUE(tickUntil([&] { return plugin.flushRequests.load() > requests && valueOf(Gain) != edited; }))
        << "the notch is queued for the host";
    plugin.outEvents.clear();
    c.change();
    for (int i = 0; i < 40; ++i) {
      blocks.process(plugin);
      tickRounds(1);
    }
    for (const auto& event : plugin.outEvents)
      if (event.type == CLAP_EVENT_PARAM_VALUE && event.id == Gain) hostsView = event.value;
    EXPECT_DOUBLE_EQ(hostsView, valueOf(Gain));
  }
  p->stop_processing(p);
  p->deactivate(p);
}

// A host whose transport is stopped keeps the plug-in started and runs no block, for minutes
// maybe; it flushes on its audio thread when asked, as CLAP asks of an active plug-in. Each edit
// in the editor asks it, and reaches it within 2 s as a gesture carrying the parameter's last
// value: 2 s of a clock the test drives and offers the plug-in as its main loop's, which moves
// on only while the host has answered every flush asked for.
TEST_F(KadrinCLAPEditor, AnEditReachesAStartedHostThatRunsNoBlockByTheFlushesItAsksFor) {
  using COutEvent = CHostCLAPPlugin::COutEvent;
  std::atomic<int> flushesAnswered{0};
  driveClock([&] { return flushesAnswered.load() >= plugin.flushRequests.load(); });
  openEditor();
  ASSERT_TRUE(tickUntil([&] { return everyPixelDrawn(); }));
  const clap_plugin_t* p = plugin.getPlugin();
  ASSERT_TRUE(p->activate(p, 44100.0, 1, CHostBlocks::Frames));
  // The host's audio thread: a few blocks, then the transport stops and only a request brings a
  // flush. The host's output list is read by the test under the same lock.
  std::mutex outLock;
  std::atomic<bool> isStopped{false}, isDone{false};
  std::thread audio([&] {
    CHostBlocks blocks;
    p->start_processing(p);
    for (int n = 0; n < 8; ++n) {
      const std::lock_guard<std::mutex> lock(outLock);
      blocks.process(plugin);
    }
    isStopped = true;
    CHostCLAPPlugin::CInputEvents none;
    for (int answered = 0; !isDone;) {
      const int requests = plugin.flushRequests;
      if (requests == answered) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      answered = requests;
      const std::lock_guard<std::mutex> lock(outLock);
      params->flush(p, &none.list, plugin.getOutputEvents());
      flushesAnswered = answered;
    }
    p->stop_processing(p);
  });
  EXPECT_TRUE(tickUntil([&] { return isStopped.load(); }));
  const auto handedOut = [&] {
    const std::lock_guard<std::mutex> lock(outLock);
    return plugin.outEvents;
  };
  // The last value inside events when they are one or more closed gestures, begun first.
  const auto lastValueOfClosedGestures = [](const std::vector<COutEvent>& events) -> std::optional<double> {
    if (events.empty() || events.front().type != CLAP_EVENT_PARAM_GESTURE_BEGIN) return std::nullopt;
    int open = 0;
    std::optional<double> last;
    for (const COutEvent& event : events) {
      if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) ++open;
      if (event.type == CLAP_EVENT_PARAM_GESTURE_END && --open < 0) return std::nullopt;
      if (event.type == CLAP_EVENT_PARAM_VALUE) {
        if (open == 0) return std::nullopt;
        last = event.value;
      }
    }
    return open == 0 ? last : std::nullopt;
  };
  const auto tickFor = [&](double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    (void)tickUntil([&] { return std::chrono::steady_clock::now() > end; });
  };
  const auto click = [&](unsigned button) {
    display.pressButton(button, true);
    display.pressButton(button, false);
  };
  const struct {
    const char* what;
    std::function<void()> edit;
  } cases[] = {
      {"a drag of the knob",
       [&] {
         display.pressButton(1, true);
         for (int step = 1; step <= 8; ++step) {
           display.movePointer(FreqKnobX, FreqKnobY - 4 * step);
           tickRounds(2);
         }
         display.pressButton(1, false);
       }},
      // The drag leaves the frequency at its top: the notch turns it down.
      {"a wheel notch down on the knob", [&] { click(5); }},
      {"a double-click reset",
       [&] {
         click(1);
         click(1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    display.movePointer(FreqKnobX, FreqKnobY);
    // Apart from the edit before, so that no two clicks make a double click.
    tickFor(0.7);
    {
      const std::lock_guard<std::mutex> lock(outLock);
      plugin.outEvents.clear();
    }
    const int requestsBefore = plugin.flushRequests;
    const double before = valueOf(Freq);
    c.edit();
    const double deadline = drivenNow() + 2.0;
    std::vector<COutEvent> events;
    (void)tickUntil([&] {
      events = handedOut();
      return lastValueOfClosedGestures(events) || drivenNow() > deadline;
    });
    EXPECT_GT(plugin.flushRequests, requestsBefore) << "the host is asked for a flush";
    EXPECT_NE(valueOf(Freq), before) << "the edit changed the frequency";
    const std::optional<double> last = lastValueOfClosedGestures(events);
    EXPECT_TRUE(last.has_value()) << "within 2 s the host has a closed gesture with a value (" << events.size() << " events)";
    if (last) {
      EXPECT_DOUBLE_EQ(*last, valueOf(Freq)) << "the last value is the parameter's";
    }
    for (const COutEvent& event : events) EXPECT_EQ(event.id, Freq);
  }
  isDone = true;
  audio.join();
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
