// The routing labels of the audio value list: full labels, letters and input names of the
// current group's channels, mid/side pairs, side-chain sources, the groups in use with their
// colours, and the group of every channel.
#include "UI/CDynListObject.h"
#include "ValueListAudioTestSupport.h"

namespace qen::test {
namespace {

using Lines = std::vector<std::string>;

/// A colour list for the groups: list 0 holds "<C0>", "<C1>" and "<C2>".
class CTestSwatchList : public CDynListObject {
 public:
  static CObject* create() { return new CTestSwatchList; }
  // Ignores the list id, so every list gives the same three colours: a group colour index of 1
  // picks "<C1>", 2 picks "<C2>", and an index such as 7 finds no item.
  void generateList(int, CStructArray<CString, 32>& items) override {
    for (const char* color : {"<C0>", "<C1>", "<C2>"}) items.add(CString(color));
  }
};

/// The routing of one test: the input names, and per element the in-routing, grouping,
/// mid/side pair, side-chain and mute values (comma-separated; empty: no such parameter).
struct Routing {
  // The number of names also becomes the client's input count in route; input i is routed by
  // element i of inRouting.
  Texts inputs;
  // Per input: 0 leaves the input unrouted, and n > 0 sends it to channel n - 1, lettered from C;
  // "1,1" puts both inputs on C, and "0,2" sends only the second input to D.
  std::string inRouting;
  // Per channel index: the group of that channel, so "0,0,1" puts C and D in group 0 and E in
  // group 1.
  std::string grouping;
  std::string msPairs;
  // Per channel index: -1 for no source, otherwise the index of the channel whose inputs feed the
  // side-chain.
  std::string sidechain;
  // Per channel index: a nonzero value mutes the channel, which drops it from the labels.
  std::string mute;
};

class CValueListAudioRoutingTest : public ValueListAudioFixture {
 protected:
  void SetUp() override {
    ValueListAudioFixture::SetUp();
    // Registered here so the colour test can make a "test:swatch-list" object by its tag.
    addCreator("test:swatch-list", &CTestSwatchList::create, &CObject::registerHandlers);
    defineTexts("plugin.group-names", {"Main", "Side", "Aux"});
    bridge("group-names-bridge", "plugin.group-names");
    // labels() names this selector as the group selector, so group 0 is current in each test until
    // it calls setGroup.
    sel = selector("sel", {{"group-index", "0"}});
  }
  /// Binds the routing parameters to the bridges of their fixed names and sets the client's
  /// input count to the number of input names.
  void route(const Routing& r) {
    defineTexts("plugin.in-names", r.inputs);
    bridge("in-channel-names-bridge", "plugin.in-names");
    defineFloats("plugin.in-routing", r.inRouting.c_str());
    bridge("in-routing-bridge", "plugin.in-routing");
    defineFloats("plugin.grouping", r.grouping.c_str());
    bridge("grouping-bridge", "plugin.grouping");
    // Holds references into r and is only read within this call; each row pairs the values with
    // their parameter and fixed bridge name.
    const struct {
      const std::string& values;
      const char* param;
      const char* bridgeName;
    } optional[] = {{r.msPairs, "plugin.ms-pairs", "ms-pairs-bridge"},
                    {r.sidechain, "plugin.sidechain", "sidechain-bridge"},
                    {r.mute, "plugin.mute", "sidechain-mute-bridge"}};
    for (const auto& o : optional) {
      // An empty string defines neither the parameter nor its bridge, so the list runs without
      // mid/side pairs, side-chains or mutes.
      if (o.values.empty()) continue;
      defineFloats(o.param, o.values.c_str());
      bridge(o.bridgeName, o.param);
    }
    // The labels follow this input count, so a later, smaller count drops the inputs past it.
    ioCounts(int(r.inputs.size()), 2, 0);
  }
  /// A routing list of the label mode with the group selector "ui.sel" and more attributes.
  CValueListAudio* labels(const char* labelMode, Attributes more = {}, std::vector<markup::Node> children = {}) {
    // A fresh name per call, "routing0", "routing1" and so on, lets one test build several lists
    // side by side.
    const std::string name = "routing" + std::to_string(made++);
    // Attributes in more are merged after the defaults and win over them: passing group-selector
    // "ui.nothing" replaces "ui.sel".
    return build(name.c_str(),
                 with({{"mode", "audio-routing-labels"}, {"routing-label-mode", labelMode}, {"group-selector", "ui.sel"}},
                      more),
                 std::move(children));
  }
  Lines titlesOf(const char* labelMode, Attributes more = {}) {
    CValueListAudio* list = labels(labelMode, std::move(more));
    // A failed build yields one "<not built>" line, so the comparison fails with a message instead
    // of dereferencing null.
    return list ? titles(list) : Lines{"<not built>"};
  }

  CParamGroupSelector* sel = nullptr;
  int made = 0;
};

TEST_F(CValueListAudioRoutingTest, TwoInputsOfOneChannelAreEnclosedInTheFullLabel) {
  // Both inputs go to channel C in group 0, so the full label encloses them joined by "+", with
  // the channel letter as superscript.
  route({{"a", "b"}, "1,1", "0", "", "", ""});
  EXPECT_EQ(titlesOf("full"), Lines{"(a+b)[SUP]C[/SUP]"});
  EXPECT_EQ(titlesOf("active-channels"), Lines{"C"});
  EXPECT_EQ(titlesOf("active-channel-names"), (Lines{"a", "b"}));
}

TEST_F(CValueListAudioRoutingTest, ASingleInputStandsAloneAndFollowsTheInputCount) {
  // Input a is unrouted and d goes to D, so only d is labelled.
  route({{"a", "d"}, "0,2", "0,0", "", "", ""});
  CValueListAudio* list = labels("full");
  EXPECT_EQ(titles(list), Lines{"d[SUP]D[/SUP]"});
  // Only the unrouted a is left; the same list is read again without rebuilding, so its titles
  // follow the new count.
  ioCounts(1, 2, 0);
  EXPECT_TRUE(titles(list).empty()) << "the routed input is gone";
}

TEST_F(CValueListAudioRoutingTest, PairMembersShareTheirInputsAndDifferByPrefix) {
  // C and D both get mid/side values, so they show as the mid and side of one pair, each naming
  // both pair inputs.
  route({{"a", "b"}, "1,2", "0,0", "1,1", "", ""});
  EXPECT_EQ(titlesOf("full"), (Lines{"m(a & b)[SUP]C[/SUP]", "s(a & b)[SUP]D[/SUP]"}));
  EXPECT_TRUE(titlesOf("active-channel-names").empty()) << "pair members name no inputs";
}

TEST_F(CValueListAudioRoutingTest, SideChainsComeOnlyFromOtherChannelsWithInputs) {
  // In "1,-1,2" C's source is D, which has no inputs, and E's source is E itself, so neither shows
  // a side-chain; in "2,-1,-1" C's source is E, whose input k appears as sc(k).
  struct Case {
    const char* sidechain;
    Lines expected;
  } cases[] = {
      {"1,-1,2", {"a[SUP]C[/SUP]", "k[SUP]E[/SUP]"}},
      {"2,-1,-1", {"a:sc(k)[SUP]C[/SUP]", "k[SUP]E[/SUP]"}},
  };
  // a feeds C and k feeds E, D has no input, and all three channels start without a source.
  route({{"a", "k"}, "1,3", "0,0,0", "", "-1,-1,-1", ""});
  for (const Case& c : cases) {
    const std::vector<double> values = [&] {
      std::vector<double> v;
      CStructArray<CString, 32> parts;
      CString(c.sidechain).split(parts, ',', true);
      for (int i = 0; i < parts.getItemCount(); ++i) v.push_back(parts[i].getDouble(0));
      return v;
    }();
    // All three elements are written in each pass, so nothing from the previous case remains.
    for (int i = 0; i < int(values.size()); ++i) writeValue("^^sidechain-bridge", i, values[i]);
    EXPECT_EQ(titlesOf("full"), c.expected) << c.sidechain;
  }
}

TEST_F(CValueListAudioRoutingTest, MutedAndForeignChannelsAreLeftOut) {
  // C (a) is in group 0, D (b) is muted, E (c) is in group 1, and F has no input because d is
  // unrouted.
  route({{"a", "b", "c", "d"}, "1,2,3,0", "0,0,1,0", "", "", "0,1,0,0"});
  EXPECT_EQ(titlesOf("full"), Lines{"a[SUP]C[/SUP]"});
  // Showing all groups adds E from group 1, but the muted D stays out.
  EXPECT_EQ(titlesOf("full", {{"routing-label-show-all-groups", "true"}}), (Lines{"a[SUP]C[/SUP]", "c[SUP]E[/SUP]"}));
  // One entry per grouping element: D muted, E in another group and F without inputs all give -1.
  EXPECT_EQ(titlesOf("active-group-per-channel"), (Lines{"0", "-1", "-1", "-1"}));
  CValueListAudio* all = labels("active-group-per-channel");
  CErrorCode err = all->setAttribute("routing-label-show-all-groups", "true", true);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(titles(all), (Lines{"0", "-1", "1", "-1"}));
  // After the move to group 1, turning show-all off again keeps only E, whose group is now
  // current.
  setGroup(sel, "1");
  err = all->setAttribute("routing-label-show-all-groups", "false", true);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(titles(all), (Lines{"-1", "-1", "1", "-1"})) << "the new current group";
}

TEST_F(CValueListAudioRoutingTest, ActiveGroupsMarkTheCurrentGroupDisabled) {
  // Each title is the group name and, after the separator, the group index plus one; Side has no
  // channel, so it is absent.
  route({{"a", "b", "c"}, "1,2,3", "0,0,2", "", "", ""});
  setGroup(sel, "2");
  EXPECT_EQ(titlesOf("active-groups"), (Lines{"Main;1", "Aux;3"})) << "no link, no current group";
  // With routing-label-disable-current the current group 2 gets the "[N/A]" prefix.
  EXPECT_EQ(titlesOf("active-groups", {{"routing-label-disable-current", "true"}}), (Lines{"Main;1", "[N/A]Aux;3"}));
}

TEST_F(CValueListAudioRoutingTest, WithoutAGroupSelectorNoGroupIsMarked) {
  route({{"a", "b"}, "1,2", "0,2", "", "", ""});
  CValueListAudio* list =
      labels("active-groups", {{"routing-label-disable-current", "true"}, {"group-selector", "ui.nothing"}});
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getCurrentGroup(), -1);
  EXPECT_EQ(titles(list), (Lines{"Main;1", "Aux;3"}));
  CValueListAudio* full = labels("full", {{"group-selector", "ui.nothing"}});
  // Without a current group the full labels are filtered by group -1, which no channel has.
  EXPECT_TRUE(titles(full).empty()) << "no channel is in group -1";
}

TEST_F(CValueListAudioRoutingTest, GroupsWithChannelsLeaveOutGroupsWithoutInputs) {
  // The only input a feeds C in group 0, while D in group 1 has none: active-groups still lists
  // Side, active-groups-with-channels does not.
  route({{"a"}, "1", "0,1", "", "", ""});
  EXPECT_EQ(titlesOf("active-groups"), (Lines{"Main;1", "Side;2"}));
  EXPECT_EQ(titlesOf("active-groups-with-channels"), Lines{"Main;1"});
}

TEST_F(CValueListAudioRoutingTest, GroupColoursComeFromTheSwatchListWhenTheIndexIsInIt) {
  route({{"a", "b"}, "1,2", "0,2", "", "", ""});
  defineFloats("plugin.group-color", "1");
  bridge("group-color-bridge", "plugin.group-color");
  // The fourth argument writes element 0 for group 2, so Aux's colour index becomes 7 while Main
  // keeps the defined 1.
  writeValue("^^group-color-bridge", 0, 7, 2);
  make(ui, "test:swatch-list", "swatches");
  const markup::Node color = node("ui:ui-param", "ui-param-group-color",
                                  {{"bridge", "ui.group-color-bridge"}, {"is-update-on-any-group", "true"}});
  CValueListAudio* list = labels("active-groups", {{"group-color-swatch", "ui.swatches"}}, {color});
  EXPECT_EQ(titles(list), (Lines{"<C1> Main;1", "Aux;3"})) << "index 7 is not in the list";
  writeValue("^^group-color-bridge", 0, 2, 2);
  EXPECT_EQ(titles(list), (Lines{"<C1> Main;1", "<C2> Aux;3"}));
}

TEST_F(CValueListAudioRoutingTest, AGroupColourParameterNeedsASwatchList) {
  route({{"a"}, "1", "0", "", "", ""});
  defineFloats("plugin.group-color", "1");
  bridge("group-color-bridge", "plugin.group-color");
  const markup::Node color = node("ui:ui-param", "ui-param-group-color", {{"bridge", "ui.group-color-bridge"}});
  // Without a group-color-swatch attribute the colour parameter makes loading fail.
  CErrorCode err = load("colored", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-groups"}}, {color});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Object name attribute 'group-color-swatch' cannot be empty."), std::string::npos)
      << lines(err);
}

TEST_F(CValueListAudioRoutingTest, LabelsFollowTheRoutingParameters) {
  route({{"a", "b"}, "1,0", "0,0", "", "", ""});
  CValueListAudio* list = labels("full");
  EXPECT_EQ(titles(list), Lines{"a[SUP]C[/SUP]"});
  // Routing b to D adds D, which is in group 0, to the labels.
  writeValue("^^in-routing-bridge", 1, 2);
  EXPECT_EQ(titles(list), (Lines{"a[SUP]C[/SUP]", "b[SUP]D[/SUP]"}));
  // Moving D into group 1 takes it out of the current group 0 again.
  writeValue("^^grouping-bridge", 1, 1);
  EXPECT_EQ(titles(list), Lines{"a[SUP]C[/SUP]"});
}

TEST_F(CValueListAudioRoutingTest, AnUnknownLabelModeFailsTheBuilding) {
  route({{"a"}, "1", "0", "", "", ""});
  // The empty mode fails as well, with nothing after the message's colon.
  for (const char* mode : {"bogus", ""}) {
    const std::string got = loadError("routing", {{"mode", "audio-routing-labels"}, {"routing-label-mode", mode}});
    EXPECT_NE(got.find(std::string("Invalid routing label mode specified: ") + mode), std::string::npos) << got;
  }
}

}  // namespace
}  // namespace qen::test
