// Settings stores: folders, read order, text items, cache, filters, notification, key checks,
// and writes that fail without losing the old value.
#include "Core/CAppData.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AddressSpaceLimit.h"
#include "CAppDataTestSupport.h"
#include "InflatingBlock.h"
#include "FileSizeLimitSupport.h"
#include "Core/CAppDataListener.h"
#include "Core/CConsoleCapture.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"

namespace qen::test {
namespace {

namespace fs = std::filesystem;
// Tags of the two item kinds. Text items are written as Dstr. Adat serves as a tag other than the
// one an item was written with.
constexpr int Dstr = CompressedDataTag::AppDataString;
constexpr int Adat = CompressedDataTag::AppDataRaw;

/// Records every update it hears.
class CRecordingListener : public CUpdateListener {
 public:
  // Detaches from the store it listens to. In these tests the listener is declared after its
  // store, so it is destroyed first.
  ~CRecordingListener() override { setUpdateNotifier(nullptr, nullptr); }
  void onUpdate(CUpdateData const* data) override {
    // An update without data is recorded as a null sender, so the count still covers every update.
    senders.push_back(data ? data->sender : nullptr);
  }
  std::vector<void const*> senders;
};

// Points XDG_CONFIG_HOME into a private folder and empties the module path, so tests that want a
// module folder set one themselves. TearDown restores both variables and the module path, and
// unregisters each embedded resource a test added.
class AppData : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makePrivateFolder();
    config = root + "/config";
    computer = root + "/etc";
    fs::create_directories(config);
    savedHome = getenv("HOME");
    savedConfig = getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    savedModulePath = CSystem::AppModulePath;
    // Saved first, so TearDown can put back the value other tests rely on.
    CSystem::AppModulePath = CString();
  }
  void TearDown() override {
    setenv("HOME", savedHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    CSystem::AppModulePath = savedModulePath;
    // Registered defaults are global; erasing them by name keeps one test's defaults out of the
    // next.
    for (const std::string& name : resources) CResourceReader::MemoryResList.erase(cstr(name));
    fs::remove_all(root);
  }

  /// A store laid out as the local one, with its own prefix for embedded defaults and the
  /// computer-wide folder inside the test's folder.
  std::unique_ptr<CAppData> makeStore() {
    // The user and computer-wide folders are read below "Quenvar/Audio Plug-Ins/Kadrin/", the
    // module folder below "Kadrin/", and embedded defaults under "AppDataTest_" + key.
    auto store = std::make_unique<CAppData>(CString("Quenvar/Audio Plug-Ins/Kadrin/"), CString("Kadrin/"),
                                            CString("AppDataTest_"), CString());
    // The computer-wide folder is moved inside the test's folder, so the real system folder is
    // never read.
    store->setComputerPreferencesFolder(cstr(computer));
    return store;
  }
  std::string userFile(const std::string& key) const { return config + "/Quenvar/Audio Plug-Ins/Kadrin/" + key; }
  std::string computerFile(const std::string& key) const {
    return computer + "/Quenvar/Audio Plug-Ins/Kadrin/" + key;
  }
  /// Registers an embedded default "AppDataTest_" + key holding text.
  void embedDefault(const std::string& key, const std::string& text) {
    // The block is kept in blocks and its name in resources, and TearDown unregisters the resource
    // by that name.
    auto& block = blocks.emplace_back(blockOf(stringPayload(cstr(text)), Dstr));
    resources.push_back("AppDataTest_" + key);
    CResourceReader::registerResource(cstr(resources.back()), reinterpret_cast<const unsigned char*>(block.data()),
                                      int(block.size()));
  }
  // Returns the raw payload stored under key for the given tag. It is empty when there is no item
  // or the tag differs.
  static std::string read(CAppData& store, const char* key, int id, bool refresh) {
    CByteBuffer buffer;
    store.getData(key, buffer, id, refresh);
    return bytes(buffer);
  }
  static std::string text(const CString& s) { return utf8(s); }
  // Lists a folder's entries by name, which shows whether a write left a temporary file behind.
  std::vector<std::string> filesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }

  std::string root, config, computer, savedHome, savedConfig;
  CString savedModulePath;
  std::vector<std::string> resources;
  std::vector<std::string> blocks;
};

TEST_F(AppData, StoresLiveInTheMakersFoldersOfTheUsersConfig) {
  CAppDataGlobal global("Quenvar", "Audio Plug-Ins");
  CAppDataLocal local("Quenvar", "Audio Plug-Ins", "Kadrin");
  EXPECT_EQ(text(global.getString("k", "d")), "d");
  EXPECT_EQ(text(local.getString("k", "d")), "d");
  // The shared store stops at the maker and category folders; the local one adds its product
  // folder.
  EXPECT_EQ(text(global.getUserPath()), config + "/Quenvar/Audio Plug-Ins/");
  EXPECT_EQ(text(local.getUserPath()), config + "/Quenvar/Audio Plug-Ins/Kadrin/");
}

TEST_F(AppData, UserConfigDefaultsToDotConfigInHome) {
  // With XDG_CONFIG_HOME unset, the user folder falls back to HOME plus "/.config". The write
  // below makes the whole chain of folders there.
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", (root + "/home").c_str(), 1);
  CAppDataLocal local("Quenvar", "Audio Plug-Ins", "Kadrin");
  ASSERT_FALSE(local.setString("ui-scale", "1.5", nullptr));
  EXPECT_EQ(text(local.getUserPath()), root + "/home/.config/Quenvar/Audio Plug-Ins/Kadrin/");
  EXPECT_TRUE(fs::exists(root + "/home/.config/Quenvar/Audio Plug-Ins/Kadrin/ui-scale"));
}

TEST_F(AppData, ReadsUserThenComputerWideThenModuleFolderThenEmbeddedDefault) {
  CSystem::AppModulePath = cstr(root + "/module/");
  writeItemFile(userFile("key"), "user");
  writeItemFile(computerFile("key"), "computer");
  writeItemFile(root + "/module/Kadrin/key", "module");
  embedDefault("key", "default");

  struct Step {
    const char* expected;
    std::string removeAfter;
  };
  // Each step reads, then removes the file it expects. The next step therefore has to fall through
  // to the next place, ending at the embedded default.
  const Step steps[] = {
      {"user", userFile("key")},
      {"computer", computerFile("key")},
      {"module", root + "/module/Kadrin/key"},
      {"default", ""},
  };
  auto store = makeStore();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.expected);
    CByteBuffer buffer;
    // A refresh read on the one store must notice the removal made in the step before. The fresh
    // store checks the same thing from an empty cache.
    store->getData("key", buffer, Dstr, true);
    EXPECT_EQ(bytes(buffer), stringPayload(step.expected));
    auto fresh = makeStore();
    EXPECT_EQ(text(fresh->getString("key", "none")), step.expected);
    if (!step.removeAfter.empty()) fs::remove(step.removeAfter);
  }
}

TEST_F(AppData, FirstReadFindsAnItemOfAnyNameInEachPlace) {
  CSystem::AppModulePath = cstr(root + "/module/");
  // The keys include a name with non-ASCII bytes, one with two dots inside, one with a space, and
  // one equal to the product folder's name.
  const std::string keys[] = {"ui-scale", "caf\xC3\xA9", "a..b", "ui scale", "Kadrin"};
  const std::string places[] = {config + "/Quenvar/Audio Plug-Ins/Kadrin/", computer + "/Quenvar/Audio Plug-Ins/Kadrin/",
                                root + "/module/Kadrin/"};
  for (const std::string& place : places) {
    for (const std::string& key : keys) {
      SCOPED_TRACE(place + key);
      writeItemFile(place + key, "in " + place);
      auto store = makeStore();
      EXPECT_EQ(text(store->getString(cstr(key), "none")), "in " + place);
      // The folder listing is per name, so another key in the same folder still falls back to the
      // default.
      EXPECT_EQ(text(store->getString(cstr(key + "-other"), "none")), "none");
      fs::remove(place + key);
    }
  }
}

TEST_F(AppData, ItemFileAddedLaterIsFoundByARefreshRead) {
  CSystem::AppModulePath = cstr(root + "/module/");
  fs::create_directories(config + "/Quenvar/Audio Plug-Ins/Kadrin");
  struct Case {
    const char* key;
    std::string file;
  };
  const Case cases[] = {
      {"in-user", userFile("in-user")},
      {"in-computer", computerFile("in-computer")},
      {"in-module", root + "/module/Kadrin/in-module"},
  };
  auto store = makeStore();
  // The first read happens before any of the files exist.
  EXPECT_EQ(text(store->getString("first", "none")), "none");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    writeItemFile(c.file, c.key);
    // A refresh read finds a file added after the store's first look at its folder. The plain read
    // after it gets the same value.
    EXPECT_EQ(text(store->getString(c.key, "none", true)), c.key);
    EXPECT_EQ(text(store->getString(c.key, "none")), c.key);
  }
  // After a refresh a key's first read looks at the folders again.
  writeItemFile(userFile("added-after"), "added");
  // The refresh of "in-user" makes the first read of "added-after" look at the folders again.
  EXPECT_EQ(text(store->getString("in-user", "none", true)), "in-user");
  EXPECT_EQ(text(store->getString("added-after", "none")), "added");
}

TEST_F(AppData, WrittenItemIsReadBackByTheStoreAndItsPeers) {
  fs::create_directories(config + "/Quenvar/Audio Plug-Ins/Kadrin");
  auto writer = makeStore();
  auto peer = makeStore();
  // Both stores look at their folder before "k" exists.
  EXPECT_EQ(text(writer->getString("first", "none")), "none");
  EXPECT_EQ(text(peer->getString("first", "none")), "none");
  ASSERT_FALSE(writer->setString("k", "v", nullptr));
  EXPECT_EQ(text(writer->getString("k", "none")), "v");
  EXPECT_EQ(text(writer->getString("k", "none", true)), "v");
  // The peer never read the key: it finds the file its folder did not hold at first.
  EXPECT_EQ(text(peer->getString("k", "none")), "v");
  ASSERT_FALSE(peer->setString("j", "w", nullptr));
  // The writer never read "j"; it finds the file its peer wrote.
  EXPECT_EQ(text(writer->getString("j", "none")), "w");
}

TEST_F(AppData, FolderMissingUntilTheStoresOwnWriteIsLookedAtAgain) {
  auto store = makeStore();
  EXPECT_EQ(text(store->getString("first", "none")), "none");
  // The store's first read found the product folder missing; the write below makes it.
  ASSERT_FALSE(fs::exists(config + "/Quenvar/Audio Plug-Ins/Kadrin"));
  ASSERT_FALSE(store->setString("k", "v", nullptr));
  // Another process may fill the folder as soon as it is made.
  writeItemFile(userFile("other"), "theirs");
  // "other" came from outside the store, yet it is found: the folder the write made is read again.
  EXPECT_EQ(text(store->getString("other", "none")), "theirs");
  EXPECT_EQ(text(store->getString("k", "none")), "v");
  EXPECT_EQ(text(makeStore()->getString("k", "none")), "v");
}

TEST_F(AppData, ComputerWideItemIsReadUntilTheUserWritesOne) {
  // Only the computer-wide place holds the item at first.
  writeItemFile(computerFile("theme"), "Gray");
  auto store = makeStore();
  EXPECT_EQ(text(store->getString("theme", "")), "Gray");
  ASSERT_FALSE(store->setString("theme", "Military", nullptr));
  // The write goes to the user's folder, which is read first from then on, for this store and for
  // a new one.
  EXPECT_TRUE(fs::exists(userFile("theme")));
  EXPECT_EQ(text(store->getString("theme", "")), "Military");
  EXPECT_EQ(text(makeStore()->getString("theme", "")), "Military");
}

TEST_F(AppData, ValuesRoundTripAsDstrBlocks) {
  // The values cover empty text, non-ASCII bytes and a 3000-character value.
  const std::string values[] = {"", "1.0", "Gray", "caf\xC3\xA9", "\xE2\x82\xAC 40", std::string(3000, 'x')};
  auto store = makeStore();
  for (const std::string& value : values) {
    SCOPED_TRACE(value.substr(0, 20));
    ASSERT_FALSE(store->setString("value", cstr(value), nullptr));
    EXPECT_EQ(text(store->getString("value", "def")), value);
    EXPECT_EQ(text(makeStore()->getString("value", "def")), value);
    std::ifstream file(userFile("value"), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file holds exactly the block that blockOf builds from the text payload, with nothing
    // added.
    EXPECT_EQ(content, blockOf(stringPayload(cstr(value)), Dstr));
  }
}

TEST_F(AppData, KeyWithoutItemReadsEmptyAndGivesTheDefault) {
  auto store = makeStore();
  // With no item in any place, both a plain and a refresh read give empty bytes.
  EXPECT_EQ(read(*store, "nothing", Dstr, false), "");
  EXPECT_EQ(read(*store, "nothing", Dstr, true), "");
  EXPECT_EQ(text(store->getString("nothing", "40")), "40");
}

TEST_F(AppData, ItemOfAnotherIdReadsEmptyFromCacheAndFile) {
  auto store = makeStore();
  ASSERT_FALSE(store->setString("k", "v", nullptr));
  // The item was written as Dstr. Read as Adat it is empty, both from this store's cache and from
  // a new store that has to read the file.
  EXPECT_EQ(read(*store, "k", Adat, false), "");
  EXPECT_EQ(read(*makeStore(), "k", Adat, false), "");
  EXPECT_EQ(read(*store, "k", Dstr, false), stringPayload("v"));
}

TEST_F(AppData, RefreshKeepsTheCachedItemWhenTheFileBecomesUnreadable) {
  auto store = makeStore();
  ASSERT_FALSE(store->setString("k", "v", nullptr));
  std::ofstream(userFile("k"), std::ios::binary | std::ios::trunc) << "damaged";
  // The refresh keeps the cached "v" rather than dropping it. A new store has nothing cached and
  // reads empty.
  EXPECT_EQ(read(*store, "k", Dstr, true), stringPayload("v"));
  EXPECT_EQ(read(*makeStore(), "k", Dstr, true), "");
}

struct DamageCase {
  const char* name;
  std::string (*damage)(const std::string& block);
};

TEST_F(AppData, DamagedItemIsLoggedLeftInPlaceAndTheCachedValueKept) {
  const DamageCase cases[] = {
      {"empty", [](const std::string&) { return std::string(); }},
      {"cut in the header", [](const std::string& b) { return b.substr(0, 6); }},
      {"cut in the stream", [](const std::string& b) { return b.substr(0, b.size() - 3); }},
      {"size check broken", [](const std::string& b) { std::string d = b; d[9] ^= 0x40; return d; }},
      {"stream byte flipped", [](const std::string& b) { std::string d = b; d[d.size() - 6] ^= 0x01; return d; }},
      {"not a block", [](const std::string&) { return std::string("damaged"); }},
      {"header alone claiming 2 GB", [](const std::string& b) {
         // Size 0x7FFFFFF0 with its valid checksum, and no payload.
         std::string d = b.substr(0, 12);
         // Bytes 4 to 7 hold the size and bytes 8 to 11 its Adler-32 checksum, each least
         // significant byte first. adler32(0, nullptr, 0) gives the checksum's starting value.
         const unsigned char size[4] = {0xF0, 0xFF, 0xFF, 0x7F};
         const uLong check = adler32(adler32(0, nullptr, 0), size, 4);
         for (int i = 0; i < 4; ++i) {
           d[std::size_t(4 + i)] = char(size[i]);
           d[std::size_t(8 + i)] = char((check >> (8 * i)) & 0xFF);
         }
         return d;
       }},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = makeStore();
    ASSERT_FALSE(store->setString("k", "old", nullptr));
    // Each case damages the block the store itself wrote for "old".
    const std::string damaged = c.damage(blockOf(stringPayload("old"), Dstr));
    std::ofstream(userFile("k"), std::ios::binary | std::ios::trunc) << damaged;

    CConsoleCapture capture;
    EXPECT_EQ(read(*store, "k", Dstr, true), stringPayload("old")) << "the value read before stays";
    // A new store has no cached value, so the damaged file leaves it with the default.
    EXPECT_EQ(text(makeStore()->getString("k", "def")), "def");
    std::string log;
    for (int i = 0; i < capture.getLineCount(); ++i) log += text(capture.getLine(i)) + "\n";
    const std::string record = "Unable to read the settings item '" + userFile("k") + "'.";
    std::size_t first = log.find(record);
    ASSERT_NE(first, std::string::npos) << log;
    // The refresh on the old store and the new store's read each log the record once, so it
    // appears twice.
    EXPECT_NE(log.find(record, first + 1), std::string::npos) << "both reads are recorded\n" << log;

    std::ifstream file(userFile("k"), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, damaged) << "a read never changes the file";
  }
}

TEST_F(AppData, TextItemCutShortReadsAsEmptyText) {
  auto store = makeStore();
  CByteBuffer payload;
  // The first four bytes give a length of 5, least significant byte first, but only two characters
  // follow. setData stores the payload as given, so the read meets a cut-short text.
  fill(payload, std::string("\x05\x00\x00\x00" "ab", 6));
  ASSERT_FALSE(store->setData("k", payload, nullptr, Dstr));
  EXPECT_EQ(text(store->getString("k", "def")), "");
}

TEST_F(AppData, EmbeddedDefaultOfTheLocalStore) {
  CAppDataLocal local("Quenvar", "Audio Plug-Ins", "Kadrin");
  // The local store's embedded defaults are named "AppDataLocal_" + key.
  local.setComputerPreferencesFolder(cstr(computer));
  const std::string block = blockOf(stringPayload("Gray"), Dstr);
  resources.push_back("AppDataLocal_test-scheme-name");
  CResourceReader::registerResource(cstr(resources.back()), reinterpret_cast<const unsigned char*>(block.data()),
                                    int(block.size()));
  EXPECT_EQ(text(local.getString("test-scheme-name", "")), "Gray");
}

/// A store of the maker's folders, the places it reads in order, and its embedded default's name.
struct NamedStoreCase {
  const char* name;
  std::function<std::unique_ptr<CAppData>()> make;
  const char* folder;        // below a Preferences folder
  const char* moduleFolder;  // below the module's folder
  const char* defaultName;   // of the key "k"
};

TEST_F(AppData, StoresNamedByTheMakerReadTheirPlacesInOrder) {
  // The stores put their folder names together on first use, from names copied when they were
  // built: the texts given may be gone by then.
  const NamedStoreCase cases[] = {
      {"shared", [] { return std::make_unique<CAppDataGlobal>(std::string("Quenvar").c_str(), "Audio Plug-Ins"); },
       "Quenvar/Audio Plug-Ins/", "", "AppDataGlobal_k"},
      {"own",
       [] { return std::make_unique<CAppDataLocal>("Quenvar", std::string("Audio Plug-Ins").c_str(), "Kadrin"); },
       "Quenvar/Audio Plug-Ins/Kadrin/", "Kadrin/", "AppDataLocal_k"},
  };
  CSystem::AppModulePath = cstr(root + "/module/");
  for (const NamedStoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file holds its own path as its value, so the value read shows which place answered.
    const std::string places[] = {config + "/" + c.folder + "k", computer + "/" + c.folder + "k",
                                  root + "/module/" + c.moduleFolder + "k"};
    for (const std::string& place : places) writeItemFile(place, place);
    const std::string block = blockOf(stringPayload("default"), Dstr);
    resources.push_back(c.defaultName);
    CResourceReader::registerResource(cstr(resources.back()), reinterpret_cast<const unsigned char*>(block.data()),
                                      int(block.size()));
    // A new store per place, after the place read before it was removed, shows the order: user,
    // then computer-wide, then module.
    for (const std::string& place : places) {
      auto store = c.make();
      store->setComputerPreferencesFolder(cstr(computer));
      EXPECT_EQ(text(store->getString("k", "none")), place);
      EXPECT_EQ(text(store->getUserPath()), config + "/" + c.folder);
      fs::remove(place);
    }
    auto store = c.make();
    // With all three files gone, only the embedded default is left.
    EXPECT_EQ(text(store->getString("k", "none")), "default");
  }
}

TEST_F(AppData, FirstUsesOnTwoThreadsAtOnceFindTheSameFolder) {
  writeItemFile(config + "/Quenvar/Audio Plug-Ins/Kadrin/k", "user");
  for (int round = 0; round < 20; ++round) {
    // A new store each round makes both threads' reads its first use, racing to build the folder
    // names.
    CAppDataLocal local("Quenvar", "Audio Plug-Ins", "Kadrin");
    std::string seen[2];
    std::thread other([&] { seen[1] = text(local.getString("k", "none")); });
    seen[0] = text(local.getString("k", "none"));
    other.join();
    EXPECT_EQ(seen[0], "user");
    EXPECT_EQ(seen[1], "user");
    EXPECT_EQ(text(local.getUserPath()), config + "/Quenvar/Audio Plug-Ins/Kadrin/");
  }
}

/// Runs read on a thread of its own and waits for it; should it wait on one of fifos (a plain
/// open of a FIFO waits for a writer), each gets a writer for a moment, so that the test ends
/// and fails instead of hanging.
bool readsWithoutWaiting(const std::function<void()>& read, const std::vector<std::string>& fifos) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    read();
    done = true;
  });
  // Waits up to 3000 × 10 ms, 30 seconds, for the read to end on its own. Only that outcome counts
  // as finished.
  for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool finished = done;
  while (!done) {
    for (const std::string& fifo : fifos) {
      // Opening a FIFO read-write without blocking gives a reader stuck in its open a writer.
      // Closing it again lets that reader see the end.
      const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      if (fd != -1) ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  return finished;
}

TEST_F(AppData, DefaultsComeOnlyFromTheModulesEmbeddedResources) {
  // Whatever lies in the host's working folder under a default's name is never read: a file
  // (a planted default preset) and a FIFO, without a writer or with one offering an item.
  const fs::path previous = fs::current_path();
  const std::string work = root + "/work/";
  fs::create_directories(work);
  writeItemFile(work + "AppDataTest_from-file", "file");
  writeItemFile(work + "AppDataLocal_default-preset", "planted preset");
  writeItemFile(work + "AppDataGlobal_frames-per-second", "1");
  ASSERT_EQ(::mkfifo((work + "AppDataLocal_ui-scale").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((work + "AppDataTest_fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((work + "AppDataTest_fed-fifo").c_str(), 0600), 0);
  // A writer holds the last one open with an item in it, so a read of it would not wait.
  const int feeder = ::open((work + "AppDataTest_fed-fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_NE(feeder, -1);
  const std::string fed = blockOf(stringPayload("fed"), Dstr);
  // The whole block sits in the FIFO's buffer, held open by feeder, so reading it would return at
  // once.
  ASSERT_EQ(::write(feeder, fed.data(), fed.size()), ssize_t(fed.size()));
  embedDefault("embedded", "embedded");

  // The working folder is changed only around the reads and put back before any check, so a failed
  // check does not leave it changed.
  fs::current_path(work);
  std::vector<std::string> seen;
  const bool finished = readsWithoutWaiting(
      [&] {
        auto store = makeStore();
        for (const char* key : {"from-file", "fifo", "fed-fifo", "embedded"})
          seen.push_back(text(store->getString(key, "none")));
        // The module's own stores, as start-up and a new instance read them.
        seen.push_back(text(AppDataLocal.getString("default-preset", "none", true)));
        seen.push_back(text(AppDataLocal.getString("ui-scale", "none", true)));
        seen.push_back(text(AppDataGlobal.getString("frames-per-second", "none", true)));
      },
      {work + "AppDataLocal_ui-scale", work + "AppDataTest_fifo"});
  fs::current_path(previous);
  ::close(feeder);
  EXPECT_TRUE(finished) << "a read waited on a FIFO in the working folder";
  // Only the embedded default is found. The files, the FIFOs and the planted names for the
  // module's own stores all give the fallback.
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "none", "none", "embedded", "none", "none", "none"}));
}

TEST_F(AppData, WhatIsNoRegularFileInAFolderIsPassedByWithoutWaiting) {
  // The user's folder holds something else of the key's name; the computer-wide one the item.
  writeItemFile(computerFile("k"), "computer");
  fs::create_directories(fs::path(userFile("k")).parent_path());
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& path) { fs::create_directories(path); }},
      {"a device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
      {"a link to a FIFO", [&](const std::string& path) {
         ASSERT_EQ(::mkfifo((root + "/elsewhere").c_str(), 0600), 0);
         fs::create_symlink(root + "/elsewhere", path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The item lies in the computer-wide place, so finding "computer" shows the odd entry is
    // passed by and the search goes on.
    c.make(userFile("k"));
    std::string found, log;
    const bool finished = readsWithoutWaiting(
        [&] {
          CConsoleCapture capture;
          found = text(makeStore()->getString("k", "none"));
          for (int i = 0; i < capture.getLineCount(); ++i) log += text(capture.getLine(i)) + "\n";
        },
        {userFile("k"), root + "/elsewhere"});
    EXPECT_TRUE(finished) << "the read waited";
    EXPECT_EQ(found, "computer");
    EXPECT_NE(log.find("The settings item '" + userFile("k") + "' is not a file; it is passed by."), std::string::npos)
        << log;
    // Each case makes something different at the same path, so the last one is cleared first.
    fs::remove_all(userFile("k"));
    fs::remove(root + "/elsewhere");
  }
}

TEST_F(AppData, AnItemBeyondTheBoundIsRefusedAtOnceWithBoundedMemory) {
  // The store decides at the first place that holds a file: the item there is refused with a
  // record, the computer-wide one not looked for, and nothing is allocated for its size.
  writeItemFile(computerFile("k"), "computer");
  fs::create_directories(fs::path(userFile("k")).parent_path());
  const std::string path = userFile("k");
  const struct {
    const char* what;
    std::function<void()> make;
    std::string record;
  } cases[] = {
      {"a file larger than the bound",
       [&] {
         // Sparse: as large as claimed without taking the disk.
         fs::remove(path);
         std::ofstream(path, std::ios::binary) << blockOf(stringPayload("large"), Dstr);
         // resize_file makes the file one byte past MaxItemFileBytes; the bytes beyond the block
         // are a hole that takes no disk.
         fs::resize_file(path, std::uintmax_t(CAppData::MaxItemFileBytes) + 1);
       },
       "The settings item '" + path + "' is larger than " + std::to_string(CAppData::MaxItemFileBytes) +
           " bytes; it is not read."},
      {"a megabyte claiming the gigabyte it inflates to",
       [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << zeroInflatingBlock(Dstr, 1u << 30, 1024); },
       "Compressed data of 1073741824 bytes is larger than the " + std::to_string(CAppData::MaxItemBytes) +
           " bytes allowed here."},
      {"a megabyte claiming a kilobyte and inflating to a gigabyte",
       [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << zeroInflatingBlock(Dstr, 1024, 1024); },
       "The compressed data goes on beyond " + std::to_string(CAppData::MaxItemBytes - 1024) + " bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    std::string found, log;
    {
      CConsoleCapture capture;
      {
        std::optional<CAddressSpaceLimit> limit;
        // When supported, the address space is held to 8 << 20 bytes, 8 MiB, during the read only.
        // Memory sized by a claimed gigabyte could not be allocated.
        if (CAddressSpaceLimit::supported()) limit.emplace(8 << 20);
        found = text(makeStore()->getString("k", "none"));
      }
      // The log is collected after the limit is lifted.
      for (int i = 0; i < capture.getLineCount(); ++i) log += text(capture.getLine(i)) + "\n";
    }
    EXPECT_EQ(found, "none");
    EXPECT_NE(log.find(c.record), std::string::npos) << log;
  }
}

TEST_F(AppData, FiltersNumberKeysInOrderOfFirstUse) {
  auto store = makeStore();
  const CString a("a"), b("b");
  // Keys are numbered from 1 in order of first use. A repeated key keeps its number, and a null
  // key is 0.
  EXPECT_EQ(store->getFilter(&a), 1);
  EXPECT_EQ(store->getFilter(&b), 2);
  EXPECT_EQ(store->getFilter(&a), 1);
  EXPECT_EQ(store->getFilter(nullptr), 0);
}

TEST_F(AppData, ListenerHearsOnlyItsKeyWithTheWritersSender) {
  auto store = makeStore();
  CRecordingListener listener;
  const CString key("a");
  listener.setUpdateNotifier(store.get(), &key);
  // The address of writer is the sender passed on to listeners as it is.
  int writer = 0;
  ASSERT_FALSE(store->setString("b", "1", &writer));
  // A write to "b" reaches no listener of "a".
  EXPECT_TRUE(listener.senders.empty());
  ASSERT_FALSE(store->setString("a", "1", &writer));
  ASSERT_EQ(listener.senders.size(), 1u);
  EXPECT_EQ(listener.senders[0], &writer);
}

TEST_F(AppData, TwoStoresOfOneFolderSeeEachOthersWrites) {
  auto first = makeStore();
  auto second = makeStore();
  CAppDataGlobal other("Quenvar", "Audio Plug-Ins");  // another folder
  // second reads "fps" first and gets the fallback, before first writes.
  EXPECT_EQ(text(second->getString("fps", "40")), "40");
  EXPECT_EQ(text(other.getString("fps", "40")), "40");
  CRecordingListener listener, otherListener;
  const CString key("fps");
  listener.setUpdateNotifier(second.get(), &key);
  otherListener.setUpdateNotifier(&other, &key);

  int writer = 0;
  // A write through one store of the folder notifies a listener of another store of that folder,
  // with the writer's sender, and that store then reads the new value.
  ASSERT_FALSE(first->setString("fps", "60", &writer));
  ASSERT_EQ(listener.senders.size(), 1u);
  EXPECT_EQ(listener.senders[0], &writer);
  EXPECT_EQ(text(second->getString("fps", "40")), "60");
  // The shared store reads another folder, so its listener hears nothing.
  EXPECT_TRUE(otherListener.senders.empty());

  ASSERT_FALSE(second->setString("fps", "25", nullptr));
  EXPECT_EQ(text(first->getString("fps", "40")), "25");
}

struct KeyCase {
  std::string key;
  bool valid;
};

TEST_F(AppData, KeysWithPathSyntaxAreRejected) {
  const KeyCase cases[] = {
      {"frames-per-second", true}, {"a..b", true},     {"ui scale", true},      {"", false},
      {".", false},                {"..", false},      {"../outside", false},   {"a/b", false},
      {"/etc/passwd", false},      {"a\\b", false},    {".hidden", false},      {"a\nb", false},
  };
  auto store = makeStore();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    const CString key = cstr(c.key);
    EXPECT_EQ(CAppData::isValidKey(key), c.valid);
    // A refused key gives an error from setString, and its text names the invalid key.
    CErrorCode err = store->setString(key, "v", nullptr);
    EXPECT_EQ(bool(err), !c.valid);
    if (err) {
      EXPECT_NE(text(err->getLines()).find("Invalid settings key"), std::string::npos);
    }
    CConsoleCapture capture;
    // Reading with a refused key logs a line and gives the default; a valid key logs nothing.
    EXPECT_EQ(text(store->getString(key, "def")), c.valid ? "v" : "def");
    EXPECT_EQ(capture.getLineCount() > 0, !c.valid);
  }
  // "../outside" made no file outside the product folder.
  EXPECT_FALSE(fs::exists(config + "/Quenvar/Audio Plug-Ins/outside"));
}

TEST_F(AppData, KeyHoldingAZeroCharacterIsRejected) {
  // As a file name it would be cut at the zero and name another item.
  CString key("a");
  // Appending a zero character makes the key three characters long.
  key += 0;
  key += "b";
  ASSERT_EQ(key.getLength(), 3);
  EXPECT_FALSE(CAppData::isValidKey(key));
  auto store = makeStore();
  // The error is truthy, and no file named by the part before the zero is made.
  EXPECT_TRUE(store->setString(key, "v", nullptr));
  EXPECT_FALSE(fs::exists(config + "/Quenvar/Audio Plug-Ins/Kadrin/a"));
}

TEST_F(AppData, FailedWriteKeepsTheOldValueAndTellsNobody) {
  auto store = makeStore();
  ASSERT_FALSE(store->setString("k", "old", nullptr));
  CRecordingListener listener;
  const CString key("k");
  listener.setUpdateNotifier(store.get(), &key);

  std::string large(5000, 0);
  // Fills 5000 bytes with a varying pattern, so compression leaves a block larger than the 16-byte
  // limit below.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = char((i * 7919u) >> 3);
  CErrorCode err;
  {
    // The file size limit holds only for this write; later reads and writes are unaffected.
    const CFileSizeLimit limit(16);
    err = store->setString("k", cstr(large), nullptr);
  }
  ASSERT_TRUE(err);
  // The failure happens while writing the temporary file, a name starting ".tmp-" in the product
  // folder.
  EXPECT_NE(text(err->getLines()).find("Kadrin/.tmp-"), std::string::npos) << text(err->getLines());
  EXPECT_TRUE(listener.senders.empty());
  EXPECT_EQ(text(store->getString("k", "")), "old");
  EXPECT_EQ(read(*store, "k", Dstr, true), stringPayload("old"));
  EXPECT_EQ(text(makeStore()->getString("k", "")), "old");
  // The temporary file is removed after the failure; only the item remains.
  EXPECT_EQ(filesIn(config + "/Quenvar/Audio Plug-Ins/Kadrin"), std::vector<std::string>{"k"});
}

TEST_F(AppData, WriteInterruptedBeforeTheRenameLeavesTheOldValue) {
  auto store = makeStore();
  ASSERT_FALSE(store->setString("k", "old", nullptr));
  // What a write cut off by a crash leaves behind: a partial hidden file beside the item.
  const std::string partial = blockOf(stringPayload("new"), Dstr).substr(0, 10);
  // The partial file has a hidden ".tmp-" name, not the key's, so it never stands in for the item.
  std::ofstream(userFile(".tmp-1a2b3c4d"), std::ios::binary) << partial;
  EXPECT_EQ(text(makeStore()->getString("k", "")), "old");
}

TEST_F(AppData, FolderThatCannotBeMadeFailsWritesButNotReads) {
  std::ofstream(root + "/plain-file") << "x";
  // XDG_CONFIG_HOME names a plain file, so no settings folder can be made below it.
  setenv("XDG_CONFIG_HOME", (root + "/plain-file").c_str(), 1);
  embedDefault("k", "default");
  auto store = makeStore();
  CRecordingListener listener;
  const CString key("k");
  listener.setUpdateNotifier(store.get(), &key);
  CErrorCode err = store->setString("k", "v", nullptr);
  ASSERT_TRUE(err);
  EXPECT_NE(text(err->getLines()).find("Unable to create the settings folder"), std::string::npos);
  EXPECT_TRUE(listener.senders.empty());
  // The failed write cached nothing, so the read falls through to the embedded default.
  EXPECT_EQ(text(store->getString("k", "")), "default");
}

TEST_F(AppData, FolderMadeByAnotherProcessIsUsed) {
  // The product folder exists before the store's first write, and that write uses it.
  fs::create_directories(config + "/Quenvar/Audio Plug-Ins/Kadrin");
  auto store = makeStore();
  ASSERT_FALSE(store->setString("k", "v", nullptr));
  EXPECT_EQ(text(makeStore()->getString("k", "")), "v");
}

}  // namespace
}  // namespace qen::test
