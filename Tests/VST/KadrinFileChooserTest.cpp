// The desktop's file chooser as a user of Kadrin's real interface meets it: a chooser still open
// when the editor closes ends with the editor and its late answer reaches nobody; with no chooser
// or no web-page opener installed, the buttons that need them say why in the message window.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../Support/ScriptFolder.h"
#include "KadrinWindowsSupport.h"
#include "Platform/CMainLoop.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CLastCheckDate.h"

namespace qen::test {
namespace {

// True while the process runs: it exists and is no zombie.
bool isRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

class KadrinFileChooser : public KadrinWindowsFixture {
 protected:
  void SetUp() override {
    KadrinWindowsFixture::SetUp();
    storeSharedBanks({{"Mine", {"50d3:Soft"}}});
  }
  void TearDown() override {
    KadrinWindowsFixture::TearDown();
    storeSharedBanks({});
    for (const char* key : {"preset-manager-selection", CLastCheckDate::ItemKey})
      EXPECT_FALSE(AppDataLocal.setData(CString(key), CByteBuffer(), nullptr, CompressedDataTag::AppDataString));
  }
  /// The preset manager, opened from the main window with the user bank "Mine" and its preset
  /// selected.
  CPresetManager* openManager() {
    auto* manager = dynamic_cast<CPresetManager*>(openWindow("ui:win-preset-manager"));
    EXPECT_TRUE(manager);
    if (!manager) return nullptr;
    for (CTextView* list : {manager->getBankList(), manager->getPresetList()}) {
      list->getEditor()->selectParagraph(list == manager->getBankList() ? 2 : 0);
      EXPECT_FALSE(list->sendEvent(CString("selected-paragraph-changed"), false));
      settle();
    }
    return manager;
  }
  /// A left click, through the pointer input of its window, on the middle of the view below
  /// window named path.
  void clickOn(CView* window, const char* path) {
    auto* view = dynamic_cast<CView*>(window->findObject(CString(path)));
    ASSERT_TRUE(view) << path;
    CWindowRenderer* renderer = view->getWindow();
    ASSERT_TRUE(renderer) << path;
    const CRectangle area = view->getLastTotalArea();
    const int x = int(area.x + area.width / 2), y = int(area.y + area.height / 2);
    pointerAt(x, y, 0, false, 0, renderer);
    pointerAt(x, y, 1, true, 0, renderer);
    pointerAt(x, y, 1, false, 0, renderer);
    pointerTime += 2000;
    settle();
  }
  /// The title and the message of the newest message window below view; empty when none.
  std::vector<std::string> messageWindowTexts(CView* view) {
    CView* window = childWindow(view, "ui:win-message");
    if (!window) return {};
    return {narrow(window->findObject(CString(".title"))->getStringAttribute("title")),
            narrow(window->findObject(CString(".message"))->getStringAttribute("title"))};
  }
  /// Runs the host's and the process's loops for seconds.
  void runFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      runLoop.pump(20);
      CMainLoop::getMain().pump();
    }
  }

  ScriptFolder folder{"kadrin-file-chooser"};
};

TEST_F(KadrinFileChooser, ClosingTheEditorEndsItsChooserAndTheLateAnswerIsDropped) {
  const std::string answer = folder.path("late.cbf");
  // Stands in for zenity: starts a helper, notes both process ids, and answers late.
  folder.script("zenity", "#!/bin/sh\n/bin/sleep 2 &\necho $$ $! > '" + folder.path("pids") + "'\nwait\necho '" +
                              answer + "'\n");
  const ScopedPath path(folder.folder);
  ASSERT_TRUE(open());
  // A second editor of another instance stays open meanwhile: its closing is not the one that
  // ends the chooser.
  CAudioWrapperVST3Editor* other = makeEditor(makeController(), &frame);
  ASSERT_TRUE(other);
  ASSERT_TRUE(attachTo(other, reinterpret_cast<void*>(std::uintptr_t(0x400002))));
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  clickOn(manager, ".c.banks.buttons.save");
  for (int i = 0; i < 500 && !std::filesystem::exists(folder.path("pids")); ++i) runFor(0.01);
  runFor(0.1);
  pid_t chooser = 0, helper = 0;
  std::ifstream(folder.path("pids")) >> chooser >> helper;
  ASSERT_GT(chooser, 0) << "the chooser started";
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(isRunning(chooser));

  releaseEditor(other);
  runFor(0.1);
  EXPECT_TRUE(isRunning(chooser)) << "another editor's closing leaves it";

  releaseEditor(mainEditor);
  mainEditor = nullptr;
  EXPECT_FALSE(isRunning(chooser)) << "killed and reaped";
  for (int i = 0; i < 100 && isRunning(helper); ++i) runFor(0.01);
  EXPECT_FALSE(isRunning(helper)) << "what the chooser started went with it";
  // Past the time the answer would have come: nothing is saved, nothing fails.
  runFor(2.5);
  EXPECT_FALSE(std::filesystem::exists(answer));
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinFileChooser, WithoutAChooserProgramEachFileButtonSaysWhyInTheMessageWindow) {
  const ScopedPath path(folder.folder);
  ASSERT_TRUE(open());
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  for (const char* button :
       {".c.banks.buttons.save", ".c.banks.buttons.load", ".c.presets.buttons.save", ".c.presets.buttons.load"}) {
    clickOn(manager, button);
    EXPECT_EQ(messageWindowTexts(manager),
              (std::vector<std::string>{"File dialog",
                                        "No file chooser was found: install zenity or kdialog to choose files."}))
        << button;
    if (std::string(button) == ".c.banks.buttons.save") draw(childWindow(manager, "ui:win-message"), "-no-chooser");
    closeWindowsOf(manager, "ui:win-message");
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinFileChooser, WithoutAWebPageOpenerEachWebButtonSaysWhyInTheMessageWindow) {
  const ScopedPath path(folder.folder);
  ASSERT_TRUE(open());
  CView* settings = openWindow("ui:win-settings");
  ASSERT_TRUE(settings);
  // Each button, and the view whose web-page opener it runs (the message window opens there).
  const struct {
    const char* button;
    const char* opener;
  } cases[] = {{".credits", ".credits.url-opener"},
               {".vendor", ".vendor.url-opener"},
               {".check-update", ".last-check-date.url-opener"}};
  for (const auto& c : cases) {
    clickOn(settings, c.button);
    CObject* opener = settings->findObject(CString(c.opener));
    ASSERT_TRUE(opener) << c.opener;
    auto* owner = dynamic_cast<CView*>(opener->getParent());
    ASSERT_TRUE(owner) << c.opener;
    EXPECT_EQ(messageWindowTexts(owner),
              (std::vector<std::string>{
                  "Web page", "The web page could not be opened: install xdg-open (xdg-utils) and a web browser."}))
        << c.button;
    if (std::string(c.button) == ".credits") draw(childWindow(owner, "ui:win-message"), "-no-web-opener");
    closeWindowsOf(owner, "ui:win-message");
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
