// What a settings store remembers of its read folders: names, missing folders, their age,
// the store's own writes.
#include "Core/CAppDataFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CAppDataTestSupport.h"

namespace qen::test {
namespace {

namespace fs = std::filesystem;

// Each test works in a private folder of its own under root, and the test removes it afterwards.
// Folder arguments end in "/", so root + folder + name forms a full path by plain concatenation.
class AppDataFolders : public ::testing::Test {
 protected:
  // The trailing "/" lets the tests pass folders such as "a/" and get the slash-ended folder path
  // that mayHold is given.
  void SetUp() override { root = makePrivateFolder() + "/"; }
  void TearDown() override { fs::remove_all(root); }
  // Makes the whole folder chain if it is missing, then writes a one-byte file, so that an empty
  // folder and a missing folder can both become holding folders.
  void addFile(const std::string& folder, const std::string& name) {
    fs::create_directories(root + folder);
    std::ofstream(root + folder + name) << "x";
  }
  // The time is passed in by the caller, so each test decides how old the remembered folder
  // contents are without waiting on a real clock.
  bool mayHold(const std::string& folder, const std::string& name, std::uint64_t now) {
    return folders.mayHold(cstr(root + folder), cstr(name), now);
  }

  static constexpr std::uint64_t Start = 1000;
  // Later is the last moment at which names read at Start still count as fresh. Expired is one
  // tick past that, the first moment the folder is read again.
  static constexpr std::uint64_t Later = Start + CAppDataFolders::MaxAge;
  static constexpr std::uint64_t Expired = Later + 1;
  std::string root;
  CAppDataFolders folders;
};

TEST_F(AppDataFolders, FolderHoldsWhatItHeldWhenLookedAt) {
  addFile("a/", "ui-scale");
  addFile("a/", "caf\xC3\xA9");
  EXPECT_TRUE(mayHold("a/", "ui-scale", Start));
  EXPECT_TRUE(mayHold("a/", "caf\xC3\xA9", Start));
  // "ui" is a prefix of "ui-scale" but no file of its own: names match whole, never by prefix.
  EXPECT_FALSE(mayHold("a/", "ui", Start));
  // The name differs from the file's only in its last byte, so names are compared byte for byte.
  EXPECT_FALSE(mayHold("a/", "caf\xC3\xA8", Start));
  // A folder that does not exist holds nothing.
  EXPECT_FALSE(mayHold("missing/", "ui-scale", Start));
  EXPECT_FALSE(mayHold("a/ui-scale/", "x", Start)) << "a file is no folder";
}

struct AddedLaterCase {
  const char* name;
  std::uint64_t askedAt;
  bool forget;
  bool found;
};

TEST_F(AppDataFolders, FileAddedLaterIsFoundOnceTheNamesAreOld) {
  // Read at Start, the names count until Later: at Start + 1 and at Later the new file is still
  // unseen. At Expired, or once forget() drops what was remembered, the folder is read again and
  // the file is found.
  const AddedLaterCase cases[] = {
      {"at once", Start + 1, false, false},
      {"at the end of the age", Later, false, false},
      {"after it", Expired, false, true},
      {"after forgetting", Start + 1, true, true},
  };
  // The cases run on a folder that held a file when first read and on one that did not exist then.
  // A missing folder is remembered in the same way and for the same age.
  for (const char* folder : {"listed/", "missing/"}) {
    for (const AddedLaterCase& c : cases) {
      SCOPED_TRACE(std::string(folder) + c.name);
      // Removing the folder and forgetting everything makes the read at Start a first look for
      // each case.
      fs::remove_all(root + folder);
      folders.forget();
      // Only "listed/" exists at the first look; "missing/" is made by the addFile below, after it
      // was found missing.
      if (std::string(folder) == "listed/") addFile(folder, "first");
      EXPECT_FALSE(mayHold(folder, "later", Start));
      addFile(folder, "later");
      if (c.forget) folders.forget();
      EXPECT_EQ(mayHold(folder, "later", c.askedAt), c.found);
    }
  }
}

TEST_F(AppDataFolders, StoresOwnWriteIsHeldAtOnce) {
  addFile("listed/", "first");
  // The folder is read here, at Start, before "written" exists.
  EXPECT_FALSE(mayHold("listed/", "written", Start));
  addFile("listed/", "written");
  // noteWritten adds the name to what is remembered, so the store's own file is found at Start +
  // 1, long before the age runs out.
  folders.noteWritten(cstr(root + "listed/"), cstr("written"));
  EXPECT_TRUE(mayHold("listed/", "written", Start + 1));

  // A folder the write made is looked at again: others may have filled it meanwhile.
  EXPECT_FALSE(mayHold("made/", "written", Start));
  addFile("made/", "written");
  addFile("made/", "theirs");
  // For a folder remembered as missing, noteWritten leads to a fresh look. That look also finds
  // "theirs", which no note ever named.
  folders.noteWritten(cstr(root + "made/"), cstr("written"));
  EXPECT_TRUE(mayHold("made/", "written", Start + 1));
  EXPECT_TRUE(mayHold("made/", "theirs", Start + 1));
}

// A folder is one folder however the store spells it: what was read or written under one
// spelling holds under the other, in either order of asking.
TEST_F(AppDataFolders, FolderSpelledWithBackslashesIsTheSameFolder) {
  const std::string slashed = "sub/dir/", backslashed = "sub\\dir/";
  for (const bool slashFirst : {true, false}) {
    SCOPED_TRACE(slashFirst ? "slashes first" : "backslashes first");
    // Each order starts from nothing remembered and no folder.
    fs::remove_all(root + "sub");
    folders.forget();
    addFile(slashed, "first");
    const std::string& asked = slashFirst ? slashed : backslashed;
    const std::string& other = slashFirst ? backslashed : slashed;
    EXPECT_TRUE(mayHold(asked, "first", Start));
    // The other spelling gives true at Start too: both spellings share one remembered reading.
    EXPECT_TRUE(mayHold(other, "first", Start));
    EXPECT_TRUE(mayHold(asked, "first", Start + 1));
    addFile(slashed, "later");
    EXPECT_FALSE(mayHold(other, "later", Start + 1)) << "read once, under either spelling";
    // A write noted under one spelling is found when asking under the other.
    folders.noteWritten(cstr(root + other), cstr("later"));
    EXPECT_TRUE(mayHold(asked, "later", Start + 1));
    addFile(slashed, "third");
    // At Later the reading from Start is still fresh, so "third" stays unseen under either
    // spelling.
    EXPECT_FALSE(mayHold(asked, "third", Later));
    EXPECT_TRUE(mayHold(other, "third", Expired)) << "old names are read again under either spelling";
    EXPECT_TRUE(mayHold(asked, "third", Expired + 1));
  }
}

}  // namespace
}  // namespace qen::test
