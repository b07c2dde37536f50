// The keys a desktop user expects in Kadrin's windows, pressed through each window's own key
// input on the real interface mark-up: Return and Escape answer a question, Escape closes the
// message, what's-new and settings windows, the keys go back to the window that opened a closed
// one, and Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z undo and redo in the main window while the host keeps
// the keyboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KadrinWindowsSupport.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CKeyboardHook.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace qen::test {
namespace {

constexpr std::uint32_t KeysymReturn = 0xFF0D, KeysymEscape = 0xFF1B;

class KadrinKeys : public KadrinWindowsFixture {
 protected:
  void SetUp() override {
    KadrinWindowsFixture::SetUp();
    storeSharedBanks({});
  }
  void TearDown() override {
    KadrinWindowsFixture::TearDown();
    storeSharedBanks({});
  }
  static CHeadlessWindow* platformOf(CView* root) {
    CWindowRenderer* renderer = root ? root->getWindow() : nullptr;
    return renderer ? dynamic_cast<CHeadlessWindow*>(renderer->getPlatformWindow()) : nullptr;
  }
  /// A key press on the window of root, as the window system reports it.
  void press(CView* root, std::uint32_t keysym, unsigned state = 0) {
    CHeadlessWindow* window = platformOf(root);
    ASSERT_TRUE(window);
    const char32_t character = keysym < 0x100 ? char32_t(keysym) : 0;
    window->injectKeyPress(CPlatformKeyInput{keysym, character, state, pointerTime += 40});
    settle();
  }
  /// A left click on the middle of a view, in its window.
  void click(CView* view) {
    ASSERT_TRUE(view);
    const CRectangle area = view->getLastTotalArea();
    const int x = int(area.x + area.width / 2), y = int(area.y + area.height / 2);
    pointerAt(x, y, 0, false, 0, view->getWindow());
    pointerAt(x, y, 1, true, 0, view->getWindow());
    pointerAt(x, y, 1, false, 0, view->getWindow());
    pointerTime += 2000;
    settle();
  }
  static bool holdsKeys(CView* root) { return root && KeyboardHook.isHookedTo(root->getWindow()); }
};

TEST_F(KadrinKeys, ReturnAnswersAQuestionWithItsDefaultButtonAndEscapeCancelsIt) {
  storeSharedBanks({{"Mine", {"50d3:Soft"}}});
  ASSERT_TRUE(open());
  auto* manager = dynamic_cast<CPresetManager*>(openWindow("ui:win-preset-manager"));
  ASSERT_TRUE(manager);
  CTextView* banks = manager->getBankList();
  banks->getEditor()->selectParagraph(2);
  ASSERT_FALSE(banks->sendEvent(CString("selected-paragraph-changed"), false));
  settle();
  auto* remove = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.delete")));

  click(remove);
  CView* question = childWindow(manager, "ui:win-confirm");
  ASSERT_TRUE(question);
  EXPECT_TRUE(holdsKeys(question)) << "a question has the keys as it opens";
  press(question, KeysymEscape);
  EXPECT_FALSE(childWindow(manager, "ui:win-confirm")) << "Escape closes the question";
  EXPECT_EQ(paragraphTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));

  click(remove);
  question = childWindow(manager, "ui:win-confirm");
  ASSERT_TRUE(question);
  press(question, KeysymReturn);
  EXPECT_FALSE(childWindow(manager, "ui:win-confirm")) << "Return closes the question";
  EXPECT_EQ(paragraphTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM"}))
      << "Return answers with OK";
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinKeys, EscapeClosesTheMessageWhatsNewAndSettingsWindows) {
  ASSERT_TRUE(open());
  for (const char* tag : {"ui:win-message", "ui:win-error-message", "ui:win-whatsnew", "ui:win-settings",
                          "ui:win-global-settings", "ui:uicolor-editor"}) {
    CView* window = openWindow(tag);
    ASSERT_TRUE(window) << tag;
    EXPECT_TRUE(holdsKeys(window)) << tag;
    press(window, KeysymEscape);
    EXPECT_FALSE(childWindow(mainRoot(), tag)) << tag;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinKeys, TheKeysGoBackToTheSettingsWindowWhenWhatsNewOpenedFromItCloses) {
  ASSERT_TRUE(open());
  CView* settings = openWindow("ui:win-settings");
  ASSERT_TRUE(settings);
  auto* button = dynamic_cast<CView*>(settings->findObject(CString(".whats-new")));
  click(button);
  CView* whatsNew = childWindow(button, "ui:win-whatsnew");
  ASSERT_TRUE(whatsNew);
  EXPECT_TRUE(holdsKeys(whatsNew));
  press(whatsNew, KeysymEscape);
  EXPECT_FALSE(childWindow(button, "ui:win-whatsnew"));
  EXPECT_TRUE(holdsKeys(settings)) << "the window that opened What's New has the keys again";
  // And they work there: Escape closes the settings in turn.
  press(settings, KeysymEscape);
  EXPECT_FALSE(childWindow(mainRoot(), "ui:win-settings"));
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinKeys, CtrlZUndoesAndCtrlYAndCtrlShiftZRedoInTheMainWindowWhileTheHostKeepsTheKeyboard) {
  ASSERT_TRUE(open());
  CView* main = mainRoot();
  // The main window asks for exactly these keys; every other key stays the host's.
  const std::vector<CPlatformKeyInput>& grabbed = platformOf(main)->getGrabbedKeys();
  std::vector<std::pair<std::uint32_t, unsigned>> keys;
  for (const CPlatformKeyInput& key : grabbed) keys.emplace_back(key.keysym, key.state);
  EXPECT_EQ(keys, (std::vector<std::pair<std::uint32_t, unsigned>>{
                      {'z', PlatformControlMask}, {'y', PlatformControlMask}, {'z', PlatformControlMask | PlatformShiftMask}}));

  const char* gain = "plugin.modMain.modKadrinModule.gain";
  const double start = audioValue(gain);
  const CPoint centre = centreOf("ui.main-window.knob-gain.knob-base");
  dragUp(int(centre.x), int(centre.y));
  pointerTime += 2000;
  runLoop.pumpAll();
  const double dragged = audioValue(gain);
  ASSERT_NE(dragged, start);
  EXPECT_FALSE(holdsKeys(main)) << "a click in the editor leaves the keyboard to the host";

  const struct {
    std::uint32_t keysym;
    unsigned state;
    bool isUndo;
  } steps[] = {{'z', PlatformControlMask, true},
               {'y', PlatformControlMask, false},
               {'z', PlatformControlMask, true},
               {'Z', PlatformControlMask | PlatformShiftMask, false}};
  for (const auto& step : steps) {
    press(main, step.keysym, step.state);
    EXPECT_DOUBLE_EQ(audioValue(gain), step.isUndo ? start : dragged) << char(step.keysym) << " " << step.state;
  }
  // A plain key does not reach the main window without the keyboard.
  press(main, 'z');
  EXPECT_DOUBLE_EQ(audioValue(gain), dragged);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
