// The preset manager's preset and bank files: the file dialogs it asks for, files saved from
// user banks and from the audio side's banks, loads that check the presets' id, and saves
// that leave an older file whole when they fail and keep its mode and its link.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Core/ScratchFiles.h"
// The text views' font is stored before the audio tests' generic stored() is declared.
#include "PresetManagerCommandsTestSupport.h"
#include "PresetListTestSupport.h"

namespace qen::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Outcome = CFileChooser::COutcome;

// Extends the commands fixture with a scratch folder to test the manager's preset and bank files.
// choose fires a command that opens a file dialog, answers the scripted chooser with a file in the
// folder and pumps the result back to the manager. perform sends a "perform-" event directly, as
// the dialog's result would. writeFile and makeFirstPresetLarge prepare files to load and presets
// too large to save under a size limit. The tests check each file's first four bytes ("aprs" for
// presets, "abnk" for banks), where loads are placed, which presets are refused, and that failed
// saves leave older files, their permissions and links as they were.
class PresetManagerFiles : public PresetManagerCommands {
 protected:
  /// Runs a manager event that opens a dialog, lets the dialog start and answers it with the
  /// file name in the scratch folder; the result reaches the manager.
  void choose(const char* event, const char* fileName) {
    run(event);
    // This pump lets the dialog start before it is answered; the second pump delivers the chosen
    // file to the manager.
    loop.pump();
    ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, folder.file(fileName)));
    loop.pump();
  }
  /// Runs a "perform-" event with the scratch folder's file, as a dialog's result does.
  void perform(const char* event, const char* fileName) {
    // An empty file name stands for a cancelled dialog, which one test below checks.
    run(event, {{"path", folder.file("")}, {"filename", fileName}});
    loop.pump();
  }
  /// Writes a bank (or, with tag Preset, its first preset) of presets of those full names to
  /// the scratch folder as one compressed block.
  void writeFile(const char* fileName, const Names& fullNames, int tag = CompressedDataTag::Bank) {
    CAudioPresetBank bank;
    // Every bank written here is named "Loaded", which is the name a loaded bank file shows among
    // the user banks.
    bank.setName(CString("Loaded"));
    for (const std::string& name : fullNames) bank.presets.add() = preset(name.c_str(), 3);
    // With the Preset tag only the first preset is written, so any further names are dropped.
    writeCompressedFile(folder.file(fileName), tag == CompressedDataTag::Bank ? exported(bank) : exported(bank[0]), tag);
  }
  std::string bytes(const char* fileName) const { return testfiles::readBytes(folder.file(fileName)); }
  /// The names in the scratch folder, hidden ones too.
  Names filesInFolder() const { return sortedNamesIn(folder.file("")); }
  static bool hasStoredFolder(const char* key) { return storedFolder(AppDataLocal, key) != "<none>"; }
  /// Gives the first preset of the first user bank noise much larger than a file-size limit of
  /// some bytes, also once compressed.
  void makeFirstPresetLarge() {
    CAudioPreset& big = manager()->getSharedBanks()[0][0];
    CAudioPresetItem& item = big.items[CString("noise")];
    // The item gets 20000 bytes from a linear congruential sequence, taking the top byte of each
    // step. Such bytes compress poorly, so the preset stays far above a limit of 64 bytes. The
    // unsigned state wraps modulo 2^32 by the language's rules.
    item.allocinit(20000);
    unsigned state = 1;
    for (int i = 0; i < item.getCapacity(); ++i) item[i] = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
  }

  testfiles::ScratchFolder folder;
};

TEST_F(PresetManagerFiles, APresetSavedFromAUserBankLoadsBelowTheSelectedPresetOfAnotherBank) {
  storeBanks({{"A", {"a", "b"}}, {"B", {"x", "y"}}});
  buildListening({{"filename-prefix", "Kadrin_"}});
  select(bankList(), 2);
  select(presetList(), 1);
  choose("preset-save", "b.cpf");
  EXPECT_TRUE(CScriptedChooser::LastRequest.isSave);
  EXPECT_EQ(CScriptedChooser::LastRequest.extensions, Names{"cpf"});
  EXPECT_EQ(CScriptedChooser::LastRequest.descriptions, Names{"Compressed preset files"});
  // The proposed name is the filename-prefix followed by the selected preset's shown name.
  EXPECT_EQ(CScriptedChooser::LastRequest.proposedName, "Kadrin_b");
  EXPECT_EQ(bytes("b.cpf").substr(0, 4), "aprs");
  // A save stores the folder it used under "defpath-preset".
  EXPECT_TRUE(hasStoredFolder("defpath-preset"));

  select(bankList(), 3);
  select(presetList(), 0);
  choose("preset-load", "b.cpf");
  EXPECT_FALSE(CScriptedChooser::LastRequest.isSave);
  EXPECT_EQ(CScriptedChooser::LastRequest.extensions, Names{"cpf"});
  EXPECT_EQ(CScriptedChooser::LastRequest.proposedName, "");
  // The preset file goes in just below the selected preset x of bank B, and is then selected and
  // scrolled to. A load from a user file sends nothing.
  EXPECT_EQ(fullNames(1), (Names{"50d3:x", "50d3:b", "50d3:y"}));
  EXPECT_EQ(selected(presetList()), 1);
  EXPECT_EQ(presetList()->getScrollTargetParagraph(), 1);
  EXPECT_EQ(errors(), Names{});
  EXPECT_EQ(sent(), Names{});
}

TEST_F(PresetManagerFiles, ABankSavedFromAUserBankLoadsBelowTheSelectedBank) {
  storeBanks({{"A", {"a", "b"}}, {"B", {"x"}}});
  buildListening({{"filename-prefix", "Kadrin_"}});
  select(bankList(), 2);
  choose("bank-save", "A.cbf");
  EXPECT_TRUE(CScriptedChooser::LastRequest.isSave);
  EXPECT_EQ(CScriptedChooser::LastRequest.extensions, Names{"cbf"});
  EXPECT_EQ(CScriptedChooser::LastRequest.descriptions, Names{"Compressed bank files"});
  EXPECT_EQ(CScriptedChooser::LastRequest.proposedName, "Kadrin_A");
  EXPECT_EQ(bytes("A.cbf").substr(0, 4), "abnk");
  EXPECT_TRUE(hasStoredFolder("defpath-bank"));

  choose("bank-load", "A.cbf");
  EXPECT_EQ(CScriptedChooser::LastRequest.extensions, Names{"cbf"});
  // The loaded bank goes in below the selected bank A at row 2, so it is selected at row 3.
  EXPECT_EQ(bankNames(), (Names{"A", "A", "B"}));
  EXPECT_EQ(fullNames(1), (Names{"50d3:a", "50d3:b"}));
  EXPECT_EQ(selected(bankList()), 3);
  select(bankList(), 1);
  perform("perform-bank-load", "A.cbf");
  // With a built-in bank selected, the loaded bank becomes the first user bank.
  EXPECT_EQ(bankNames(), (Names{"A", "A", "A", "B"})) << "with a built-in bank selected it becomes the first";
}

TEST_F(PresetManagerFiles, LoadsTakeOverTheCompatibleIdAndRefuseForeignPresetsWhole) {
  storeBanks({{"A", {"a"}}});
  buildListening({{"preset-id-compat", "QNIO"}});
  writeFile("mixed.cbf", {"50d3:m", "QNIO:q"});
  writeFile("third.cbf", {"50d3:m", "XXXX:t"});
  writeFile("foreign.cpf", {"XXXX:f"}, CompressedDataTag::Preset);
  writeFile("compat.cpf", {"QNIO:c"}, CompressedDataTag::Preset);
  testfiles::writeBytes(folder.file("junk.cbf"), "not a block");
  select(bankList(), 2);

  perform("perform-bank-load", "mixed.cbf");
  // Presets with the compatible id "QNIO" take the manager's id, so q loads as "50d3:q".
  EXPECT_EQ(fullNames(1), (Names{"50d3:m", "50d3:q"}));
  EXPECT_EQ(errors(), Names{});
  // The bank load selected the new bank, so A is selected again before the preset load. The preset
  // then lands below A's selected preset a.
  select(bankList(), 2);
  perform("perform-preset-load", "compat.cpf");
  EXPECT_EQ(fullNames(0), (Names{"50d3:a", "50d3:c"}));

  struct Case {
    const char* event;
    const char* file;
    const char* error;
  } refused[] = {
      {"perform-bank-load", "third.cbf", "error-bank-load"},   {"perform-bank-load", "compat.cpf", "error-bank-load"},
      {"perform-bank-load", "junk.cbf", "error-bank-load"},    {"perform-bank-load", "missing.cbf", "error-bank-load"},
      {"perform-preset-load", "foreign.cpf", "error-preset-load"}, {"perform-preset-load", "mixed.cbf", "error-preset-load"},
  };
  // Each refused load leaves the banks and presets as they were. This covers a bank with any
  // foreign preset, a file of the wrong kind, a file that is not a block and a missing file.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.file);
    perform(c.event, c.file);
    EXPECT_EQ(errors(), Names{c.error});
    EXPECT_EQ(bankNames(), (Names{"A", "Loaded"}));
    EXPECT_EQ(fullNames(0), (Names{"50d3:a", "50d3:c"}));
  }
  run("perform-bank-load", {{"path", folder.file("")}, {"filename", ""}});
  EXPECT_EQ(errors(), Names{}) << "a cancelled dialog does nothing";
}

TEST_F(PresetManagerFiles, TheSessionBankIsSavedOnceTheAudioSideAnswersAndLoadsBackAsAUserBank) {
  buildListening();
  select(bankList(), 0);
  perform("perform-bank-save", "session.cbf");
  // Saving the Session Bank first asks the audio side for it with tag 0, and nothing is written
  // yet.
  EXPECT_EQ(sent(), Names{"request-bank " + id() + " 0 0"});
  EXPECT_FALSE(fs::exists(folder.file("session.cbf")));
  CAudioPresetBank session;
  session.setName(CString("Session Bank"));
  session.presets.add() = preset("50d3:Default", 1);
  session.presets.add() = preset("50d3:Lead", 2);
  // The answer for tag 0 writes the file and clears the pending action.
  ASSERT_FALSE(manager()->onRegistryBankData(0, session));
  EXPECT_EQ(bytes("session.cbf").substr(0, 4), "abnk");
  EXPECT_EQ(manager()->getPendingActions().count, 0);

  perform("perform-bank-load", "session.cbf");
  EXPECT_EQ(bankNames(), Names{"session"}) << "named as its file, beside the built-in Session Bank";
  EXPECT_EQ(fullNames(0), (Names{"50d3:Default", "50d3:Lead"}));
  EXPECT_EQ(selected(bankList()), 2);
}

// Bank files saved from a built-in bank by earlier versions carry the built-in bank's name.
TEST(PresetManagerFileNames, ALoadedBankKeepsItsOwnNameAndOneNamedAsABuiltInBankTakesItsFilesName) {
  const struct {
    const char* stored;
    const char* file;
    const char* loaded;
  } cases[] = {{"Mine", "/home/u/Other.cbf", "Mine"},
               {"Factory ROM", "/home/u/Kadrin_Factory ROM.cbf", "Kadrin_Factory ROM"},
               {"Session Bank", "/home/u/song.v2.cbf", "song.v2"},
               {"", "/home/u/Plain", "Plain"},
               {"Factory ROM", "/home/u/", "Factory ROM"}};
  for (const auto& c : cases)
    EXPECT_EQ(narrow(CPresetManager::loadedBankName(CString(c.stored), CString(c.file))), c.loaded) << c.file;
}

TEST_F(PresetManagerFiles, AFactoryPresetIsSavedUnderItsNameFromTheAudioSidesAnswer) {
  buildListening({{"filename-prefix", "Kadrin_"}});
  select(bankList(), 1);
  select(presetList(), 2);
  choose("preset-save", "dark.cpf");
  // The name is proposed from the factory preset's shown name before any answer. The file is
  // written only once answer 0 comes.
  EXPECT_EQ(CScriptedChooser::LastRequest.proposedName, "Kadrin_Dark");
  EXPECT_EQ(sent(), Names{"request-preset " + id() + " 0 1 2 -1"});
  answer(0, preset("50d3:Dark", 4));
  EXPECT_EQ(bytes("dark.cpf").substr(0, 4), "aprs");
  CAudioPreset loaded;
  ASSERT_FALSE(loaded.load(CString(folder.file("dark.cpf").c_str())));
  EXPECT_EQ(text(loaded.name), "50d3:Dark");
}

TEST_F(PresetManagerFiles, APresetLoadedIntoTheSessionBankGoesToTheAudioSide) {
  buildListening();
  writeFile("p.cpf", {"50d3:p"}, CompressedDataTag::Preset);
  select(bankList(), 0);
  perform("perform-preset-load", "p.cpf");
  EXPECT_EQ(sent(), Names{"activate-preset " + id() + " -1 50d3:p"});
  EXPECT_EQ(errors(), Names{});
  // Even when the audio side refuses the preset, the message is sent, and the refusal is reported
  // as "error-preset-type".
  connector()->accepts = false;
  perform("perform-preset-load", "p.cpf");
  EXPECT_EQ(sent(), Names{"activate-preset " + id() + " -1 50d3:p"});
  EXPECT_EQ(errors(), Names{"error-preset-type"}) << "the audio side refused it";
  select(bankList(), 1);
  // A load into the Factory ROM sends nothing and makes no user bank.
  perform("perform-preset-load", "p.cpf");
  EXPECT_EQ(sent(), Names{});
  EXPECT_EQ(bankNames(), Names{});
}

TEST_F(PresetManagerFiles, ASaveThatFailsPartWayLeavesTheOlderFileWholeAndRunsTheSavePopup) {
  storeBanks({{"A", {"a"}}});
  buildListening();
  makeFirstPresetLarge();
  const std::string older = "an older file that must stay";
  for (const char* file : {"p.cpf", "b.cbf"}) testfiles::writeBytes(folder.file(file), older);
  select(bankList(), 2);
  {
    // Under the 64-byte limit both saves fail part-way. Each reports its own error, the older
    // files keep their bytes and no other file is left in the folder.
    const CFileSizeLimit limit(64);
    perform("perform-preset-save", "p.cpf");
    perform("perform-bank-save", "b.cbf");
  }
  EXPECT_EQ(errors(), (Names{"error-preset-save", "error-bank-save"}));
  EXPECT_EQ(bytes("p.cpf"), older);
  EXPECT_EQ(bytes("b.cbf"), older);
  EXPECT_EQ(filesInFolder(), (Names{"b.cbf", "p.cpf"})) << "no stray file";
}

TEST_F(PresetManagerFiles, ABankSavedOverAPrivateFileKeepsItPrivate) {
  storeBanks({{"A", {"a", "b"}}});
  buildListening();
  testfiles::writeBytes(folder.file("A.cbf"), "an older file");
  // The older file is made readable and writable by its owner only, and the saved file must keep
  // exactly that mode.
  ASSERT_EQ(::chmod(folder.file("A.cbf").c_str(), 0600), 0);
  select(bankList(), 2);
  choose("bank-save", "A.cbf");
  EXPECT_EQ(errors(), Names{});
  EXPECT_EQ(bytes("A.cbf").substr(0, 4), "abnk");
  EXPECT_EQ(fs::status(folder.file("A.cbf")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(filesInFolder(), Names{"A.cbf"});
}

TEST_F(PresetManagerFiles, ABankSavedOverALinkReplacesTheLinkedFileAndTheLinkStays) {
  storeBanks({{"A", {"a", "b"}}});
  buildListening();
  testfiles::ScratchFolder synced;
  const std::string original = "the synced original";
  testfiles::writeBytes(synced.file("A.cbf"), original);
  fs::create_symlink(synced.file("A.cbf"), folder.file("A.cbf"));
  select(bankList(), 2);

  // A save that fails part-way leaves the linked file as it was.
  makeFirstPresetLarge();
  {
    const CFileSizeLimit limit(64);
    perform("perform-bank-save", "A.cbf");
  }
  EXPECT_EQ(errors(), Names{"error-bank-save"});
  EXPECT_EQ(testfiles::readBytes(synced.file("A.cbf")), original);
  EXPECT_EQ(sortedNamesIn(synced.file("")), Names{"A.cbf"}) << "no stray file beside the linked file";

  // Dropping the large item lets the next save succeed.
  manager()->getSharedBanks()[0][0].items.erase(CString("noise"));
  choose("bank-save", "A.cbf");
  EXPECT_EQ(errors(), Names{});
  // After a successful save the name is still the same link, and the new bytes are in the file it
  // points to.
  EXPECT_TRUE(fs::is_symlink(folder.file("A.cbf")));
  EXPECT_EQ(fs::read_symlink(folder.file("A.cbf")).string(), synced.file("A.cbf"));
  EXPECT_EQ(testfiles::readBytes(synced.file("A.cbf")).substr(0, 4), "abnk");
  EXPECT_EQ(sortedNamesIn(synced.file("")), Names{"A.cbf"});
  EXPECT_EQ(filesInFolder(), Names{"A.cbf"});

  // Loading through the link reads the saved bank back as a second A.
  choose("bank-load", "A.cbf");
  EXPECT_EQ(bankNames(), (Names{"A", "A"}));
  EXPECT_EQ(fullNames(1), (Names{"50d3:a", "50d3:b"}));
}

TEST_F(PresetManagerFiles, ABankSavedOverALinkThatLeadsToNoFileRunsTheSavePopupAndWritesNothing) {
  storeBanks({{"A", {"a"}}});
  buildListening();
  testfiles::ScratchFolder synced;
  // The link points to a file that does not exist. The save fails, the link stays, and no file
  // appears in the folder it points to.
  fs::create_symlink(synced.file("gone.cbf"), folder.file("A.cbf"));
  select(bankList(), 2);
  perform("perform-bank-save", "A.cbf");
  EXPECT_EQ(errors(), Names{"error-bank-save"});
  EXPECT_TRUE(fs::is_symlink(folder.file("A.cbf")));
  EXPECT_EQ(sortedNamesIn(synced.file("")), Names{});
  EXPECT_EQ(filesInFolder(), Names{"A.cbf"});
}

TEST_F(PresetManagerFiles, ABankNamedAsLongAsTheFolderAllowsSavesAndLoadsBack) {
  storeBanks({{"A", {"a", "b"}}});
  buildListening();
  // pathconf gives the longest file name allowed in the folder; the ASSERT stops the test when
  // that is -1 or too short for a name plus ".cbf".
  const long longest = ::pathconf(folder.file("").c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 4);
  // Four characters are left for ".cbf", so the name is exactly as long as the folder allows.
  const std::string name = std::string(std::size_t(longest - 4), 'n') + ".cbf";
  select(bankList(), 2);
  choose("bank-save", name.c_str());
  EXPECT_EQ(errors(), Names{});
  // A save at the maximum name length succeeds, and no other file is left in the folder.
  EXPECT_EQ(filesInFolder(), Names{name});
  EXPECT_EQ(bytes(name.c_str()).substr(0, 4), "abnk");

  choose("bank-load", name.c_str());
  EXPECT_EQ(errors(), Names{});
  EXPECT_EQ(bankNames(), (Names{"A", "A"}));
  EXPECT_EQ(fullNames(1), (Names{"50d3:a", "50d3:b"}));
}

}  // namespace
}  // namespace qen::test
