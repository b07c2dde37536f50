// Loading VST3 bundles: entry and exit calls, the factory, class lists, failures, unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "HostTestSupport.h"
#include "TestGainIds.h"
#include "ToolOutput.h"
#include "kadrin-host/CHostModule.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

using namespace Steinberg;
using qen::CHostModule;
using qen::test::firstLine;
using qen::test::testBundle;

namespace {

// The module path a bundle resolves to on 64-bit Linux, compared against getModuleFile and the
// paths quoted in error messages.
std::string moduleFileOf(const std::string& name) {
  return testBundle(name) + "/Contents/x86_64-linux/" + name + ".so";
}

// True while the module file is loaded in this process.
bool isInProcess(const std::string& file) {
  // RTLD_NOLOAD only looks up a file that is already loaded and never loads it. A successful
  // lookup adds a reference, which dlclose gives back so the check itself doesn't keep the module
  // in memory.
  void* const handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

// Reads the count kept in the BROKEN_EXITS environment variable, 0 when it is unset; a test takes
// the difference before and after a load as the ModuleExit calls that load made.
int exitCalls() {
  const char* const count = std::getenv("BROKEN_EXITS");
  return count ? std::atoi(count) : 0;
}

}  // namespace

// A trailing slash is dropped and the .vst3 suffix is cut from the name. A name without the suffix
// is used as it stands, and a bare '.vst3' keeps it, giving '.vst3.so'.
TEST(CHostModule, ModuleFileOfABundleFollowsTheLinuxLayout) {
  const struct {
    const char* bundle;
    const char* file;
  } cases[] = {
      {"/a/Gain.vst3", "/a/Gain.vst3/Contents/x86_64-linux/Gain.so"},
      {"/a/Gain.vst3/", "/a/Gain.vst3/Contents/x86_64-linux/Gain.so"},
      {"Gain.vst3", "Gain.vst3/Contents/x86_64-linux/Gain.so"},
      {"/a/Gain", "/a/Gain/Contents/x86_64-linux/Gain.so"},
      {"/a/.vst3", "/a/.vst3/Contents/x86_64-linux/.vst3.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(CHostModule::moduleFileOfBundle(c.bundle), c.file) << c.bundle;
}

TEST(CHostModule, LoadsABundleAndListsItsClasses) {
  CHostModule module;
  EXPECT_FALSE(module.isLoaded());
  EXPECT_EQ(module.getClassCount(), 0);
  ASSERT_EQ(firstLine(module.load(testBundle("HostTestGain").c_str())), "");
  EXPECT_TRUE(module.isLoaded());
  EXPECT_EQ(module.getModuleFile(), moduleFileOf("HostTestGain"));
  ASSERT_NE(module.getFactory(), nullptr);
  PFactoryInfo factoryInfo;
  ASSERT_EQ(module.getFactory()->getFactoryInfo(&factoryInfo), kResultOk);
  EXPECT_STREQ(factoryInfo.vendor, qen::test::TestGainVendor);

  // The gain bundle lists the processor at index 0 and the controller at index 1. Index 2 is out
  // of range, and the message names the module file.
  ASSERT_EQ(module.getClassCount(), 2);
  PClassInfo2 info;
  ASSERT_EQ(firstLine(module.getClassInfo(0, info)), "");
  EXPECT_EQ(qen::test::TestGainProcessorId, FUID::fromTUID(info.cid));
  EXPECT_STREQ(info.category, kVstAudioEffectClass);
  EXPECT_STREQ(info.name, qen::test::TestGainProcessorName);
  EXPECT_STREQ(info.subCategories, "Fx");
  EXPECT_STREQ(info.vendor, qen::test::TestGainVendor);
  EXPECT_STREQ(info.version, "1.0.0");
  EXPECT_STREQ(info.sdkVersion, kVstVersionString);
  ASSERT_EQ(firstLine(module.getClassInfo(1, info)), "");
  EXPECT_STREQ(info.category, kVstComponentControllerClass);
  EXPECT_EQ(firstLine(module.getClassInfo(2, info)),
            "The module '" + moduleFileOf("HostTestGain") + "' has no class 2.");

  // With an empty name the lookup goes by category alone; here it finds the controller.
  ASSERT_EQ(firstLine(module.findClass(kVstComponentControllerClass, "", info)), "");
  EXPECT_STREQ(info.name, qen::test::TestGainControllerName);
  ASSERT_EQ(firstLine(module.findClass(kVstAudioEffectClass, qen::test::TestGainProcessorName, info)), "");
  EXPECT_EQ(qen::test::TestGainProcessorId, FUID::fromTUID(info.cid));
  // The processor category has no class with the controller's name, so the lookup fails, and the
  // check that follows shows a failed lookup leaves info.name empty.
  EXPECT_EQ(firstLine(module.findClass(kVstAudioEffectClass, "Test Gain Controller", info)),
            "The module '" + moduleFileOf("HostTestGain") +
                "' has no class 'Test Gain Controller' of category 'Audio Module Class'.");
  EXPECT_STREQ(info.name, "");
}

TEST(CHostModule, CreatesInstancesWithTheInterfaceAskedFor) {
  CHostModule module;
  ASSERT_EQ(firstLine(module.load(testBundle("HostTestGain").c_str())), "");
  IPtr<Vst::IComponent> component;
  // The typed form asks for the interface of the IPtr it fills; the controller class gives no
  // IAudioProcessor, so that request fails and leaves the pointer empty.
  ASSERT_EQ(firstLine(module.createInstance(qen::test::TestGainProcessorId.toTUID(), component)), "");
  ASSERT_TRUE(component);
  // Releasing the component here matters, because the unload at the end expects every instance to
  // be gone.
  component = nullptr;
  IPtr<Vst::IAudioProcessor> processor;
  EXPECT_NE(firstLine(module.createInstance(qen::test::TestGainControllerId.toTUID(), processor)), "");
  EXPECT_FALSE(processor);
  void* object = nullptr;

  // The raw form takes an interface id and an out pointer, which stays null on failure. The
  // message quotes both ids as classIdText renders them, followed by the factory's result code.
  EXPECT_EQ(firstLine(module.createInstance(qen::test::TestGainControllerId.toTUID(), Vst::IAudioProcessor::iid, object)),
            "The module '" + moduleFileOf("HostTestGain") + "' cannot create class " +
                CHostModule::classIdText(qen::test::TestGainControllerId.toTUID()) + " with interface " +
                CHostModule::classIdText(Vst::IAudioProcessor::iid) + " (result " + std::to_string(kNoInterface) + ").");
  EXPECT_EQ(object, nullptr);
  // classIdText renders the 16-byte id as 32 uppercase hexadecimal digits.
  EXPECT_EQ(CHostModule::classIdText(qen::test::TestGainProcessorId.toTUID()), "6B616472696E2D686F73742D6761696E");
  EXPECT_EQ(firstLine(module.unload()), "") << "every instance was released";
}

TEST(CHostModule, UnloadCallsTheExitAndRemovesTheModuleFromTheProcess) {
  const std::string file = moduleFileOf("HostTestGain");
  {
    CHostModule module;
    ASSERT_EQ(firstLine(module.load(testBundle("HostTestGain").c_str())), "");
    EXPECT_TRUE(isInProcess(file));
    EXPECT_EQ(firstLine(module.unload()), "");
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.getFactory(), nullptr);
    EXPECT_EQ(module.getModuleFile(), "");
    EXPECT_FALSE(isInProcess(file));
    EXPECT_EQ(firstLine(module.unload()), "") << "a second unload does nothing";
    // A trailing slash on the bundle path still resolves to the same module file.
    ASSERT_EQ(firstLine(module.load((testBundle("HostTestGain") + "/").c_str())), "") << "loads again";
    EXPECT_TRUE(isInProcess(file));
  }
  // Leaving the scope with a module still loaded unloads it.
  EXPECT_FALSE(isInProcess(file)) << "destruction unloads";
}

// A second load first unloads the current module, even when the new load then fails, so afterwards
// nothing is loaded.
TEST(CHostModule, LoadingAnotherBundleUnloadsTheFirst) {
  CHostModule module;
  ASSERT_EQ(firstLine(module.load(testBundle("HostTestGain").c_str())), "");
  ASSERT_EQ(firstLine(module.load(testBundle("HostTestNoEntry").c_str())),
            "The module '" + moduleFileOf("HostTestNoEntry") + "' does not export ModuleEntry.");
  EXPECT_FALSE(module.isLoaded());
  EXPECT_FALSE(isInProcess(moduleFileOf("HostTestGain")));
}

TEST(CHostModule, ReportsEachWayABundleFailsToLoadAndKeepsNothingLoaded) {
  // An existing folder with no Contents inside, so the failure is a missing module file rather
  // than a missing bundle.
  const std::string empty = std::string(KADRIN_TEST_HOME) + "/Empty.vst3";
  std::filesystem::create_directories(empty);
  const std::string missing = std::string(KADRIN_TEST_HOME) + "/Missing.vst3";
  // The cases follow the load steps in order: no folder, a file instead of a folder, no module
  // file, no ModuleEntry export, ModuleEntry refusing, no factory. ModuleEntry succeeds only in
  // the last case, and there the load must call ModuleExit once before giving up.
  const struct {
    std::string bundle;
    std::string message;
    int exits;  // ModuleExit calls the failure makes
  } cases[] = {
      {missing, "'" + missing + "' is not a VST3 bundle folder.", 0},
      {moduleFileOf("HostTestGain"), "'" + moduleFileOf("HostTestGain") + "' is not a VST3 bundle folder.", 0},
      {empty, "The bundle '" + empty + "' holds no module file '" + empty + "/Contents/x86_64-linux/Empty.so'.", 0},
      {testBundle("HostTestNoEntry"), "The module '" + moduleFileOf("HostTestNoEntry") + "' does not export ModuleEntry.", 0},
      {testBundle("HostTestEntryRefuses"),
       "The module '" + moduleFileOf("HostTestEntryRefuses") + "' refused to start (ModuleEntry).", 0},
      {testBundle("HostTestNoFactory"), "The module '" + moduleFileOf("HostTestNoFactory") + "' gives no plug-in factory.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundle);
    const int exitsBefore = exitCalls();
    CHostModule module;
    EXPECT_EQ(firstLine(module.load(c.bundle.c_str())), c.message);
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.getFactory(), nullptr);
    EXPECT_EQ(exitCalls() - exitsBefore, c.exits);
    // The expected module path is checked, so even a failure that got as far as opening the file
    // must leave it unloaded.
    const std::string file = CHostModule::moduleFileOfBundle(c.bundle);
    EXPECT_FALSE(isInProcess(file));
  }
}

// A bundle whose folders cannot be read is not reported as one without a module file. As root
// every folder can be read, so a folder that refers to itself stands in for one.
TEST(CHostModule, ABundleFolderThatCannotBeReadSaysSo) {
  const std::string looping = std::string(KADRIN_TEST_HOME) + "/Looping.vst3";
  std::filesystem::create_directories(looping);
  // Removing any earlier Contents lets the symlink be created again on a later run; the link
  // points at itself, so every look inside fails with the too-many-links error, whose system text
  // the message quotes.
  std::filesystem::remove(looping + "/Contents");
  std::filesystem::create_directory_symlink("Contents", looping + "/Contents");
  CHostModule module;
  EXPECT_EQ(firstLine(module.load(looping.c_str())),
            "The bundle folder '" + looping + "' cannot be read (Too many levels of symbolic links).");

  const std::string locked = std::string(KADRIN_TEST_HOME) + "/Locked.vst3";
  std::filesystem::create_directories(locked + "/Contents/x86_64-linux");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  // Checked only when removing the permissions really hides Contents, which it doesn't for root.
  if (::access((locked + "/Contents").c_str(), F_OK) != 0) {
    EXPECT_EQ(firstLine(module.load(locked.c_str())),
              "The bundle folder '" + locked + "' cannot be read (Permission denied).");
  }
  // Owner rights are given back so later runs can reach and recreate the folder.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_FALSE(module.isLoaded());
}

// This bundle loads, but its ModuleExit reports failure; unload passes that on as an error and
// still closes the library and clears the module's state.
TEST(CHostModule, AFailedExitIsReportedAndTheModuleIsGoneAnyway) {
  CHostModule module;
  ASSERT_EQ(firstLine(module.load(testBundle("HostTestExitFails").c_str())), "");
  EXPECT_EQ(module.getClassCount(), 0);
  EXPECT_EQ(firstLine(module.unload()),
            "The module '" + moduleFileOf("HostTestExitFails") + "' reported a failed exit (ModuleExit).");
  EXPECT_FALSE(module.isLoaded());
  EXPECT_FALSE(isInProcess(moduleFileOf("HostTestExitFails")));
}

TEST(CHostModule, WithoutAModuleEveryQueryFails) {
  CHostModule module;
  PClassInfo2 info;
  // object starts non-null so the test can see createInstance clear it.
  void* object = &info;
  EXPECT_EQ(firstLine(module.getClassInfo(0, info)), "No VST3 module is loaded.");
  EXPECT_EQ(firstLine(module.createInstance(qen::test::TestGainProcessorId.toTUID(), FUnknown::iid, object)),
            "No VST3 module is loaded.");
  EXPECT_EQ(object, nullptr);
  // findClass reports the missing class with an empty module name instead of saying no module is
  // loaded.
  EXPECT_EQ(firstLine(module.findClass(kVstAudioEffectClass, "", info)),
            "The module '' has no class '' of category 'Audio Module Class'.");
}

// Hidden visibility and the version script: a module built on the SDK and the framework
// exports its entry points and nothing else.
TEST(Vst3Bundle, TestModuleExportsOnlyItsEntryPoints) {
  bool listed = false;
  // listed says whether the symbol list could be produced at all; without it the comparison would
  // prove nothing.
  const std::set<std::string> exported = qen::test::exportedSymbols(KADRIN_NM, moduleFileOf("HostTestGain"), listed);
  ASSERT_TRUE(listed);
  const std::set<std::string> entryPoints{"GetPluginFactory", "ModuleEntry", "ModuleExit"};
  // Equality, not inclusion: any extra exported symbol fails the test.
  EXPECT_EQ(exported, entryPoints);
}
