// The test-signal module run by hand: its event timeline and draws, the beep, the smoothed
// noise and the level drop, the fades across blocks, idle blocks passed on by reference, the
// segments of a block, clearing and full updates, and countdowns that always end.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioEnv.h"
#include "Audio/Processes/CModKadrinModule.h"
#include "ModuleTestSupport.h"

namespace qen::test {
namespace {

using Rig = CModuleRig<CModKadrinModule>;
using Module = CModKadrinModule;

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPowMinus24 = 1.0 / 16777216.0;

/// dB as a linear amplitude, as the gain converter stores it.
double amplitudeOf(double dB) { return std::exp(dB / 8.685889638065037); }

double silence(int, int) { return 0.0; }
/// A different, smooth input per channel.
double music(int c, int t) { return 0.4 * std::sin(0.013 * t + c) + 0.1 * (c + 1); }

/// The plug-in's default values: Beep, 30 s, 0.5 s, 440 Hz, -12 dB, 25 %.
void setDefaults(Module& m) {
  m.signalType = Module::Beep;
  m.period = 30.0;
  m.duration = 0.5;
  m.frequency = 440.0;
  m.gain = amplitudeOf(-12.0);
  m.variation = 0.25;
}

/// F(r) of the next draw of r.
double vary(CUniversalRandom& r, double variation) { return 1.0 + (r.next() - 0.5) * variation; }

/// R(x): halves away from zero.
int rounded(double x) { return int(std::lround(x)); }

/// Seeds the module from rndinit = seed as init does and puts it into idle as the first full
/// update does; returns a generator in step with the module's main generator after that.
CUniversalRandom start(Module& m, std::int32_t seed) {
  CAudioEnv::rndinit = seed;
  m.init();
  EXPECT_EQ(m.state, Module::FadeOut);
  m.isFullUpdate = true;
  m.update();
  m.isFullUpdate = false;
  EXPECT_EQ(m.state, Module::Idle);
  CUniversalRandom reference;
  reference.init(seed);
  const double samples = m.period * vary(reference, m.variation) * m.sampleRate;
  EXPECT_EQ(m.countdown, std::isfinite(samples) ? std::max(1, rounded(samples)) : 1);
  return reference;
}

/// A rig whose module has the plug-in's defaults, changed by tweak, and was started from seed;
/// reference stays in step with its main generator.
struct CStartedRig : Rig {
  CStartedRig(int channels, double rate, std::int32_t seed, const std::function<void(Module&)>& tweak = {})
      : Rig(channels, rate) {
    setDefaults(module);
    if (tweak) tweak(module);
    reference = start(module, seed);
  }
  CUniversalRandom reference;
};

/// Runs blocks of at most maxBlock samples, each ending no later than the current state, until
/// the state changes; the output samples of every block are appended to out when given.
void runToNextState(Rig& rig, const CModuleSignal& signal, std::vector<std::vector<double>>* out = nullptr,
                    int maxBlock = 8192) {
  const int state = rig.module.state;
  while (rig.module.state == state) {
    rig.run(std::min(rig.module.countdown, maxBlock), signal);
    if (out)
      for (std::size_t c = 0; c < rig.out.size(); ++c)
        (*out)[c].insert((*out)[c].end(), rig.out[c].begin(), rig.out[c].end());
  }
}

/// The output expected n samples after an event began (fade D, hold H, level L), for input in
/// and generated signal g.
double expectedSample(int n, double in, double g, int fade, int hold, double level) {
  const double m = in + (g - in) * level;
  if (n < fade) {
    const double s = 0.5 * std::cos(n * Pi / fade);
    return (0.5 - s) * m + (0.5 + s) * in;
  }
  if (n < fade + hold) return m;
  if (n < 2 * fade + hold) {
    const double s = -0.5 * std::cos((n - fade - hold) * Pi / fade);
    return (0.5 - s) * m + (0.5 + s) * in;
  }
  return in;
}

/// Runs a rig whose idle countdown was set to `lead` through the whole event in blocks of
/// `block` samples and checks every output sample from the rig's time `from` on against
/// expectedSample with the generated signal g(n).
void expectEvent(Rig& rig, const CModuleSignal& signal, int lead, int block, int fade, int hold,
                 const std::function<double(int)>& g, const std::function<double()>& level) {
  const int from = rig.now;
  const int end = from + lead + 2 * fade + hold + block;
  double l = 0.0;
  while (rig.now < end) {
    const int start = rig.now;
    rig.run(block, signal);
    if (start <= from + lead && rig.now > from + lead) l = level();
    for (std::size_t c = 0; c < rig.out.size(); ++c) {
      for (int i = 0; i < block; ++i) {
        const int t = start + i;
        const double in = signal(int(c), t);
        const int n = t - from - lead;
        const double expected = n < 0 ? in : expectedSample(n, in, g(n), fade, hold, l);
        ASSERT_NEAR(rig.out[c][std::size_t(i)], expected, 1e-9) << "channel " << c << ", event sample " << n;
      }
    }
  }
}

/// For outputs of inputs 0, x and 2x: every channel's output is a·input + b with the same a
/// and b, as one timeline, one fade and one generated signal give.
void expectOneMixForAll(const std::vector<std::vector<double>>& out) {
  for (std::size_t t = 0; t < out[0].size(); ++t)
    ASSERT_NEAR(out[2][t] - out[0][t], 2 * (out[1][t] - out[0][t]), 1e-12) << "sample " << t;
}

/// A rig whose module was started from seed with `signal` at `frequency` and no variation, its
/// next event `lead` samples on, that event's noise seeded with noiseSeed.
struct CEventRig : CStartedRig {
  CEventRig(int channels, double rate, std::int32_t seed, int signal, double frequency, int lead,
            std::int32_t noiseSeed)
      : CStartedRig(channels, rate, seed, [&](Module& m) {
          m.signalType = signal;
          m.frequency = frequency;
          m.variation = 0.0;
        }) {
    module.countdown = lead;
    CAudioEnv::rndinit = noiseSeed;
  }
};

/// An event of a CEventRig stepped one sample at a time as the module defines it: the generated
/// signal (the beep's recursion, the noise through the one-pole smoother, or silence), the fade
/// oscillators and the mix.
class CEventBySample {
 public:
  CEventBySample(int signal, double frequency, double rate, std::int32_t noiseSeed)
      : fade(rounded(0.03 * rate)), hold(rounded(0.5 * rate)), signal(signal) {
    noise.init(noiseSeed);
    const double w = 2 * Pi * frequency * 1.0 / rate;
    y2 = std::sin(-w);
    k = 2 * std::cos(w);
    const double z = 2 - std::cos(2 * Pi * frequency * 1.0 / rate);
    a = 1 - z + std::sqrt(z * z - 1);
    CDSPModXFade in, out;
    in.startAt(Pi / 2, fade);
    out.startAt(3 * Pi / 2, fade);
    for (int i = 0; i < fade; ++i) {
      fadeIn.push_back(in.next());
      fadeOut.push_back(out.next());
    }
  }

  /// The output n samples into the event (0 <= n < 2·fade + hold) for input x at level l, with
  /// the fade-in running `behind` samples late.
  double output(int n, double x, double l, int behind = 0) {
    const double mixed = x + (signalAt(n) - x) * l;
    if (n >= fade && n < fade + hold) return mixed;
    const double s = n < fade ? fadeIn[std::size_t(n - behind)] : fadeOut[std::size_t(n - fade - hold)];
    return (0.5 - s) * mixed + (0.5 + s) * x;
  }

  const int fade, hold;

 private:
  double signalAt(int n) {
    while (int(g.size()) <= n) {
      if (signal == Module::Beep) {
        g.push_back(y1);
        const double next = k * y1 - y2;
        y2 = y1;
        y1 = next;
      } else if (signal == Module::Noise) {
        y += a * ((noise.next() - 0.5) * 2.0 - y);
        g.push_back(y);
      } else {
        g.push_back(0.0);
      }
    }
    return g[std::size_t(n)];
  }

  const int signal;
  CUniversalRandom noise;
  double y1 = 0.0, y2 = 0.0, k = 0.0, y = 0.0, a = 0.0;
  std::vector<double> g, fadeIn, fadeOut;
};

TEST(CModKadrinModule, FadesLastThirtyMillisecondsOfTheRate) {
  const struct {
    double rate;
    int samples;
  } rows[] = {{44100.0, 1323}, {48000.0, 1440}, {96000.0, 2880}, {1e-9, 1}, {0.0, 1}};
  for (const auto& row : rows) {
    for (bool fadeIn : {true, false}) {
      Rig rig(2, row.rate);
      rig.module.setStateFade(fadeIn);
      EXPECT_EQ(rig.module.state, fadeIn ? Module::FadeIn : Module::FadeOut) << row.rate;
      EXPECT_EQ(rig.module.countdown, row.samples) << row.rate;
      ASSERT_EQ(rig.module.fadeCount, 2);
      for (int c = 0; c < 2; ++c) EXPECT_NEAR(rig.module.fades[c].value, fadeIn ? 0.5 : -0.5, 1e-15) << row.rate;
    }
  }
}

TEST(CModKadrinModule, DefaultsAt48kVaryIdleAndHoldWithinAnEighthAndDrawInOrder) {
  CStartedRig rig(2, 48000.0, 4242);
  Module& m = rig.module;
  CUniversalRandom& reference = rig.reference;
  EXPECT_GE(m.countdown, 1260000);
  EXPECT_LE(m.countdown, 1620000);
  for (int event = 0; event < 6; ++event) {
    runToNextState(rig, silence);
    ASSERT_EQ(m.state, Module::FadeIn);
    EXPECT_EQ(m.countdown, 1440);
    EXPECT_DOUBLE_EQ(m.level, amplitudeOf(-12.0) * vary(reference, 0.25)) << event;
    const double w = 2 * Pi * 440.0 * vary(reference, 0.25) / 48000.0;
    EXPECT_DOUBLE_EQ(m.beepK, 2 * std::cos(w)) << event;

    runToNextState(rig, silence);
    ASSERT_EQ(m.state, Module::Hold);
    EXPECT_EQ(m.countdown, rounded(0.5 * vary(reference, 0.25) * 48000.0)) << event;
    EXPECT_GE(m.countdown, 21000);
    EXPECT_LE(m.countdown, 27000);

    runToNextState(rig, silence);
    ASSERT_EQ(m.state, Module::FadeOut);
    EXPECT_EQ(m.countdown, 1440);

    runToNextState(rig, silence);
    ASSERT_EQ(m.state, Module::Idle);
    EXPECT_EQ(m.countdown, rounded(30.0 * vary(reference, 0.25) * 48000.0)) << event;
    EXPECT_GE(m.countdown, 1260000);
    EXPECT_LE(m.countdown, 1620000);
  }
}

TEST(CModKadrinModule, WithoutVariationValuesAreExactYetEveryDrawIsTaken) {
  const struct {
    int signal;
    int eventDraws;  // level, then frequency for Beep and Noise
    int seedsTaken;  // the noise event takes a seed
    double level;
  } rows[] = {{Module::Beep, 2, 0, 0.25}, {Module::Noise, 2, 1, 0.25}, {Module::Mute, 1, 0, 0.75}};
  for (const auto& row : rows) {
    CStartedRig rig(1, 48000.0, 99, [&](Module& m) {
      m.signalType = row.signal;
      m.gain = 0.25;
      m.variation = 0.0;
    });
    Module& m = rig.module;
    CUniversalRandom& reference = rig.reference;
    EXPECT_EQ(m.countdown, 1440000);
    const std::int32_t seedsBefore = CAudioEnv::rndinit;
    runToNextState(rig, silence);
    EXPECT_EQ(m.level, row.level) << row.signal;
    EXPECT_EQ(CAudioEnv::rndinit - seedsBefore, row.seedsTaken) << row.signal;
    if (row.signal == Module::Beep) {
      EXPECT_EQ(m.beepK, 2 * std::cos(2 * Pi * 440.0 / 48000.0));
    }
    runToNextState(rig, silence);
    EXPECT_EQ(m.countdown, 24000) << row.signal;
    runToNextState(rig, silence);
    runToNextState(rig, silence);
    EXPECT_EQ(m.countdown, 1440000) << row.signal;
    // event draws, hold, period
    for (int i = 0; i < row.eventDraws + 2; ++i) reference.next();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(m.mainGenerator.next(), reference.next()) << row.signal;
  }
}

TEST(CModKadrinModule, BeepIsTheSineFromTheFirstFadeSampleAcrossBlockEnds) {
  for (double rate : {44100.0, 48000.0}) {
    CStartedRig rig(1, rate, 5, [&](Module& m) {
      m.frequency = 1000.0;
      m.gain = 0.5;
      m.variation = 0.0;
    });
    Module& m = rig.module;
    m.countdown = 7;
    const double w = 2 * Pi * 1000.0 / rate;
    const int fade = rounded(0.03 * rate), hold = rounded(0.5 * rate);
    // Blocks shorter than a fade: fades and phase continue from block to block.
    expectEvent(
        rig, silence, 7, 97, fade, hold, [w](int n) { return std::sin(n * w); }, [&m] { return m.level; });
    EXPECT_EQ(m.state, Module::Idle);
  }
}

TEST(CModKadrinModule, NoiseIsWhiteNoiseThroughTheOnePoleSmoother) {
  CStartedRig rig(2, 48000.0, 11, [&](Module& m) {
    m.signalType = Module::Noise;
    m.frequency = 2000.0;
    m.variation = 0.0;
  });
  Module& m = rig.module;
  m.countdown = 30;
  CAudioEnv::rndinit = 777;  // the seed the event takes
  CUniversalRandom noise;
  noise.init(777);
  const double z = 2 - std::cos(2 * Pi * 2000.0 / 48000.0);
  const double a = 1 - z + std::sqrt(z * z - 1);
  std::vector<double> g;
  double y = 0.0;
  auto smoothed = [&](int n) {
    while (int(g.size()) <= n) {
      y += a * ((noise.next() - 0.5) * 2.0 - y);
      g.push_back(y);
    }
    return g[std::size_t(n)];
  };
  expectEvent(rig, music, 30, 256, 1440, 24000, smoothed, [&m] { return m.level; });
  EXPECT_EQ(m.noiseSeed, 777);
  EXPECT_DOUBLE_EQ(m.smoothA, a);
}

TEST(CModKadrinModule, EveryEventSampleEqualsItsSampleBySampleDefinitionExactly) {
  // The generated signal, the fade oscillator and the mix stepped one sample at a time, as the
  // module defines them; the module's output must equal them to the bit, whatever the block size
  // and the number of channels.
  constexpr double Rate = 44100.0;
  for (int signal : {Module::Beep, Module::Noise, Module::Mute}) {
    for (int channels : {1, 2, 3}) {
      for (int block : {1, 37, 256, 1024}) {
        if (block == 1 && channels > 1) continue;  // one sample at a time is slow and adds nothing
        const int lead = 29;
        CEventRig rig(channels, Rate, 41, signal, 3000.0, lead, 4242);
        CEventBySample event(signal, 3000.0, Rate, 4242);
        const int fade = event.fade, hold = event.hold;
        const int from = rig.now, end = from + lead + 2 * fade + hold + block;
        double l = 0.0;
        while (rig.now < end) {
          const int start = rig.now;
          rig.run(block, music);
          if (start <= from + lead && rig.now > from + lead) l = rig.module.level;
          for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < block; ++i) {
              const int n = start + i - from - lead;
              const double in = music(c, start + i);
              const double expected = n >= 0 && n < 2 * fade + hold ? event.output(n, in, l) : in;
              ASSERT_EQ(rig.out[std::size_t(c)][std::size_t(i)], expected)
                  << "signal " << signal << ", " << channels << " channels, block " << block << ", channel " << c
                  << ", event sample " << n;
            }
          }
        }
      }
    }
  }
}

TEST(CModKadrinModule, IdleAndHoldBlocksTakeTheirShortWayOnlyWhileTheirStateOutlastsThem) {
  // An idle block is passed on by reference, and a block within the hold mixed without the
  // segments, only while the countdown outlasts it. The event's first sample (still the input,
  // the fade standing at its start) may be the last of a block, the first of the block after an
  // idle one, or anywhere after several idle blocks; the fade-in or the hold may end with a
  // block's last sample. Every sample from there on is exact.
  constexpr double Rate = 44100.0;
  for (int signal : {Module::Beep, Module::Noise, Module::Mute}) {
    for (int block : {32, 37}) {
      CEventBySample event(signal, 3000.0, Rate, 4242);
      const int fadeInEndsBlock = (block - event.fade % block) % block + block;
      const int holdEndsBlock = (block - (event.fade + event.hold) % block) % block + block;
      for (int lead : {block - 1, block, block + 1, 2 * block - 1, 2 * block, 3 * block + 5, fadeInEndsBlock,
                       holdEndsBlock}) {
        SCOPED_TRACE(testing::Message() << "signal " << signal << ", block " << block << ", lead " << lead);
        CEventRig rig(2, Rate, 41, signal, 3000.0, lead, 4242);
        CEventBySample exact(signal, 3000.0, Rate, 4242);
        const int from = rig.now, end = from + lead + 2 * exact.fade + exact.hold + block;
        double l = 0.0;
        while (rig.now < end) {
          const int start = rig.now;
          rig.run(block, music);
          // The block whose end ends the countdown starts the event, so it is not passed on.
          const bool idleThrough = start + block < from + lead || start >= from + lead + 2 * exact.fade + exact.hold;
          EXPECT_EQ(rig.forwarded[0], idleThrough) << "block at " << start;
          if (start <= from + lead && rig.now > from + lead) l = rig.module.level;
          for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < block; ++i) {
              const int n = start + i - from - lead;
              const double in = music(c, start + i);
              const double expected = n >= 0 && n < 2 * exact.fade + exact.hold ? exact.output(n, in, l) : in;
              ASSERT_EQ(rig.out[std::size_t(c)][std::size_t(i)], expected) << "channel " << c << ", event sample " << n;
            }
          }
        }
      }
    }
  }
}

TEST(CModKadrinModule, AChannelWithoutABlockInAFadeResumesItsFadeWhereItStopped) {
  // Channel 1 has no input block for one block of the fade-in: its fade oscillator waits
  // meanwhile, so from then on it runs that block's length behind the others, whose samples
  // stay exact; the fade-out starts every oscillator afresh.
  constexpr double Rate = 44100.0;
  for (int signal : {Module::Beep, Module::Noise}) {
    for (int block : {100, 37}) {
      const int lead = 29;
      CEventRig rig(3, Rate, 43, signal, 2500.0, lead, 99);
      CEventBySample event(signal, 2500.0, Rate, 99);
      const int fade = event.fade, hold = event.hold;
      const int from = rig.now, end = from + lead + 2 * fade + hold + block;
      const int gapStart = from + lead + block + (block - lead % block) % block;  // a whole block into the fade
      ASSERT_LT(gapStart + block, from + lead + fade);
      int lag = 0;  // how far channel 1's oscillator runs behind
      double l = 0.0;
      while (rig.now < end) {
        const int start = rig.now;
        const bool gap = start == gapStart;
        rig.pointers[1] = gap ? nullptr : &rig.records[1];
        rig.run(block, music);
        if (start <= from + lead && rig.now > from + lead) l = rig.module.level;
        for (int c = 0; c < 3; ++c) {
          if (c == 1 && gap) continue;  // nothing was written
          for (int i = 0; i < block; ++i) {
            const int n = start + i - from - lead;
            const double in = music(c, start + i);
            const int behind = c == 1 && n < fade ? lag : 0;
            const double expected = n >= 0 && n < 2 * fade + hold ? event.output(n, in, l, behind) : in;
            ASSERT_EQ(rig.out[std::size_t(c)][std::size_t(i)], expected)
                << "signal " << signal << ", block " << block << ", channel " << c << ", event sample " << n;
          }
        }
        if (gap) lag = block;
      }
      rig.pointers[1] = &rig.records[1];
    }
  }
}

TEST(CModKadrinModule, MuteHoldsTheInputAtTheVariedGain) {
  for (int signal : {2, 3, 5, -1}) {
    CStartedRig rig(2, 44100.0, 31, [&](Module& m) { m.signalType = signal; });
    Module& m = rig.module;
    CUniversalRandom& reference = rig.reference;
    m.countdown = 1;
    runToNextState(rig, music);
    const double dropTo = amplitudeOf(-12.0) * vary(reference, 0.25);
    EXPECT_DOUBLE_EQ(m.level, 1 - dropTo) << signal;
    runToNextState(rig, music);
    ASSERT_EQ(m.state, Module::Hold);
    rig.run(64, music);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(rig.out[std::size_t(c)][std::size_t(i)], music(c, rig.now - 64 + i) * dropTo, 1e-15) << signal;
  }
}

TEST(CModKadrinModule, FullGainAtFiftyPercentVariationReachesOnePointTwoFiveUnclamped) {
  const double top = 1.0 - TwoPowMinus24;  // the largest draw
  const double l = 1.0 + (top - 0.5) * 0.5;
  const struct {
    int signal;
    double level;
  } rows[] = {{Module::Beep, l}, {Module::Noise, l}, {Module::Mute, 1 - l}};
  for (const auto& row : rows) {
    CStartedRig rig(1, 48000.0, 3, [&](Module& m) {
      m.signalType = row.signal;
      m.gain = amplitudeOf(0.0);
      m.variation = 0.5;
    });
    Module& m = rig.module;
    // A table of zeros and ones with no carry step draws the largest value every time.
    m.mainGenerator.seedAll();
    for (double& u : m.mainGenerator.u) u = 0.0;
    m.mainGenerator.cd = 0.0;
    m.mainGenerator.c = TwoPowMinus24;
    m.countdown = 1;
    runToNextState(rig, [](int, int) { return 1.0; });
    EXPECT_EQ(m.level, row.level) << row.signal;
    runToNextState(rig, [](int, int) { return 1.0; });
    ASSERT_EQ(m.state, Module::Hold);
    rig.run(16, [](int, int) { return 1.0; });
    const double w = 2 * Pi * 440.0 * l / 48000.0;
    for (int i = 0; i < 16; ++i) {
      const double x = rig.out[0][std::size_t(i)];
      if (row.signal == Module::Mute) {
        EXPECT_DOUBLE_EQ(x, l);  // the level rises by a quarter
      } else if (row.signal == Module::Beep) {
        EXPECT_NEAR(x, 1.0 + (std::sin((1440 + i) * w) - 1.0) * l, 1e-9);  // -0.25 times the input
      }
    }
  }
}

TEST(CModKadrinModule, AllChannelsShareOneTimelineAndOneSignal) {
  CStartedRig rig(3, 44100.0, 17, [&](Module& m) { m.signalType = Module::Noise; });
  Module& m = rig.module;
  m.countdown = 5;
  auto inputs = [](int c, int t) { return c * (0.3 + 0.2 * std::sin(0.02 * t)); };
  std::vector<std::vector<double>> out(3);
  for (int state = 0; state < 4; ++state) runToNextState(rig, inputs, &out, 500);
  EXPECT_EQ(m.state, Module::Idle);
  EXPECT_EQ(m.fadeCount, 3);
  EXPECT_FALSE(m.fades.isInline());
  ASSERT_GT(out[0].size(), std::size_t(2 * 1323));
  expectOneMixForAll(out);
}

TEST(CModKadrinModule, ChannelsBeyondTheFadeOscillatorsFollowTheFirst) {
  // As after a growth of the oscillators that the heap refused: two for three channels.
  CStartedRig rig(3, 44100.0, 23);
  Module& m = rig.module;
  m.countdown = 1;
  rig.run(1, [](int c, int) { return double(c); });
  ASSERT_EQ(m.state, Module::FadeIn);
  m.fadeCount = 2;
  std::vector<std::vector<double>> out(3);
  runToNextState(
      rig, [](int c, int) { return double(c); }, &out, 100);
  ASSERT_EQ(out[0].size(), std::size_t(1323));
  expectOneMixForAll(out);
}

TEST(CModKadrinModule, IdleBlocksArePassedOnByReferenceUntouched) {
  CStartedRig rig(2, 44100.0, 1);
  Module& m = rig.module;
  m.countdown = 1000;
  rig.run(64, music);
  for (int c = 0; c < 2; ++c) {
    EXPECT_TRUE(rig.forwarded[std::size_t(c)]);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(rig.out[std::size_t(c)][std::size_t(i)], music(c, i));
  }
  EXPECT_EQ(m.countdown, 936);
}

TEST(CModKadrinModule, AnIdleCountdownOfTheBlockLengthEndsInTheBlockOneMoreDoesNot) {
  const struct {
    int countdown;
    bool forwarded;
    int state;
    int left;
  } rows[] = {{64, false, Module::FadeIn, 1323}, {65, true, Module::Idle, 1}};
  for (const auto& row : rows) {
    CStartedRig rig(2, 44100.0, 1);
    Module& m = rig.module;
    m.countdown = row.countdown;
    rig.run(64, music);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(rig.forwarded[std::size_t(c)], row.forwarded) << row.countdown;
      for (int i = 0; i < 64; ++i) ASSERT_EQ(rig.out[std::size_t(c)][std::size_t(i)], music(c, i)) << row.countdown;
    }
    EXPECT_EQ(m.state, row.state) << row.countdown;
    EXPECT_EQ(m.countdown, row.left) << row.countdown;
    // The fade-in begins with the first sample of the next block, which is still the input.
    rig.run(64, music);
    if (row.state == Module::FadeIn) {
      EXPECT_EQ(rig.out[0][0], music(0, 64));
      EXPECT_NE(rig.out[0][2], music(0, 66));
    }
  }
}

TEST(CModKadrinModule, AStateBoundaryInsideABlockSplitsItIntoSegments) {
  CStartedRig rig(1, 44100.0, 1);
  Module& m = rig.module;
  m.countdown = 10;
  rig.run(64, music);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(rig.out[0][std::size_t(i)], music(0, i)) << i;
  EXPECT_NE(rig.out[0][12], music(0, 12));
  EXPECT_EQ(m.state, Module::FadeIn);
  EXPECT_EQ(m.countdown, 1323 - 54);

  // The end of the fade-in inside a block: the rest of the block is the hold.
  const int fadeLeft = m.countdown;
  rig.run(fadeLeft + 20, music);
  EXPECT_EQ(m.state, Module::Hold);
  const double w = std::acos(m.beepK / 2);
  const int hold = m.countdown + 20;
  for (int i = 0; i < fadeLeft + 20; ++i) {
    const int n = 54 + i;
    const double in = music(0, 64 + i);
    ASSERT_NEAR(rig.out[0][std::size_t(i)], expectedSample(n, in, std::sin(n * w), 1323, hold, m.level), 1e-9) << n;
  }
}

TEST(CModKadrinModule, ClearRestartsTheIdlePeriodOnlyWithUseClear) {
  for (bool useClear : {true, false}) {
    CStartedRig rig(1, 44100.0, 8);
    Module& m = rig.module;
    CUniversalRandom& reference = rig.reference;
    m.useClear = useClear;
    m.state = Module::Hold;
    m.countdown = 5;
    m.clear();
    if (useClear) {
      EXPECT_EQ(m.state, Module::Idle);
      EXPECT_EQ(m.countdown, rounded(30.0 * vary(reference, 0.25) * 44100.0));
    } else {
      EXPECT_EQ(m.state, Module::Hold);
      EXPECT_EQ(m.countdown, 5);
    }
    EXPECT_EQ(m.mainGenerator.next(), reference.next()) << useClear;
  }
}

TEST(CModKadrinModule, AFullUpdateEndsARunningEventAtOnceButLeavesAnIdleCountdown) {
  for (int state : {Module::Idle, Module::FadeIn, Module::Hold, Module::FadeOut}) {
    CStartedRig rig(1, 44100.0, 8);
    Module& m = rig.module;
    CUniversalRandom& reference = rig.reference;
    m.state = state;
    m.countdown = 5;
    m.isFullUpdate = true;
    m.update();
    EXPECT_EQ(m.state, Module::Idle);
    EXPECT_EQ(m.countdown, state == Module::Idle ? 5 : rounded(30.0 * vary(reference, 0.25) * 44100.0)) << state;
    // An update that is not full changes no state.
    m.state = state;
    m.isFullUpdate = false;
    m.update();
    EXPECT_EQ(m.state, state);
  }
}

// A clear draws the idle period for the next start, but the graph rebuilt for that start (a
// new rate, values set while stopped) may update the module before it counts a sample: that
// full update draws the period again from the values and the rate then in force. Once the
// module has counted, a full update of the idle module leaves its countdown running.
TEST(CModKadrinModule, AFullUpdateBeforeTheFirstBlockAfterAClearDrawsThePeriodAgain) {
  CStartedRig rig(1, 44100.0, 8);
  Module& m = rig.module;
  CUniversalRandom& reference = rig.reference;
  m.useClear = true;
  rig.run(64, music);
  m.clear();
  EXPECT_EQ(m.countdown, rounded(30.0 * vary(reference, 0.25) * 44100.0));
  m.period = 1.0;
  m.variation = 0.0;
  m.sampleRate = 48000.0;
  m.isFullUpdate = true;
  m.update();
  EXPECT_EQ(m.state, Module::Idle);
  EXPECT_EQ(m.countdown, rounded(1.0 * vary(reference, 0.0) * 48000.0));
  m.update();
  EXPECT_EQ(m.countdown, 48000) << "an update before the first block draws again";
  (void)reference.next();
  m.isFullUpdate = false;
  rig.run(100, music);
  m.isFullUpdate = true;
  m.update();
  m.isFullUpdate = false;
  EXPECT_EQ(m.state, Module::Idle);
  EXPECT_EQ(m.countdown, 48000 - 100) << "a running countdown is kept";
  EXPECT_EQ(m.mainGenerator.next(), reference.next());
}

TEST(CModKadrinModule, CountdownsRoundHalvesAwayFromZeroAndAreNeverBelowOne) {
  const struct {
    double samples;
    int countdown;
  } rows[] = {{0.0, 1},
              {0.4, 1},
              {1.5, 2},
              {2.5, 3},
              {1323.0, 1323},
              {-7.0, 1},
              {1e20, INT_MAX},
              {std::numeric_limits<double>::infinity(), INT_MAX},
              {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto& row : rows) EXPECT_EQ(Module::countdownOf(row.samples), row.countdown) << row.samples;
}

TEST(CModKadrinModule, ARateNearZeroOrNaNValuesStillEndEverySegment) {
  const struct {
    double rate, period, duration;
  } rows[] = {{1e-9, 30.0, 0.5}, {0.0, 30.0, 0.5}, {44100.0, std::nan(""), std::nan("")}};
  for (const auto& row : rows) {
    CStartedRig rig(2, row.rate, 2, [&](Module& m) {
      m.period = row.period;
      m.duration = row.duration;
    });
    Module& m = rig.module;
    for (int block = 0; block < 20; ++block) {
      rig.run(64, music);
      ASSERT_GE(m.countdown, 1);
    }
    // Sample by sample the timeline goes through every state.
    std::set<int> states;
    for (int t = 0; t < 3000; ++t) {
      rig.run(1, music);
      states.insert(m.state);
    }
    EXPECT_EQ(states.size(), 4u) << row.rate;
  }
}

TEST(CModKadrinModule, ANegativeSeedCounterSeedsWithTheFallbackPair) {
  Module m;
  CAudioEnv::rndinit = -5;
  m.init();
  EXPECT_EQ(CAudioEnv::rndinit, -4);
  CUniversalRandom reference;
  reference.init(CUniversalRandom::FallbackKL * 31329 + CUniversalRandom::FallbackIJ);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m.mainGenerator.next(), reference.next()) << i;
}

TEST(CModKadrinModule, WithoutInputChannelsTheTimelineRunsAndMakesNoBlocks) {
  CStartedRig rig(0, 44100.0, 4);
  Module& m = rig.module;
  m.countdown = 100;
  CAllocationCounter counter;
  rig.run(64, music);
  EXPECT_EQ(m.countdown, 36);
  rig.run(64, music);
  EXPECT_EQ(m.state, Module::FadeIn);
  EXPECT_EQ(m.countdown, 1323 - 28);
  EXPECT_EQ(counter.total(), 0);
}

}  // namespace
}  // namespace qen::test
