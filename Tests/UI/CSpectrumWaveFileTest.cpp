// Spectrum files and the wave-file analysis of the spectrum view: the frame folding helpers,
// analysed spectra against a literal reference (mono, stereo, maximum hold, hops), a sine at a
// bin centre, an empty file, the channel texts, the refused set-ups and files, cancelling
// before the analysis, and spectrum files stored, read back, refused and kept on a failed save.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include "Core/CompressedDataBlock.h"
#include "Core/FileSizeLimitSupport.h"
#include "Core/CFileWriter.h"
#include "SpectrumParamTestSupport.h"
#include "SpectrumWaveTestSupport.h"

namespace qen::test {
namespace {

using testfiles::ScratchFolder;
using testfiles::readBytes;

// Fixture of the wave-file tests: each test works on a static view named spec and on element 0 of
// the store, with files in a scratch folder.
class SpectrumWaveFile : public SpectrumParamFixture {
 protected:
  void SetUp() override {
    SpectrumParamFixture::SetUp();
    spec = view("spec", true);
  }
  /// Writes the channels as "in.wav" and analyses the file into the store's element 0.
  CErrorCode analyse(const Channels& channels, int mode, int n, double overlap, double rate = 44100.0) {
    writeWave(path, channels, rate);
    file = loadWave(path);
    return spec->readFromWaveFile(*file, nullptr, mode, n, overlap, 0.0, store, 0, CRefCountVariable<bool>(false));
  }
  // Decodes whatever bytes store element 0 holds.
  std::unique_ptr<CDecodedSpectrum> stored() const { return decode(store->getRawDataValue(0, 0)); }
  /// Puts marker bytes into the store, as an earlier spectrum would be.
  void storeMarker() {
    // Three bytes "old" act as an earlier spectrum; a refused or cancelled run must leave exactly
    // these.
    CByteBuffer bytes;
    ASSERT_TRUE(bytes.allocinit(3));
    std::memcpy(bytes.getData(), "old", 3);
    store->moveRawDataValue(0, 0, bytes);
  }
  bool storeHoldsMarker() const {
    const CByteBuffer* bytes = store->getRawDataValue(0, 0);
    return bytes && bytes->getCapacity() == 3 && std::memcmp(bytes->getData(), "old", 3) == 0;
  }
  /// Every stored level within one code step of the reference's.
  static void expectLevels(const CAudioVizDataSpectrum& record, const std::vector<double>& reference) {
    // Counts must match before the levels are compared bin by bin.
    ASSERT_EQ(record.getValueCount(), int(reference.size()));
    for (std::size_t i = 0; i < reference.size(); ++i)
      ASSERT_NEAR(levelOf(record.values[int(i)]), levelOf(reference[i]), CodeStep) << "bin " << i;
  }

  ScratchFolder folder;
  std::string path = folder.file("in.wav");
  std::unique_ptr<CWaveFile> file;
  CSpectrum* spec = nullptr;
};

TEST(SpectrumFolding, FramesFoldIntoMagnitudesByMaximumOrSum) {
  // N = 8: bin 0, bin 4, then bins 1 .. 3 as pairs.
  const double perm[8] = {-2.0, 3.0, 3.0, 4.0, 0.0, -1.0, 6.0, 8.0};
  const double magnitudes[5] = {2.0, 5.0, 1.0, 10.0, 3.0};
  double maxed[5] = {1.0, 7.0, 0.5, 12.0, 3.5};
  double added[5] = {1.0, 7.0, 0.5, 12.0, 3.5};
  const double before[5] = {1.0, 7.0, 0.5, 12.0, 3.5};
  // specmax keeps the larger value per bin (bin 1: max(7, 5) = 7), specadd adds (bin 1: 7 + 5 =
  // 12).
  DSP_specmax(perm, maxed, 5);
  DSP_specadd(perm, added, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(maxed[i], std::max(before[i], magnitudes[i])) << i;
    EXPECT_DOUBLE_EQ(added[i], before[i] + magnitudes[i]) << i;
  }
}

TEST(SpectrumFolding, FillArrayWritesEveryStepthPlaceAndNothingBelowOne) {
  double p[7] = {0, 0, 0, 0, 0, 0, 0};
  // Three values at step 3 land on places 0, 3 and 6.
  fillArray(p, 3, 2.5, 3);
  EXPECT_EQ(std::vector<double>(p, p + 7), (std::vector<double>{2.5, 0, 0, 2.5, 0, 0, 2.5}));
  // Counts of 0 and -2 write nothing, so place 0 keeps 2.5.
  fillArray(p, 0, 9.0, 1);
  fillArray(p, -2, 9.0, 1);
  EXPECT_EQ(p[0], 2.5);
}

TEST_F(SpectrumWaveFile, AMonoSecondGivesEveryHopAndOneFrameAfterTheEnd) {
  const Channels audio = {noise(44100, 7)};
  // N 4096 gives 4096/2 + 1 = 2049 values, 44100 frames at 44100 Hz give 1.0 s, and mode 0 is
  // stored as 2.
  ASSERT_FALSE(analyse(audio, 0, 4096, 0.5));
  auto s = stored();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->record.getValueCount(), 2049);
  EXPECT_DOUBLE_EQ(s->record.duration, 1.0);
  EXPECT_DOUBLE_EQ(s->record.sampleRate, 44100.0);
  EXPECT_EQ(s->record.fftSize, 4096);
  EXPECT_EQ(s->record.spectrumMode, 2);
  EXPECT_EQ(narrow(s->group), "Mono");
  EXPECT_EQ(narrow(s->names), "L");
  EXPECT_EQ(file->framesTransferred, 44100) << "the file is read to its end and left there";
}

TEST_F(SpectrumWaveFile, AnalysedSpectraMatchTheReference) {
  struct Case {
    const char* what;
    int channels;
    int mode;
    int n;
    double overlap;
    int frames;
    int hop;
    bool isMaxHold;
    int storedMode;
  };
  // Hops are N × (1 - overlap), rounded: 64 × 0.5 = 32, 32 × 0.75 = 24, 1024 × 0.25 = 256, 1024 ×
  // 0.7 = 716.8 → 717; overlap 0 gives a hop of N. Modes 0 and 2 are stored as 2 and not held by
  // maximum, modes 1 and 3 are stored as 1 with maximum hold.
  const Case cases[] = {
      {"mono average", 1, 0, 64, 0.5, 1000, 32, false, 2},
      {"stereo average: two spectra per frame", 2, 2, 64, 0.5, 700, 32, false, 2},
      {"mode 3 is kept as 1, by maximum", 2, 3, 64, 0.0, 500, 64, true, 1},
      {"mode 1, by maximum", 1, 1, 32, 0.25, 300, 24, true, 1},
      {"overlap 0.75 with N 1024: hop 256", 1, 0, 1024, 0.75, 2000, 256, false, 2},
      {"overlap 0.3 with N 1024: hop 717", 1, 0, 1024, 0.3, 2500, 717, false, 2},
      {"a file shorter than a frame", 1, 0, 256, 0.5, 50, 128, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Channels audio;
    // Each channel gets different noise arguments, so stereo channels differ.
    for (int ch = 0; ch < c.channels; ++ch) audio.push_back(noise(c.frames, 11 + ch, 0.3 + 0.2 * ch));
    ASSERT_FALSE(analyse(audio, c.mode, c.n, c.overlap));
    auto s = stored();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->record.spectrumMode, c.storedMode);
    // The reference is computed in the test from the same samples, N, hop and hold choice.
    expectLevels(s->record, referenceSpectrum(audio, c.n, c.hop, c.isMaxHold));
  }
}

TEST_F(SpectrumWaveFile, AFullScaleSineAtABinCentreShowsAboutOneOverRootTwo) {
  // Bin 64 of 1024 is a period of 1024/64 = 16 samples, so the sine fits each frame exactly.
  const int n = 1024;
  const int bin = 64;
  std::vector<double> sine(20000);
  for (std::size_t t = 0; t < sine.size(); ++t) sine[t] = std::sin(2 * M_PI * bin * double(t) / n);
  ASSERT_FALSE(analyse({sine}, 1, n, 0.5));
  auto s = stored();
  ASSERT_TRUE(s);
  // Amplitude 1 reads as about 0.7071, the sine's RMS, within 0.005.
  EXPECT_NEAR(s->record.values[bin], std::sqrt(0.5), 0.005);
}

TEST_F(SpectrumWaveFile, TheWindowSumsToRootTwo) {
  // A constant 1.0 puts the window's sum into bin 0 of every whole frame.
  ASSERT_FALSE(analyse({std::vector<double>(5000, 1.0)}, 1, 256, 0.5));
  auto s = stored();
  ASSERT_TRUE(s);
  // The tolerance is 0.6 % of root two.
  EXPECT_NEAR(s->record.values[0], std::sqrt(2.0), std::sqrt(2.0) * 0.006);
}

TEST_F(SpectrumWaveFile, AnEmptyFileGivesOneFrameOfZeros) {
  // Zero samples still give one frame: 2049 values, all at the magnitude of code 0, and a duration
  // of 0.
  ASSERT_FALSE(analyse({std::vector<double>()}, 0, 4096, 0.5));
  auto s = stored();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->record.getValueCount(), 2049);
  EXPECT_DOUBLE_EQ(s->record.duration, 0.0);
  for (int i = 0; i < 2049; ++i) ASSERT_DOUBLE_EQ(s->record.values[i], CSpectrumData::codeToMagnitude(0)) << i;
}

TEST_F(SpectrumWaveFile, ChannelTextsFollowTheChannelCount) {
  struct Case {
    int channels;
    const char* group;
    const char* names;
  };
  // One channel is Mono, two are Stereo, more are Multi; channels past the second are named by
  // their number counted from 1.
  for (const Case& c : {Case{1, "Mono", "L"}, Case{2, "Stereo", "L,R"}, Case{3, "Multi", "L,R,3"}, Case{4, "Multi", "L,R,3,4"}}) {
    // Every channel gets the same 100 noise frames; only the count matters here.
    ASSERT_FALSE(analyse(Channels(std::size_t(c.channels), noise(100, 3)), 0, 16, 0.5));
    auto s = stored();
    ASSERT_TRUE(s);
    EXPECT_EQ(narrow(s->group), c.group);
    EXPECT_EQ(narrow(s->names), c.names);
  }
}

TEST_F(SpectrumWaveFile, UnusableLengthsAndHopsAreRefusedBeforeAnyRead) {
  struct Case {
    int n;
    double overlap;
    const char* named;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1610612736 is 2^30 + 2^29. Overlaps 1.0 and 0.9996 give hop 0 (1024 × 0.0004 ≈ 0.41 rounds to
  // 0); NaN and minus infinity give hops nan and inf.
  const Case cases[] = {{6, 0.5, "FFT length 6 and hop 3"},
                        {0, 0.5, "FFT length 0 and hop 0"},
                        {-8, 0.5, "FFT length -8 and hop -4"},
                        {1, 0.0, "FFT length 1 and hop 1"},
                        {1 << 30 | 1 << 29, 0.5, "FFT length 1610612736"},
                        {1024, 1.0, "FFT length 1024 and hop 0"},
                        {1024, 0.9996, "FFT length 1024 and hop 0"},
                        {1024, nan, "FFT length 1024 and hop nan"},
                        {1024, -std::numeric_limits<double>::infinity(), "FFT length 1024 and hop inf"}};
  // One file serves every case, reloaded each time so framesTransferred starts at 0.
  writeWave(path, {noise(500, 5)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    storeMarker();
    file = loadWave(path);
    CErrorCode err = spec->readFromWaveFile(*file, nullptr, 0, c.n, c.overlap, 0.0, store, 0, CRefCountVariable<bool>());
    ASSERT_TRUE(err);
    const std::string text = lines(err);
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_NE(text.find("Sources/UI/Controls/CSpectrum("), std::string::npos) << text;
    EXPECT_NE(text.find("ui.spec"), std::string::npos) << text;
    // A refused run reads no frame and leaves the marker in place.
    EXPECT_EQ(file->framesTransferred, 0);
    EXPECT_TRUE(storeHoldsMarker());
  }
}

TEST_F(SpectrumWaveFile, AFileWithoutSampleRateIsRefusedBeforeAnyRead) {
  writeWave(path, {noise(500, 5)});
  // The codec's loader refuses such a file itself; a file object at 0 Hz is refused here too.
  patchSampleRate(path, 0);
  EXPECT_NE(linesOf(CWaveFile().loadFile(CString(path.c_str()))).find("Unsupported sample rate '0'."), std::string::npos);
  writeWave(path, {noise(500, 5)});
  file = loadWave(path);
  // Setting the rate on an already loaded object reaches the view's own check, whose message gives
  // the rate and channel count.
  file->sampleRate = 0.0;
  storeMarker();
  CErrorCode err = spec->readFromWaveFile(*file, nullptr, 0, 64, 0.5, 0.0, store, 0, CRefCountVariable<bool>());
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to analyse a wave file of 0 Hz with 1 channels."), std::string::npos) << lines(err);
  EXPECT_EQ(file->framesTransferred, 0);
  EXPECT_TRUE(storeHoldsMarker());
}

TEST_F(SpectrumWaveFile, AFlagSetOnAnotherThreadStopsAtTheFirstReportAndKeepsTheValue) {
  writeWave(path, {noise(3000, 5)});
  file = loadWave(path);
  storeMarker();
  CRefCountVariable<bool> cancel(false);
  // The flag is set and the thread joined before the analysis starts, so the run sees it true from
  // its first check.
  std::thread other([&cancel] { cancel.set(true); });
  other.join();
  // A cancel is no error; nothing is stored and the marker stays.
  ASSERT_FALSE(spec->readFromWaveFile(*file, nullptr, 0, 64, 0.5, 0.0, store, 0, cancel));
  EXPECT_TRUE(storeHoldsMarker());
  EXPECT_EQ(file->framesTransferred, 3000) << "one read of up to 8192 frames came before the first report";
}

TEST_F(SpectrumWaveFile, AStoredSpectrumReadsBackAtTheSameLevels) {
  CSpectrum* live = view("live", false);
  // 513 values match an FFT size of 1024 (1024/2 + 1).
  CAudioVizDataSpectrum record;
  record.slot = 0;
  record.setValueCount(513);
  for (int i = 0; i < 513; ++i) record.values[i] = std::pow(10.0, -3.0 * i / 512) * (1 + 0.3 * std::sin(i));
  record.sampleRate = 48000;
  record.fftSize = 1024;
  live->onData(CString("spec-viz"), &record);
  const std::string spectrumFile = folder.file("a.spc");
  // The round trip: the live view writes the file, the static view reads it into store element 0,
  // and readFromUIParam decodes it into the view.
  ASSERT_FALSE(live->storeToFile(CString(spectrumFile.c_str())));
  ASSERT_FALSE(spec->readFromFile(CString(spectrumFile.c_str()), store, 0));
  ASSERT_FALSE(spec->readFromUIParam(store, 0));
  const CAudioVizDataSpectrum& read = spec->getMainBuilder().channelSpectra[0];
  ASSERT_EQ(read.getValueCount(), 513);
  // Each bin must come back within half a code step plus 1e-9.
  for (int i = 0; i < 513; ++i)
    ASSERT_NEAR(levelOf(read.values[i]), levelOf(record.values[i]), CodeStep / 2 + 1e-9) << i;
  EXPECT_EQ(read.fftSize, 1024);
}

TEST_F(SpectrumWaveFile, AFileOfAnotherBlockTagIsRefusedWithTheStreamsMessage) {
  const std::string other = folder.file("preset.cpf");
  CFileWriter writer;
  ASSERT_FALSE(writer.open(CString(other.c_str()), false));
  CByteBuffer bytes;
  ASSERT_TRUE(bytes.allocinit(4));
  std::memcpy(bytes.getData(), "data", 4);
  // A block tagged Preset, where a spectrum file carries the Spectrum tag.
  ASSERT_FALSE(writer.writeCompressedData(bytes, CompressedDataTag::Preset));
  ASSERT_FALSE(writer.close());
  storeMarker();
  CErrorCode err = spec->readFromFile(CString(other.c_str()), store, 0);
  ASSERT_TRUE(err);
  const std::string text = lines(err);
  // The error gives both tags as numbers, the expected one first.
  EXPECT_NE(text.find("Invalid ID encountered when reading compressed data (expected " +
                      std::to_string(CompressedDataTag::Spectrum) + ", read " + std::to_string(CompressedDataTag::Preset) +
                      ")."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Sources/UI/Controls/CSpectrum("), std::string::npos) << text;
  EXPECT_TRUE(storeHoldsMarker());
  // A missing file gives an open error and also keeps the marker.
  err = spec->readFromFile(CString(folder.file("missing.spc").c_str()), store, 0);
  EXPECT_NE(lines(err).find("Unable to open file"), std::string::npos) << lines(err);
  EXPECT_TRUE(storeHoldsMarker());
}

TEST_F(SpectrumWaveFile, AFailedSaveLeavesTheOlderFileByteForByte) {
  CSpectrum* live = view("live", false);
  CAudioVizDataSpectrum record;
  record.slot = 0;
  record.setValueCount(2049);
  for (int i = 0; i < 2049; ++i) record.values[i] = 0.001 * (i % 17 + 1);
  record.fftSize = 4096;
  record.sampleRate = 44100;
  live->onData(CString("spec-viz"), &record);
  const std::string target = folder.file("kept.spc");
  // The target already holds an older file with known bytes.
  testfiles::writeBytes(target, "an older spectrum file");
  {
    // The size limit of 16 holds only inside this block, so saving 2049 values fails.
    const CFileSizeLimit limit(16);
    CErrorCode err = live->storeToFile(CString(target.c_str()));
    EXPECT_TRUE(err);
  }
  // The older bytes survive the failed save unchanged.
  EXPECT_EQ(readBytes(target), "an older spectrum file");
  // Only one entry may remain in the folder: no partial new file is left beside the target.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(target).parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "the new file is gone";
}

TEST_F(SpectrumWaveFile, AViewWithoutChannelsStoresNoFile) {
  CSpectrum* live = view("live", false);
  // No record was fed, so the view has no channel.
  ASSERT_EQ(live->getMainBuilder().channelSpectra.getItemCount(), 0);
  const std::string target = folder.file("none.spc");
  CErrorCode err = live->storeToFile(CString(target.c_str()));
  ASSERT_TRUE(err);
  // The refusal comes before any file is made.
  EXPECT_NE(lines(err).find("The spectrum has no channel to store"), std::string::npos) << lines(err);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace qen::test
