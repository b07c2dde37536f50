// The spectrum view's set-up and live channels: its checks of the visualisation name, the
// update timer, the channel count after set-up, records through the exchange into channels,
// filters, freezing, expiry, group changes and views whose neighbours are missing.
#include "SpectrumTestSupport.h"

namespace qen::test {
namespace {

// Fixture of the set-up tests; each test loads its own view with the attributes it needs.
class SpectrumSetup : public SpectrumFixture {
 protected:
  /// Loads a view with exactly these attributes (no defaults) and returns the error.
  CErrorCode loadView(Attributes attributes) {
    // The neighbour nodes go before the view and the value lists come with it; nothing is added to
    // the given attributes.
    std::vector<markup::Node> before = neighbours();
    return load(std::move(attributes), valueLists(), {}, std::move(before));
  }
};

TEST_F(SpectrumSetup, TheVisualisationNameMustMatchLiveOrStatic) {
  // A live view needs a visualisation name, and the error names the view's path.
  CErrorCode err = loadView(with(liveAttributes(), {{"viz-name", ""}}));
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Visual object name is not defined."), std::string::npos) << lines(err);
  EXPECT_NE(lines(err).find("ui.main.spec"), std::string::npos) << lines(err);
  // A static view must not have one.
  err = loadView(with(liveAttributes(), {{"is-static", "true"}}));
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Visual object name is defined for static spectrum."), std::string::npos) << lines(err);
  // A static view without a name loads, registers no listener and has no channels.
  err = loadView(with(liveAttributes(), {{"is-static", "true"}, {"viz-name", ""}}));
  ASSERT_FALSE(err) << lines(err);
  EXPECT_TRUE(spec()->getIsStatic());
  EXPECT_EQ(exchange()->findListener(spec(), CString()), nullptr);
  EXPECT_EQ(spec()->getChannelCount(), 0);
}

TEST_F(SpectrumSetup, ALiveViewRegistersWithTheExchange) {
  // The export group becomes the listener's group filter; the slot and channel filters stay at -1.
  ASSERT_FALSE(loadView(with(liveAttributes(), {{"export-group", "2"}})));
  const CVizExchange::CListener* entry = exchange()->findListener(spec(), CString("spec-viz"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->slot, -1);
  EXPECT_EQ(entry->groupFilter, 2);
  EXPECT_EQ(entry->channelFilter, -1);
  // Releasing the view's parent removes its listener from the exchange.
  get<CObject>("ui.main")->release();
  EXPECT_EQ(exchange()->findListener(spec(), CString("spec-viz")), nullptr);
}

TEST_F(SpectrumSetup, AnUpdateTimerOnlyAboveTenMilliseconds) {
  struct Case {
    const char* timeout;
    bool made;
  };
  // Empty, zero and 0.01 make no timer while 0.02 does, so the timeout must be strictly above 10
  // ms.
  for (const Case& c : {Case{"", false}, Case{"0", false}, Case{"0.01", false}, Case{"0.02", true}}) {
    ASSERT_FALSE(loadView(with(liveAttributes(), {{"inactive-timeout", c.timeout}})));
    CObject* timer = spec()->getUpdateTimer();
    EXPECT_EQ(timer != nullptr, c.made) << c.timeout;
    if (timer) {
      EXPECT_EQ(narrow(timer->getName()), "update-timer");
      // In the 0.02 case the timer's interval equals that timeout.
      EXPECT_DOUBLE_EQ(timer->getDoubleAttribute("interval"), 0.02);
    }
  }
}

TEST_F(SpectrumSetup, WithoutBridgesNoParameterIsMade) {
  ASSERT_FALSE(loadView(liveAttributes()));
  // The live attributes carry no bridge attributes, so neither display parameter child exists.
  EXPECT_EQ(spec()->findObject(CString(".ui-param-slope")), nullptr);
  EXPECT_EQ(spec()->findObject(CString(".ui-param-smoothing")), nullptr);
}

TEST_F(SpectrumSetup, TheChannelCountAfterSetUp) {
  // An absent "export-slot" reads 0: an export slot, not the own data.
  Attributes attributes = liveAttributes();
  // Blanking "export-slot" keeps the attribute present but empty.
  for (auto& [key, value] : attributes)
    if (key == "export-slot") value = "";
  ASSERT_FALSE(loadView(attributes));
  EXPECT_EQ(spec()->getExportSlot(), 0);
  setList("audio-channel-list", {"C", "D", "E"});
  loop.pump();
  // With export slot 0 the channel list does not set the count.
  EXPECT_EQ(spec()->getChannelCount(), 0);
  // With the live attributes the count follows the list: three codes give three channels, none
  // active until data arrives.
  ASSERT_FALSE(loadView(liveAttributes()));
  setList("audio-channel-list", {"C", "D", "E"});
  loop.pump();
  ASSERT_EQ(spec()->getChannelCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(active(i));
}

TEST_F(SpectrumSetup, TheColourComesFromTheSwatchEntry) {
  ASSERT_FALSE(loadView(liveAttributes()));
  // The colour index picks a name from the swatch, and the palette turns that name into the
  // colour.
  EXPECT_EQ(narrow(spec()->getColorName()), "Panel_Hover");
  EXPECT_EQ(spec()->getSpectrumColor(), paletteColor("Panel_Hover"));
  ASSERT_FALSE(spec()->setAttribute("color-index", 2, true));
  EXPECT_EQ(spec()->getSpectrumColor(), paletteColor("Dial"));
  // An index the swatch lacks gives the empty name, which the palette answers as it does.
  ASSERT_FALSE(spec()->setAttribute("color-index", 9, true));
  EXPECT_EQ(narrow(spec()->getColorName()), "");
  EXPECT_EQ(spec()->getSpectrumColor(), paletteColor(""));
}

TEST_F(SpectrumSetup, NamesAndGroupFollowTheirLists) {
  ASSERT_FALSE(loadView(liveAttributes()));
  // Channel names are joined with commas; the group name takes only the first entry of its list.
  setList("audio-channel-names", {"L", "R"});
  setList("audio-group-name", {"Stereo", "ignored"});
  loop.pump();
  EXPECT_EQ(narrow(spec()->getChannelNames()), "L,R");
  EXPECT_EQ(narrow(spec()->getGroupName()), "Stereo");
  // An empty group list leaves the last name in place.
  setList("audio-group-name", {});
  loop.pump();
  EXPECT_EQ(narrow(spec()->getGroupName()), "Stereo");
}

// --- live data ---

class SpectrumLive : public SpectrumFixture {
 protected:
  // Every live test starts from a built view.
  void SetUp() override {
    SpectrumFixture::SetUp();
    build();
  }
  /// After a frame: whether the view asked for a rebuild since.
  bool dirtyAfter(const std::function<void()>& action) {
    // The frame clears any pending rebuild first, so the result reflects the action alone.
    frame();
    EXPECT_FALSE(spec()->getIsGraphDirty());
    action();
    return spec()->getIsGraphDirty();
  }
};

TEST_F(SpectrumLive, ARecordBecomesTheDataOfTheChannelOfItsCode) {
  // Advancing the clock before the frame makes the frame time non-zero, so the channel's data time
  // below is told apart from zero.
  driver->advance(0.5);
  frame();
  const double now = sharedData()->getFrameTime();
  feed("spec-viz", {spectrumRecord(1, 0, -1, 1025, 0.01)});
  // Channel 1 of the list C, D makes the count 2, and only the channel that got data is active.
  ASSERT_EQ(spec()->getChannelCount(), 2);
  EXPECT_FALSE(active(0));
  EXPECT_TRUE(active(1));
  // The channel's data time is the frame time current when the record arrived.
  EXPECT_DOUBLE_EQ(spec()->getChannelDataTime(1), now);
  const CAudioVizDataSpectrum& kept = spec()->getMainBuilder().channelSpectra[1];
  EXPECT_EQ(kept.getValueCount(), 1025);
  EXPECT_EQ(kept.itemIndex, 7);
  EXPECT_EQ(kept.fftSize, 2048);
  EXPECT_DOUBLE_EQ(kept.duration, 0.5);
}

TEST_F(SpectrumLive, RecordsThatDoNotMatchChangeNothing) {
  // A record under another visualisation name is ignored.
  EXPECT_FALSE(dirtyAfter([&] { feed("other-viz", {spectrumRecord(0, 0, -1, 8, 1.0)}); }));
  // So is one whose second argument is 1 instead of 0; none of these sets the dirty flag.
  EXPECT_FALSE(dirtyAfter([&] { feed("spec-viz", {spectrumRecord(0, 1, -1, 8, 1.0)}); }));
  // Channel 2 has the code E, which the list C, D lacks: only the count was set.
  EXPECT_FALSE(dirtyAfter([&] { feed("spec-viz", {spectrumRecord(2, 0, -1, 8, 1.0)}); }));
  // The count of 2 comes from the list, not from the channel 2 record.
  EXPECT_EQ(spec()->getChannelCount(), 2);
  EXPECT_FALSE(active(0) || active(1));
}

TEST_F(SpectrumLive, ARecordWithoutValuesStillMakesItsChannelActive) {
  // A record with zero values still marks its channel active; the build then yields no points.
  feed("spec-viz", {spectrumRecord(0, 0, -1, 0, 0.0)});
  EXPECT_TRUE(active(0));
  frame();
  EXPECT_EQ(spec()->getMainBuilder().getPointCount(), 0);
}

TEST_F(SpectrumLive, AnExportSlotGrowsTheChannelsToTheRecordsChannel) {
  // With export slot 3 the count starts at 0 and grows to the record's channel plus one: channel 2
  // gives three channels, only the third active.
  build({{"export-slot", "3"}});
  EXPECT_EQ(spec()->getChannelCount(), 0);
  feed("spec-viz", {spectrumRecord(2, 5, 3, 8, 1.0)});
  ASSERT_EQ(spec()->getChannelCount(), 3);
  EXPECT_FALSE(active(0) || active(1));
  EXPECT_TRUE(active(2));
  // A clear does not reduce the count.
  spec()->onClear();
  EXPECT_EQ(spec()->getChannelCount(), 3);
}

TEST_F(SpectrumLive, AStrayChannelOfAnotherInstanceIsDropped) {
  build({{"export-slot", "3"}});
  // MaxChannelCount, the largest int and -1 are all out of range, so no channel is added.
  for (int channel : {CSpectrum::MaxChannelCount, 0x7fffffff, -1}) {
    feed("spec-viz", {spectrumRecord(channel, 0, 3, 8, 1.0)});
    EXPECT_EQ(spec()->getChannelCount(), 0) << channel;
  }
  // The highest allowed channel grows the count to exactly MaxChannelCount.
  feed("spec-viz", {spectrumRecord(CSpectrum::MaxChannelCount - 1, 0, 3, 8, 1.0)});
  EXPECT_EQ(spec()->getChannelCount(), CSpectrum::MaxChannelCount);
}

TEST_F(SpectrumLive, WhileFrozenRecordsAreIgnoredAndAClearWaits) {
  feed("spec-viz", {spectrumRecord(0, 0, -1, 8, 1.0)});
  // While frozen, new records are ignored and a clear is held back as pending.
  spec()->setIsFrozen(true);
  feed("spec-viz", {spectrumRecord(1, 0, -1, 8, 1.0)});
  EXPECT_FALSE(active(1));
  spec()->onClear();
  EXPECT_TRUE(active(0));
  EXPECT_TRUE(spec()->getIsClearPending());
  // Unfreezing runs the pending clear, so channel 0 goes inactive only then.
  spec()->setIsFrozen(false);
  EXPECT_FALSE(spec()->getIsClearPending());
  EXPECT_FALSE(active(0));
}

TEST_F(SpectrumLive, AGroupChangeEndsTheFreezeAndClears) {
  feed("spec-viz", {spectrumRecord(0, 0, -1, 8, 1.0)});
  spec()->setIsFrozen(true);
  // A group change clears even a frozen view and ends the freeze.
  ASSERT_FALSE(spec()->onGroupChange());
  EXPECT_FALSE(spec()->getIsFrozen());
  EXPECT_FALSE(active(0));
}

TEST_F(SpectrumLive, TheFreezeButtonIsLookedUpByNameAtEachUse) {
  CEventParams attrs;
  attrs[CString("is-active")] = 1;
  CObject* button = nullptr;
  // A plain object named freeze-button under ui, starting with is-active 1.
  CErrorCode err = root->findObject(CString("ui"))->createChild(button, "core:object", "freeze-button", false, &attrs);
  ASSERT_FALSE(err) << lines(err);
  // The view keeps only the button's path.
  spec()->setFreezeButtonName(CString("ui.freeze-button"));
  spec()->setIsFrozen(true);
  ASSERT_FALSE(spec()->onGroupChange());
  // Unfreezing through the group change sets the button's is-active to 0.
  EXPECT_EQ(button->getIntAttribute("is-active"), 0);
  EXPECT_FALSE(spec()->getIsFrozen());
  // A button that went away is simply not found.
  button->release();
  spec()->setIsFrozen(true);
  ASSERT_FALSE(spec()->onGroupChange());
  EXPECT_FALSE(spec()->getIsFrozen());
  get<CObject>("ui.main")->release();
}

TEST_F(SpectrumLive, ChannelsExpireAtTheTimersTick) {
  // A timeout of 0.1 s; the exchange is started, since with it stopped nothing expires.
  build({{"inactive-timeout", "0.1"}});
  exchange()->startViz();
  feed("spec-viz", {spectrumRecord(0, 0, -1, 8, 1.0), spectrumRecord(1, 0, -1, 8, 1.0)});
  // Channel 0 is 0.08 + 0.05 = 0.13 s old at the tick, past 0.1 s; channel 1, fed again, is 0.05 s
  // old and stays active.
  driver->advance(0.08);
  frame();
  feed("spec-viz", {spectrumRecord(1, 0, -1, 8, 1.0)});
  driver->advance(0.05);
  frame();
  ASSERT_FALSE(spec()->onUpdateTimer());
  EXPECT_FALSE(active(0));
  EXPECT_TRUE(active(1));
  driver->advance(0.2);
  frame();
  // The last one expiring runs a clear, which follows the channel list.
  setList("audio-channel-list", {"C"});
  feed("spec-viz", {spectrumRecord(0, 0, -1, 8, 1.0)});
  setList("audio-channel-list", {"C", "D", "E"});
  ASSERT_FALSE(spec()->onUpdateTimer());
  // The count after the tick is 3, from the list current at the tick, not the single code set when
  // channel 0 was fed.
  EXPECT_EQ(spec()->getChannelCount(), 3);
}

TEST_F(SpectrumLive, TheTimersTickReachesTheViewThroughTheTimer) {
  // The same timeout, but the tick comes as a "tick" event sent to the timer object.
  build({{"inactive-timeout", "0.1"}});
  exchange()->startViz();
  feed("spec-viz", {spectrumRecord(0, 0, -1, 8, 1.0)});
  driver->advance(0.5);
  frame();
  ASSERT_FALSE(spec()->getUpdateTimer()->sendEvent("tick", false));
  // The pump delivers the event to the view, where channel 0, 0.5 s old, expires.
  loop.pump();
  EXPECT_FALSE(active(0));
}

TEST_F(SpectrumLive, WithTheExchangeStoppedNothingExpires) {
  build({{"inactive-timeout", "0.1"}});
  // With the exchange stopped, even 10 s without data leaves the channel active.
  exchange()->stopViz();
  feed("spec-viz", {spectrumRecord(0, 0, -1, 8, 1.0)});
  driver->advance(10);
  frame();
  ASSERT_FALSE(spec()->onUpdateTimer());
  EXPECT_TRUE(active(0));
}

TEST_F(SpectrumLive, TheSumIsAvailableOnlyWhileAChannelIsActive) {
  // After the frame the sum exists; a clear takes it away, and a live view then has no static
  // data.
  feed("spec-viz", {spectrumRecord(0, 0, -1, 1025, 0.01)});
  frame();
  EXPECT_TRUE(spec()->isSpectrumSumAvailable());
  spec()->onClear();
  EXPECT_FALSE(spec()->isSpectrumSumAvailable());
  EXPECT_EQ(spec()->getStaticSpectrumData(), nullptr);
}

TEST_F(SpectrumLive, ACutBodyChangesNoSpectrum) {
  Bytes body = vizBody("spec-viz", {spectrumRecord(0, 0, -1, 8, 1.0)});
  // Cutting 20 bytes off the end of the body leaves its record incomplete.
  body.resize(body.size() - 20);
  CMemoryReader reader = bodyReader(body);
  // The exchange reports the cut body, and channel 0 gets no data.
  EXPECT_TRUE(exchange()->onVizData(reader));
  EXPECT_FALSE(active(0));
}

TEST_F(SpectrumLive, AGainShiftRebuilds) {
  // Changing the gain shift marks the graph for a rebuild and reaches the builder.
  EXPECT_TRUE(dirtyAfter([&] { ASSERT_FALSE(spec()->setAttribute("gain-shift", 6.0, true)); }));
  EXPECT_DOUBLE_EQ(spec()->getMainBuilder().gainShift, 6.0);
}

// --- missing neighbours ---

class SpectrumAlone : public SpectrumFixture {};

TEST_F(SpectrumAlone, AViewWithoutItsNeighboursRunsAndLogsThem) {
  // Only a timer template and the frequency range exist; the channel lists, the palette and the
  // group selector "ui.none" are absent.
  std::vector<markup::Node> before = {timerTemplate(), node("test:min-max", "freq")};
  Attributes attributes = {{"viz-name", "spec-viz"}, {"export-slot", "-1"}, {"inactive-timeout", "0.1"},
                           {"interval-timer-tag", "ui:interval-timer"}, {"group-selector", "ui.none"}};
  CErrorCode err = load(attributes, {}, {}, before);
  ASSERT_FALSE(err) << lines(err);
  spec()->onData(CString("spec-viz"), nullptr);
  auto record = makeRecord(spectrumRecord(0, 0, -1, 8, 1.0));
  spec()->onData(CString("spec-viz"), record.get());
  // Without a channel list the record makes no channel.
  EXPECT_EQ(spec()->getChannelCount(), 0);
  ASSERT_FALSE(spec()->onUpdateTimer());
  ASSERT_FALSE(spec()->onGroupChange());
  ASSERT_FALSE(spec()->setAttribute("color-index", 1, true));
  // Without a swatch the colour index gives an empty name.
  EXPECT_EQ(narrow(spec()->getColorName()), "");
  frame();
  EXPECT_EQ(spec()->getMainBuilder().getPointCount(), 0);
  bool loggedMissing = false;
  // The missing selector shows up in the log by its path.
  for (const std::string& line : logged()) loggedMissing = loggedMissing || line.find("ui.none") != std::string::npos;
  EXPECT_TRUE(loggedMissing);
}

TEST_F(SpectrumAlone, AnExportSlotViewTakesRecordsWithoutAGroupSelector) {
  std::vector<markup::Node> before = {node("ui:viz-exchange", "viz-exchange", {{"interface-client", "^nobody"}})};
  // Export slot 1 and no group selector.
  CErrorCode err = load({{"viz-name", "spec-viz"}, {"export-slot", "1"}}, {}, {}, before);
  ASSERT_FALSE(err) << lines(err);
  // The record's third argument matches the export slot, so channel 0 becomes active without any
  // group selector.
  feed("spec-viz", {spectrumRecord(0, 0, 1, 8, 1.0)});
  EXPECT_TRUE(active(0));
}

}  // namespace
}  // namespace qen::test
