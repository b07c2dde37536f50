/*
 * Tests CApplication start-up and shutdown. init registers the creator rows and the embedded
 * resource blocks, loads the shared tree from "SharedData.xml" into CObject::SharedObject and
 * reads its project object, and release logs the finalizing line. The fixture empties the shared
 * tree and creator table around every test, restores the module name and path, and registers the
 * embedded resources again, so tests that pass their own tables do not affect the next test.
 * Console output is captured and searched line by line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CApplication.h"
#include "Core/CConsoleCapture.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "TreeDump.h"

namespace qen {
namespace {

// Goes through the ASCII form of the CString, so assertions can compare against plain literals and
// stream the result.
std::string text(const CString& s) { return reinterpret_cast<const char*>(s.convertToASCII().narrowData()); }

/// Every test starts without registries or shared tree and leaves none behind; the module
/// paths and the embedded resources are put back as they were.
class Application : public ::testing::Test {
 protected:
  // Clears on entry as well, so a test starts without a shared tree or registered creators even if
  // an earlier test left them behind.
  void SetUp() override { clean(); }
  void TearDown() override {
    clean();
    CSystem::AppModuleName = savedName;
    CSystem::AppModulePath = savedPath;
    // Walks the embedded resource rows up to the row whose data is null, so the next test finds
    // every embedded block registered again, whatever tables this test passed to init.
    for (const auto* row = CApplication::Resources; row->data; ++row)
      CResourceReader::registerResourceBlock(CString(row->name), row->data);
  }
  // Dropping the shared tree before the creator table matters: a second init would otherwise fail
  // on the existing shared object or on creator tags that are already registered.
  static void clean() {
    CObject::SharedObject.reset();
    CObject::Creators.clear();  // the handler tables belong to CApplication::ObjectHandlers
  }
  // True when any captured console line contains part as a substring, so the time appended to a
  // logged line does not break the match.
  bool logged(const std::string& part) const {
    for (int i = 0; i < log.getLineCount(); ++i)
      if (text(log.getLine(i)).find(part) != std::string::npos) return true;
    return false;
  }
  // Yields empty text for an unset error, so it can be streamed after any assertion without
  // dereferencing a missing error.
  static std::string lines(const CErrorCode& err) { return err ? text(err->getLines()) : std::string(); }

  CConsoleCapture log;
  // These are read when the fixture is constructed, before SetUp and before any test overwrites
  // them, so TearDown can put them back.
  const CString savedName = CSystem::AppModuleName, savedPath = CSystem::AppModulePath;
};

/// A resource block: 32-bit little-endian count, then the bytes.
std::vector<unsigned char> block(const std::vector<unsigned char>& bytes) {
  // Example: the bytes {1,2,3} give {3,0,0,0,1,2,3}.
  std::vector<unsigned char> out;
  const auto n = std::uint32_t(bytes.size());
  // The shifts 0, 8, 16 and 24 emit the count's low byte first.
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(n >> (8 * i)));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// The module name and path are emptied first, so init itself must fill them in again from the
// running module.
TEST_F(Application, InitAndReleaseRunWithTheEmbeddedSharedTree) {
  CSystem::AppModuleName = CString();
  CSystem::AppModulePath = CString();
  auto* app = new CApplication;
  CErrorCode err = app->init();
  ASSERT_FALSE(err) << lines(err);
  EXPECT_TRUE(logged("Initializing application..."));
  EXPECT_TRUE(logged("loadXMLData \"SharedData.xml\" init time: "));

  ASSERT_TRUE(CObject::SharedObject.get());
  CObject* project = CObject::SharedObject->findObject("shared::project");
  ASSERT_TRUE(project);
  EXPECT_EQ(text(project->getStringAttribute("app-name")), "Kadrin");
  EXPECT_EQ(text(project->getStringAttribute("app-vendor")), "Quenvar");
  EXPECT_EQ(text(project->getStringAttribute("app-version")), "2.7");
  EXPECT_EQ(text(CObject::SharedObject->findObject("shared::whatsnew")->getStringAttribute("date")), "07-feb-2015");
  int rows = 0;
  // Counts the rows up to the one with a null create and checks that each row's tag was
  // registered; the count comparison then shows init registered no tags beyond the table.
  for (const auto* row = CApplication::Creators; row->create; ++row, ++rows)
    EXPECT_NE(CObject::Creators.find(row->tag), CObject::Creators.end()) << row->tag;
  EXPECT_EQ(CObject::Creators.count, rows);
  EXPECT_NE(CObject::Creators.find("core:object"), CObject::Creators.end());
  EXPECT_NE(CResourceReader::MemoryResList.find("SharedData.xml"), CResourceReader::MemoryResList.end());
  // The module tells its own place: the bundle is the folder three levels up from its file.
  EXPECT_FALSE(CSystem::AppModuleName.isEmpty());
  // The module path must equal the module name up to and including its last slash; for example,
  // "/a/b/tool" gives "/a/b/".
  EXPECT_EQ(text(CSystem::AppModulePath), text(CSystem::AppModuleName.substr(0, CSystem::AppModuleName.rfindChar('/', -1) + 1)));

  app->release();
  EXPECT_TRUE(logged("Finalizing application..."));
}

// The first init takes the tables explicitly and yields a reference dump; the second, default init
// must reach the same dump after its parts are looked at.
TEST_F(Application, TheInterfacePartsComeOutAsIfBuiltAtStartUp) {
  auto* app = new CApplication;
  ASSERT_FALSE(app->init(CApplication::Creators, CApplication::Resources, nullptr));
  const std::string whole = test::dumpTree(*CObject::SharedObject.get());
  app->release();
  // Clearing is needed here because a second init would meet an existing shared object and creator
  // tags that are already registered.
  clean();

  app = new CApplication;
  ASSERT_FALSE(app->init());
  CObject* shared = CObject::SharedObject.get();
  // The parts' own objects and attributes are there from the start; what lies below them is
  // made when it is first looked at.
  CObject* images = shared->findObject("shared::is");
  ASSERT_TRUE(images);
  // The naming generation serves as a change counter: reading an attribute of whatsnew must leave
  // it as it is, while looking below shared::is must change it.
  const std::uint64_t before = CObject::getNamingGeneration();
  EXPECT_EQ(text(shared->findObject("shared::whatsnew")->getStringAttribute("version")), "2.7");
  EXPECT_EQ(CObject::getNamingGeneration(), before) << "nothing was built yet";
  EXPECT_TRUE(shared->findObject("shared::is.knob"));
  EXPECT_NE(CObject::getNamingGeneration(), before);
  EXPECT_EQ(test::dumpTree(*shared), whole);
  app->release();
}

TEST_F(Application, TheProjectCarriesWhatStartUpAndTheHostBindingRead) {
  auto* app = new CApplication;
  CErrorCode err = app->init();
  ASSERT_FALSE(err) << lines(err);
  CObject* project = CObject::SharedObject->findObject("shared::project");
  ASSERT_TRUE(project);
  // Each row names a project attribute and what its text must satisfy.
  struct Case {
    const char* name;
    const char* value;  // null: any text of the given length
    int length;         // 0: any non-empty text
  };
  const Case cases[] = {
      {"bundle-id", nullptr, 0},
      {"plugin-uuid", nullptr, 36},
      {"app-name", "Kadrin", 0},
      {"app-name-concat", "Kadrin", 0},
      {"app-vendor", "Quenvar", 0},
      {"app-vendor-url", nullptr, 0},
      {"app-vendor-email", nullptr, 0},
      {"app-version", "2.7", 0},
      {"plugin-code", nullptr, 4},
      {"plugin-category-vst3", "Fx|Tools", 0},
      {"plugin-intchannel-count", "8", 0},
      {"plugin-group-count", "8", 0},
      {"plugin-tail", "0.0", 0},
      {"auto-oversampling-rtmode", "1", 0},
      {"is-viz-always-active", "true", 0},
      {"window-width", "446", 0},
      {"window-height", "163", 0},
      {"use-mid-side", "true", 0},
      {"use-new-palette", "true", 0},
  };
  // Every attribute must be non-empty; the exact value and the length are checked only where the
  // row gives them. For example, plugin-uuid must have 36 characters and plugin-code 4.
  for (const Case& c : cases) {
    const std::string value = text(project->getStringAttribute(c.name));
    if (c.value) {
      EXPECT_EQ(value, c.value) << c.name;
    }
    if (c.length) {
      EXPECT_EQ(value.size(), std::size_t(c.length)) << c.name;
    }
    EXPECT_FALSE(value.empty()) << c.name;
  }
  for (const char* off : {"use-host-bpm", "use-host-recording", "use-window-resizing", "use-sidechain", "use-routing"})
    EXPECT_FALSE(project->getBoolAttribute(off)) << off;
  // findAttribute tests presence alone, so these attributes must be missing entirely, not merely
  // false.
  for (const char* absent : {"min-window-width", "min-window-height"})
    EXPECT_FALSE(project->findAttribute(absent)) << absent;
  app->release();
}

// Reads the raw "SharedData.xml" resource, registering the embedded rows first when no earlier
// init has done so.
TEST_F(Application, EmbeddedSharedDataBeginsWithTheVersionHistory) {
  auto it = CResourceReader::MemoryResList.find("SharedData.xml");
  if (it == CResourceReader::MemoryResList.end()) {
    for (const auto* row = CApplication::Resources; row->data; ++row)
      CResourceReader::registerResourceBlock(CString(row->name), row->data);
    it = CResourceReader::MemoryResList.find("SharedData.xml");
  }
  ASSERT_NE(it, CResourceReader::MemoryResList.end());
  const unsigned char* data = it.value().data;
  // Reads a little-endian 32-bit word at byte offset at. The test treats the word at 4 as the
  // tree's offset from data+8, and the words from 8 on as string offsets from data+8.
  auto word = [&](std::size_t at) { return std::uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24); };
  const char* strings[] = {"",  "core:object", "whatsnew", "version", "2.7", "date", "07-feb-2015",
                           "p", "content",     "value",    "Added VST3 support."};
  for (std::uint32_t i = 0; i < std::size(strings); ++i)
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 8 + word(8 + 4 * i)), strings[i]) << i;
  const unsigned char* tree = data + 8 + word(4);
  // The test compares the first seven tree bytes, skips the next two, and then compares 44 bytes.
  const std::vector<unsigned char> head(tree, tree + 7), expectedHead = {0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(head, expectedHead) << "tag word 0, ordinary root without attributes";
  const std::vector<unsigned char> rest(tree + 9, tree + 9 + 44), expectedRest = {
      0x01, 0x00, 0x02, 0x00,                                                          // whatsnew
      0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00,                // version, date
      0x08, 0x00,                                                                      // 8 children
      0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,                            // p
      0x08, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x09, 0x00, 0x0a, 0x00, 0x00, 0x00,    // content
      0x01, 0x00, 0x07, 0x00, 0x00};                                                   // next p
  EXPECT_EQ(rest, expectedRest);
}

// The creator table repeats "core:object" in its third row. Init must stop there: "test:a", which
// comes before it, stays registered; "test:b" is never registered; the resource block is never
// registered; and no shared tree is made.
TEST_F(Application, ARepeatedTagEndsInit) {
  const std::vector<unsigned char> resource = block({1, 2, 3});
  const CApplication::CCreatorRow creators[] = {
      {"core:object", &CObject::create, &CObject::registerHandlers},
      {"test:a", &CObject::create, &CObject::registerHandlers},
      {"core:object", &CObject::create, &CObject::registerHandlers},
      {"test:b", &CObject::create, &CObject::registerHandlers},
      {nullptr, nullptr, nullptr},
  };
  const CApplication::CResourceRow resources[] = {{resource.data(), "test-after-duplicate"}, {nullptr, nullptr}};
  auto* app = new CApplication;
  CErrorCode err = app->init(creators, resources);
  ASSERT_TRUE(err);
  const std::string all = lines(err);
  EXPECT_EQ(all.substr(0, all.find('\n')), "Creator for 'core:object' has already been registered.");
  // The " // " separator would mark an object context in the error text; a registration failure
  // has none.
  EXPECT_EQ(all.find(" // "), std::string::npos) << "no object context: " << all;
  EXPECT_NE(CObject::Creators.find("test:a"), CObject::Creators.end());
  EXPECT_EQ(CObject::Creators.find("test:b"), CObject::Creators.end());
  EXPECT_EQ(CResourceReader::MemoryResList.find("test-after-duplicate"), CResourceReader::MemoryResList.end());
  EXPECT_FALSE(CObject::SharedObject.get());
  app->release();
}

// A tree without shared::project is only logged, and init still succeeds. The module name set
// before init stays untouched.
TEST_F(Application, ASharedTreeWithoutProjectIsLoggedAndInitSucceeds) {
  // A document whose root has no children: 1 string (""), then the tree.
  const std::vector<unsigned char> doc = {1, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<unsigned char> resource = block(doc);
  const CApplication::CCreatorRow creators[] = {{"core:object", &CObject::create, &CObject::registerHandlers},
                                                {nullptr, nullptr, nullptr}};
  const CApplication::CResourceRow resources[] = {{resource.data(), "SharedData.xml"}, {nullptr, nullptr}};
  CSystem::AppModuleName = "unchanged";
  auto* app = new CApplication;
  CErrorCode err = app->init(creators, resources);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_TRUE(logged("Unable to find object 'shared::project'"));
  EXPECT_TRUE(CObject::SharedObject.get());
  EXPECT_EQ(text(CSystem::AppModuleName), "unchanged");
  app->release();
}

TEST_F(Application, OnlyOneSharedObjectExists) {
  // The default handlers are registered by hand, since no init runs in this test.
  CObject::registerHandlers(CObject::DefHandlers);
  // With an empty name, the first call still leaves a shared object behind, but it reports an
  // error because the tree has no project. The second call then fails because a shared object
  // exists.
  ASSERT_TRUE(isError(CApplication::initSharedObject(CString()))) << "an empty tree has no project";
  CErrorCode err = CApplication::initSharedObject(CString());
  ASSERT_TRUE(err);
  EXPECT_EQ(lines(err).substr(0, lines(err).find('\n')), "Shared object already exists.");
}

// Without a shared object, initRootObject fails and leaves root null.
TEST_F(Application, RootsNeedTheSharedObject) {
  CObject* root = nullptr;
  CErrorCode err = CApplication::initRootObject(root, CString());
  ASSERT_TRUE(err);
  EXPECT_EQ(lines(err).substr(0, lines(err).find('\n')), "No shared object created.");
  EXPECT_EQ(root, nullptr);
}

// The shared object is built by hand with initRoot. An empty document name gives a root at init
// stage 3 with no children. Each root gets its own notify server. The roots are released here; the
// shared object goes with clean in TearDown.
TEST_F(Application, EachRootHasItsOwnNotifyServer) {
  CObject* shared = new CObject;
  shared->initRoot(nullptr);
  CObject::SharedObject.reset(shared);
  CObject *first = nullptr, *second = nullptr;
  ASSERT_FALSE(CApplication::initRootObject(first, CString()));
  ASSERT_FALSE(CApplication::initRootObject(second, CString()));
  EXPECT_EQ(first->getInitStage(), 3);
  EXPECT_EQ(first->getChilds().getItemCount(), 0);
  ASSERT_TRUE(first->getNotifyServer());
  EXPECT_NE(first->getNotifyServer(), second->getNotifyServer());
  first->release();
  second->release();
}

// A document name that cannot be loaded makes initRootObject fail and leaves root null.
TEST_F(Application, AFailedRootDocumentLeavesNothing) {
  CObject* shared = new CObject;
  shared->initRoot(nullptr);
  CObject::SharedObject.reset(shared);
  CObject* root = nullptr;
  EXPECT_TRUE(isError(CApplication::initRootObject(root, "no-such-interface.xml")));
  EXPECT_EQ(root, nullptr);
}

}  // namespace
}  // namespace qen
