// The artwork tool: every run writes the same bytes (fonts, brush set and image sets), those the
// build embeds; a wrong command line or a missing face fails with a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScriptFolder.h"
#include "artwork/ArtworkTables.h"

namespace {

using Bytes = std::vector<unsigned char>;

/// Every file a run writes: the fonts, the brush set and the image sets.
std::vector<std::string> outputs() {
  std::vector<std::string> files = {"Fonts/base.fnt",  "Fonts/base_b.fnt", "Fonts/micro.fnt",   "Fonts/micro-sm.fnt",
                                    "Fonts/small.fnt", "Fonts/title.fnt",  "Brushes/brushes.bs"};
  for (const char* name : qen::artwork::ImageSetNames) files.push_back(std::string("Imagesets/") + name + ".is");
  return files;
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs the tool with the arguments (each quoted); returns its exit status and what it wrote
/// to standard error, kept in a file of scratch.
int runTool(const qen::test::ScriptFolder& scratch, const std::vector<std::string>& arguments, std::string& errors) {
  const std::string errorFile = scratch.path("stderr.txt");
  std::string command = KADRIN_ARTWORK_TOOL;
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  const int status = std::system((command + " 2>'" + errorFile + "'").c_str());
  const Bytes text = readFile(errorFile);
  errors.assign(text.begin(), text.end());
  return status;
}

TEST(ArtworkTool, EveryRunWritesTheBytesTheBuildEmbeds) {
  const qen::test::ScriptFolder scratch("kadrin-artwork");
  const std::string first = scratch.path("a"), second = scratch.path("b");
  std::string errors;
  ASSERT_EQ(runTool(scratch, {KADRIN_DEJAVU_FONTS, first}, errors), 0) << errors;
  ASSERT_EQ(runTool(scratch, {KADRIN_DEJAVU_FONTS, second}, errors), 0) << errors;
  EXPECT_EQ(errors, "");
  for (const std::string& output : outputs()) {
    const Bytes made = readFile(first + "/" + output);
    EXPECT_GT(made.size(), 500u) << output;
    EXPECT_TRUE(made == readFile(second + "/" + output)) << output << " differs between two runs";
    EXPECT_TRUE(made == readFile(std::string(KADRIN_ARTWORK_DIR) + "/" + output)) << output << " differs from the build's";
  }
}

TEST(ArtworkTool, AWrongCommandLineOrAMissingFaceFails) {
  const qen::test::ScriptFolder scratch("kadrin-artwork");
  std::string errors;
  EXPECT_NE(runTool(scratch, {}, errors), 0);
  EXPECT_NE(errors.find("usage: kadrin-artwork"), std::string::npos) << errors;
  EXPECT_NE(runTool(scratch, {KADRIN_DEJAVU_FONTS, scratch.path("out"), "--preview"}, errors), 0);

  const std::string out = scratch.path("nofaces");
  EXPECT_NE(runTool(scratch, {scratch.path("faces"), out}, errors), 0);
  EXPECT_NE(errors.find("DejaVuSans.ttf"), std::string::npos) << errors;
  EXPECT_FALSE(std::filesystem::exists(out + "/Fonts/base.fnt"));
}

}  // namespace
