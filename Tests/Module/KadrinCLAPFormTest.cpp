// The CLAP form, build/Kadrin.clap, driven by the command-line host beside the VST3 and LV2 forms:
// all three render the same input with the same values, automation and state into the same
// samples, a state saved by any form loads in any other, and install-clap's script puts the file
// where CLAP hosts look.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ScriptFolder.h"
#include "ToolOutput.h"

namespace qen::test {
namespace {

const std::string Vst3Bundle = KADRIN_BUNDLE;
const std::string Lv2Bundle = KADRIN_LV2_BUNDLE;
const std::string ClapFile = KADRIN_CLAP_FILE;

std::string scratch(const std::string& name) { return std::string(KADRIN_TEST_HOME) + "/" + name; }

CToolRun runTool(const std::string& plugin, const std::string& arguments) {
  return runCommand(std::string("'") + KADRIN_HOST_TOOL + "' '" + plugin + "' " + arguments);
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(KadrinCLAPFile, TheHostSeesTheDescriptorAndEveryParameter) {
  const CToolRun run = runTool(ClapFile, "-l");
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* expected :
       {"CLAP plug-in <com.quenvar.kadrin> \"Kadrin\" 2.7 by Quenvar\n", "  0 \"Bypass\" 0 to 1, default 0, stepped, bypass\n",
        "  1 \"Period\" 0 to 1, default 0.570826\n", "  6 \"Signal\" 0 to 2, default 0, stepped\n"})
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

// Values by text, automation at offsets inside the blocks, any block size, with and without a
// state loaded first, and without automation: starting values that differ from the defaults, a
// state alone and a state with values over it, which each form takes before processing (the
// events of the first block would end a running event and start the period again); the
// variation stays off (it draws from seeds the clock gives each load).
TEST(KadrinCLAPForm, RendersTheSameSamplesAsTheVST3AndLV2Forms) {
  const std::string values = "-t 'Period:2;Duratn:0.3;Gain:-6;Freq:1000;Variatn:0'";
  const std::string automation = "-a 'Signal@1.5s:1;Bypass@3s:1;Bypass@150000:0;Signal@4.2s:0;Gain@100001:0.2'";
  const std::string state = scratch("clap-render-state.bin");
  ASSERT_EQ(runTool(Vst3Bundle, "-t 'Signal:Mute;Period:3;Gain:-24;Variatn:0' -S '" + state + "'").status, 0);
  const std::pair<std::string, std::string> cases[] = {
      {"values and automation", values + " " + automation},
      {"blocks of 300", values + " " + automation + " -b 300"},
      {"blocks of 4096", values + " " + automation + " -b 4096"},
      {"a state, then automation", "-R '" + state + "' " + automation},
      {"values without automation", values},
      {"values of a beep early in its period", "-t 'Period:1.3;Duratn:1.5;Freq:2000;Gain:-3;Variatn:0'"},
      {"a state without automation", "-R '" + state + "'"},
      {"a state, then values", "-R '" + state + "' -t 'Signal:Beep;Period:1.1;Duratn:0.4;Gain:-9'"},
  };
  for (const auto& [name, arguments] : cases) {
    SCOPED_TRACE(name);
    std::string rendered[3];
    const std::string forms[3] = {Vst3Bundle, Lv2Bundle, ClapFile};
    for (int f = 0; f < 3; ++f) {
      const std::string file = scratch("form" + std::to_string(f) + ".wav");
      std::remove(file.c_str());
      const CToolRun run = runTool(forms[f], "-d 6 -w float " + arguments + " -o '" + file + "'");
      ASSERT_EQ(run.status, 0) << forms[f] << "\n" << run.output;
      rendered[f] = contentOf(file);
    }
    ASSERT_GT(rendered[0].size(), 6u * 44100 * 2 * 4);
    EXPECT_TRUE(rendered[2] == rendered[0]) << "the CLAP and VST3 renders differ";
    EXPECT_TRUE(rendered[2] == rendered[1]) << "the CLAP and LV2 renders differ";
  }
}

TEST(KadrinCLAPForm, AStateSavedByAnyFormLoadsInAnyOther) {
  const std::string values = "-t 'Signal:Mute;Period:5;Duratn:1.2;Gain:-30;Freq:300;Variatn:40;Bypass:On'";
  const std::string forms[3] = {Vst3Bundle, Lv2Bundle, ClapFile};
  std::string saved[3];
  for (int f = 0; f < 3; ++f) {
    saved[f] = scratch("state" + std::to_string(f) + ".bin");
    const CToolRun run = runTool(forms[f], values + " -S '" + saved[f] + "'");
    ASSERT_EQ(run.status, 0) << run.output;
  }
  EXPECT_TRUE(contentOf(saved[2]) == contentOf(saved[0])) << "the CLAP and VST3 forms save the same block";
  const std::string again = scratch("state-again.bin");
  for (int from = 0; from < 3; ++from)
    for (int to = 0; to < 3; ++to) {
      if (from == to || (from != 2 && to != 2)) continue;  // the VST3-LV2 pairs are checked beside the LV2 form
      SCOPED_TRACE(forms[from] + " into " + forms[to]);
      std::remove(again.c_str());
      const CToolRun run = runTool(forms[to], "-R '" + saved[from] + "' -S '" + again + "'");
      ASSERT_EQ(run.status, 0) << run.output;
      EXPECT_TRUE(contentOf(again) == contentOf(saved[from]));
    }
}

TEST(KadrinCLAPForm, ABadStateIsRefused) {
  const std::string bad = scratch("bad.state");
  {
    std::ofstream out(bad, std::ios::binary);
    out << "not a state of this plug-in";
  }
  const CToolRun run = runTool(ClapFile, "-R '" + bad + "' -l");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("refused the state"), std::string::npos) << run.output;
}

// The install script puts the CLAP file into ~/.clap (replacing an older copy), where the host
// loads and renders through it.
TEST(KadrinCLAPFile, InstallsIntoTheUsersClapFolder) {
  const ScriptFolder installed("install-clap", KADRIN_TEST_HOME);
  const std::string& home = installed.folder;
  ASSERT_FALSE(home.empty());
  const std::string install = "HOME='" + home + "' '" + KADRIN_CMAKE_COMMAND + "' -DBUNDLE='" + ClapFile + "' -P '" +
                              KADRIN_INSTALL_BUNDLE_SCRIPT + "'";
  for (int round = 0; round < 2; ++round) {
    const CToolRun run = runCommand(install);
    ASSERT_EQ(run.status, 0) << run.output;
  }
  EXPECT_TRUE(contentOf(home + "/.clap/Kadrin.clap") == contentOf(ClapFile));
  const CToolRun render = runTool(home + "/.clap/Kadrin.clap", "-d 1 -o '" + home + "/render.wav'");
  EXPECT_EQ(render.status, 0) << render.output;
}

}  // namespace
}  // namespace qen::test
