// The built plug-in, Kadrin.vst3, loaded into this process the way Linux hosts load it: what it
// exports, what its factory tells hosts, and that it unloads completely and loads again.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "kadrin-host/CHostModule.h"
#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

namespace qen::test {
namespace {

const std::string Bundle = KADRIN_BUNDLE;

std::string moduleFile(const std::string& bundle) { return CHostModule::moduleFileOfBundle(bundle); }

// True while the module file is loaded in this process.
bool isInProcess(const std::string& file) {
  void* const handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

// Consumes err: its first line, or "" on success.
std::string firstLine(CErrorCode&& err) {
  CString text;
  if (!isError(std::move(err), text, false)) return {};
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  std::string line = reinterpret_cast<const char*>(bytes.getData());
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// What a command writes to its standard output; exitStatus gets its status.
std::string commandOutput(const std::string& command, int& exitStatus) {
  std::string output;
  FILE* const pipe = popen(command.c_str(), "r");
  if (!pipe) {
    exitStatus = -1;
    return output;
  }
  char chunk[4096];
  while (const std::size_t n = std::fread(chunk, 1, sizeof(chunk), pipe)) output.append(chunk, n);
  exitStatus = pclose(pipe);
  return output;
}

// The class identifier of the project's "plugin-uuid" 5B0C7A3E-1D44-4F6A-9C2E-8E3A6B71D4F0, its
// bytes in text order.
const unsigned char KadrinId[16] = {0x5B, 0x0C, 0x7A, 0x3E, 0x1D, 0x44, 0x4F, 0x6A,
                                    0x9C, 0x2E, 0x8E, 0x3A, 0x6B, 0x71, 0xD4, 0xF0};

std::u16string wide(const char16* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// Checks everything the loaded module's factory tells hosts about the plug-in.
void expectKadrinFactory(const CHostModule& module) {
  IPluginFactory* const factory = module.getFactory();
  ASSERT_NE(factory, nullptr);
  PFactoryInfo factoryInfo;
  ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), kResultOk);
  EXPECT_STREQ(factoryInfo.vendor, "Quenvar");
  EXPECT_STREQ(factoryInfo.url, "https://www.quenvar.com/");
  EXPECT_STREQ(factoryInfo.email, "support@quenvar.com");
  EXPECT_EQ(factoryInfo.flags, 16);

  ASSERT_EQ(module.getClassCount(), 1);
  PClassInfo2 info;
  ASSERT_EQ(firstLine(module.getClassInfo(0, info)), "");
  EXPECT_EQ(std::memcmp(info.cid, KadrinId, sizeof(KadrinId)), 0);
  EXPECT_EQ(info.cardinality, 2147483647);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Kadrin");
  EXPECT_EQ(info.classFlags, 0u);
  EXPECT_STREQ(info.subCategories, "Fx|Tools");
  EXPECT_STREQ(info.vendor, "") << "the class names no vendor; the factory does";
  EXPECT_STREQ(info.version, "2.7");
  EXPECT_STREQ(info.sdkVersion, "VST 3.5.1");

  IPluginFactory3* factory3 = nullptr;
  ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&factory3)), kResultOk);
  PClassInfoW infoW;
  EXPECT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
  factory3->release();
  EXPECT_EQ(std::memcmp(infoW.cid, KadrinId, sizeof(KadrinId)), 0);
  EXPECT_EQ(wide(infoW.name), u"Kadrin");
  EXPECT_EQ(wide(infoW.version), u"2.7");
  EXPECT_EQ(wide(infoW.sdkVersion), u"VST 3.5.1");
  EXPECT_EQ(wide(infoW.vendor), u"");
}

TEST(KadrinBundle, ExportsOnlyItsFiveEntryPoints) {
  int status = -1;
  const std::string listing =
      commandOutput(std::string(KADRIN_NM) + " -D --defined-only --format=posix '" + moduleFile(Bundle) + "'", status);
  ASSERT_EQ(status, 0) << listing;
  std::set<std::string> exported;
  std::istringstream lines(listing);
  for (std::string name, rest; lines >> name && std::getline(lines, rest);) exported.insert(name);
  EXPECT_EQ(exported, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit"}));
}

TEST(KadrinBundle, TellsHostsAboutThePlugin) {
  CHostModule module;
  ASSERT_EQ(firstLine(module.load(Bundle.c_str())), "");
  expectKadrinFactory(module);
}

TEST(KadrinBundle, LoadsAndUnloadsCompletelyTwiceInOneProcess) {
  const std::string file = moduleFile(Bundle);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_FALSE(isInProcess(file));
    CHostModule module;
    ASSERT_EQ(firstLine(module.load(Bundle.c_str())), "");
    ASSERT_TRUE(isInProcess(file));
    expectKadrinFactory(module);

    // A host asking again gets the same factory with one more reference.
    void* const handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    using GetFactory = IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    using EntryPoint = bool (*)();
    const auto bundleEntry = reinterpret_cast<EntryPoint>(dlsym(handle, "bundleEntry"));
    const auto bundleExit = reinterpret_cast<EntryPoint>(dlsym(handle, "bundleExit"));
    ASSERT_TRUE(getFactory && bundleEntry && bundleExit);
    IPluginFactory* const again = getFactory();
    EXPECT_EQ(again, module.getFactory());
    EXPECT_EQ(again->release(), 1u) << "the module's own reference is left";
    EXPECT_TRUE(bundleEntry());
    EXPECT_TRUE(bundleExit());
    dlclose(handle);

    EXPECT_EQ(firstLine(module.unload()), "") << "ModuleExit succeeds and the module closes";
    EXPECT_FALSE(isInProcess(file)) << "nothing keeps the module in the process";
  }
}

TEST(KadrinBundle, GivesTheLoadersRoundingModeBackWhenUnloaded) {
  CHostModule module;
  ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
  CErrorCode loaded = module.load(Bundle.c_str());
  const int whileLoaded = std::fegetround();
  CErrorCode unloaded = module.unload();
  const int afterUnload = std::fegetround();
  std::fesetround(FE_TONEAREST);
  ASSERT_EQ(firstLine(std::move(loaded)), "");
  EXPECT_EQ(firstLine(std::move(unloaded)), "");
  EXPECT_EQ(whileLoaded, FE_TONEAREST) << "the module's guard of the loading thread holds while it is loaded";
  EXPECT_EQ(afterUnload, FE_DOWNWARD);
}

TEST(KadrinBundle, InstallsIntoTheUsersVst3Folder) {
  std::string home = std::string(KADRIN_TEST_HOME) + "/install-XXXXXX";
  ASSERT_NE(mkdtemp(home.data()), nullptr);
  const std::string install = "HOME='" + home + "' '" + KADRIN_CMAKE_COMMAND + "' -DBUNDLE='" + Bundle + "' -P '" +
                              KADRIN_INSTALL_BUNDLE_SCRIPT + "' 2>&1";
  for (int round = 0; round < 2; ++round) {  // the second replaces the first copy
    int status = -1;
    const std::string output = commandOutput(install, status);
    ASSERT_EQ(status, 0) << output;
  }
  const std::string installed = home + "/.vst3/Kadrin.vst3";
  CHostModule module;
  ASSERT_EQ(firstLine(module.load(installed.c_str())), "");
  EXPECT_EQ(module.getModuleFile(), installed + "/Contents/x86_64-linux/Kadrin.so");
  expectKadrinFactory(module);
}

}  // namespace
}  // namespace qen::test
