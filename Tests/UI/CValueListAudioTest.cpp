// The audio value list's modes: outputs, inputs, channels, groups, the current group, the
// numeric scale, enumerated choices and element values; its parameters' activity, and the
// errors that fail its building.
#include "UI/CDynListWhatsNew.h"
#include "ValueListAudioTestSupport.h"

namespace qen::test {
namespace {

using Lines = std::vector<std::string>;

// Uses the audio fixture unchanged; the tests build lists with build() and drive the client
// through ioCounts, count and selector changes.
class CValueListAudioTest : public ValueListAudioFixture {};

TEST(ValueListAudioCreators, TheModuleCreatesAudioValueListsAndTheWhatsNewList) {
  // Checks which class the module's creator makes for each tag.
  EXPECT_TRUE(moduleCreates<CValueListAudio>("ui:value-list"));
  EXPECT_TRUE(moduleCreates<CDynListWhatsNew>("ui:dynlist-whats-new"));
}

TEST_F(CValueListAudioTest, OutputsAreNumberedFromOne) {
  CValueListAudio* list = build("outs", {{"mode", "audio-outs"}});
  ASSERT_NE(list, nullptr);
  // The arguments are inputs, outputs and side-chain inputs; two outputs give OUT1 and OUT2.
  ioCounts(4, 2, 0);
  EXPECT_EQ(titles(list), (Lines{"OUT1", "OUT2"}));
  // With no outputs the same list empties without being rebuilt.
  ioCounts(4, 0, 0);
  EXPECT_TRUE(titles(list).empty());
}

TEST_F(CValueListAudioTest, SideChainInputsAreEnclosedAndEmptyNamesShowAQuestionMark) {
  defineTexts("plugin.in-names", {"L", "R", "", "Key"});
  bridge("in-channel-names-bridge", "plugin.in-names");
  CValueListAudio* list = build("ins", {{"mode", "audio-ins"}});
  // With two side-chain inputs the last two inputs are enclosed in brackets, and the empty third
  // name shows as "?".
  ioCounts(4, 2, 2);
  EXPECT_EQ(titles(list), (Lines{"L", "R", "(?)", "(Key)"}));
  // Two inputs and no side-chain inputs remove the bracketed entries.
  ioCounts(2, 2, 0);
  EXPECT_EQ(titles(list), (Lines{"L", "R"}));
}

TEST_F(CValueListAudioTest, InternalChannelsAreLettersFromC) {
  CValueListAudio* list = build("channels", {{"mode", "audio-channels"}});
  // The channel count comes from this client event, and channel i is lettered from C on: 0 is C, 2
  // is E.
  count("update-internal-channel-count", 3);
  EXPECT_EQ(titles(list), (Lines{"C", "D", "E"}));
}

TEST_F(CValueListAudioTest, GroupsAreNamedByTheGroupNamesAndFollowARename) {
  defineTexts("plugin.group-names", {"Main", "", "Aux"});
  bridge("group-names-bridge", "plugin.group-names");
  CValueListAudio* list = build("groups", {{"mode", "audio-groups"}});
  count("update-group-count", 3);
  // An empty group name shows as "?".
  EXPECT_EQ(titles(list), (Lines{"Main", "?", "Aux"}));
  // Writing a name element updates the list through the bridge, with no rebuild.
  writeText("^^group-names-bridge", 1, "Bass");
  EXPECT_EQ(titles(list), (Lines{"Main", "Bass", "Aux"}));
  // A smaller group count cuts the list from the end.
  count("update-group-count", 2);
  EXPECT_EQ(titles(list), (Lines{"Main", "Bass"}));
}

TEST_F(CValueListAudioTest, TheCurrentGroupIsAQuestionMarkUntilTheSelectorHasOne) {
  defineTexts("plugin.group-names", {"Main", "Side", ""});
  bridge("group-names-bridge", "plugin.group-names");
  // A selector without a group index leaves the current group at -1, shown as "?".
  CParamGroupSelector* s = selector("sel");
  CValueListAudio* list = build("cur", {{"mode", "audio-curgroup"}, {"group-selector", "ui.sel"}});
  EXPECT_EQ(list->getCurrentGroup(), -1);
  EXPECT_EQ(titles(list), Lines{"?"});
  setGroup(s, "1");
  EXPECT_EQ(titles(list), Lines{"Side"});
  setGroup(s, "2");
  // Group 2 exists, but its name is empty, so it also shows "?".
  EXPECT_EQ(titles(list), Lines{"?"}) << "an empty name";
}

TEST_F(CValueListAudioTest, WithoutAGroupSelectorTheCurrentGroupStaysMinusOne) {
  defineTexts("plugin.group-names", {"Main"});
  bridge("group-names-bridge", "plugin.group-names");
  // Captures console output during the build, so the check below can see whether a null pointer
  // was reported.
  CConsoleCapture log;
  CValueListAudio* list = build("cur", {{"mode", "audio-curgroup"}, {"group-selector", "ui.nothing"}});
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCurrentGroup(), -1);
  EXPECT_EQ(titles(list), Lines{"?"});
  EXPECT_EQ(logText(log).find("NULL pointer usage"), std::string::npos) << logText(log);
}

TEST_F(CValueListAudioTest, AGroupChangeWithoutAnIndexMeansNoGroup) {
  defineTexts("plugin.group-names", {"Main", "Side"});
  bridge("group-names-bridge", "plugin.group-names");
  CParamGroupSelector* s = selector("sel", {{"group-index", "1"}});
  CValueListAudio* list = build("cur", {{"mode", "audio-curgroup"}, {"group-selector", "ui.sel"}});
  EXPECT_EQ(titles(list), Lines{"Side"});
  CEventParams none;
  // A group-change event whose parameters carry no index resets the current group to -1.
  CErrorCode err = list->runEvent("group-change", none);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(list->getCurrentGroup(), -1);
  EXPECT_EQ(titles(list), Lines{"?"});
  (void)s;
}

TEST_F(CValueListAudioTest, AScaleWithoutValueParameterFormatsEvenSteps) {
  // Seven steps over 0..60 are 60 / 6 = 10 apart; a single step sits at the middle, (0 + 60) / 2 =
  // 30; zero and negative counts list nothing.
  struct Case {
    const char* count;
    Lines expected;
  } cases[] = {{"7", {"0", "10", "20", "30", "40", "50", "60"}}, {"1", {"30"}}, {"0", {}}, {"-2", {}}};
  CValueListAudio* list = build("scale", {{"mode", "audio-min-max"},
                                          {"format", "%1.0f"},
                                          {"min-value", "0"},
                                          {"max-value", "60"},
                                          {"format-id", "none"}});
  for (const Case& c : cases) {
    // Setting value-count on the built list regenerates it, so one list serves all cases.
    CErrorCode err = list->setAttribute("value-count", c.count, true);
    ASSERT_FALSE(err) << lines(err);
    EXPECT_EQ(titles(list), c.expected) << c.count;
  }
  // format-id "none" gives format mode -1, so the steps are written with the format string.
  EXPECT_EQ(list->getFormatMode(), -1);
}

TEST_F(CValueListAudioTest, AScaleFormatForOtherArgumentsWritesNothing) {
  CValueListAudio* list = build("scale", {{"mode", "audio-min-max"},
                                          {"format", "%s"},
                                          {"min-value", "0"},
                                          {"max-value", "60"},
                                          {"value-count", "2"}});
  // A format that does not take a number leaves both titles empty, but the count of two still
  // holds.
  EXPECT_EQ(titles(list), (Lines{"", ""}));
}

TEST_F(CValueListAudioTest, AScaleOverAValueParameterUsesItsTextsOrItsConverter) {
  // Elements 5, 6 and 7 in a range of 0 to 60.
  defineFloats("plugin.level", "5,6,7", "0", "60");
  bridge("level-bridge", "plugin.level");
  CValueListAudio* texts = build("texts", {{"mode", "audio-min-max"}, {"bridge", "ui.level-bridge"}, {"value-count", "3"}});
  // Without a format-id the list shows each element's own text.
  EXPECT_EQ(titles(texts), (Lines{"5.00", "6.00", "7.00"})) << "element texts without a format mode";
  CValueListAudio* scale = build("scale", {{"mode", "audio-min-max"},
                                           {"bridge", "ui.level-bridge"},
                                           {"format-id", "knob-circle"},
                                           {"value-count", "3"}});
  EXPECT_EQ(scale->getFormatMode(), 1);
  // With a format mode, three even positions go through the bridge's converter: the two ends of
  // the range and its middle, 30.
  EXPECT_EQ(titles(scale), (Lines{"0.00", "30.00", "60.00"})) << "positions through the bridge's converter";
}

TEST_F(CValueListAudioTest, FormatIdsChooseTheFormatMode) {
  // automation-string and normal share mode 2; an unknown or empty id gives -1.
  struct Case {
    const char* id;
    int mode;
  } cases[] = {{"knob-circle", 1}, {"automation-string", 2}, {"normal", 2}, {"none", -1}, {"", -1}};
  int k = 0;
  for (const Case& c : cases) {
    // Each case needs a unique name so it can be built next to the earlier lists.
    const std::string name = "scale" + std::to_string(k++);
    CValueListAudio* list = build(name.c_str(), {{"mode", "audio-min-max"}, {"format-id", c.id}});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getFormatMode(), c.mode) << c.id;
  }
}

TEST_F(CValueListAudioTest, EnumeratedChoicesAreListedFromLowToHigh) {
  // Converters are referred to below as "shared::<name>".
  enumConverter("signal", "Beep;Noise;Mute");
  enumConverter("unnamed", "Reserve;Reserve");
  defineFloats("plugin.signal", "0", "0", "2", "shared::signal");
  // The same three names over a range of 0 to 4: values 3 and 4 have no name of their own and show
  // as "Reserve" unless is-hide-reserve is set.
  defineFloats("plugin.wide", "0", "0", "4", "shared::signal");
  // A converter whose only names are "Reserve"; with those hidden, the values are shown as
  // numbers.
  defineFloats("plugin.unnamed", "0", "0", "2", "shared::unnamed");
  bridge("signal-bridge", "plugin.signal");
  bridge("wide-bridge", "plugin.wide");
  bridge("unnamed-bridge", "plugin.unnamed");
  // The "indexes" case sets index mode with both indexes at 0 over this converter parameter and
  // expects no item.
  struct Case {
    const char* name;
    Attributes attributes;
    Lines expected;
  } cases[] = {
      {"signal", {{"bridge", "ui.signal-bridge"}}, {"Beep", "Noise", "Mute"}},
      {"hidden", {{"bridge", "ui.wide-bridge"}, {"is-hide-reserve", "true"}}, {"Beep", "Noise", "Mute"}},
      {"shown", {{"bridge", "ui.wide-bridge"}}, {"Beep", "Noise", "Mute", "Reserve", "Reserve"}},
      {"numbers", {{"bridge", "ui.unnamed-bridge"}, {"is-hide-reserve", "true"}}, {"0", "1", "2"}},
      {"empty",
       {{"bridge", "ui.unnamed-bridge"}, {"add-empty-value", "true"}, {"separator-char", ";"}},
       {"---", "1", "2"}},
      {"indexes",
       {{"bridge", "ui.unnamed-bridge"}, {"is-enum-index-mode", "true"}, {"enum-min-index", "0"}, {"enum-max-index", "0"}},
       {}},
  };
  for (Case& c : cases) {
    CValueListAudio* list = build(c.name, with({{"mode", "audio-enum-value"}}, c.attributes));
    ASSERT_NE(list, nullptr) << c.name;
    EXPECT_EQ(titles(list), c.expected) << c.name;
  }
  // The "empty" list is found again by its name under ui to read its full strings.
  auto* empty = dynamic_cast<CValueListAudio*>(ui->findObject(".empty"));
  const CStructArray<CString, 32>& full = empty->getValues(true);
  ASSERT_EQ(full.getItemCount(), 3);
  EXPECT_EQ(narrow(full[1]), "1;1") << "numbers carry themselves as values";
}

TEST_F(CValueListAudioTest, IndexModeListsElementTextsBetweenTheIndexes) {
  defineTexts("plugin.names", {"a", "b", "c", "d"});
  bridge("names-bridge", "plugin.names");
  // Index mode lists element texts from enum-min-index to enum-max-index, both included.
  CValueListAudio* list = build("indexes", {{"mode", "audio-enum-value"},
                                            {"bridge", "ui.names-bridge"},
                                            {"is-enum-index-mode", "true"},
                                            {"enum-min-index", "1"},
                                            {"enum-max-index", "3"}});
  EXPECT_EQ(titles(list), (Lines{"b", "c", "d"}));
}

TEST_F(CValueListAudioTest, ParamValuesListEveryElement) {
  // plugin.multi comes from the fixture, and its three elements read 10, 20 and 30.
  bridge("multi-bridge", "plugin.multi");
  CValueListAudio* list = build("values", {{"mode", "audio-param-values"}, {"bridge", "ui.multi-bridge"}});
  EXPECT_EQ(titles(list), (Lines{"10.00", "20.00", "30.00"}));
  writeValue("^^multi-bridge", 1, 25);
  EXPECT_EQ(titles(list), (Lines{"10.00", "25.00", "30.00"}));
}

TEST_F(CValueListAudioTest, TheValueParameterFollowsTheListsGroupSelector) {
  bridge("multi-bridge", "plugin.multi");
  // Writes 42 into element 0 of group 1 only; group 0 keeps 10.
  writeValue("^^multi-bridge", 0, 42, 1);
  CParamGroupSelector* s = selector("sel", {{"group-index", "0"}});
  CValueListAudio* list =
      build("values", {{"mode", "audio-param-values"}, {"bridge", "ui.multi-bridge"}, {"group-selector", "ui.sel"}});
  EXPECT_EQ(titles(list).at(0), "10.00");
  setGroup(s, "1");
  EXPECT_EQ(titles(list).at(0), "42.00");
}

TEST_F(CValueListAudioTest, AnInactiveParameterEmptiesTheListUntilItIsActiveAgain) {
  enumConverter("signal", "Beep;Noise;Mute");
  defineFloats("plugin.signal", "0", "0", "2", "shared::signal");
  bridge("signal-bridge", "plugin.signal");
  CValueListAudio* list =
      build("signal", {{"mode", "audio-enum-value"}, {"bridge", "ui.signal-bridge"}, {"add-empty-value", "true"}});
  EXPECT_EQ(titles(list), (Lines{"---", "Beep", "Noise", "Mute"}));
  // The ui-param-value child carries the list's value parameter.
  CObject* value = list->findObject(".ui-param-value");
  ASSERT_NE(value, nullptr);
  // An empty bridge unbinds the parameter and makes it inactive.
  CErrorCode err = value->setAttribute("bridge", "", true);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_FALSE(list->getAreAllParamsActive());
  EXPECT_TRUE(titles(list).empty()) << "not even the empty item";
  // Rebinding makes it active again, and the same items return, "---" included.
  err = value->setAttribute("bridge", "ui.signal-bridge", true);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(titles(list), (Lines{"---", "Beep", "Noise", "Mute"}));
}

TEST_F(CValueListAudioTest, AMissingRequiredParameterListsNothing) {
  // No bridge is given, so the value parameter has nothing to read.
  CValueListAudio* list = build("signal", {{"mode", "audio-enum-value"}, {"add-empty-value", "true"}});
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(titles(list).empty());
}

TEST_F(CValueListAudioTest, ManualListsKeepTheirParagraphs) {
  // Manual mode takes one string per paragraph child.
  CValueListAudio* list = build("manual", {{"mode", "manual"}},
                                {node("ui:textview-p", "p", {}, {node("content", "content", {{"value", "One"}})}),
                                 node("ui:textview-p", "p", {}, {node("content", "content", {{"value", "Two"}})})});
  EXPECT_EQ(titles(list), (Lines{"One", "Two"}));
}

TEST_F(CValueListAudioTest, AnUnknownOrMissingModeFailsTheBuilding) {
  EXPECT_NE(loadError("bad", {{"mode", "audio-bogus"}}).find("Invalid value list mode specified: audio-bogus"),
            std::string::npos);
  // A missing mode is reported with an empty name, so the message goes straight to the newline.
  EXPECT_NE(loadError("none", {}).find("Invalid value list mode specified: \n"), std::string::npos);
}

TEST_F(CValueListAudioTest, ClientModesFailWithoutAnInterfaceClient) {
  // With the client released and the pointer cleared, the lists find no interface client.
  client->release();
  client = nullptr;
  for (const char* mode : {"audio-groups", "audio-channels", "audio-ins", "audio-outs", "audio-routing-labels"}) {
    // routing-label-mode is given for every mode, so audio-routing-labels does not also meet the
    // error for an empty label mode.
    const std::string got = loadError("outs", {{"mode", mode}, {"routing-label-mode", "full"}});
    EXPECT_NE(got.find("Unable to locate interface client."), std::string::npos) << mode << ": " << got;
  }
}

}  // namespace
}  // namespace qen::test
