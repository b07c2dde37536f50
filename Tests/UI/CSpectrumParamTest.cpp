// The spectrum view's interface parameters and stored spectra: the fill switches, slope and
// smoothing from their parameters, and a spectrum stored into and read back from a
// parameter's raw data (empty, of another version, cut, and with or without smoothing).
#include <cmath>
#include <cstring>

#include "SpectrumParamTestSupport.h"
#include "UI/CSpectrumData.h"

namespace qen::test {
namespace {

// Fixture of the parameter tests: view(name, true) gives a static view, as the static fill test
// shows, and spectra are stored into and read back from element 0 of the fixture's store
// parameter.
class SpectrumParams : public SpectrumParamFixture {
 protected:
  /// A display parameter of the view on the float parameter.
  CUIParam* displayParam(CSpectrum* spectrum, const char* name) {
    return param(spectrum, name, {{"bridge", "^^value"}});
  }
  // Writes element 0 of the parameter; the tests read the view's state right after, with no pump,
  // so the view takes the value within this call.
  static void setValue(CUIParam* p, double v) { p->setRealValue(0, CSubDouble(v)); }
  /// A spectrum of 1025 bins falling from 1 to 1e-4, fed to the live view's channel 0.
  static void feedFalling(CSpectrum* spectrum) {
    // Bin i holds 10^(-4i/1024): bin 0 is 1 (0 dB), bin 512 is 0.01 (-40 dB) and bin 1024 is 1e-4
    // (-80 dB). The 1025 bins match an FFT size of 2048 (2048/2 + 1), and the record goes straight
    // to onData, not through the exchange.
    CAudioVizDataSpectrum record;
    record.slot = 0;
    record.setValueCount(1025);
    for (int i = 0; i < 1025; ++i) record.values[i] = std::pow(10.0, -4.0 * i / 1024);
    record.sampleRate = 48000;
    record.fftSize = 2048;
    spectrum->onData(CString("spec-viz"), &record);
  }
  /// The levels in dB of channel 0 of a view.
  static std::vector<double> levelsOf(CSpectrum* spectrum) {
    std::vector<double> result;
    const CAudioVizDataSpectrum& record = spectrum->getMainBuilder().channelSpectra[0];
    // The 1e-20 keeps log10 finite on a zero bin, which then reads as -400 dB.
    for (int i = 0; i < record.getValueCount(); ++i) result.push_back(20 * std::log10(std::fabs(record.values[i]) + 1e-20));
    return result;
  }
  /// Frequencies 20 .. 20000 Hz and levels -100 .. 0 dB, or (off) empty ranges.
  void setRanges(bool on = true) {
    // Off gives 0 .. 0 for both ranges; the maximum level is 0 either way.
    const double limits[4] = {on ? 20.0 : 0.0, on ? 20000.0 : 0.0, on ? -100.0 : 0.0, 0.0};
    CAttribute a;
    a = limits[0];
    // A fatal assertion here returns only from this helper; the calling test carries on.
    ASSERT_FALSE(freq->attrMin(a));
    a = limits[1];
    ASSERT_FALSE(freq->attrMax(a));
    a = limits[2];
    ASSERT_FALSE(levels->attrMin(a));
    a = limits[3];
    ASSERT_FALSE(levels->attrMax(a));
  }

};

TEST_F(SpectrumParams, TheFillSwitchTurnsOnAboveOneHalf) {
  CSpectrum* s = view("spec", false);
  CUIParam* fill = displayParam(s, "ui-param-filled-display");
  // 0.5 itself is off, so the switch needs strictly more than one half.
  for (auto [value, on] : {std::pair{0.51, true}, std::pair{0.5, false}, std::pair{1.0, true}}) {
    setValue(fill, value);
    EXPECT_EQ(s->getIsFilledDisplay(), on) << value;
  }
}

TEST_F(SpectrumParams, TheStaticFillSwitchActsOnlyOnAStaticView) {
  CSpectrum* live = view("live", false);
  setValue(displayParam(live, "ui-param-static-filled-display"), 1.0);
  EXPECT_FALSE(live->getIsStaticFilledDisplay());
  CSpectrum* stored = view("stored-view", true);
  setValue(displayParam(stored, "ui-param-static-filled-display"), 1.0);
  EXPECT_TRUE(stored->getIsStaticFilledDisplay());
  EXPECT_FALSE(stored->getIsFilledDisplay());
}

TEST_F(SpectrumParams, ASlopeChangeRebuildsOnceAndRecomputesTheOffsets) {
  CSpectrum* s = view("spec", false);
  CUIParam* slope = displayParam(s, "ui-param-slope");
  // Drawing first clears the dirty flag, so the flag seen after the slope write comes from that
  // write alone.
  s->prepareDraw();
  setValue(slope, 3.0);
  EXPECT_TRUE(s->getIsGraphDirty());
  EXPECT_DOUBLE_EQ(s->getMainBuilder().slope, 3.0);
  EXPECT_DOUBLE_EQ(s->getMainBuilder().gridMinFreq, -1);
  // After this rebuild, a state update for the same parameter must not set the flag again: one
  // slope change costs one rebuild.
  s->prepareDraw();
  ok(s->updateParamState(slope, 0, 1));
  EXPECT_FALSE(s->getIsGraphDirty());
}

TEST_F(SpectrumParams, SmoothingIsRoundedHalvesAwayFromZero) {
  CSpectrum* s = view("spec", false);
  CUIParam* smoothing = displayParam(s, "ui-param-smoothing");
  // 12.5 becomes 13 and 2.5 becomes 3, so halves are not rounded to even.
  for (auto [value, mode] : {std::pair{2.5, 3}, std::pair{2.4, 2}, std::pair{12.5, 13}}) {
    setValue(smoothing, value);
    EXPECT_EQ(s->getMainBuilder().smoothing, mode) << value;
  }
}

TEST_F(SpectrumParams, AnEmptyStoreLeavesOneInactiveChannel) {
  CSpectrum* s = view("spec", true);
  // Element 0 holds nothing yet; the read still succeeds, keeps one inactive channel and leaves a
  // static data object in place.
  ok(s->readFromUIParam(store, 0));
  ASSERT_EQ(s->getChannelCount(), 1);
  EXPECT_FALSE(s->getMainBuilder().channelActive[0]);
  EXPECT_FALSE(s->isSpectrumSumAvailable());
  EXPECT_NE(s->getStaticSpectrumData(), nullptr);
}

TEST_F(SpectrumParams, AViewWithoutASumStoresNothing) {
  CSpectrum* s = view("spec", false);
  ok(s->storeToUIParam(store, 0));
  const CByteBuffer* bytes = store->getRawDataValue(0, 0);
  // Either no buffer or an empty one counts as nothing stored.
  EXPECT_TRUE(!bytes || bytes->getCapacity() == 0);
}

TEST_F(SpectrumParams, AStoreOfAnotherVersionLoadsNothing) {
  CSpectrumData data;
  CByteBuffer bytes;
  // An empty CSpectrumData is written, then its first byte is overwritten; the read below is no
  // error, yet it loads no values.
  ok(data.storeSet(bytes));
  bytes.getData()[0] = 2;  // the version
  store->moveRawDataValue(0, 0, bytes);
  CSpectrum* s = view("spec", true);
  ok(s->readFromUIParam(store, 0));
  ASSERT_EQ(s->getChannelCount(), 1);
  EXPECT_FALSE(s->getMainBuilder().channelActive[0]);
  EXPECT_EQ(s->getMainBuilder().channelSpectra[0].getValueCount(), 0);
}

TEST_F(SpectrumParams, ACutStoreFailsWithTheViewsLocation) {
  CSpectrum* live = view("live", false);
  setRanges();
  feedFalling(live);
  live->updateGraph();
  ok(live->storeToUIParam(store, 0));
  const CByteBuffer* whole = store->getRawDataValue(0, 0);
  ASSERT_TRUE(whole && whole->getCapacity() > 100);
  // Only the first 40 of the more than 100 stored bytes are kept.
  CByteBuffer cut;
  ASSERT_TRUE(cut.allocinit(40));
  std::memcpy(cut.getData(), whole->getData(), 40);
  store->moveRawDataValue(0, 0, cut);
  CSpectrum* s = view("spec", true);
  CErrorCode err = s->readFromUIParam(store, 0);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Sources/UI/Controls/CSpectrum("), std::string::npos) << lines(err);
  EXPECT_NE(lines(err).find("ui.spec"), std::string::npos) << lines(err);
  // The failed read leaves the channel count at one.
  EXPECT_EQ(s->getChannelCount(), 1);
}

TEST_F(SpectrumParams, StoredLevelsReadBackAlikeWithOrWithoutSmoothing) {
  struct Case {
    int smoothing;
    bool withRanges;
  };
  // Without ranges the build stops before it turns the sum into levels.
  for (const Case& c : {Case{0, true}, Case{5, true}, Case{0, false}}) {
    SCOPED_TRACE(c.smoothing);
    SCOPED_TRACE(c.withRanges);
    CSpectrum* live = view(c.withRanges ? "live" : "live-bare", false);
    setRanges(c.withRanges);
    live->getMainBuilder().smoothing = c.smoothing;
    feedFalling(live);
    live->updateGraph();
    ASSERT_TRUE(live->isSpectrumSumAvailable());
    EXPECT_EQ(live->getMainBuilder().sumHoldsLevels(), c.smoothing == 0 && c.withRanges);
    ok(live->storeToUIParam(store, 0));
    CSpectrum* s = view("spec", true);
    ok(s->readFromUIParam(store, 0));
    ASSERT_TRUE(s->getMainBuilder().channelActive[0]);
    const std::vector<double> read = levelsOf(s);
    const std::vector<double> fed = levelsOf(live);
    ASSERT_EQ(read.size(), fed.size());
    // The tolerance is half of 200/4095 dB, about 0.0244 dB.
    for (std::size_t i = 0; i < read.size(); ++i) ASSERT_NEAR(read[i], fed[i], 200.0 / 4095 / 2 + 1e-9) << i;
    // Both views are released so that the next case makes fresh views under the same names.
    s->release();
    live->release();
  }
}

}  // namespace
}  // namespace qen::test
