// The plug-in wrapper's set-up: the instance built from the test project, the project attributes
// it checks, a second initialisation, host edit gestures, the settings bindings shared by two
// instances, and the editor size, version and plug-in code.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CConsoleCapture.h"
#include "ParamRuntimeTestSupport.h"
#include "WrapperTestSupport.h"

namespace qen::test {
namespace {

using Wrapper = WrapperFixture;

// makeWrapper() with no argument hands back a wrapper that has already run init(), since the root
// object is present here without an explicit call; the tests that drive init() themselves pass
// false.
TEST_F(Wrapper, InitBuildsTheInstanceFromTheTemplate) {
  start();
  // The capture must exist before makeWrapper() so that the timing line written during init() is
  // among its lines, checked at the end of the test.
  CConsoleCapture log;
  CTestWrapper* wrapper = makeWrapper();
  ASSERT_TRUE(wrapper->getRootObject());
  CObject* plugin = wrapper->getRootObject()->findObject("plugin");
  ASSERT_TRUE(plugin);
  // The project is looked up in the shared object tree, so every instance made from the same
  // start() points at one project object rather than a copy.
  EXPECT_EQ(wrapper->getProject(), CObject::SharedObject->findObject("shared::project"));
  EXPECT_EQ(narrow(wrapper->getAppName()), "Kadrin");
  EXPECT_EQ(narrow(wrapper->getVendorName()), "Quenvar");
  EXPECT_EQ(wrapper->getInternalChannelCount(), 8);
  EXPECT_EQ(wrapper->getGroupCount(), 8);
  EXPECT_EQ(wrapper->getCollector(), wrapper->getRootObject()->findObject("plugin.param-collector"));
  EXPECT_EQ(static_cast<CObject*>(wrapper->getAudioEnv()), wrapper->getRootObject()->findObject("plugin.audio-env"));
  EXPECT_EQ(static_cast<CObject*>(wrapper->getMasterRegistry()),
            wrapper->getRootObject()->findObject("plugin.param-registry"));
  // The master registry is wired to the wrapper itself as its routing-info provider, which is why
  // the wrapper is compared through the base-class pointer.
  EXPECT_EQ(wrapper->getMasterRegistry()->routingInfoProvider, static_cast<CAudioRoutingInfoProvider*>(wrapper));

  // The processes of the shared definitions, under the instance's names, wired to each other.
  ASSERT_TRUE(wrapper->main());
  ASSERT_TRUE(wrapper->getOutputProcess());
  // The process definitions live under shared:: but the instance's processes carry the root's
  // "plugin." prefix, so each instance gets its own named copies.
  EXPECT_EQ(narrow(*wrapper->getMainProcess()->name), "plugin.modMain");
  EXPECT_EQ(narrow(*wrapper->getOutputProcess()->name), "plugin.modOutput");
  // Exactly one downlink, and it leads to the output process, so main feeds output directly.
  ASSERT_EQ(wrapper->getMainProcess()->getDownlinkCount(), 1);
  EXPECT_EQ(wrapper->getMainProcess()->getDownlink(0).process, wrapper->getOutputProcess());
  ASSERT_TRUE(wrapper->hostInputPortData);
  EXPECT_EQ(wrapper->getMainProcess()->getPort0()->portData.getItemCount(), 1);
  // The address comparison shows hostInputPortData is element 0 of main's port-0 data itself, not
  // a separate copy.
  EXPECT_EQ(&wrapper->getMainProcess()->getPort0()->portData[0], wrapper->hostInputPortData);

  // One input, one output, no side-chain, to be configured at the first processing.
  EXPECT_EQ(wrapper->getInputChannelCount(), 1);
  EXPECT_EQ(wrapper->getOutputChannelCount(), 1);
  EXPECT_EQ(wrapper->getSidechainChannelCount(), 0);
  // A true flag at this point means the channel configuration is still pending and is meant to be
  // applied later, at the first processing.
  EXPECT_TRUE(wrapper->channelCountsChanged);
  EXPECT_EQ(wrapper->getSampleRate(), 44100.0);
  // init() alone leaves the wrapper uninitialised; only postInit() sets this flag, as the
  // second-init test shows.
  EXPECT_FALSE(wrapper->getIsInitialised());

  // Every host-automation parameter knows its index and reports to the wrapper.
  CAudioExtParamList* list = wrapper->getExtParamList();
  ASSERT_EQ(list->getCount(), 3);
  // Host indices follow list positions 0, 1 and 2, which the edit-gesture and automation tests
  // rely on: gain reports as 1 and freq as 2.
  for (int i = 0; i < list->getCount(); ++i) EXPECT_EQ((*list)[i]->getHostIndex(), i);

  bool logged = false;
  for (int i = 0; i < log.getLineCount(); ++i)
    logged = logged || narrow(log.getLine(i)).rfind("CAudioWrapper init time: ", 0) == 0;
  EXPECT_TRUE(logged);
}

// The cases bound the counts: internal channels 1 to 16 pass and 0 or 17 fail, groups up to 8 pass
// and 0 or 9 fail, and a plug-in code of three or five characters fails; "<success>" is the first
// line expected when init() reports no error.
TEST_F(Wrapper, InitChecksTheProjectAttributes) {
  struct Case {
    std::string attribute, value, message;
  };
  const std::vector<Case> cases = {
      {"plugin-intchannel-count", "0", "Invalid 'plugin-intchannel-count' attribute value."},
      {"plugin-intchannel-count", "17", "Invalid 'plugin-intchannel-count' attribute value."},
      {"plugin-intchannel-count", "16", "<success>"},
      {"plugin-intchannel-count", "1", "<success>"},
      {"plugin-group-count", "9", "Invalid 'plugin-group-count' attribute value."},
      {"plugin-group-count", "0", "Invalid 'plugin-group-count' attribute value."},
      {"plugin-group-count", "8", "<success>"},
      {"app-name", "", "Plug-in name is empty."},
      {"app-vendor", "", "Vendor name is empty."},
      {"plugin-code", "Kdr", "Invalid plug-in code in string 'Kdr'."},
      {"plugin-code", "Kadrn", "Invalid plug-in code in string 'Kadrn'."},
      {"app-version", "2", "The version '2' is not of the form major.minor or major.minor.revision."},
  };
  for (const Case& c : cases) {
    start({{c.attribute, c.value}});
    CTestWrapper* wrapper = makeWrapper(false);
    EXPECT_EQ(firstLine(wrapper->init()), c.message) << c.attribute << " " << c.value;
    // TearDown() then SetUp() by hand give each case a fresh fixture, so one override never leaks
    // into the next start(); the final SetUp() leaves a fixture for the framework's own
    // TearDown().
    TearDown();
    SetUp();
  }
}

// start() is never called, so no application object exists; init() stops before building anything
// and the root stays null.
TEST_F(Wrapper, InitWithoutApplicationFails) {
  CTestWrapper* wrapper = makeWrapper(false);
  EXPECT_EQ(firstLine(wrapper->init()), "No application object created.");
  EXPECT_FALSE(wrapper->getRootObject());
}

// An empty attribute keeps 0.4 and counts as not given, while unreadable text such as "long" also
// keeps 0.4 yet still counts as given.
TEST_F(Wrapper, TailComesFromTheProject) {
  const std::vector<std::pair<std::string, std::pair<double, bool>>> cases = {
      {"", {0.4, false}}, {"0.0", {0.0, true}}, {"0.5", {0.5, true}}, {"long", {0.4, true}}};
  for (const auto& [text, expected] : cases) {
    start({{"plugin-tail", text}});
    CTestWrapper* wrapper = makeWrapper();
    EXPECT_EQ(wrapper->getTail(), expected.first) << text;
    EXPECT_EQ(wrapper->getIsTailGiven(), expected.second) << text;
    TearDown();
    SetUp();
  }
}

TEST_F(Wrapper, OutputDefinitionOfAnotherKindFails) {
  // Pointing the output definition at the main process's tag makes the type check fail, and the
  // message names the type that was required.
  outputTag = "test:wrapper-main";
  start();
  CTestWrapper* wrapper = makeWrapper(false);
  EXPECT_EQ(firstLine(wrapper->init()),
            "Output process object 'shared::audio.modOutput' is not of required 'CModOutput' type.");
}

TEST_F(Wrapper, SecondInitReleasesWhatTheFailedFirstBuilt) {
  start();
  // One forced failure makes the first init() fail after the test process has been built.
  CWrapperTestProcess::failInits = 1;
  CTestWrapper* wrapper = makeWrapper(false);
  EXPECT_EQ(firstLine(wrapper->init()), "Told to fail.");
  // The failed attempt keeps what it built until the next attempt or the end.
  EXPECT_EQ(CLiveCounter::live, 1);
  EXPECT_EQ(CWrapperTestProcess::live, 1);
  CObject* firstRoot = wrapper->getRootObject();
  ASSERT_TRUE(firstRoot);

  CErrorCode err = wrapper->init();
  ASSERT_FALSE(err) << narrow(err->getLines());
  // The counts stay at 1 after the second init(), so the leftovers of the failed attempt were
  // released before rebuilding rather than kept beside the new instance.
  EXPECT_EQ(CLiveCounter::live, 1);
  EXPECT_EQ(CWrapperTestProcess::live, 1);
  // No second root named "plugin#1" exists beside the first, which confirms the earlier tree was
  // removed before the rebuild.
  EXPECT_EQ(wrapper->getRootObject()->findObject("plugin#1"), nullptr);
  wrapper->postInit();
  EXPECT_TRUE(wrapper->getIsInitialised());

  // The fixture owns the wrappers; clearing the container destroys them, and both counters falling
  // to 0 shows nothing outlives the wrapper.
  wrappers.clear();
  EXPECT_EQ(CLiveCounter::live, 0);
  EXPECT_EQ(CWrapperTestProcess::live, 0);
}

TEST_F(Wrapper, DestructionReleasesTheInstance) {
  start();
  // One wrapper gets postInit() and one does not, so the count checks cover release from both
  // states.
  makeWrapper()->postInit();
  makeWrapper();
  EXPECT_EQ(CLiveCounter::live, 2);
  EXPECT_EQ(CWrapperTestProcess::live, 2);
  wrappers.clear();
  EXPECT_EQ(CLiveCounter::live, 0);
  EXPECT_EQ(CWrapperTestProcess::live, 0);
}

TEST_F(Wrapper, EditGesturesReachTheHostOnceInitialised) {
  start();
  CTestWrapper* wrapper = makeWrapper();
  CAudioParam* gain = wrapper->param("plugin.modMain.gain");
  wrapper->beginParamEdit(gain, 0, 0);
  wrapper->endParamEdit(gain, 0, 0);
  // Before postInit() the gestures are dropped rather than queued, so nothing arrives later
  // either.
  EXPECT_TRUE(wrapper->begins.empty());
  EXPECT_TRUE(wrapper->ends.empty());

  wrapper->postInit();
  wrapper->beginParamEdit(gain, 0, 0);
  wrapper->endParamEdit(gain, 0, 0);
  EXPECT_EQ(wrapper->begins, std::vector<int>{1});
  EXPECT_EQ(wrapper->ends, std::vector<int>{1});
  // Elements, groups and parameters no host parameter exposes open nothing; group 256 is not
  // taken for element 1 of group 0.
  wrapper->beginParamEdit(gain, 0, 1);
  wrapper->beginParamEdit(gain, 1, 0);
  wrapper->beginParamEdit(gain, 256, 0);
  // meter-rmstime has no host parameter, so it opens nothing; a null parameter is ignored the same
  // way.
  wrapper->beginParamEdit(wrapper->param("plugin.modMain.meter-rmstime"), 0, 0);
  wrapper->beginParamEdit(nullptr, 0, 0);
  EXPECT_EQ(wrapper->begins, std::vector<int>{1});
  wrapper->beginParamEdit(wrapper->param("plugin.modMain.freq"), 0, 0);
  // freq is host parameter 2, so its gesture is appended after gain's 1.
  EXPECT_EQ(wrapper->begins, (std::vector<int>{1, 2}));
}

TEST_F(Wrapper, HostParametersReportToTheHost) {
  start();
  CTestWrapper* wrapper = makeWrapper();
  wrapper->postInit();
  // Reports made during postInit() are cleared first, so only the single write below is counted.
  wrapper->automation.clear();
  CAudioParam* gain = wrapper->param("plugin.modMain.gain");
  gain->setSingleElement(0.25, nullptr, nullptr);
  ASSERT_EQ(wrapper->automation.size(), 1u);
  EXPECT_EQ(wrapper->automation[0].first, 1);
  // The host receives index 1 together with the value as written, 0.25.
  EXPECT_DOUBLE_EQ(wrapper->automation[0].second, 0.25);
}

TEST_F(Wrapper, ProgramChangesFromOthersReachTheHostOnceInitialised) {
  start();
  CTestWrapper* wrapper = makeWrapper();
  CAudioParamRegistry* registry = wrapper->getMasterRegistry();
  // A change made before postInit() does not count as a program display.
  registry->setPresetName(0, "50d3:Before", nullptr);
  EXPECT_EQ(wrapper->programDisplays, 0);
  wrapper->postInit();
  const int before = wrapper->programDisplays;
  registry->setPresetName(0, "50d3:Other", nullptr);
  EXPECT_EQ(wrapper->programDisplays, before + 1);
  // The wrapper's own changes are not reported back.
  registry->setPresetName(0, "50d3:Own", static_cast<CAudioWrapper*>(wrapper));
  EXPECT_EQ(wrapper->programDisplays, before + 1);
}

TEST_F(Wrapper, TwoInstancesShareASettingWithoutEcho) {
  start();
  CTestWrapper* first = makeWrapper();
  CTestWrapper* second = makeWrapper();
  first->postInit();
  second->postInit();
  EXPECT_EQ(first->value("plugin.modMain.meter-rmstime"), 300.0);
  // The binding took the parameter's default text as the setting's default.
  EXPECT_EQ(narrow(local->getString("integration-time", "none")), "none");

  CAudioParam* firstTime = first->param("plugin.modMain.meter-rmstime");
  // The listeners record the loads that each instance's collector delivers for its own
  // meter-rmstime parameter.
  CRecordingListener firstUpdates(first->getCollector(), firstTime);
  CRecordingListener secondUpdates(second->getCollector(), second->param("plugin.modMain.meter-rmstime"));
  firstTime->setSingleElement(120.0, nullptr, nullptr);
  // The setting is stored as text with two decimals, so 120.0 becomes "120.00".
  EXPECT_EQ(narrow(local->getString("integration-time", "none")), "120.00");
  EXPECT_EQ(second->value("plugin.modMain.meter-rmstime"), 120.0);
  // The writing instance does not reload its own write; the other one loads it once.
  EXPECT_EQ(firstUpdates.seen.size(), 1u);
  ASSERT_EQ(secondUpdates.seen.size(), 1u);
  EXPECT_EQ(secondUpdates.seen[0].values, Values{120.0});

  // A third instance starts from the setting.
  CTestWrapper* third = makeWrapper();
  EXPECT_EQ(third->value("plugin.modMain.meter-rmstime"), 120.0);
}

TEST_F(Wrapper, WindowSizeFollowsTheInterfaceScale) {
  // The interface scale is 1.5, so the project's 446 x 163 window becomes 669 x 245.
  LocalSettings = 1.5;
  start();
  CTestWrapper* wrapper = makeWrapper();
  EXPECT_EQ(wrapper->getWindowWidth(), 669);
  EXPECT_EQ(wrapper->getWindowHeight(), 245);  // 163 x 1.5 = 244.5, away from zero
  // Without window resizing the parameter is not used.
  EXPECT_FALSE(wrapper->updateWindowSize());
  wrapper->setWindowSizeParam(900, 300);
  EXPECT_EQ(wrapper->getWindowWidth(), 669);
  EXPECT_EQ(wrapper->value("plugin.modMain.main-window-size"), -1.0);
  // The base-class call is made explicitly to bypass the test wrapper's override and check the
  // default answer, which is false.
  EXPECT_FALSE(wrapper->CAudioWrapper::setHostWindowSize(100, 100));
}

TEST_F(Wrapper, WindowSizeParameterFollowsTheUser) {
  LocalSettings = 1.5;
  start({{"use-window-resizing", "true"}}, {wrapperParam("main-window-size", "100", "4000", "401,300", {{"is-global", "true"}})});
  CTestWrapper* wrapper = makeWrapper();
  // The parameter's size replaces the project's: round(601.5) = 602.
  EXPECT_EQ(wrapper->getWindowWidth(), 602);
  EXPECT_EQ(wrapper->getWindowHeight(), 450);
  // No host request is made while the size is applied during init().
  EXPECT_TRUE(wrapper->hostSizes.empty());
  wrapper->postInit();

  // The user's size is stored unscaled and offered to the host only when it differs.
  wrapper->setWindowSizeParam(669, 245);
  CAudioParam* size = wrapper->param("plugin.modMain.main-window-size");
  {
    CAudioParamSync sync(size, nullptr);
    // The user's 669 x 245 is divided by the scale: 669 / 1.5 = 446 and 245 / 1.5 = 163.3, which
    // is stored as 163.
    EXPECT_EQ(sync.getStorage().getElementValue(0, 0, 0), 446.0);
    EXPECT_EQ(sync.getStorage().getElementValue(0, 1, 0), 163.0);
  }
  EXPECT_EQ(wrapper->getWindowWidth(), 669);
  EXPECT_EQ(wrapper->getWindowHeight(), 245);
  ASSERT_EQ(wrapper->hostSizes.size(), 1u);
  EXPECT_EQ(wrapper->hostSizes[0], std::make_pair(669, 245));

  // A change from elsewhere (a preset) that gives the same scaled size asks nothing.
  wrapper->hostSizeResult = false;
  // 446.2 x 163.0 scaled by 1.5 gives 669.3 and 244.5, which round to 669 x 245, the size already
  // shown, so no host request follows.
  const double same[2] = {446.2, 163.0};
  CAudioParamChangeData change;
  change.count = 2;
  change.isTruncating = true;
  change.storageInfo.esize = 1;
  change.values = same;
  CAudioParamData table;
  change.data = &table;
  // The change carries two values, one element each, and writes both into the size parameter, just
  // as a preset would.
  size->setElements(change, nullptr, CAudioParamDist());
  EXPECT_EQ(wrapper->hostSizes.size(), 1u);
  // A refusing host leaves the new size stored.
  const double other[2] = {500.0, 200.0};
  change.values = other;
  size->setElements(change, nullptr, CAudioParamDist());
  ASSERT_EQ(wrapper->hostSizes.size(), 2u);
  EXPECT_EQ(wrapper->hostSizes[1], std::make_pair(750, 300));
  // 500 x 200 scaled by 1.5 gives 750 x 300; the host refused it, but the window width still takes
  // the new size.
  EXPECT_EQ(wrapper->getWindowWidth(), 750);
}

TEST_F(Wrapper, MinimumWindowSizeNeedsBothAttributes) {
  LocalSettings = 1.25;
  start({{"min-window-width", "300"}});
  CTestWrapper* wrapper = makeWrapper();
  int width = -7, height = -7;
  // With only the width given the call fails, and the -7 markers show that the outputs are left
  // untouched.
  EXPECT_FALSE(wrapper->getMinWindowSize(width, height));
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
  TearDown();
  SetUp();

  LocalSettings = 1.25;
  start({{"min-window-width", "300"}, {"min-window-height", "121"}});
  wrapper = makeWrapper();
  EXPECT_TRUE(wrapper->getMinWindowSize(width, height));
  EXPECT_EQ(width, 375);
  // 300 x 1.25 = 375 and 121 x 1.25 = 151.25, which becomes 151.
  EXPECT_EQ(height, 151);  // 151.25
}

TEST_F(Wrapper, VersionTextGivesThreeNumbers) {
  struct Case {
    std::string text;
    int major, minor, revision;
  };
  const std::vector<Case> valid = {
      {"2.7", 2, 7, 0}, {"2.7.1", 2, 7, 1}, {"2..7", 2, 7, 0}, {".2.7.", 2, 7, 0}, {"0x10.2", 16, 2, 0}, {"0.0", 0, 0, 0}};
  for (const Case& c : valid) {
    start({{"app-version", c.text}});
    CTestWrapper* wrapper = makeWrapper();
    EXPECT_EQ(wrapper->getVersionMajor(), c.major) << c.text;
    EXPECT_EQ(wrapper->getVersionMinor(), c.minor) << c.text;
    EXPECT_EQ(wrapper->getVersionRevision(), c.revision) << c.text;
    TearDown();
    SetUp();
  }
  // Rejected: a single number, four numbers, a non-number, a negative part, and dots with no
  // numbers at all.
  for (const std::string text : {"2", "2.7.1.5", "2.x", "2.-1", "..."}) {
    start({{"app-version", text}});
    CTestWrapper* wrapper = makeWrapper(false);
    EXPECT_EQ(firstLine(wrapper->init()),
              "The version '" + text + "' is not of the form major.minor or major.minor.revision.")
        << text;
    TearDown();
    SetUp();
  }
}

TEST_F(Wrapper, PluginCodeIsFourCharacters) {
  start({{"plugin-code", "ABCD"}});
  CTestWrapper* wrapper = makeWrapper();
  EXPECT_EQ(wrapper->getPluginCode(), 1094861636u);
  // The four characters are packed with the first in the top byte: 'A' 'B' 'C' 'D' are 0x41 0x42
  // 0x43 0x44.
  EXPECT_EQ(wrapper->getPluginCode(), 0x41424344u);
}

}  // namespace
}  // namespace qen::test
