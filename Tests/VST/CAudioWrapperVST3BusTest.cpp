// The host's bus layout as the VST3 component takes it, over the wrapper tests' project with
// routing and a side-chain: the speaker names of the accepted arrangements become the wrapper's
// channel names, and the routing follows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Audio/WrapperTestSupport.h"
#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Core/CSyncObject.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

using Names = std::vector<std::string>;
using Values = std::vector<double>;

/// The component with its channel names readable.
class CNamedWrapperVST3 : public CAudioWrapperVST3 {
 public:
  // The copy is taken under channelNameSync, so the names are never read while the component is
  // writing them; before any accepted layout the list is empty.
  Names inputNames() { return copy(inputChannelNames); }
  Names sidechainNames() { return copy(sidechainChannelNames); }
  // Read under the same lock as the names: the flag turns true only once an arrangement has been
  // accepted, and a refused one leaves it as it was.
  bool namesSet() {
    CSyncKeeper lock(channelNameSync);
    return channelNamesSet;
  }

 private:
  // Narrows each of the names' items into a plain string. A count of zero gives an empty vector,
  // which the refused-layout test compares against.
  Names copy(const CStructArray<CString, 32>& names) {
    CSyncKeeper lock(channelNameSync);
    Names copied;
    for (int i = 0; i < names.getItemCount(); ++i) copied.push_back(narrow(names[i]));
    return copied;
  }
};

// Each test gets the routing project with its routing parameters, then one initialized component.
// The stores are handed over before initialize so the component finds them when it starts.
class AudioWrapperVST3Buses : public WrapperFixture {
 protected:
  void SetUp() override {
    WrapperFixture::SetUp();
    std::vector<MarkupNode> more;
    more.push_back(routingParams());
    start(routingProject(), std::move(more));
    wrapper = new CNamedWrapperVST3;
    wrapper->setStores(local.get(), global.get());
    ASSERT_EQ(wrapper->initialize(nullptr), kResultOk);
  }
  // terminate and release run only for a component that was made. A failing initialize still
  // leaves the pointer set, so that component is torn down too.
  void TearDown() override {
    if (wrapper) {
      wrapper->terminate();
      wrapper->release();
    }
    WrapperFixture::TearDown();
  }

  CNamedWrapperVST3* wrapper = nullptr;
};

TEST_F(AudioWrapperVST3Buses, TheSpeakerNamesOfTheLayoutBecomeTheChannelNamesAndTheRoutingFollows) {
  // inRouting and sidechainMute have eight slots. Each inRouting slot holds a 1-based input
  // channel number, and 0 marks a slot with no channel. For a stereo main bus with a stereo
  // side-chain, main L and R take 1 and 2, the side-chain takes 3 and 4, and only those two slots
  // are marked 1 in sidechainMute.
  const struct Case {
    const char* what;
    std::vector<SpeakerArrangement> inputs;
    SpeakerArrangement output;
    Names names, sidechain;
    Values inRouting, sidechainMute;
    const char* group;
  } cases[] = {
      {"mono", {SpeakerArr::kMono}, SpeakerArr::kStereo, {"M"}, {}, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, "MONO"},
      {"stereo", {SpeakerArr::kStereo}, SpeakerArr::kStereo, {"L", "R"}, {}, {1, 2, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0}, "STEREO"},
      {"5.1", {SpeakerArr::k51}, SpeakerArr::k51, {"L", "R", "C", "Lfe", "Ls", "Rs"}, {}, {1, 2, 3, 4, 5, 6, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0}, "ALL CH"},
      {"stereo with a stereo side-chain", {SpeakerArr::kStereo, SpeakerArr::kStereo}, SpeakerArr::kStereo, {"L", "R"},
       {"L", "R"}, {1, 2, 3, 4, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 0}, "STEREO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Local vectors give the non-const pointers that setBusArrangements takes. There is always
    // exactly one output bus.
    std::vector<SpeakerArrangement> inputs = c.inputs, outputs = {c.output};
    ASSERT_EQ(wrapper->setBusArrangements(inputs.data(), int32(inputs.size()), outputs.data(), 1), kResultOk);
    EXPECT_EQ(wrapper->inputNames(), c.names);
    EXPECT_EQ(wrapper->sidechainNames(), c.sidechain);
    EXPECT_TRUE(wrapper->namesSet());
    // The routing lists the main bus names first, then the side-chain names: "L", "R", "L", "R"
    // for the side-chain case.
    Names all = c.names;
    all.insert(all.end(), c.sidechain.begin(), c.sidechain.end());
    EXPECT_EQ(routingTexts(*wrapper, "in-channel-names"), all);
    EXPECT_EQ(routingTexts(*wrapper, "group-names")[0], c.group);
    EXPECT_EQ(routingNumbers(*wrapper, "in-routing"), c.inRouting);
    EXPECT_EQ(routingNumbers(*wrapper, "sidechain-mute"), c.sidechainMute);
    // The component's input bus count follows the accepted arrangement, so the side-chain case
    // reports two buses.
    EXPECT_EQ(wrapper->getBusCount(kAudio, kInput), int32(c.inputs.size()));
  }
}

// A stereo input with a 5.1 output is refused. Before any accepted layout, the names stay empty
// and the routing keeps its single "In". After stereo has been accepted, a refusal keeps "L", "R".
TEST_F(AudioWrapperVST3Buses, ARefusedLayoutLeavesTheNamesAsTheyWere) {
  SpeakerArrangement stereo = SpeakerArr::kStereo, surround = SpeakerArr::k51;
  EXPECT_EQ(wrapper->setBusArrangements(&stereo, 1, &surround, 1), kResultFalse);
  EXPECT_FALSE(wrapper->namesSet());
  EXPECT_EQ(wrapper->inputNames(), Names{});
  EXPECT_EQ(routingTexts(*wrapper, "in-channel-names"), Names{"In"});

  ASSERT_EQ(wrapper->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
  EXPECT_EQ(wrapper->setBusArrangements(&stereo, 1, &surround, 1), kResultFalse);
  EXPECT_EQ(wrapper->inputNames(), (Names{"L", "R"}));
  EXPECT_EQ(routingTexts(*wrapper, "in-channel-names"), (Names{"L", "R"}));
}

TEST(AudioWrapperVST3SpeakerNames, NameTheBitsOfAnArrangement) {
  // The list has 28 entries, so bits 0 to 27 have names and bits 28 to 63 must give an empty
  // string.
  const Names named = {"L",   "R",   "C",   "Lfe", "Ls",   "Rs", "Lc",  "Rc",  "S",   "Sl",  "Sr",  "Tm",  "Tfl", "Tfc",
                       "Tfr", "Trl", "Trc", "Trr", "Lfe2", "M",  "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs"};
  for (int bit = 0; bit < 64; ++bit)
    EXPECT_EQ(CAudioWrapperVST3::speakerName(bit), bit < int(named.size()) ? named[bit] : std::string()) << bit;
}

}  // namespace
}  // namespace qen::test
