// The build's colour-scheme maker (kadrin-colorschemes): it writes what the module embeds, the
// same on every run, and refuses tables and palettes that do not agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScriptFolder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The four files the tool writes into out; the first test compares each, byte for byte, with the
// copy of the same name in KADRIN_COLOR_SCHEMES_DIR.
const char* const Outputs[] = {"AppDataGlobal_uicolor-presets", "AppDataLocal_uicolor-palette",
                               "AppDataLocal_uicolor-name", "AppDataLocal_ui-palette-cache"};

// A file that cannot be opened reads as an empty string, so a missing err or output file shows up
// as an empty text rather than an exception.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readBytes(const std::string& path) {
  const std::string text = readText(path);
  return Bytes(text.begin(), text.end());
}

/// A folder of this process's own (ctest runs the tests in parallel processes), gone at its end.
const std::string& testFolder() {
  // Made on the first call and kept until the process ends, so every run of the file's tests
  // shares one folder.
  static const qen::test::ScriptFolder scratch("kadrin-colorschemes");
  return scratch.folder;
}

/// Runs the tool on the table and interface texts; returns its exit status and what it wrote to
/// standard error. The outputs go to testFolder() + "/out".
int run(const std::string& table, const std::string& xml, std::string& errors) {
  const std::string folder = testFolder();
  // The old out folder is removed first, so the outputs read afterwards can only come from this
  // run.
  std::system(("rm -rf '" + folder + "/out'").c_str());
  // Each stream is a temporary that is flushed and closed at the end of its statement, so both
  // inputs are complete on disk before the tool starts.
  std::ofstream(folder + "/table.txt", std::ios::binary) << table;
  std::ofstream(folder + "/ui.xml", std::ios::binary) << xml;
  // Paths are single-quoted for the shell, and standard error goes to err, which is read back
  // after the tool exits.
  const std::string command = std::string(KADRIN_COLORSCHEMES_TOOL) + " '" + folder + "/table.txt' '" + folder +
                              "/ui.xml' '" + folder + "/out' 2>'" + folder + "/err'";
  const int status = std::system(command.c_str());
  errors = readText(folder + "/err");
  return status;
}

// Only the first occurrence of from is replaced. When from is absent, the current test fails and
// the text comes back unchanged, so a stale pattern shows up as a failure.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Read once at static initialization from the build's table and interface; each refused case below
// is one small edit of these two texts.
const std::string Table = readText(KADRIN_COLOR_SCHEMES_TABLE);
const std::string Interface = readText(KADRIN_INTERFACE_XML);

TEST(ColorSchemeTool, WritesWhatTheModuleEmbedsTheSameOnEveryRun) {
  std::string errors;
  ASSERT_EQ(run(Table, Interface, errors), 0) << errors;
  for (const char* name : Outputs) {
    const Bytes made = readBytes(testFolder() + "/out/" + name);
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_EQ(made, readBytes(std::string(KADRIN_COLOR_SCHEMES_DIR) + "/" + name)) << name;
  }
}

TEST(ColorSchemeTool, RefusesTablesAndPalettesThatDoNotAgree) {
  // Each case gives the inputs and a substring that the tool's standard error must contain.
  const struct {
    const char* what;
    std::string table;
    std::string xml;
    const char* message;
  } cases[] = {
      {"a scheme lacks a colour",
       replaced(Table, "Custom8         | dcdcdc | -      | -     | 0          | 0.5      | 1.0\n\nscheme = Blue",
                "\nscheme = Blue"),
       Interface, "Scheme does not set the colours of the first scheme"},
      {"a scheme sets a colour that is not editable", Table,
       replaced(Interface, "name=\"Custom8\" palette=\"ui.palette\" is-editable=\"true\"",
                "name=\"Custom8\" palette=\"ui.palette\""),
       "the palette's editable colours are"},
      {"the mark-up differs from the first scheme", Table, replaced(Interface, "tone=\"5a5d60\"", "tone=\"5a5d61\""),
       "The mark-up's colour 'Panel' has another tone than the default scheme's (5a5d60)."},
      {"a tone is no tone", replaced(Table, "Panel           | 5a5d60", "Panel           | 5a5d6g"), Interface,
       "Not a tone RRGGBB or '-'"},
      {"a number is no number", replaced(Table, "| 0.5      | 0.33", "| 0.5      | nan"), Interface,
       "Not a finite decimal number"},
      {"a colour comes before any scheme", "registry-id = QNUS\nPanel | 5a5d60 | - | - | 0 | 0.5 | 1.0\n", Interface,
       "Colour before the first scheme"},
      {"a colour is set twice", replaced(Table, "Shadow          | 000000", "Panel           | 000000"), Interface,
       "Colour set twice 'Panel'"},
      {"the interface has no palette", Table, "<interface><core:object name=\"ui\"/></interface>",
       "The interface has no \"ui:dynamic-palette\"."},
  };
  for (const auto& c : cases) {
    std::string errors;
    // Each case must both fail and name its reason; a nonzero status with another message still
    // fails the test.
    EXPECT_NE(run(c.table, c.xml, errors), 0) << c.what;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
  }
}

}  // namespace
