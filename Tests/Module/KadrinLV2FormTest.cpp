// The LV2 form, build/Kadrin.lv2, checked by the LV2 tools of Debian and driven by the
// command-line host beside the VST3 form: the schema check and lv2info see what the bundle
// says (with the project's version and licence, and the newer of two copies kept), and both
// forms render the same input with the same values, automation and state into the same samples,
// with a state saved by either form loading in the other.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Core/CObject.h"
#include "EmbeddedApplication.h"
#include "ScriptFolder.h"
#include "ToolOutput.h"

namespace qen::test {
namespace {

const std::string Vst3Bundle = KADRIN_BUNDLE;
const std::string Lv2Bundle = KADRIN_LV2_BUNDLE;
const std::string PluginUri = "https://www.quenvar.com/lv2/kadrin";

std::string scratch(const std::string& name) { return std::string(KADRIN_TEST_HOME) + "/" + name; }

CToolRun runTool(const std::string& bundle, const std::string& arguments) {
  return runCommand(std::string("'") + KADRIN_HOST_TOOL + "' '" + bundle + "' " + arguments);
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder holding only the LV2 bundle (by a link), for LV2_PATH.
std::string lv2Path() {
  const std::string folder = scratch("lv2-path");
  runCommand("mkdir -p '" + folder + "' && ln -sfn '" + Lv2Bundle + "' '" + folder + "/Kadrin.lv2'");
  return folder;
}

TEST(KadrinLV2Bundle, PassesTheSchemaCheckOfTheLV2Specifications) {
  bool listed = false;
  std::string schemas;
  for (const std::string& file : commandLines("dpkg -L lv2-dev", listed))
    if (file.rfind("/usr/lib/lv2/", 0) == 0 && file.size() > 4 && file.compare(file.size() - 4, 4, ".ttl") == 0)
      schemas += " '" + file + "'";
  ASSERT_TRUE(listed);
  ASSERT_FALSE(schemas.empty());
  const CToolRun run = runCommand("sord_validate" + schemas + " '" + Lv2Bundle + "'/*.ttl");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Found 0 errors"), std::string::npos) << run.output;
}

TEST(KadrinLV2Bundle, Lv2infoListsThePortsAndPresets) {
  const CToolRun run = runCommand("LV2_PATH='" + lv2Path() + "' lv2info '" + PluginUri + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* expected : {"Name:              Kadrin",
                               "Has latency:       yes, reported by port 11", "Extension Data:    "
                                                                              "http://lv2plug.in/ns/ext/state#interface",
                               "Symbol:      enabled", "Designation: http://lv2plug.in/ns/lv2core#enabled",
                               "Symbol:      period", "Symbol:      duration", "Symbol:      freq",
                               "Symbol:      gain", "Symbol:      variation", "Symbol:      signal",
                               "Scale Points:", "Beep", "Noise", "Mute", "Default", "Beep - 1 s 220 Hz @ 30 s",
                               "Mute - 0.5 s @ 15 s", "Noise - 1 s @ 35 s", "https://www.quenvar.com/lv2/kadrin#ui",
                               "Class:  http://lv2plug.in/ns/extensions/ui#X11UI"})
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

// The plug-in's description names the project's licence and carries the project's version as
// LV2 reads a release: no major version, an even minor version (not 0) and an even micro version,
// 1000 x major + 10 x minor and 2 x revision.
TEST(KadrinLV2Bundle, TheDescriptionCarriesTheProjectsVersionAndLicence) {
  CEmbeddedApplication application;
  ASSERT_EQ(application.start("lv2-bundle"), "<success>");
  const CObject* project = CObject::SharedObject->findObject("shared::project");
  ASSERT_TRUE(project);
  const std::string version = narrow(project->getStringAttribute("app-version"));
  const std::string licence = narrow(project->getStringAttribute("app-license-url"));
  int major = -1, minor = -1, revision = 0;
  ASSERT_GE(std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &revision), 2) << version;
  ASSERT_FALSE(licence.empty());
  bool listed = false;
  const std::vector<std::string> triples = commandLines("sordi '" + Lv2Bundle + "/plugin.ttl'", listed);
  ASSERT_TRUE(listed);
  const auto stated = [&](const std::string& property, const std::string& value) {
    const std::string triple = "<" + PluginUri + "> <" + property + "> " + value + " .";
    return std::count(triples.begin(), triples.end(), triple) == 1;
  };
  const auto integer = [](int n) { return "\"" + std::to_string(n) + "\"^^<http://www.w3.org/2001/XMLSchema#integer>"; };
  const int lv2Minor = 1000 * major + 10 * minor, lv2Micro = 2 * revision;
  EXPECT_TRUE(stated("http://lv2plug.in/ns/lv2core#minorVersion", integer(lv2Minor))) << version;
  EXPECT_TRUE(stated("http://lv2plug.in/ns/lv2core#microVersion", integer(lv2Micro))) << version;
  EXPECT_TRUE(lv2Minor > 0 && lv2Minor % 2 == 0 && lv2Micro % 2 == 0) << "a release to hosts";
  EXPECT_TRUE(stated("http://usefulinc.com/ns/doap#license", "<" + licence + ">"));
}

// Installed twice (a user's folder and the system's, or an old copy left behind), the bundle
// with the newer version is the one hosts load, whichever folder they search first.
TEST(KadrinLV2Bundle, HostsKeepTheNewerOfTwoInstalledCopies) {
  const ScriptFolder folders("two-copies", KADRIN_TEST_HOME);
  ASSERT_FALSE(folders.folder.empty());
  // The older copy: the same files with a smaller minor version.
  const std::string older = folders.path("older"), newer = folders.path("newer");
  std::filesystem::create_directories(older + "/Kadrin.lv2");
  std::filesystem::create_directories(newer);
  std::filesystem::create_directory_symlink(Lv2Bundle, newer + "/Kadrin.lv2");
  for (const char* file : {"Kadrin.so", "manifest.ttl", "presets.ttl"})
    std::filesystem::create_symlink(Lv2Bundle + "/" + file, older + "/Kadrin.lv2/" + file);
  std::string description = contentOf(Lv2Bundle + "/plugin.ttl");
  const std::string key = "lv2:minorVersion ";
  const std::size_t at = description.find(key);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = description.find(' ', at + key.size());
  const int minor = std::stoi(description.substr(at + key.size(), end - at - key.size()));
  description.replace(at + key.size(), end - at - key.size(), std::to_string(minor - 10));
  std::ofstream(older + "/Kadrin.lv2/plugin.ttl") << description;
  for (const std::string& path : {older + ":" + newer, newer + ":" + older}) {
    SCOPED_TRACE(path);
    const CToolRun run = runCommand("LV2_PATH='" + path + "' lv2info '" + PluginUri + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Bundle:            file://" + newer + "/Kadrin.lv2/"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Binary:            file://" + newer + "/Kadrin.lv2/Kadrin.so"), std::string::npos)
        << run.output;
  }
}

TEST(KadrinLV2Bundle, TheHostSeesEveryControlWithItsRangeAndUnit) {
  const CToolRun run = runTool(Lv2Bundle, "-l");
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* expected :
       {"  4 enabled \"Enabled\" 0 to 1, default 1, enable switch\n", "  5 period \"Period\" 1 to 90, default 30 s\n",
        "  6 duration \"Duratn\" 0.1 to 1.5, default 0.5 s\n",
        "  7 freq \"Freq\" 60 to 2000, default 440 Hz, logarithmic\n", "  8 gain \"Gain\" -36 to 0, default -12 dB\n",
        "  9 variation \"Variatn\" 0 to 50, default 25 %\n", "  10 signal \"Signal\" 0 to 2, default 0\n",
        "    1 \"Noise\"\n"})
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

// Values by text, automation of the stepped parameters (which both forms map alike), any block
// size, with and without a state loaded first. The variation and the noise draw from seeds
// the clock gives each load, so they stay off here.
TEST(KadrinLV2Form, RendersTheSameSamplesAsTheVST3Form) {
  const std::string values = "-t 'Period:2;Duratn:0.3;Gain:-6;Freq:1000;Variatn:0'";
  const std::string automation = "-a 'Signal@1.5s:1;Bypass@3s:1;Bypass@150000:0;Signal@4.2s:0'";
  const std::string state = scratch("render-state.bin");
  ASSERT_EQ(runTool(Vst3Bundle, "-t 'Signal:Mute;Period:3;Gain:-24;Variatn:0' -S '" + state + "'").status, 0);
  struct Case {
    std::string name;
    std::string arguments;
  };
  const Case cases[] = {
      {"values and automation", values + " " + automation},
      {"blocks of 300", values + " " + automation + " -b 300"},
      {"blocks of 4096", values + " " + automation + " -b 4096"},
      {"a state, then automation", "-R '" + state + "' " + automation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string vst3 = scratch("vst3.wav"), lv2 = scratch("lv2.wav");
    std::remove(vst3.c_str());
    std::remove(lv2.c_str());
    const CToolRun fromVst3 = runTool(Vst3Bundle, "-d 6 -w float " + c.arguments + " -o '" + vst3 + "'");
    const CToolRun fromLv2 = runTool(Lv2Bundle, "-d 6 -w float " + c.arguments + " -o '" + lv2 + "'");
    ASSERT_EQ(fromVst3.status, 0) << fromVst3.output;
    ASSERT_EQ(fromLv2.status, 0) << fromLv2.output;
    const std::string samples = contentOf(vst3);
    ASSERT_GT(samples.size(), 6u * 44100 * 2 * 4);
    EXPECT_TRUE(samples == contentOf(lv2)) << "the renders differ";
  }
}

TEST(KadrinLV2Form, AStateSavedByEitherFormLoadsInTheOther) {
  const std::string values = "-t 'Signal:Mute;Period:5;Duratn:1.2;Gain:-30;Freq:300;Variatn:40;Bypass:On'";
  const std::string fromVst3 = scratch("from-vst3.state"), fromLv2 = scratch("from-lv2.state");
  ASSERT_EQ(runTool(Vst3Bundle, values + " -S '" + fromVst3 + "'").status, 0);
  ASSERT_EQ(runTool(Lv2Bundle, values + " -S '" + fromLv2 + "'").status, 0);
  EXPECT_TRUE(contentOf(fromVst3) == contentOf(fromLv2)) << "the two forms save the same state block";
  // Loaded in the other form and saved again, each state comes back byte for byte.
  const std::string again = scratch("again.state");
  const std::pair<std::string, std::string> loads[] = {{Lv2Bundle, fromVst3}, {Vst3Bundle, fromLv2}};
  for (const auto& [bundle, file] : loads) {
    SCOPED_TRACE(bundle);
    std::remove(again.c_str());
    const CToolRun run = runTool(bundle, "-R '" + file + "' -S '" + again + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contentOf(again) == contentOf(file));
  }
}

// The install script puts the LV2 bundle into ~/.lv2 (replacing an older copy), where the
// host's search finds it and renders through it.
TEST(KadrinLV2Bundle, InstallsIntoTheUsersLv2Folder) {
  const ScriptFolder installed("install", KADRIN_TEST_HOME);  // the copies weigh as much as the bundle
  const std::string& home = installed.folder;
  ASSERT_FALSE(home.empty());
  const std::string install = "HOME='" + home + "' '" + KADRIN_CMAKE_COMMAND + "' -DBUNDLE='" + Lv2Bundle + "' -P '" +
                              KADRIN_INSTALL_BUNDLE_SCRIPT + "'";
  for (int round = 0; round < 2; ++round) {  // the second replaces the first copy
    const CToolRun run = runCommand(install);
    ASSERT_EQ(run.status, 0) << run.output;
  }
  const CToolRun info = runCommand("LV2_PATH='" + home + "/.lv2' lv2info '" + PluginUri + "'");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Binary:            file://" + home + "/.lv2/Kadrin.lv2/Kadrin.so"), std::string::npos)
      << info.output;
  const CToolRun render = runTool(home + "/.lv2/Kadrin.lv2", "-d 1 -o '" + home + "/render.wav'");
  EXPECT_EQ(render.status, 0) << render.output;
}

}  // namespace
}  // namespace qen::test
