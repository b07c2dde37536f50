// The quick preset selector's preset files: the open and save dialogs it asks for, saves that
// wait for the audio side's answer under their request tags, files that replace older ones only
// when whole, and loads that the audio side takes or refuses.
#include <fstream>
#include <memory>

#include "Core/FileSizeLimitSupport.h"
#include "Platform/CFileChooser.h"
#include "QuickPresetSelectorTestSupport.h"
#include "ScriptFolder.h"
#include "ScriptedChooserSupport.h"

namespace qen::test {
namespace {

using Outcome = CFileChooser::COutcome;

// Routes every file dialog the selector asks for through the scripted chooser, so each test can
// read the dialog's request from CScriptedChooser::Live and answer it. Each test keeps its preset
// files in its own ScriptFolder.
class QuickPresetSelectorFiles : public QuickPresetSelectorTest {
 protected:
  void SetUp() override {
    QuickPresetSelectorTest::SetUp();
    // setFactory hands back the factory installed before, which is kept so TearDown can put it
    // back once the test is done.
    previousFactory = CFileChooser::setFactory(&CScriptedChooser::make);
  }
  void TearDown() override {
    // The loop is pumped before the factory is restored, so any work the last step queued still
    // runs while the scripted chooser is in place.
    loop.pump();
    CFileChooser::setFactory(previousFactory);
    QuickPresetSelectorTest::TearDown();
  }

  /// The bytes of a file of the folder ("" when it cannot be read).
  std::string fileText(const std::string& name) const { return testfiles::readBytes(files.path(name)); }
  /// The names in the folder, sorted.
  std::vector<std::string> folderNames() const { return sortedNamesIn(files.folder); }
  /// Writes a preset file of the folder: one compressed "aprs" block of the preset.
  void writePreset(const std::string& name, const CAudioPreset& preset) const {
    writeCompressedFile(files.path(name), exported(preset), CompressedDataTag::Preset);
  }
  /// The preset a file of the folder holds (empty name when it cannot be read).
  CAudioPreset presetIn(const std::string& name) const {
    CAudioPreset preset;
    // A failed load blanks the name, so a test that compares names sees "" rather than whatever
    // part of the preset was read.
    if (isError(preset.load(CString(files.path(name).c_str())))) preset.name = "";
    return preset;
  }
  /// Runs an event with "filename" and "path" as a dialog's answer would carry them.
  static CErrorCode perform(CQuickPresetSelector* sel, const char* event, const std::string& filename,
                            const std::string& path) {
    // These are the two parameters a dialog's answer carries. Running the perform events directly
    // skips the dialog, which lets a test send an empty file name or a folder that does not exist.
    CEventParams params;
    params[CString("filename")] = filename.c_str();
    params[CString("path")] = path.c_str();
    return sel->runEvent(CString(event), params);
  }
  // The trailing slash matches the form in which the stored folder and the dialog paths are
  // compared.
  std::string folder() const { return files.folder + "/"; }
  /// The folder stored under key in the global store ("<none>" without one).
  static std::string storedFolder(const char* key) { return qen::test::storedFolder(AppDataGlobal, key); }

  ScriptFolder files{"kadrin-quick-preset-files"};
  // Stays null until SetUp stores the factory that was installed before.
  CFileChooser::CFactory previousFactory = nullptr;
};

// A round trip through the dialogs. The save dialog proposes the current title, and the save only
// sends its request once a path is chosen. The load dialog proposes no name, and loading the file
// brings back the saved period, 44, over the later 55.
TEST_F(QuickPresetSelectorFiles, ASavedFileReadBackRestoresTheStateThroughTheDialogs) {
  CQuickPresetSelector* sel = build();
  setTitleText("Night");
  edit("period", 44);
  ASSERT_FALSE(sel->runEvent("save-preset"));
  loop.pump();
  ASSERT_FALSE(CScriptedChooser::Live.empty());
  const CFileChooser::CRequest& saveRequest = CScriptedChooser::Live.back()->request;
  EXPECT_TRUE(saveRequest.isSave);
  EXPECT_EQ(saveRequest.extensions, std::vector<std::string>{"ccf"});
  EXPECT_EQ(saveRequest.descriptions, std::vector<std::string>{"Quenvar compressed color file"});
  EXPECT_EQ(saveRequest.proposedName, "Night") << "the current title is proposed";
  // Drains the requests sent while building and editing, so the next check sees only what the
  // chosen save sends.
  takePresetRequests(*connector);
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, folder() + "Night.ccf"));
  loop.pump();
  // The first save gets request tag 1. With the default build the audio side answers within the
  // pump, so the file is written and no pending action is left.
  EXPECT_EQ(takePresetRequests(*connector), (std::vector<std::string>{"request-preset 1 0 -1 -1"}));
  EXPECT_EQ(fileText("Night.ccf").substr(0, 4), "aprs");
  EXPECT_EQ(sel->getPendingActions().count, 0);
  EXPECT_EQ(folderNames(), std::vector<std::string>{"Night.ccf"});
  EXPECT_EQ(storedFolder("defpath-colors"), folder()) << "a leading slash keeps the folder in the global store";

  // The period is changed so that the load has to bring back 44 for the check below to pass.
  edit("period", 55);
  ASSERT_FALSE(sel->runEvent("load-preset"));
  loop.pump();
  ASSERT_FALSE(CScriptedChooser::Live.empty());
  const CFileChooser::CRequest& loadRequest = CScriptedChooser::Live.back()->request;
  EXPECT_FALSE(loadRequest.isSave);
  EXPECT_EQ(loadRequest.extensions, std::vector<std::string>{"ccf"});
  EXPECT_EQ(loadRequest.proposedName, "");
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, folder() + "Night.ccf"));
  loop.pump();
  EXPECT_EQ(value("period"), 44);
  // Exactly one preset request goes out when the loaded file is handed to the audio side.
  EXPECT_EQ(takePresetRequests(*connector).size(), 1u);
}

// Covers both a cancelled dialog and a perform event with an empty file name. Neither sends a
// request, takes a tag, leaves a pending action or creates a file, so the next tag is still 1.
TEST_F(QuickPresetSelectorFiles, ACancelledOrEmptyChoiceNeitherReadsWritesNorSends) {
  CQuickPresetSelector* sel = build();
  for (const char* event : {"save-preset", "load-preset"}) {
    ASSERT_FALSE(sel->runEvent(event));
    loop.pump();
    ASSERT_TRUE(CScriptedChooser::answer(Outcome::Cancelled));
    loop.pump();
  }
  for (const char* event : {"perform-save-preset", "perform-load-preset"}) {
    // An empty file name with a valid folder is not an error; it simply does nothing.
    CErrorCode err = perform(sel, event, "", folder());
    EXPECT_FALSE(err) << lines(err);
  }
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
  EXPECT_EQ(sel->getPendingActions().count, 0);
  EXPECT_EQ(sel->getNextRequestTag(), 1);
  EXPECT_EQ(folderNames(), std::vector<std::string>{});
}

// Each save takes the next tag, 1 and then 2, and a pending action keeps the full path under its
// tag. Answering tag 2 before tag 1 still puts "Two" in second.ccf and "One" in first.ccf.
TEST_F(QuickPresetSelectorFiles, TwoSavesGetTagsOneAndTwoAndTheirAnswersAreMatchedByTag) {
  // Without a subscription no answer comes from the audio side: the test answers instead.
  CQuickPresetSelector* sel = build({{"param-registry", ""}});
  ASSERT_FALSE(perform(sel, "perform-save-preset", "first.ccf", folder()));
  ASSERT_FALSE(perform(sel, "perform-save-preset", "second.ccf", folder()));
  EXPECT_EQ(takePresetRequests(*connector), (std::vector<std::string>{"request-preset 1 0 -1 -1", "request-preset 2 0 -1 -1"}));
  ASSERT_EQ(sel->getPendingActions().count, 2);
  EXPECT_EQ(narrow(sel->getPendingActions().findNode(2)->value.fileName), folder() + "second.ccf");
  EXPECT_TRUE(sel->getPendingActions().findNode(1)->value.isSavePresetFile);
  ASSERT_FALSE(sel->onRegistryPresetData(2, modulePreset("50d3:Two", {{"period", 2}})));
  ASSERT_FALSE(sel->onRegistryPresetData(1, modulePreset("50d3:One", {{"period", 1}})));
  // A second answer for tag 1 returns no error and writes nothing, so first.ccf still holds "One".
  ASSERT_FALSE(sel->onRegistryPresetData(1, modulePreset("50d3:Late", {{"period", 3}}))) << "an answered tag is gone";
  EXPECT_EQ(narrow(presetIn("first.ccf").name), "50d3:One");
  EXPECT_EQ(narrow(presetIn("second.ccf").name), "50d3:Two");
  EXPECT_EQ(sel->getPendingActions().count, 0);
  // Answered saves do not hand their tags back, so the next tag is 3.
  EXPECT_EQ(sel->getNextRequestTag(), 3);
}

// While the file size limit is 16 bytes, writing the large preset fails. The older file stays byte
// for byte the same, no partly written file is left, and the save stays pending. A later answer
// under the same tag then replaces the file.
TEST_F(QuickPresetSelectorFiles, AFailedWriteKeepsTheOlderFileAndThePendingSave) {
  CQuickPresetSelector* sel = build({{"param-registry", ""}});
  writePreset("scheme.ccf", modulePreset("50d3:Old", {{"period", 5}}));
  const std::string before = fileText("scheme.ccf");
  ASSERT_FALSE(perform(sel, "perform-save-preset", "scheme.ccf", folder()));
  CAudioPreset big = modulePreset("50d3:New", Defaults);
  {
    // The limit only holds within this block, so the retry below runs without it.
    const CFileSizeLimit limit(16);
    const std::vector<std::string> failed = errorLines(sel->onRegistryPresetData(1, big));
    ASSERT_NE(failed, std::vector<std::string>{"<success>"});
    // The last error line points into the selector's own source, so the failure can be traced back
    // to the selector.
    EXPECT_NE(failed.back().find("Sources/UI/Controls/CQuickPresetSelector"), std::string::npos) << failed.back();
  }
  EXPECT_EQ(fileText("scheme.ccf"), before);
  EXPECT_EQ(folderNames(), std::vector<std::string>{"scheme.ccf"}) << "the new file is gone";
  EXPECT_EQ(sel->getPendingActions().count, 1);

  // The same tag is answered again, this time without the limit, and the pending save completes.
  ASSERT_FALSE(sel->onRegistryPresetData(1, big));
  EXPECT_EQ(narrow(presetIn("scheme.ccf").name), "50d3:New");
  EXPECT_EQ(folderNames(), std::vector<std::string>{"scheme.ccf"});
  EXPECT_EQ(sel->getPendingActions().count, 0);
}

// The folder is chosen with a subfolder that does not exist. The write fails, the save stays
// pending, and nothing appears in the test folder.
TEST_F(QuickPresetSelectorFiles, AWriteIntoAMissingFolderFailsAndKeepsThePendingSave) {
  CQuickPresetSelector* sel = build({{"param-registry", ""}});
  ASSERT_FALSE(perform(sel, "perform-save-preset", "scheme.ccf", folder() + "missing/"));
  EXPECT_NE(errorLines(sel->onRegistryPresetData(1, modulePreset("50d3:New", {}))),
            std::vector<std::string>{"<success>"});
  EXPECT_EQ(sel->getPendingActions().count, 1);
  EXPECT_EQ(folderNames(), std::vector<std::string>{});
}

// A file whose preset id starts with ab12 instead of 50d3 is refused, both with the default build
// and without a subscription. The load returns no error, only a log line naming the selector, and
// the period keeps its default.
TEST_F(QuickPresetSelectorFiles, APresetOfAnotherRegistryIsOnlyLoggedAndChangesNothing) {
  CQuickPresetSelector* sel = build();
  writePreset("foreign.ccf", modulePreset("ab12:Foreign", {{"period", 77}}));
  struct Case {
    Attributes attrs;
  } cases[] = {{{}}, {{{"param-registry", ""}}}};
  for (const Case& c : cases) {
    // Each case replaces the selector with a freshly built one, which has the given attributes.
    sel = build(c.attrs);
    CConsoleCapture capture;
    CErrorCode err = perform(sel, "perform-load-preset", "foreign.ccf", folder());
    EXPECT_FALSE(err) << lines(err);
    EXPECT_EQ(value("period"), Defaults.at("period"));
    EXPECT_NE(logText(capture).find("Error loading preset // ui.root.sel\n"), std::string::npos) << logText(capture);
  }
}

TEST_F(QuickPresetSelectorFiles, AFileThatCannotBeReadFailsTheLoadAndSendsNothing) {
  CQuickPresetSelector* sel = build();
  // This file exists but holds plain text, not a compressed preset block.
  std::ofstream(files.path("broken.ccf")) << "not a preset";
  takePresetRequests(*connector);
  for (const char* name : {"broken.ccf", "absent.ccf"}) {
    const std::vector<std::string> failed = errorLines(perform(sel, "perform-load-preset", name, folder()));
    ASSERT_NE(failed, std::vector<std::string>{"<success>"}) << name;
    bool located = false;
    // The location may appear on any error line, not only the last one as in the write tests.
    for (const std::string& line : failed) located = located || line.find("CQuickPresetSelector") != std::string::npos;
    EXPECT_TRUE(located) << name;
  }
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
