// The plug-in wrapper's routing with a test project that uses routing, mid-side and a
// side-chain: the default routing written for each layout, routings the user shaped left alone,
// and the host's channel names imported as one undo entry.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"
#include "WrapperTestSupport.h"

namespace qen::test {
namespace {

using Values = std::vector<double>;
using Names = std::vector<std::string>;

/// A wrapper whose host channel names the test sets, as the host binding does.
class CRoutingWrapper : public CTestWrapper {
 public:
  // The lock is held while both lists are rebuilt. Each call replaces the earlier names rather
  // than appending, and it marks the names as set.
  void setNames(const Names& inputs, const Names& sidechain) {
    CSyncKeeper lock(channelNameSync);
    inputChannelNames.setItemCount(0);
    sidechainChannelNames.setItemCount(0);
    for (const auto& n : inputs) inputChannelNames.add(CString(n.c_str()));
    for (const auto& n : sidechain) sidechainChannelNames.add(CString(n.c_str()));
    channelNamesSet = true;
  }
};

class WrapperRouting : public WrapperFixture {
 protected:
  // Each call starts the routing project with the routing parameters added. Tests that build a
  // second wrapper call TearDown and SetUp first. An init error fails the test, but the wrapper is
  // still returned.
  CRoutingWrapper* routed() {
    std::vector<MarkupNode> more;
    more.push_back(routingParams());
    start(routingProject(), std::move(more));
    // The fixture's wrappers list owns the new wrapper, and its stores are set before init.
    wrappers.push_back(std::unique_ptr<CTestWrapper>(new CRoutingWrapper));
    auto* made = static_cast<CRoutingWrapper*>(wrappers.back().get());
    made->setStores(local.get(), global.get());
    CErrorCode err = made->init();
    EXPECT_FALSE(err) << narrow(err->getLines());
    made->postInit();
    return made;
  }
  static Values floats(CTestWrapper* w, const char* name) { return routingNumbers(*w, name); }
  static Names strings(CTestWrapper* w, const char* name) { return routingTexts(*w, name); }
  // There are eight default group names: the first is named for the layout and the rest are G-2 to
  // G-8.
  static Names defaultGroups(const char* first) { return {first, "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}; }
};

TEST_F(WrapperRouting, DefaultRoutingFollowsTheInputLayout) {
  struct Case {
    Names inputs;
    Values inRouting;
    const char* group;
  } cases[] = {{{"L", "R"}, {1, 2, 0, 0, 0, 0, 0, 0}, "STEREO"},
               {{"M"}, {1, 0, 0, 0, 0, 0, 0, 0}, "MONO"},
               {{"1", "2", "3", "4", "5", "6"}, {1, 2, 3, 4, 5, 6, 0, 0}, "ALL CH"}};
  for (const Case& c : cases) {
    CRoutingWrapper* w = routed();
    w->setNames(c.inputs, {});
    w->updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(floats(w, "in-routing"), c.inRouting) << c.group;
    EXPECT_EQ(floats(w, "out-routing"), c.inRouting) << c.group;
    Values grouping;
    // Input channels sit in group 0, and the rest pair up by index. For stereo, channels 2 and 3
    // go to group 1 and channel 5 to group 2.
    for (int ch = 0; ch < 8; ++ch) grouping.push_back(ch < int(c.inputs.size()) ? 0 : ch / 2);
    EXPECT_EQ(floats(w, "grouping"), grouping) << c.group;
    EXPECT_EQ(strings(w, "group-names"), defaultGroups(c.group));
    EXPECT_EQ(strings(w, "in-channel-names"), c.inputs);
    // The side-chain routing is the identity 0 to 7 when the host gives no side-chain.
    EXPECT_EQ(floats(w, "sidechain"), (Values{0, 1, 2, 3, 4, 5, 6, 7}));
    TearDown();
    SetUp();
  }
}

TEST_F(WrapperRouting, SidechainChannelsAreMutedAfterTheInputs) {
  CRoutingWrapper* w = routed();
  w->setNames({"L", "R"}, {"SL", "SR"});
  w->updateRouting(true, nullptr, nullptr);
  // The two side-chain channels follow L and R in the input routing as entries 3 and 4, and they
  // are muted on channels 2 and 3.
  EXPECT_EQ(floats(w, "in-routing"), (Values{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(floats(w, "sidechain"), (Values{2, 3, 2, 3, 0, 0, 0, 0}));
  EXPECT_EQ(floats(w, "sidechain-mute"), (Values{0, 0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(floats(w, "out-routing"), (Values{1, 2, 0, 0, 0, 0, 0, 0}));
  // All four input channels share group 0, and the rest pair up by index as before.
  EXPECT_EQ(floats(w, "grouping"), (Values{0, 0, 0, 0, 2, 2, 3, 3}));
  EXPECT_EQ(strings(w, "in-channel-names"), (Names{"L", "R", "SL", "SR"}));
  // The layout written is itself a default routing: a mono side-chain replaces it.
  w->setNames({"L", "R"}, {"S"});
  w->updateRouting(true, nullptr, nullptr);
  // Rewriting to a mono side-chain changes the routing, so the layout written for the stereo one
  // counted as a default and not as a user-shaped routing.
  EXPECT_EQ(floats(w, "sidechain"), (Values{2, 2, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(floats(w, "sidechain-mute"), (Values{0, 0, 1, 0, 0, 0, 0, 0}));
}

TEST_F(WrapperRouting, ShapedRoutingIsLeftAlone) {
  struct Case {
    const char* what;
    const char* param;
    int element;
    double value;
  } cases[] = {{"in-routing 1, 3", "in-routing", 1, 3.0}, {"ms-pairs", "ms-pairs", 2, 1.0}};
  for (const Case& c : cases) {
    CRoutingWrapper* w = routed();
    w->setNames({"L", "R"}, {});
    w->updateRouting(true, nullptr, nullptr);
    CAudioParam* p = w->param((std::string("plugin.modMain.io-params.") + c.param).c_str());
    {
      CAudioParamSync sync(p, nullptr);
      Values v = floats(w, c.param);
      v[std::size_t(c.element)] = c.value;
      CAudioParamChangeData change;
      change.count = int(v.size());
      change.isTruncating = true;
      change.storageInfo = p->getInfo()->storageInfo;
      change.values = v.data();
      p->setElements(change, &sync, CAudioParamDist(nullptr, nullptr, true));
    }
    const Values before = floats(w, "in-routing");
    w->setNames({"M"}, {});
    w->updateRouting(true, nullptr, nullptr);
    // After a shaped change, moving to a mono layout leaves the input routing and the group names
    // as they were.
    EXPECT_EQ(floats(w, "in-routing"), before) << c.what;
    EXPECT_EQ(strings(w, "group-names"), defaultGroups("STEREO")) << c.what;
    TearDown();
    SetUp();
  }
  CRoutingWrapper* w = routed();
  w->setNames({"L", "R"}, {});
  w->updateRouting(true, nullptr, nullptr);
  CAudioParam* names = w->param("plugin.modMain.io-params.group-names");
  // Renaming group 0 also counts as shaping the routing.
  names->setStringElement(0, 3, "Drums", nullptr, nullptr, CAudioParamDist(nullptr, nullptr, true));
  w->setNames({"M"}, {});
  w->updateRouting(true, nullptr, nullptr);
  // The routing stays the stereo one, not the mono default {1, 0, ...}.
  EXPECT_EQ(floats(w, "in-routing"), (Values{1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST_F(WrapperRouting, UnforcedUpdatesWaitForTheFirstForcedOne) {
  CRoutingWrapper* w = routed();
  w->setNames({"L", "R"}, {});
  const Values before = floats(w, "in-routing");
  // Before any forced update, an unforced update writes nothing.
  w->acquireRoutingInfo(nullptr, nullptr);
  EXPECT_EQ(floats(w, "in-routing"), before);
  w->updateRouting(true, nullptr, nullptr);
  w->setNames({"M"}, {});
  // After the first forced update, unforced updates do rewrite: the mono default is now written.
  w->acquireRoutingInfo(nullptr, nullptr);
  EXPECT_EQ(floats(w, "in-routing"), (Values{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(WrapperRouting, ChannelLabelImportIsOneUndoEntry) {
  CRoutingWrapper* w = routed();
  w->setNames({"L", "R"}, {});
  w->updateRouting(true, nullptr, nullptr);
  CAudioParamUndo* undo = w->getMasterRegistry()->getUndo();
  ASSERT_NE(undo, nullptr);
  // This reads up to 32 undo entry names as standard strings.
  auto history = [&] {
    CStructArray<CString, 32> names;
    int position = 0;
    undo->getUndoHistory(names, position);
    Names out;
    for (int i = 0; i < names.getItemCount(); ++i) out.push_back(narrow(names[i]));
    return out;
  };
  const Names before = history();
  w->importChannelLabels();
  // Importing names that are already in place adds no undo entry.
  EXPECT_EQ(history(), before);
  w->setNames({"Left", "R"}, {});
  w->importChannelLabels();
  Names after = before;
  after.push_back("Channel label import");
  // A changed name adds exactly one entry for the whole import.
  EXPECT_EQ(history(), after);
  EXPECT_EQ(strings(w, "in-channel-names"), (Names{"Left", "R"}));
}

}  // namespace
}  // namespace qen::test
