// An instance held by the hosting library: its parameters by name, values set before
// processing reaching a processor with a controller of its own, state through files, and an
// instance initialised again.
#include "kadrin-host/CHostedPlugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "TestGainIds.h"
#include "kadrin-host/CHostRenderer.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using qen::test::firstLine;

namespace qen {
namespace {

// Each test loads the test bundle and opens its processor class afresh. A failing ASSERT in SetUp
// ends that test before its body runs.
class CHostedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module must be loaded before open, which takes it as an argument.
    ASSERT_EQ(firstLine(module.load(test::testBundle("HostTestGain").c_str())), "");
    ASSERT_EQ(firstLine(plugin.open(module, test::TestGainProcessorName)), "");
  }

  // Renders a ramp of length frames (mono, 64-bit) through the instance.
  std::vector<double> render(int length, const std::vector<CHostAutomationPoint>& points = {}) {
    // The render uses 64-bit samples, blocks of 16 and one output channel. The ramp input i/64
    // stays exact when multiplied by the gains used here.
    CHostRenderSettings settings;
    settings.sampleSize = kSample64;
    settings.blockSize = 16;
    settings.outputChannels = 1;
    std::vector<std::vector<double>> input(1), output;
    for (int i = 0; i < length; ++i) input[0].push_back(i / 64.0);
    CHostRenderer renderer;
    EXPECT_EQ(firstLine(renderer.render(plugin, settings, input, points, output)), "");
    // An output that is not exactly one channel yields an empty vector, so comparisons fail
    // instead of indexing into nothing.
    return output.size() == 1 ? output[0] : std::vector<double>();
  }

  static std::string scratch(const char* name) {
    return std::string(KADRIN_TEST_HOME) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "-" + name;
  }

  CHostModule module;
  CHostedPlugin plugin;
};

TEST_F(CHostedPluginTest, FindsAParameterByTitleInAnyCaseOrById) {
  struct Case {
    const char* name;
    ParamID id;
  };
  // Titles match regardless of case and surrounding spaces, and a number is taken as a parameter
  // id: "2" finds PositionId. "7" is no id here, so it gets the same error as an unknown title.
  for (const Case& c : {Case{"Gain", test::GainId}, Case{" level ", test::LevelId}, Case{"POSITION", test::PositionId},
                        Case{"2", test::PositionId}}) {
    ParameterInfo info{};
    EXPECT_EQ(firstLine(plugin.findParameter(c.name, info)), "") << c.name;
    EXPECT_EQ(info.id, c.id) << c.name;
  }
  ParameterInfo info{};
  EXPECT_EQ(firstLine(plugin.findParameter("Volume", info)), "The plug-in 'Test Gain' has no parameter 'Volume'.");
  EXPECT_EQ(firstLine(plugin.findParameter("7", info)), "The plug-in 'Test Gain' has no parameter '7'.");
}

TEST_F(CHostedPluginTest, HandsValuesSetBeforeProcessingToTheProcessorAtTheFirstFrame) {
  // Processor and controller are separate components here. setParameter reaches the controller at
  // once and the processor at the first frame of the next render, so all 40 frames, over blocks of
  // 16, 16 and 8, carry 0.5.
  ASSERT_FALSE(plugin.isSingleComponent());
  ASSERT_EQ(firstLine(plugin.setParameter(test::GainId, 0.5)), "");
  EXPECT_EQ(plugin.getController()->getParamNormalized(test::GainId), 0.5);
  const std::vector<double> output = render(40);
  ASSERT_EQ(output.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(output[i], i / 64.0 * 0.5) << i;
  // Handed over once: the next render starts from the processor's own value.
  const std::vector<double> again = render(4, {{2, test::GainId, 0.25}});
  // Frames 0 and 1 keep the processor's 0.5, and the point at frame 2 sets 0.25 from there on.
  EXPECT_EQ(again, (std::vector<double>{0.0, 1 / 64.0 * 0.5, 2 / 64.0 * 0.25, 3 / 64.0 * 0.25}));
}

TEST_F(CHostedPluginTest, TakesPointsOfOneFrameInTheirOrder) {
  // The two points at frame 1 apply in the order given, so 0.125 wins there. The later-listed
  // point at frame 0 acts only at frame 0, where the input is 0.
  const std::vector<double> output = render(3, {{1, test::GainId, 0.5}, {1, test::GainId, 0.125}, {0, test::GainId, 1.0}});
  EXPECT_EQ(output, (std::vector<double>{0.0, 1 / 64.0 * 0.125, 2 / 64.0 * 0.125}));
}

TEST_F(CHostedPluginTest, RefusesValuesOutsideTheRangeAndTextItCannotRead) {
  EXPECT_EQ(firstLine(plugin.setParameter(test::GainId, 1.5)), "The value 1.500000 of 'Gain' is not between 0 and 1.");
  EXPECT_EQ(firstLine(plugin.setParameter(test::GainId, -0.0001)),
            "The value -0.000100 of 'Gain' is not between 0 and 1.");
  EXPECT_EQ(firstLine(plugin.setParameterText(test::GainId, "loud")),
            "The plug-in 'Test Gain' cannot read 'loud' as a value of 'Gain'.");
  // Refused values leave the controller at its default of 1.0; the text "0.25" is then read, and
  // 0.25 is shown as "0.2500".
  EXPECT_EQ(plugin.getController()->getParamNormalized(test::GainId), 1.0);
  EXPECT_EQ(firstLine(plugin.setParameterText(test::GainId, "0.25")), "");
  EXPECT_EQ(plugin.getController()->getParamNormalized(test::GainId), 0.25);
  EXPECT_EQ(plugin.getParameterText(test::GainId, 0.25), CString("0.2500"));
}

TEST_F(CHostedPluginTest, MovesItsStateToAnotherInstanceThroughAFile) {
  // The point sets the processor's gain to 0.75, and that value becomes the state saved below.
  render(2, {{0, test::GainId, 0.75}});  // the processor's gain is its state
  const std::string file = scratch("state.bin");
  ASSERT_EQ(firstLine(plugin.saveState(file.c_str())), "");
  std::string saved;
  ASSERT_EQ(firstLine(plugin.getState(saved)), "");
  std::ifstream stream(file, std::ios::binary);
  // The file holds exactly the bytes getState returns.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), saved);

  CHostedPlugin other;
  ASSERT_EQ(firstLine(other.open(module, test::TestGainProcessorName)), "");
  ASSERT_EQ(firstLine(other.loadState(file.c_str())), "");
  EXPECT_EQ(other.getController()->getParamNormalized(test::GainId), 0.75) << "the controller learns the state";
  std::string loaded;
  ASSERT_EQ(firstLine(other.getState(loaded)), "");
  EXPECT_EQ(loaded, saved);
}

TEST_F(CHostedPluginTest, ReportsStateFilesItCannotWriteOrRead) {
  const std::string folder = scratch("no-such-folder");
  // Saving into a folder that does not exist fails, and the folder is not created.
  EXPECT_NE(firstLine(plugin.saveState((folder + "/state.bin").c_str())), "");
  struct stat status {};
  EXPECT_NE(::stat(folder.c_str(), &status), 0) << "nothing is made";

  // A state the plug-in refuses, and no file at all.
  const std::string junk = scratch("junk.bin");
  std::ofstream(junk, std::ios::binary) << "no";
  EXPECT_EQ(firstLine(plugin.loadState(junk.c_str())), "The plug-in 'Test Gain' refused the state.");
  EXPECT_NE(firstLine(plugin.loadState(scratch("missing.bin").c_str())), "");
}

TEST_F(CHostedPluginTest, KeepsWorkingAfterBeingInitialisedAgain) {
  // Initialising again keeps the instance open and usable. After close, it fails instead.
  ASSERT_EQ(firstLine(plugin.reinitialize()), "");
  ASSERT_TRUE(plugin.isOpen());
  ASSERT_EQ(firstLine(plugin.setParameter(test::GainId, 0.5)), "");
  EXPECT_EQ(render(3), (std::vector<double>{0.0, 1 / 64.0 * 0.5, 2 / 64.0 * 0.5}));
  plugin.close();
  EXPECT_FALSE(plugin.isOpen());
  EXPECT_NE(firstLine(plugin.reinitialize()), "");
}

TEST_F(CHostedPluginTest, RefusesBusArrangementsThePlugInRefuses) {
  // One input channel with two outputs is refused, while two with two is accepted and leaves the
  // input bus with 2 channels.
  EXPECT_EQ(firstLine(plugin.arrangeBuses(1, 2)), "The plug-in 'Test Gain' takes no 1 input channels with 2 output channels.");
  EXPECT_EQ(firstLine(plugin.arrangeBuses(2, 2)), "");
  EXPECT_EQ(plugin.getAudioBusChannels(kInput), (std::vector<int32>{2}));
  CHostedPlugin none;
  // An unknown class names the module file in its error, and the instance stays closed.
  EXPECT_EQ(firstLine(none.open(module, "No Such Class")),
            "The module '" + module.getModuleFile() + "' has no class 'No Such Class' of category 'Audio Module Class'.");
  EXPECT_FALSE(none.isOpen());
}

}  // namespace
}  // namespace qen
