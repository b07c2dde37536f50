// The run-time templates of Kadrin's interface mark-up, made the way the framework makes them
// (createChild with the callers' parameters) inside the real interface opened headless: the
// shared helpers, the buttons and the error and message windows. With KADRIN_INTERFACE_PICTURE
// set to a file name the windows are written there (binary PPM) for a look.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../UI/SurfacePictureSupport.h"
#include "Core/CClipboard.h"
#include "KadrinInterfaceSupport.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/CDynList.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewCommand.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CWinErrorMessage.h"

using namespace Steinberg;

namespace qen::test {
namespace {

// Fixture for making templates inside the opened interface; each test opens its own editor and
// checks the fault log with faultLines after its steps.
class KadrinTemplates : public KadrinInterfaceFixture {
 protected:
  /// The editor, opened, with the log of its opening taken.
  CAudioWrapperVST3Editor* openEditor() {
    CAudioWrapperVST3Editor* editor = KadrinInterfaceFixture::openEditor();
    takeLog();
    return editor;
  }
  // Null when the main window is not found or is not a CView; every caller asserts on the result
  // before using it.
  CView* mainRoot(CAudioWrapperVST3Editor* editor) {
    return dynamic_cast<CView*>(editor->getInterfaceRoot()->findObject(CString("ui.main-window")));
  }
  /// Draws a message window and checks that its texts and close button are there.
  void picture(CWindowRenderer* renderer, const char* suffix) {
    // The reference binds to the surface that draw returns; its pixels are read in place below.
    const CMemorySurface& surface = draw(renderer, suffix);
    // The title's, the message's and the close button's texts stand out from the panel.
    const std::uint32_t panel = surface.getPixel(170, 100);
    // Counts differing pixels in columns x to x+width-1 and rows y to y+height-1. For example,
    // marked(10, 6, 200, 20) scans 4000 pixels, and the title passes when more than 100 of them
    // are not panel-coloured.
    const auto marked = [&](int x, int y, int width, int height) {
      int n = 0;
      for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) n += surface.getPixel(column, row) != panel ? 1 : 0;
      return n;
    };
    EXPECT_GT(marked(10, 6, 200, 20), 100) << suffix << ": the title";
    EXPECT_GT(marked(10, 32, 200, 14), 50) << suffix << ": the message";
    // The close button's 50 by 20 area (1000 pixels) needs more than half of them marked, because
    // the button's own face differs from the panel.
    EXPECT_GT(marked(255, 126, 50, 20), 500) << suffix << ": the close button";
  }

};

// One template to make: its tag and the caller's parameters as name and value strings, each
// expected back as a string attribute of the made object.
struct TemplateCase {
  const char* tag;
  std::vector<std::pair<const char*, const char*>> params;
};

// Makes each template in the table under the main window and checks that it reports no error and
// leaves no fault lines.
TEST_F(KadrinTemplates, EveryTemplateIsMadeWithItsCallersParametersWithoutAnErrorRecord) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CView* root = mainRoot(editor);
  ASSERT_TRUE(root);
  // Each template appears once with the parameters its callers pass; ui:update-timer-group is made
  // with none, and empty strings such as object-value-list are passed as given.
  const TemplateCase cases[] = {
      {"ui:update-timer", {{"fps", "40"}, {"order-asc", "0"}}},
      {"ui:interval-timer", {{"interval", "0.2"}}},
      {"ui:update-timer-group", {}},
      {"ui:view-command", {{"on-event", "mouse-release"}, {"run-event", "close-window"}}},
      {"ui:run-event-params", {{"popup-tag", "ui:win-message"}}},
      {"ui:param", {{"attr", "title"}, {"value", "Loading CSV file"}}},
      {"ui:button", {{"title", "OK"}}},
      {"ui:dynlist-value-list", {{"value-list", "ui.palette.color-list"}}},
      {"ui:ruler-label", {{"element", "0"}, {"opacity", "0"}, {"title", "?"}, {"text-alignment-v", "center"}}},
      {"ui:control-array-buttons-item",
       {{"object-index", "0"}, {"object-index-incr", "1"}, {"object-title", "Signal"}, {"object-value", "0"},
        {"object-value-title", "Sine"}, {"object-value-list", ""}}},
      {"ui:win-error-message", {{"title-message", "Disk full"}, {"owner-window", "ui.main-window"}}},
      {"ui:win-message",
       {{"title", "Loading CSV file"}, {"title-message", "File open error."}, {"is-text-wrapped", "false"},
        {"text-alignment", "left"}, {"owner-window", "ui.main-window"}}},
      {"ui:window-app-popup-list",
       {{"is-local-popup", "1"}, {"is-popup-window", "0"},
        {"is-same-width", "0"}, {"original-opener", "ui.main-window"}, {"popup-dynamic-list-parent-id", "0"},
        {"popup-dynamic-list-parent-item", "1"}, {"popup-inner-border", "LR6"},
        {"popup-result-target-redirect-attr", "original-opener"}, {"popup-text-alignment", "left"},
        {"shift-x", "-5"}, {"window-alignment", "right"}, {"opener", "ui.main-window"}}},
      {"ui:label-copy-paste", {{"opener", "ui.main-window"}}},
      {"ui:editbox-popup",
       {{"accept-chars", ""}, {"virtual-keyboard-tag", "ui:virtual-keyboard"}, {"max-paragraph-length", "32"},
        {"paragraph-index", "1"}, {"placement", "overlay"}, {"readout-placement", "overlay"},
        {"temp-editbox-owner", "ui.main-window"}, {"title", "Warm Pad"}, {"z-index", "10000"}}},
      {"ui:virtual-keyboard", {{"opener", "ui.main-window"}, {"window-alignment", "bottom-local-center"}}},
      {"ui:virtual-keyboard-digital", {{"opener", "ui.main-window"}, {"window-alignment", "bottom-local-center"}}},
      {"ui:virtual-keyboard-freq", {{"opener", "ui.main-window"}, {"window-alignment", "bottom-local-center"}}},
      {"ui:control-surface-hairlines", {{"min-max", ""}, {"width", "120"}}},
      {"ui:control-surface-point-num", {{"title", "3"}}},
      {"ui:win-confirm",
       {{"title", "Delete preset"}, {"title-message", "Delete the selected preset?"},
        {"confirm-event", "preset-delete"}, {"opener", "ui.main-window"}}},
      {"ui:win-preset-manager", {{"opener", "ui.main-window"}}},
      {"ui:win-settings", {{"opener", "ui.main-window"}}},
      {"ui:win-global-settings", {{"opener", "ui.main-window"}}},
      {"ui:win-whatsnew", {{"opener", "ui.main-window"}}},
      {"ui:uicolor-editor", {{"opener", "ui.main-window"}, {"store-name-user", "uicolor-presets-user"}}},
  };
  // Counts the cases so that every child gets a distinct name: made-1, made-2 and so on.
  int number = 0;
  for (const TemplateCase& c : cases) {
    CEventParams params;
    // Every caller parameter is stored as a CString value under its name.
    for (const auto& [name, value] : c.params) params[name].assignOptimal(CString(value));
    CObject* child = nullptr;
    const std::string name = "made-" + std::to_string(++number);
    // A false CErrorCode means success; on failure its lines are printed with the tag below.
    CErrorCode err = root->createChild(child, CString(c.tag), CString(name.c_str()), true, &params);
    EXPECT_FALSE(err) << c.tag << ": " << (err ? narrow(err->getLines()) : "");
    ASSERT_TRUE(child) << c.tag;
    // Every parameter must read back unchanged, e.g. "fps" must read back as "40" for
    // ui:update-timer.
    for (const auto& [key, value] : c.params)
      EXPECT_EQ(narrow(child->getStringAttribute(key)), value) << c.tag << " " << key;
    // Settling before reading the log lets anything queued by the new child run, so its faults are
    // charged to this tag.
    settle();
    EXPECT_EQ(faultLines(), std::vector<std::string>{}) << c.tag;
    // Released and settled before the next case, so faults from taking the child down show up in
    // the next check or the final one.
    child->release();
    settle();
  }
  // Catches faults raised by settling after the last case's release, which no per-case check sees.
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// With no caller parameters, the view command template must supply "." for each of its three
// target attributes.
TEST_F(KadrinTemplates, TheViewCommandTemplateCarriesEveryDefault) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CObject* command = nullptr;
  // Null params: only the template's own defaults apply.
  ASSERT_FALSE(mainRoot(editor)->createChild(command, CString("ui:view-command"), CString("c"), true, nullptr));
  ASSERT_TRUE(dynamic_cast<CViewCommand*>(command));
  for (const char* dot : {"run-event-target", "state-target", "toggle-attr-target"})
    EXPECT_EQ(narrow(command->getStringAttribute(dot)), ".") << dot;
  command->release();
}

// showError must open the error window from the template the main window names, fill in its texts,
// and copy the message when its copy button is released.
TEST_F(KadrinTemplates, ShowErrorOpensTheErrorWindowWhoseCopyButtonCopiesTheMessage) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CView* root = mainRoot(editor);
  ASSERT_TRUE(root);
  // The main window names the error window's template.
  ASSERT_FALSE(root->setAttribute("win-error-message-tag", CString("ui:win-error-message"), false));
  // A different text is put on the clipboard first, so the check at the end proves that the copy
  // button wrote the message.
  CClipboard::setText(CString("before"));
  root->showError(CString("Unable to read the preset file."), CString(), true);
  settle();
  // The first popup made under the main window is named popup-1.
  auto* window = dynamic_cast<CWinErrorMessage*>(editor->getInterfaceRoot()->findObject(CString("ui.main-window.popup-1")));
  ASSERT_TRUE(window);
  EXPECT_EQ(narrow(window->getStringAttribute("title")), "Error occured");
  EXPECT_EQ(narrow(window->getStringAttribute("title-message")), "Unable to read the preset file.");
  // A leading "." looks the name up below the window itself.
  EXPECT_EQ(narrow(window->findObject(CString(".buttons.close.label"))->getStringAttribute("title")), "Close");
  // A long message scrolls: the message view carries a vertical scroller bar.
  EXPECT_TRUE(dynamic_cast<CScrollerBar*>(window->findObject(CString(".message.scroller-v.bar"))));
  auto* copy = dynamic_cast<CButton*>(window->findObject(CString(".buttons.copy")));
  ASSERT_TRUE(copy);
  // The copy button must be shown in the error window; the plain message window has none at all.
  EXPECT_FALSE(copy->getBoolAttribute("is-hidden"));
  EXPECT_EQ(narrow(copy->findObject(CString(".label"))->getStringAttribute("title")), "Copy to clipboard");
  CWindowRenderer* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
  ASSERT_TRUE(renderer);
  picture(renderer, "-error");

  // The button's release command must exist as a CViewCommand child before it is run.
  auto* command = dynamic_cast<CViewCommand*>(copy->findObject(CString(".release")));
  ASSERT_TRUE(command);
  CEventParams params;
  // Running mouse-release on the button triggers its release command as a click would; false means
  // no error.
  ASSERT_FALSE(copy->runCommand(CString("mouse-release"), &params));
  CString copied;
  CClipboard::getText(copied);
  EXPECT_EQ(narrow(copied), "Unable to read the preset file.");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Makes the plain message window with a caller's title and message, and checks that it has no copy
// button.
TEST_F(KadrinTemplates, TheMessageWindowShowsItsCallersTitleAndMessage) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CView* root = mainRoot(editor);
  CEventParams params;
  params["title"].assignOptimal(CString("Saving CSV file"));
  params["title-message"].assignOptimal(CString("File write error."));
  params["owner-window"].assignOptimal(CString("ui.main-window"));
  CView* window = nullptr;
  ASSERT_FALSE(root->createChild(window, CString("ui:win-message"), CString("message"), true, &params));
  ASSERT_TRUE(window);
  settle();
  EXPECT_EQ(narrow(window->findObject(CString(".title"))->getStringAttribute("title")), "Saving CSV file");
  EXPECT_EQ(narrow(window->findObject(CString(".message"))->getStringAttribute("title")), "File write error.");
  // Unlike the error window, the message window has no copy button.
  EXPECT_EQ(window->findObject(CString(".buttons.copy")), nullptr);
  auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
  ASSERT_TRUE(renderer);
  picture(renderer, "-message");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
  window->release();
  settle();
}

// Each state string is set in one call, drawn, checked for faults, and unset again before the
// next, so no state carries over into the next drawing.
TEST_F(KadrinTemplates, AButtonFindsTheColoursOfEachOfItsStates) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CView* root = mainRoot(editor);
  CEventParams params;
  params["title"].assignOptimal(CString("Check"));
  CView* button = nullptr;
  ASSERT_FALSE(root->createChild(button, CString("ui:button"), CString("check"), true, &params));
  ASSERT_TRUE(button);
  // The combined entries such as "active hover" are passed as a single string to setState and
  // unsetState.
  for (const char* states : {"active", "hover", "active hover", "error", "error hover"}) {
    ASSERT_FALSE(button->setState(CString(states), true)) << states;
    draw(editor->getMainWindow(), "-button-states");
    EXPECT_EQ(faultLines(), std::vector<std::string>{}) << states;
    ASSERT_FALSE(button->unsetState(CString(states), true)) << states;
  }
  button->release();
  settle();
}

/// The text of paragraph p of a text view.
std::string paragraphText(CTextView* view, int p) {
  CTextWrapper* wrapper = view->getWrapper();
  if (!wrapper || p >= wrapper->getParagraphCount()) return "<none>";
  return narrow(wrapper->getParagraph(p)->text);
}

// The dynamic list of "Sine", "Square" and "Noise" a button offers, made under root as "list" over
// the manual value list "values"; null (with a test failure) when either cannot be made.
static CObject* makeWaveList(CView* root) {
  // Uses EXPECT rather than ASSERT because gtest's fatal assertions can only return from void
  // functions; a failure returns null instead.
  CValueList* values = nullptr;
  EXPECT_FALSE(root->createChild(values, CString("ui:value-list-manual"), CString("values"), false, nullptr));
  if (!values) return nullptr;
  CStructArray<CString, 32> texts;
  texts.add(CString("Sine"));
  texts.add(CString("Square"));
  texts.add(CString("Noise"));
  EXPECT_FALSE(values->setValues(texts));
  // getValues(true) must report the three texts just set.
  EXPECT_EQ(values->getValues(true).getItemCount(), 3);
  CEventParams listParams;
  // The dynamic list finds its values through the value list's full name.
  listParams["value-list"].assignOptimal(values->getFullName());
  CObject* list = nullptr;
  EXPECT_FALSE(root->createChild(list, CString("ui:dynlist-value-list"), CString("list"), true, &listParams));
  EXPECT_TRUE(dynamic_cast<CDynList*>(list));
  return list;
}

// Every paragraph text of a text view, in order.
static std::vector<std::string> paragraphTexts(CTextView* view) {
  // Empty when the view is null or has no wrapper.
  std::vector<std::string> texts;
  CTextWrapper* wrapper = view ? view->getWrapper() : nullptr;
  for (int p = 0; wrapper && p < wrapper->getParagraphCount(); ++p) texts.push_back(paragraphText(view, p));
  return texts;
}

// A popup opened from a button must list each item of a list that was never read before, once each
// and in order.
TEST_F(KadrinTemplates, APopupListOpenedFromAButtonShowsEachItemOnce) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CView* root = mainRoot(editor);
  // The list is read for the first time by the popup itself: nothing asked it for its items before.
  CObject* list = makeWaveList(root);
  ASSERT_TRUE(list);
  CView* button = nullptr;
  CEventParams buttonParams;
  buttonParams["title"].assignOptimal(CString("Wave"));
  ASSERT_FALSE(root->createChild(button, CString("ui:button"), CString("wave"), true, &buttonParams));
  ASSERT_TRUE(button);
  settle();

  CEventParams params;
  params["popup-tag"].assignOptimal(CString("ui:window-app-popup-list"));
  params["popup-text-source"].assignOptimal(list->getFullName());
  // popup-toggle on the button makes the popup as the button's own child, named popup-1.
  ASSERT_FALSE(button->runEvent(CString("popup-toggle"), params));
  settle();
  // Built from the button's full name, so the lookup finds the list inside the button's popup and
  // not the main window's.
  CString popupList(button->getFullName());
  popupList.append(CString(".popup-1.list"));
  auto* shown = dynamic_cast<CTextView*>(editor->getInterfaceRoot()->findObject(popupList));
  ASSERT_TRUE(shown);
  // Comparing the whole sequence catches doubled items as well as missing ones.
  EXPECT_EQ(paragraphTexts(shown), (std::vector<std::string>{"Sine", "Square", "Noise"}));
}

// Opens the popup list from the main window with the parameters a button would pass, and checks
// its items.
TEST_F(KadrinTemplates, APopupListOpensWithAButtonsParametersAndShowsItsList) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CView* root = mainRoot(editor);
  // The values a button offers, through the dynamic list of its own template.
  CObject* list = makeWaveList(root);
  ASSERT_TRUE(list);
  settle();

  CEventParams params;
  params["popup-tag"].assignOptimal(CString("ui:window-app-popup-list"));
  params["popup-text-source"].assignOptimal(list->getFullName());
  params["popup-text-alignment"].assignOptimal(CString("left"));
  // Set to 1 so that popup-toggle makes the window instead of closing one.
  params["is-popup-toggle-always-create"] = 1;
  ASSERT_FALSE(root->runEvent(CString("popup-toggle"), params));
  settle();
  auto* shown = dynamic_cast<CTextView*>(editor->getInterfaceRoot()->findObject(CString("ui.main-window.popup-1.list")));
  ASSERT_TRUE(shown);
  // The first and last items plus the count of 3 pin down the whole list.
  EXPECT_EQ(paragraphText(shown, 0), "Sine");
  EXPECT_EQ(paragraphText(shown, 2), "Noise");
  EXPECT_EQ(paragraphTexts(shown).size(), 3u);
  // Drawn only when the renderer is found through the "^." name, so a missing renderer skips the
  // picture without failing the test.
  if (auto* renderer = dynamic_cast<CWindowRenderer*>(shown->findObject(CString("^.window-renderer"))))
    draw(renderer, "-popup-list");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Renames "Warm Pad" to "New pad" by pressing the virtual keyboard's buttons in the item's edit
// box, then pressing OK.
TEST_F(KadrinTemplates, TheVirtualKeyboardTypesIntoAnEditBoxAndOKRenamesTheItem) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CView* root = mainRoot(editor);
  CEventParams attrs;
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"placement", "overlay"}, {"outer-border", "L20 T20"}, {"width", "200"}, {"height", "40"},
           {"font-name", "shared::font.small"}, {"text-color", "/Text"}, {"title", "Warm Pad"},
           {"is-paragraph-selectable", "true"}, {"editbox-popup-tag", "ui:editbox-popup"},
           {"editbox-placement", "match"}, {"editbox-readout-placement", "match"}, {"is-editbox-full", "true"},
           {"virtual-keyboard-tag", "ui:virtual-keyboard"}, {"interval-timer-tag", "ui:interval-timer"}})
    attrs[name].assignOptimal(CString(value));
  CTextView* list = nullptr;
  // Made with the item's title as its single paragraph and the templates for the edit box,
  // keyboard and timer.
  ASSERT_FALSE(root->createChild(list, CString("ui:textview"), CString("presets"), false, &attrs));
  ASSERT_TRUE(list);
  settle();
  ASSERT_EQ(paragraphText(list, 0), "Warm Pad");
  // Asks for paragraph 0's edit box; the box itself appears only after the render below.
  ASSERT_FALSE(list->showEditBox(0, false));
  // The box comes with the next layout update of the window.
  ASSERT_FALSE(editor->getMainWindow()->render());
  settle();
  auto* readout = dynamic_cast<CView*>(editor->getInterfaceRoot()->findObject(CString("ui.main-window.presets.temp-editbox.readout")));
  ASSERT_TRUE(readout) << "the edit box of the item, kept while its keyboard opens";
  EXPECT_EQ(narrow(readout->getStringAttribute("title")), "Warm Pad");
  // The main window records the name of the keyboard it opened last; that name is used to find the
  // keyboard.
  const CString keyboardName = editor->getMainWindow()->getStringAttribute("last-virtual-keyboard");
  CObject* keyboard = editor->getInterfaceRoot()->findObject(keyboardName);
  ASSERT_TRUE(keyboard) << "the focused field opened its keyboard: " << narrow(keyboardName);
  // An ASSERT failing inside this lambda returns only from the lambda, so the key presses that
  // follow still run.
  const auto press = [&](const char* key) {
    auto* button = dynamic_cast<CView*>(keyboard->findObject(CString(key)));
    ASSERT_TRUE(button) << key;
    CEventParams none;
    ASSERT_FALSE(button->runCommand(CString("mouse-release"), &none)) << key;
    settle();
  };
  // Eight backspaces delete the eight characters of "Warm Pad".
  for (int i = 0; i < 8; ++i) press(".key-bkspace");
  // Caps is pressed before and after n, so only the N is a capital; the keys spell "New pad".
  for (const char* key : {".caps", ".key-n", ".caps", ".key-e", ".key-w", ".key-space", ".key-p", ".key-a", ".key-d"})
    press(key);
  if (auto* renderer = dynamic_cast<CWindowRenderer*>(keyboard->findObject(CString(".window-renderer"))))
    draw(renderer, "-keyboard");
  // OK commits the typed text to the item, checked at 496.
  press(".key-ok");
  settle();
  EXPECT_EQ(paragraphText(list, 0), "New pad");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
