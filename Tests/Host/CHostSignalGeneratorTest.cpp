// The generated inputs of renders: a sine from phase 0 at its level, repeatable noise within
// its level, silence, the same on every channel.
#include "kadrin-host/CHostSignalGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HostTestSupport.h"

namespace qen {
namespace {

// count frames of channels channels from generator, read in pieces of piece frames.
std::vector<std::vector<double>> generate(CHostSignalGenerator& generator, int channels, int count, int piece) {
  // Indexed as frames[channel][frame], all starting at zero.
  std::vector<std::vector<double>> frames(channels, std::vector<double>(count));
  for (int done = 0; done < count; done += piece) {
    // Each piece points every channel at frame done, so successive reads continue where the
    // previous one stopped.
    std::vector<double*> at;
    for (auto& channel : frames) at.push_back(channel.data() + done);
    // The last piece may be shorter: 20 frames in pieces of 7 are read as 7, 7 and 6.
    EXPECT_EQ(test::firstLine(generator.read(at.data(), std::min(piece, count - done))), "");
  }
  return frames;
}

TEST(CHostSignalGenerator, GivesASineFromPhaseZeroAtItsLevelOnEveryChannel) {
  // 8000 samples a second at 1000 Hz is 8 samples per cycle, hence the i / 8.0 below. Reading in
  // pieces of 7 checks that the phase carries across reads.
  CHostSignalGenerator sine(CHostSignalGenerator::Kind::Sine, 3, 8000.0, 1000.0, -6.0);
  EXPECT_EQ(sine.getChannelCount(), 3);
  const auto frames = generate(sine, 3, 20, 7);
  // -6 dB is 10^(-0.3), about 0.501.
  const double amplitude = std::pow(10.0, -6.0 / 20.0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_NEAR(frames[0][i], amplitude * std::sin(2.0 * M_PI * i / 8.0), 1e-12) << i;
    EXPECT_EQ(frames[1][i], frames[0][i]);
    EXPECT_EQ(frames[2][i], frames[0][i]);
  }
}

TEST(CHostSignalGenerator, GivesTheSameNoiseEveryTimeWithinItsLevel) {
  CHostSignalGenerator first(CHostSignalGenerator::Kind::Noise, 2, 44100.0, 220.0, -20.0);
  CHostSignalGenerator second(CHostSignalGenerator::Kind::Noise, 2, 44100.0, 220.0, -20.0);
  // Reading in one piece of 1000 and in pieces of 3 gives the same values, so the noise depends
  // only on position, and two generators made alike start alike.
  const auto a = generate(first, 2, 1000, 1000);
  const auto b = generate(second, 2, 1000, 3);
  EXPECT_EQ(a, b);
  double peak = 0.0;
  for (double x : a[0]) peak = std::max(peak, std::fabs(x));
  // -20 dB is 0.1, so the peak of 1000 samples stays at or below it and comes close, above 0.09.
  EXPECT_LE(peak, 0.1);
  EXPECT_GT(peak, 0.09);
  EXPECT_EQ(a[1], a[0]);
}

TEST(CHostSignalGenerator, GivesSilence) {
  CHostSignalGenerator silence(CHostSignalGenerator::Kind::Silence, 1, 44100.0, 220.0, 0.0);
  EXPECT_EQ(generate(silence, 1, 5, 5)[0], std::vector<double>(5, 0.0));
}

TEST(CHostSignalGenerator, ReadsTheKindsByName) {
  struct Case {
    const char* text;
    CHostSignalGenerator::Kind kind;
  };
  // Case and surrounding spaces do not matter.
  for (const Case& c : {Case{"sine", CHostSignalGenerator::Kind::Sine}, Case{" Noise ", CHostSignalGenerator::Kind::Noise},
                        Case{"SILENCE", CHostSignalGenerator::Kind::Silence}}) {
    CHostSignalGenerator::Kind kind = CHostSignalGenerator::Kind::Sine;
    EXPECT_EQ(test::firstLine(CHostSignalGenerator::parseKind(c.text, kind)), "") << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
  }
  // A name that fails to parse leaves the kind as it was.
  CHostSignalGenerator::Kind kind = CHostSignalGenerator::Kind::Noise;
  EXPECT_EQ(test::firstLine(CHostSignalGenerator::parseKind("square", kind)),
            "Unknown signal 'square': sine, noise or silence.");
  EXPECT_EQ(kind, CHostSignalGenerator::Kind::Noise);
}

}  // namespace
}  // namespace qen
