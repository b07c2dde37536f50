// The keys a desktop user expects in Kadrin's windows, pressed through each window's own key
// input on the real interface mark-up: Return and Escape answer a question, Escape closes the
// message, what's-new and settings windows, the keys go back to the window that opened a closed
// one, and Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z undo and redo in the main window while the host keeps
// the keyboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KadrinWindowInputSupport.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CKeyboardHook.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace qen::test {
namespace {

// Keysyms as keyOn takes them; the letter keys further down pass their character code instead, as
// 'z', 'y' and 'Z' show.
constexpr std::uint32_t KeysymReturn = 0xFF0D, KeysymEscape = 0xFF1B;

class KadrinKeys : public KadrinWindowInputFixture {
 protected:
  // False for a null root; otherwise true only while the keyboard hook is attached to the root's
  // own window, which is how a window takes the keys from the host.
  static bool holdsKeys(CView* root) { return root && KeyboardHook->isHookedTo(root->getWindow()); }
};

TEST_F(KadrinKeys, ReturnAnswersAQuestionWithItsDefaultButtonAndEscapeCancelsIt) {
  storeSharedBanks({{"Mine", {"50d3:Soft"}}});
  ASSERT_TRUE(open());
  auto* manager = dynamic_cast<CPresetManager*>(openWindow("ui:win-preset-manager"));
  ASSERT_TRUE(manager);
  CTextView* banks = manager->getBankList();
  // Paragraph 2 is "Mine", the third bank after "Session Bank" and "Factory ROM", so the delete
  // button below acts on it.
  banks->getEditor()->selectParagraph(2);
  ASSERT_FALSE(banks->sendEvent(CString("selected-paragraph-changed"), false));
  // Lets the manager react to the new selection before the delete button is pressed.
  settle();
  auto* remove = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.delete")));

  buttonOn(remove);
  CView* question = childWindow(manager, "ui:win-confirm");
  ASSERT_TRUE(question);
  EXPECT_TRUE(holdsKeys(question)) << "a question has the keys as it opens";
  // Escape cancels, so all three banks must still be listed afterwards.
  keyOn(question, KeysymEscape);
  EXPECT_FALSE(childWindow(manager, "ui:win-confirm")) << "Escape closes the question";
  EXPECT_EQ(paragraphTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));

  // The question is asked again because Escape closed the first one without an answer.
  buttonOn(remove);
  question = childWindow(manager, "ui:win-confirm");
  ASSERT_TRUE(question);
  keyOn(question, KeysymReturn);
  EXPECT_FALSE(childWindow(manager, "ui:win-confirm")) << "Return closes the question";
  EXPECT_EQ(paragraphTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM"}))
      << "Return answers with OK";
  // Every test ends by checking that no fault lines were reported while it ran.
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinKeys, EscapeClosesTheMessageWhatsNewAndSettingsWindows) {
  ASSERT_TRUE(open());
  // Each tag is opened, checked for the keys, closed with Escape and looked for again under the
  // main root, one after another.
  for (const char* tag : {"ui:win-message", "ui:win-error-message", "ui:win-whatsnew", "ui:win-settings",
                          "ui:win-global-settings", "ui:uicolor-editor"}) {
    CView* window = openWindow(tag);
    ASSERT_TRUE(window) << tag;
    EXPECT_TRUE(holdsKeys(window)) << tag;
    keyOn(window, KeysymEscape);
    EXPECT_FALSE(childWindow(mainRoot(), tag)) << tag;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinKeys, EscapeClosesThePresetManager) {
  ASSERT_TRUE(open());
  CView* manager = openWindow("ui:win-preset-manager");
  ASSERT_TRUE(manager);
  EXPECT_TRUE(holdsKeys(manager));
  keyOn(manager, KeysymEscape);
  EXPECT_FALSE(childWindow(mainRoot(), "ui:win-preset-manager"));
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Escape closes the innermost thing open: an open list first, then its window.
TEST_F(KadrinKeys, EscapeClosesAnOpenListBeforeTheWindowItBelongsTo) {
  ASSERT_TRUE(open());
  // Top-level popup lists and the nested sub-lists share this tag, so one name serves all three
  // cases below.
  constexpr const char* List = "ui:window-app-popup-list";
  // Looks for Escape with no modifier (state 0) among the keys the main window's platform has
  // grabbed from the host.
  auto grabsEscape = [&] {
    for (const CPlatformKeyInput& key : platformOf(mainRoot())->getGrabbedKeys())
      if (key.keysym == KeysymEscape && key.state == 0) return true;
    return false;
  };

  // The settings' colour-scheme list.
  CView* settings = openWindow("ui:win-settings");
  ASSERT_TRUE(settings);
  auto* scheme = dynamic_cast<CView*>(settings->findObject(CString(".color-scheme")));
  buttonOn(scheme);
  ASSERT_TRUE(childWindow(scheme, List)) << "the scheme list is open";
  // Escape goes to the settings window, not to the list, yet only the list closes; a second Escape
  // is needed for the window.
  keyOn(settings, KeysymEscape);
  EXPECT_FALSE(childWindow(scheme, List)) << "Escape closes the list";
  EXPECT_TRUE(childWindow(mainRoot(), "ui:win-settings")) << "and leaves the settings open";
  keyOn(settings, KeysymEscape);
  EXPECT_FALSE(childWindow(mainRoot(), "ui:win-settings")) << "the next Escape closes them";

  // The main window's Signal list, while the host keeps the keyboard.
  EXPECT_FALSE(grabsEscape()) << "Escape is the host's while nothing of ours is open";
  auto* signal = dynamic_cast<CView*>(ui("ui.main-window.title-bar.param-value-selector.object0.button"));
  buttonOn(signal);
  ASSERT_TRUE(childWindow(signal, List));
  EXPECT_TRUE(grabsEscape()) << "an open list asks for Escape";
  // The Signal list belongs to the main window, so Escape is pressed there while the list holds
  // the grab.
  keyOn(mainRoot(), KeysymEscape);
  EXPECT_FALSE(childWindow(signal, List)) << "Escape closes the Signal list";
  EXPECT_FALSE(grabsEscape()) << "and gives Escape back to the host";

  // The Presets list with a bank's sub-list open: the sub-list first.
  auto* presets = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-presets"));
  buttonOn(presets);
  CView* banks = childWindow(presets, List);
  ASSERT_TRUE(banks);
  auto* bankList = dynamic_cast<CTextView*>(banks->findObject(CString(".list")));
  // Item 1 is a bank, and choosing it opens that bank's presets as a list nested inside the bank
  // list.
  choosePopupItem(bankList, 1);
  settle();
  ASSERT_TRUE(childWindow(bankList, List)) << "the bank's presets are open";
  // The innermost list closes first: the bank's presets go, and the bank list stays open.
  keyOn(mainRoot(), KeysymEscape);
  EXPECT_FALSE(childWindow(bankList, List)) << "Escape closes the sub-list";
  EXPECT_TRUE(childWindow(presets, List)) << "and leaves the banks open";
  keyOn(mainRoot(), KeysymEscape);
  EXPECT_FALSE(childWindow(presets, List)) << "the next Escape closes the banks";
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinKeys, TheKeysGoBackToTheSettingsWindowWhenWhatsNewOpenedFromItCloses) {
  ASSERT_TRUE(open());
  CView* settings = openWindow("ui:win-settings");
  ASSERT_TRUE(settings);
  auto* button = dynamic_cast<CView*>(settings->findObject(CString(".whats-new")));
  buttonOn(button);
  CView* whatsNew = childWindow(button, "ui:win-whatsnew");
  ASSERT_TRUE(whatsNew);
  EXPECT_TRUE(holdsKeys(whatsNew));
  // Closing What's New must hand the keys back to the settings window that opened it, not to the
  // host.
  keyOn(whatsNew, KeysymEscape);
  EXPECT_FALSE(childWindow(button, "ui:win-whatsnew"));
  EXPECT_TRUE(holdsKeys(settings)) << "the window that opened What's New has the keys again";
  // And they work there: Escape closes the settings in turn.
  keyOn(settings, KeysymEscape);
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
  // Dragging the gain knob gives undo something to take back.
  dragUp(int(centre.x), int(centre.y));
  // Moves the pointer clock on and runs every pending task, so the drag's change is in place
  // before the gain is read.
  pointerTime += 2000;
  runLoop.pumpAll();
  const double dragged = audioValue(gain);
  ASSERT_NE(dragged, start);
  // A click in the editor leaves the keyboard with the host, so the shortcuts below can only
  // arrive through the grab.
  EXPECT_FALSE(holdsKeys(main)) << "a click in the editor leaves the keyboard to the host";

  // Undo and redo alternate, and the gain moves with them: Ctrl+Z brings back start, Ctrl+Y gives
  // dragged again, Ctrl+Z gives start, and Ctrl+Shift+Z (keysym 'Z') gives dragged.
  const struct {
    std::uint32_t keysym;
    unsigned state;
    bool isUndo;
  } steps[] = {{'z', PlatformControlMask, true},
               {'y', PlatformControlMask, false},
               {'z', PlatformControlMask, true},
               {'Z', PlatformControlMask | PlatformShiftMask, false}};
  for (const auto& step : steps) {
    // keyOn's third argument is the modifier state, which has to match one of the grabbed pairs
    // for the key to act.
    keyOn(main, step.keysym, step.state);
    EXPECT_DOUBLE_EQ(audioValue(gain), step.isUndo ? start : dragged) << char(step.keysym) << " " << step.state;
  }
  // A plain key does not reach the main window without the keyboard.
  keyOn(main, 'z');
  EXPECT_DOUBLE_EQ(audioValue(gain), dragged);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
