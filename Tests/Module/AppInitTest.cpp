// The application's start and end as the module's start-up object runs them. Only this test
// binary runs AppInit, and it calls it directly: the start-up object itself is linked into
// the module alone (the bundle tests load it).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

#include "Core/Application.h"
#include "Core/CAppData.h"
#include "Core/CConsoleCapture.h"
#include "Core/CSystem.h"
#include "Core/StreamTestSupport.h"

namespace qen::test {
namespace {

CObject* createThing() { return new CObject; }

// Creators tables of the tests, each ending with a row without create function.
const CApplication::CCreatorRow OneCreator[] = {{"test:thing", &createThing, &CObject::registerHandlers},
                                                {nullptr, nullptr, nullptr}};
const CApplication::CCreatorRow TwiceTheSameCreator[] = {{"test:thing", &createThing, &CObject::registerHandlers},
                                                         {"test:thing", &createThing, &CObject::registerHandlers},
                                                         {nullptr, nullptr, nullptr}};
const CApplication::CResourceRow NoResources[] = {{nullptr, nullptr}};

// What the file dialogs were started with, and how.
std::string dialogTitle;
int dialogRounding = -1;
bool failDialogs = false;

CErrorCode initDialogs(const CString& title) {
  dialogTitle = narrow(title);
  dialogRounding = std::fegetround();
  if (failDialogs) return QEN_ERR({}, getFullName(), "@qenstr_Test_dialogs No dialogs today.");
  return {};
}

// Every test starts without application, registries or shared tree, with the interface scale
// at 1.0, and leaves the same behind.
class AppInitTest : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override {
    AppDeinit();
    clean();
    // Later tests of this process start the module with the default scale.
    EXPECT_FALSE(AppDataLocal.setString("ui-scale", "", nullptr));
    CSystem::AppModuleName = savedName;
    CSystem::AppModulePath = savedPath;
  }
  static void clean() {
    ASSERT_EQ(Application, nullptr);
    CObject::SharedObject.reset();
    CObject::Creators.clear();  // the handler tables belong to CApplication::ObjectHandlers
    LocalSettings = 1.0;
    dialogTitle.clear();
    dialogRounding = -1;
    failDialogs = false;
  }
  static CErrorCode start(const CApplication::CCreatorRow* creators = OneCreator,
                          const CApplication::CResourceRow* resources = NoResources) {
    return AppInit(CAppStartup{creators, resources, &initDialogs});
  }
  int loggedCount(const std::string& part) const {
    int count = 0;
    for (int i = 0; i < log.getLineCount(); ++i)
      if (narrow(log.getLine(i)).find(part) != std::string::npos) ++count;
    return count;
  }

  CConsoleCapture log;
  const CString savedName = CSystem::AppModuleName, savedPath = CSystem::AppModulePath;
};

// A positive number within the scales the settings window offers (80 % to 125 %) is taken; one
// beyond them, as a stranger's file may store, is taken as the nearest of them.
TEST_F(AppInitTest, TakesTheStoredInterfaceScaleWithinTheOfferedRange) {
  const struct {
    const char* stored;
    double scale;
  } cases[] = {
      {"0.9", 0.9},   {"1,25", 1.25},  // either decimal separator
      {"0.8", 0.8},   {"1", 1.0},      {"abc", 1.0},   {"", 1.0},     {"1.5x", 1.0},
      {"0", 1.0},     {"-1.25", 1.0},  {"-0", 1.0},    {"1e999", 1.0},  // window sizes divide by it
      {"100", 1.25},  {"1e7", 1.25},   {"2", 1.25},    {"0.01", 0.8}, {"1e-300", 0.8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_FALSE(AppDataLocal.setString("ui-scale", c.stored, nullptr));
    LocalSettings = 3.0;
    ASSERT_EQ(messageOf(start()), "<success>");
    EXPECT_DOUBLE_EQ(LocalSettings, c.scale);
    AppDeinit();
    clean();
  }
}

TEST(ContentScale, AHostsFactorIsTakenWithinTheUsableRange) {
  const struct {
    double factor;
    double usable;
  } cases[] = {
      {2.0, 2.0}, {1.5, 1.5}, {0.5, 0.5}, {4.0, 4.0}, {100.0, 4.0}, {1e7, 4.0}, {1e300, 4.0}, {0.01, 0.5},
      {0.0, 0.0}, {-2.0, 0.0}, {std::numeric_limits<double>::infinity(), 0.0}, {std::nan(""), 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(usableContentScale(c.factor), c.usable) << c.factor;
}

TEST_F(AppInitTest, AMissingInterfaceScaleGivesOne) {
  CAppDataLocal store("Quenvar", "Audio Plug-Ins", "Kadrin without settings");
  EXPECT_DOUBLE_EQ(readInterfaceScale(store), 1.0);
  ASSERT_FALSE(store.setString("ui-scale", "1.25", nullptr));
  EXPECT_DOUBLE_EQ(readInterfaceScale(store), 1.25);
}

TEST_F(AppInitTest, StartsTheFileDialogsWithMakerProductAndFormat) {
  ASSERT_EQ(messageOf(start()), "<success>");
  EXPECT_EQ(dialogTitle, "Quenvar Kadrin VST3 ");
}

TEST_F(AppInitTest, StartsTheApplicationWithTheModulesTables) {
  ASSERT_EQ(messageOf(start(CApplication::Creators, CApplication::Resources)), "<success>");
  ASSERT_NE(Application, nullptr);
  EXPECT_EQ(loggedCount("Initializing application..."), 1);
  EXPECT_NE(CObject::Creators.find("audio:param"), CObject::Creators.end());
  ASSERT_TRUE(CObject::SharedObject.get());
  CObject* const project = CObject::SharedObject->findObject("shared::project");
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(narrow(project->getStringAttribute("app-name")), "Kadrin");

  AppDeinit();
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(loggedCount("Finalizing application..."), 1);
  AppDeinit();
  EXPECT_EQ(loggedCount("Finalizing application..."), 1) << "there was nothing left to release";
}

TEST_F(AppInitTest, ASharedTreeThatFailsToLoadIsOnlyLogged) {
  ASSERT_EQ(messageOf(start(OneCreator, NoResources)), "<success>");
  EXPECT_NE(Application, nullptr);
  EXPECT_GT(loggedCount("SharedData.xml"), 0);
}

TEST_F(AppInitTest, ACreatorRegisteredTwiceLeavesNoApplication) {
  LocalSettings = 3.0;
  ASSERT_FALSE(AppDataLocal.setString("ui-scale", "1.25", nullptr));
  CErrorCode err = start(TwiceTheSameCreator);
  ASSERT_TRUE(err);
  EXPECT_EQ(messageOf(std::move(err)), "Creator for 'test:thing' has already been registered.");
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(loggedCount("Finalizing application..."), 1) << "the application made was released at once";
  EXPECT_FALSE(CObject::SharedObject.get()) << "no shared tree was built";
  EXPECT_DOUBLE_EQ(LocalSettings, 1.25) << "the scale was read before";

  AppDeinit();  // what unload runs: nothing to release
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(loggedCount("Finalizing application..."), 1);
}

TEST_F(AppInitTest, AFileDialogFailureEndsStartUpBeforeTheApplication) {
  failDialogs = true;
  const std::string lines = linesOf(start());
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "No dialogs today.");
  EXPECT_NE(lines.find("Sources/Core/Application("), std::string::npos) << lines;
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(loggedCount("Initializing application..."), 0);
  EXPECT_EQ(CObject::Creators.count, 0);
}

TEST_F(AppInitTest, ComputesInRoundToNearestAndGivesTheCallerItsModeBack) {
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    CErrorCode err = start();
    const int afterStart = std::fegetround();
    AppDeinit();
    const int afterEnd = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(messageOf(std::move(err)), "<success>");
    EXPECT_EQ(dialogRounding, FE_TONEAREST);
    EXPECT_EQ(afterStart, mode);
    EXPECT_EQ(afterEnd, mode);
    clean();
  }
}

TEST(Console, OpensNothingAndSucceeds) {
  EXPECT_EQ(messageOf(openConsole()), "<success>");
  closeConsole();
}

}  // namespace
}  // namespace qen::test
