// The windows of Kadrin's interface mark-up that the main window opens, built from their run-time
// templates inside the real interface opened headless: the preset manager, the settings, global
// settings, what's-new and colour-editor windows, and the main window's commands that open them. With
// KADRIN_INTERFACE_PICTURE set to a file name prefix each window is written there (binary PPM).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../UI/ScriptedChooserSupport.h"
#include "../UI/SurfacePictureSupport.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/Application.h"
#include "Core/CAppData.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "KadrinInterfaceSupport.h"
#include "KadrinWindowInputSupport.h"
#include "KadrinWindowsSupport.h"
#include "Platform/CFileChooser.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CDynamicColor.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CURLOpener.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CPluginInfoList.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"

using namespace Steinberg;

namespace qen::test {
namespace {

// Preset manager tests. Each test opens the interface, opens the manager window from its run-time
// template, and drives it through its own commands and events. At the end each test checks that
// faultLines() is empty.
class KadrinPresetManagerWindow : public KadrinWindowInputFixture {
 protected:
  // The base teardown runs first. Then the remembered selection key gets an empty value, so a bank
  // or preset chosen in one test is not what the next test's manager starts from.
  void TearDown() override {
    KadrinWindowInputFixture::TearDown();
    for (const char* key : {"preset-manager-selection"})
      EXPECT_FALSE(AppDataLocal.setData(CString(key), CByteBuffer(), nullptr, CompressedDataTag::AppDataString));
  }
  CPresetManager* openManager() {
    // The cast gives null when the window is missing or is not a CPresetManager. EXPECT is used
    // here rather than ASSERT because gtest's ASSERT macros only work in functions that return
    // void. Callers assert on the result instead.
    auto* manager = dynamic_cast<CPresetManager*>(openWindow("ui:win-preset-manager"));
    EXPECT_TRUE(manager);
    return manager;
  }
  /// Selects paragraph index of a list as a click does.
  void select(CTextView* list, int index) {
    // Changing the selection through the editor raises no click. So the
    // "selected-paragraph-changed" event is sent by hand, which lets the manager refill the preset
    // list or buttons as it would after a real click.
    list->getEditor()->selectParagraph(index);
    EXPECT_FALSE(list->sendEvent(CString("selected-paragraph-changed"), false));
    settle();
  }
  /// Presses and releases a button of the manager (".c.banks.buttons.add" and the like).
  void press(CPresetManager* manager, const char* path) {
    // The path is resolved relative to the manager, so callers pass names that start with a dot.
    // The press is the button's "mouse-release" command run directly. A false result means no
    // error, the same as every runCommand and runEvent check in this file.
    auto* button = dynamic_cast<CView*>(manager->findObject(CString(path)));
    ASSERT_TRUE(button) << path;
    CEventParams none;
    ASSERT_FALSE(button->runCommand(CString("mouse-release"), &none)) << path;
    settle();
  }
};

// Stores one user bank before opening, so the bank list should show the two built-in banks and
// then that one user bank.
TEST_F(KadrinPresetManagerWindow, OpensWithTheBuiltInBanksTheUserBanksAndTheFactoryPresets) {
  // Each stored preset name carries an id prefix and a colon. The list shows only the part after
  // the colon, so "50d3:Soft" appears as "Soft".
  storeSharedBanks({{"Mine", {"50d3:Soft", "50d3:Loud"}}});
  ASSERT_TRUE(open());
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(narrow(manager->getStringAttribute("window-position-id")), "preset-manager");
  EXPECT_EQ(narrow(manager->getStringAttribute("filename-prefix")), "Kadrin_");
  ASSERT_TRUE(manager->getBankList());
  ASSERT_TRUE(manager->getPresetList());
  for (int i = 0; i < CPresetManager::ButtonCount; ++i) EXPECT_TRUE(manager->getButton(i)) << i;
  // The built-in banks always come first, in this order, and user banks follow in stored order.
  EXPECT_EQ(paragraphTexts(manager->getBankList()), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));
  // The Session Bank: the host's programs, the current one marked.
  select(manager->getBankList(), 0);
  const std::vector<std::string> session = paragraphTexts(manager->getPresetList());
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(session[0], "Default");
  // The active paragraph marks the host's current program. In the Session Bank that is the first
  // entry.
  EXPECT_EQ(manager->getPresetList()->getWrapper()->getActiveParagraph(), 0);
  select(manager->getBankList(), 1);
  const std::vector<std::string> factory = paragraphTexts(manager->getPresetList());
  ASSERT_EQ(factory.size(), 7u);
  EXPECT_EQ(factory[1], "Beep - 1 s 220 Hz @ 30 s");
  // A factory preset is never the current program here, so no paragraph is active (-1).
  EXPECT_EQ(manager->getPresetList()->getWrapper()->getActiveParagraph(), -1);
  select(manager->getBankList(), 2);
  EXPECT_EQ(paragraphTexts(manager->getPresetList()), (std::vector<std::string>{"Soft", "Loud"}));
  // Switches back to the factory bank so the picture shows the seven factory presets rather than
  // the two user ones.
  select(manager->getBankList(), 1);
  draw(manager, "-preset-manager");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Two kinds of button are checked. Buttons without a question carry a ".release" command that runs
// their event on the manager. Buttons with a question open a confirm window whose OK button runs
// the same event.
TEST_F(KadrinPresetManagerWindow, EachButtonRunsItsEventOnTheManagerAndDeleteReplaceAndSetDefaultAskFirst) {
  ASSERT_TRUE(open());
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  const struct {
    const char* button;
    const char* event;
    // When this is null, the event is run at once with no question.
    const char* question;  // the title of the question asked first, or null
  } cases[] = {
      {".c.banks.buttons.add", "bank-add", nullptr},
      {".c.banks.buttons.delete", "bank-delete", "Delete bank"},
      {".c.banks.buttons.load", "bank-load", nullptr},
      {".c.banks.buttons.save", "bank-save", nullptr},
      {".c.presets.buttons.add", "preset-add", nullptr},
      {".c.presets.buttons.delete", "preset-delete", "Delete preset"},
      {".c.presets.buttons.replace", "preset-replace", "Replace preset"},
      {".c.presets.buttons.load", "preset-load", nullptr},
      {".c.presets.buttons.save", "preset-save", nullptr},
      {".c.presets.buttons.activate", "preset-activate", nullptr},
      {".c.presets.buttons.set-default", "preset-set-default", "Default preset"},
  };
  // Every button needs a hint, whichever kind it is.
  for (const auto& c : cases) {
    auto* button = dynamic_cast<CButton*>(manager->findObject(CString(c.button)));
    ASSERT_TRUE(button) << c.button;
    EXPECT_FALSE(button->getStringAttribute("hint").isEmpty()) << c.button;
    if (!c.question) {
      CObject* command = button->findObject(CString(".release"));
      ASSERT_TRUE(command) << c.button;
      EXPECT_EQ(narrow(command->getStringAttribute("run-event")), c.event) << c.button;
      // The target path is resolved from the button. It must lead back to the manager itself, not
      // to some other view with the same event.
      EXPECT_EQ(button->findObject(command->getStringAttribute("run-event-target")), manager) << c.button;
      continue;
    }
    // The question opens over the manager and nothing else happens until its OK.
    auto* enabled = dynamic_cast<CView*>(button);
    // Clears the disabled state so the press is not held back. With nothing selected, the delete,
    // replace and set-default buttons could otherwise ignore it.
    ASSERT_FALSE(enabled->setAttribute("is-disabled", CString("false"), true));
    press(manager, c.button);
    CView* question = childWindow(manager, "ui:win-confirm");
    ASSERT_TRUE(question) << c.button;
    EXPECT_EQ(narrow(question->findObject(CString(".title"))->getStringAttribute("title")), c.question);
    EXPECT_EQ(narrow(question->getStringAttribute("confirm-event")), c.event);
    // The confirm window keeps a path to the window that opened it. Here it must resolve to the
    // manager so the confirmed event lands there.
    EXPECT_EQ(question->findObject(question->getStringAttribute("opener")), manager);
    auto* ok = dynamic_cast<CView*>(question->findObject(CString(".buttons.ok")));
    ASSERT_TRUE(ok);
    CObject* confirm = ok->findObject(CString(".confirm"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(narrow(confirm->getStringAttribute("run-event")), c.event);
    EXPECT_EQ(ok->findObject(confirm->getStringAttribute("run-event-target")), manager);
    // Only one question is drawn, which is enough for a picture of the confirm window.
    if (std::string(c.event) == "bank-delete") draw(question, "-confirm");
    CEventParams none;
    ASSERT_FALSE(ok->runCommand(CString("mouse-release"), &none));
    settle();
    // Each question must be gone before the next case. Otherwise childWindow could find this
    // question instead of the new one.
    EXPECT_FALSE(childWindow(manager, "ui:win-confirm")) << "OK closes the question: " << c.button;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Each error command is run straight on the manager. It must open a message window with the title
// and text listed for it.
TEST_F(KadrinPresetManagerWindow, EachFileErrorOfTheManagerShowsItsMessage) {
  ASSERT_TRUE(open());
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  const struct {
    const char* command;
    const char* title;
    const char* message;
  } cases[] = {
      {"error-preset-load", "Preset file load", "Unsupported file or file read error."},
      {"error-preset-type", "Preset file load", "Unsupported preset type."},
      {"error-preset-save", "Preset file save", "File write error."},
      {"error-bank-load", "Bank file load", "Unsupported file or file read error."},
      {"error-bank-save", "Bank file save", "File write error."},
  };
  for (const auto& c : cases) {
    // A null parameter pointer is passed, since these commands need no parameters.
    ASSERT_FALSE(manager->runCommand(CString(c.command), nullptr)) << c.command;
    settle();
    CView* message = childWindow(manager, "ui:win-message");
    ASSERT_TRUE(message) << c.command;
    EXPECT_EQ(narrow(message->findObject(CString(".title"))->getStringAttribute("title")), c.title);
    EXPECT_EQ(narrow(message->findObject(CString(".message"))->getStringAttribute("title")), c.message);
    if (std::string(c.command) == "error-bank-load") draw(message, "-bank-load-error");
    // Closes the message before the next case, so each case finds only its own message window.
    closeWindowsOf(manager, "ui:win-message");
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The window's whole road through the manager's own commands: the bank load's id check and the
// save dialog's proposed name.
TEST_F(KadrinPresetManagerWindow, ABankFileOfAnotherPlugInShowsTheBankLoadError) {
  // A bank file written by something else is fed to the manager's load. The load must be refused
  // with the load error and must add no bank.
  ASSERT_TRUE(open());
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  // The file goes under the home directory and is deleted at the end of the test.
  const std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / "kadrin-foreign-bank.cbf";
  {
    // Its one preset uses an id prefix that differs from "50d3", the one the other tests give
    // their own presets.
    CAudioPresetBank bank;
    bank.setName(CString("Theirs"));
    bank.presets.add().name = CString("9f9f:Other");
    // The bank is exported into a growing buffer and moved into bytes. It is then written as a
    // compressed block tagged as a bank, the form the manager reads back.
    CWriteSeqBuffer stream(256);
    ASSERT_FALSE(bank.exportData(stream));
    CByteBuffer bytes;
    ASSERT_FALSE(stream.moveToBuffer(bytes));
    CFileWriter writer;
    ASSERT_FALSE(writer.open(CString(file.string().c_str()), false));
    ASSERT_FALSE(writer.writeCompressedData(bytes, CompressedDataTag::Bank));
  }
  CEventParams params;
  // The folder and the file name go in as separate parameters, with the folder ending in a slash.
  // This is the same shape "perform-bank-load" receives after a file dialog.
  params[CString("path")].assignOptimal(CString((file.parent_path().string() + "/").c_str()));
  params[CString("filename")].assignOptimal(CString(file.filename().string().c_str()));
  ASSERT_FALSE(manager->runEvent(CString("perform-bank-load"), params));
  settle();
  CView* message = childWindow(manager, "ui:win-message");
  ASSERT_TRUE(message);
  EXPECT_EQ(narrow(message->findObject(CString(".title"))->getStringAttribute("title")), "Bank file load");
  EXPECT_EQ(narrow(message->findObject(CString(".message"))->getStringAttribute("title")),
            "Unsupported file or file read error.");
  // Only the Session Bank and Factory ROM remain, because this test stored no user bank and the
  // foreign one was refused.
  EXPECT_EQ(paragraphTexts(manager->getBankList()).size(), 2u) << "nothing added";
  std::filesystem::remove(file);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinPresetManagerWindow, TheSaveDialogProposesTheProductsPrefixAndThePresetsName) {
  ASSERT_TRUE(open());
  // While this scope lives, file dialogs go to the scripted chooser. The chooser records each
  // request and counts started dialogs in Started.
  const CScriptedChooserScope chooser;
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  // Factory ROM, preset index 2. Its name is "Beep - 0.5 s 1 kHz @ 25 s".
  select(manager->getBankList(), 1);
  select(manager->getPresetList(), 2);
  const int started = CScriptedChooser::Started;
  press(manager, ".c.presets.buttons.save");
  // Exactly one dialog must start for one press.
  ASSERT_EQ(CScriptedChooser::Started, started + 1);
  EXPECT_TRUE(CScriptedChooser::LastRequest.isSave);
  // The proposal is the manager's filename-prefix, "Kadrin_" as checked in the first test,
  // followed directly by the selected preset's shown name.
  EXPECT_EQ(CScriptedChooser::LastRequest.proposedName, "Kadrin_Beep - 0.5 s 1 kHz @ 25 s");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

/// The preset manager driven through its window's own pointer and keys.
class KadrinPresetManagerInput : public KadrinPresetManagerWindow {
 protected:
  /// The renderer of the window that holds view.
  static CWindowRenderer* windowOf(CView* view) {
    // Each window's root view holds a ".window-renderer" child. Going through the root finds it
    // from any view inside that window. Returns null for a null view or when no renderer is found.
    CView* root = view ? view->getRootCView() : nullptr;
    return root ? dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer"))) : nullptr;
  }
  /// A left click on paragraph index of a list, through its window.
  void clickParagraph(CTextView* list, int index) {
    // Screen coordinates come from three parts: the platform window's position, the list's draw
    // origin inside the window, and the paragraph's first line. The point sits 10 pixels in from
    // the left and 3 pixels below the line's top. For example, a window at (100, 50), a list
    // origin of (20, 40) and a line top of 18 give (130, 111).
    CWindowRenderer* window = windowOf(list);
    ASSERT_TRUE(window);
    auto* platform = dynamic_cast<CHeadlessWindow*>(window->getPlatformWindow());
    ASSERT_TRUE(platform);
    const CTextWrapper::CParagraph* paragraph = list->getWrapper()->getParagraph(index);
    // A paragraph that is not laid out has no lines, so there is no place to click. This stops the
    // test before the index below.
    ASSERT_FALSE(paragraph->lines.getItemCount() == 0);
    const double x = platform->getX() + list->getDrawOriginX() + 10;
    const double y = platform->getY() + list->getDrawOriginY() + paragraph->lines[0].top + 3;
    // A move, then the button down and up (-1: no button).
    for (int down : {-1, 1, 0}) {
      CEventParams params;
      params[CString("x")] = x;
      params[CString("y")] = y;
      if (down >= 0) {
        // The button is the character code of 'L'. is-button-down is 1 for the press and 0 for the
        // release.
        params[CString("button")] = int('L');
        params[CString("is-button-down")] = down;
      }
      ASSERT_FALSE(window->runEvent(CString(down < 0 ? "mouse-move" : "mouse-button"), params)) << down;
    }
    settle();
  }
  /// The read-out of the rename box of a list, once the window's layout made it; null when none came.
  CTextView* renameBox(CTextView* list) {
    // The rename box appears only after layout has run. So the window is rendered and settled, up
    // to ten times, until ".temp-editbox.readout" exists below the list. Any render error is
    // printed with its lines.
    for (int tick = 0; tick < 10 && !list->findObject(CString(".temp-editbox.readout")); ++tick) {
      CErrorCode err = windowOf(list)->render();
      EXPECT_FALSE(err) << linesOf(std::move(err));
      settle();
    }
    // This is null when ten rounds brought no box, and callers assert on it.
    return dynamic_cast<CTextView*>(list->findObject(CString(".temp-editbox.readout")));
  }
  /// Selects everything in the focused field of the window of view (Ctrl+A), then types the
  /// text and Return, through the window's keys.
  void typeOver(CView* view, const std::string& text) {
    // The keys go to the window that holds view, so they reach whatever field has focus there. The
    // view itself only picks the window.
    CWindowRenderer* window = windowOf(view);
    ASSERT_TRUE(window);
    CEventParams all;
    all[CString("keycode")] = int('a');
    all[CString("is-ctrl")] = 1;
    ASSERT_FALSE(window->runEvent(CString("key-press"), all));
    // Each char of text becomes one key-press keycode, and the final key ends the edit.
    std::vector<int> keys(text.begin(), text.end());
    keys.push_back(0x7F06);
    for (int key : keys) {
      CEventParams params;
      params[CString("keycode")] = key;
      ASSERT_FALSE(window->runEvent(CString("key-press"), params)) << key;
    }
    settle();
  }
  /// The first stored user bank, read into bank; the number of stored banks.
  static int readFirstStoredBank(CAudioPresetBank& bank) {
    // The stored list begins with a 32-bit bank count, followed by the banks in their exported
    // form. Only the count and the first bank are read.
    CByteBuffer bytes;
    AppDataLocal.getData(CString("shared-banks"), bytes, CompressedDataTag::AppDataList, false);
    CMemoryReader reader(bytes);
    int count = 0;
    EXPECT_FALSE(reader.readInt32(count));
    EXPECT_FALSE(bank.importData(reader));
    // The count is returned even if the import failed; the EXPECTs above report such failures.
    return count;
  }
  /// The names of the presets of the first stored user bank.
  static std::vector<std::string> storedPresetNames() {
    // The names come back with their id prefix, as stored, not as shown in the list.
    CAudioPresetBank bank;
    readFirstStoredBank(bank);
    std::vector<std::string> names;
    for (int i = 0; i < bank.getItemCount(); ++i) names.push_back(narrow(bank[i].name));
    return names;
  }
};

// A preset name written as image mark-up. The test checks that the list shows it as literal text,
// not as a picture.
const std::string SeparatorTag = "[IMG=is.button#HR:Action]";

// Bank and preset names with square-bracket mark-up must be shown literally, be selectable by a
// real click, and keep the mark-up through a rename, both in the list and in storage.
TEST_F(KadrinPresetManagerInput, NamesThatLookLikeMarkUpShowAsWrittenAndCanBeSelectedAndRenamed) {
  storeSharedBanks({{"[B]Mine[/B]", {"50d3:[N/A]x", "50d3:[B]y[/B]", "50d3:" + SeparatorTag}}});
  ASSERT_TRUE(open());
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  CTextView* banks = manager->getBankList();
  CTextView* presets = manager->getPresetList();
  ASSERT_TRUE(banks && presets);
  // shownTexts gives the text as drawn, so the bold mark-up must still be visible as characters.
  EXPECT_EQ(shownTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "[B]Mine[/B]"}));
  clickParagraph(banks, 2);
  // The click went through the window's own pointer events. It must have selected the user bank
  // and filled the preset list.
  ASSERT_EQ(banks->getEditor()->getSelectedParagraph(), 2);
  EXPECT_EQ(shownTexts(presets), (std::vector<std::string>{"[N/A]x", "[B]y[/B]", SeparatorTag}));
  draw(manager, "-preset-manager-markup-names");

  // Each can be selected with the pointer, and renamed by a second click and typing.
  const std::string typed[] = {"[N/A]ab", "[B]c", SeparatorTag + "d"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    clickParagraph(presets, i);
    ASSERT_EQ(presets->getEditor()->getSelectedParagraph(), i);
    // What a second click on the selected item does where the list allows it.
    ASSERT_FALSE(presets->showEditBox(-1, true));
    CTextView* readout = renameBox(presets);
    ASSERT_TRUE(readout) << "the rename box";
    const std::vector<std::string> before = shownTexts(presets);
    // The box's text must equal the listed name exactly, with the mark-up characters included.
    EXPECT_EQ(shownTexts(readout), std::vector<std::string>{before[i]}) << "the box shows the name as written";
    draw(manager, ("-preset-manager-rename-" + std::to_string(i)).c_str());
    // A click on the item that was already selected opens its own box after the delay, in place
    // of this one: type into the box that is open now.
    readout = renameBox(presets);
    ASSERT_TRUE(readout) << "the rename box after drawing";
    // The whole old name is replaced, so the list shows exactly the typed text.
    typeOver(readout, typed[i]);
    EXPECT_EQ(shownTexts(presets)[i], typed[i]);
    // Storage keeps the id prefix in front of the new name. Typing "[B]c" stores "50d3:[B]c".
    EXPECT_EQ(storedPresetNames()[i], "50d3:" + typed[i]);
  }
  draw(manager, "-preset-manager-renamed");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Adding a bank opens its rename box at once. The typed name becomes both the shown and the stored
// name of the only user bank.
TEST_F(KadrinPresetManagerInput, ANewBanksRenameBoxGivesWhatWasTyped) {
  ASSERT_TRUE(open());
  CPresetManager* manager = openManager();
  ASSERT_TRUE(manager);
  CTextView* banks = manager->getBankList();
  ASSERT_TRUE(banks);
  press(manager, ".c.banks.buttons.add");
  CTextView* readout = renameBox(banks);
  ASSERT_TRUE(readout) << "the new bank's rename box";
  typeOver(readout, "[N/A]ab");
  EXPECT_EQ(shownTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "[N/A]ab"}));
  CAudioPresetBank bank;
  // One stored bank means the add created exactly one, and the rename changed it rather than
  // adding another.
  ASSERT_EQ(readFirstStoredBank(bank), 1);
  EXPECT_EQ(narrow(bank.getName()), "[N/A]ab");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

/// The main window's own commands that open windows.
class KadrinMainWindowCommands : public KadrinWindowsFixture {};

// The selector's button opens on "mouse-press", not on release. The popup is a child window of the
// button.
TEST_F(KadrinMainWindowCommands, TheSignalSelectorsButtonOpensThePopupListOfTheSignals) {
  ASSERT_TRUE(open());
  auto* button = dynamic_cast<CView*>(ui("ui.main-window.title-bar.param-value-selector.object0.button"));
  ASSERT_TRUE(button);
  CEventParams none;
  ASSERT_FALSE(button->runCommand(CString("mouse-press"), &none));
  settle();
  CView* popup = childWindow(button, "ui:window-app-popup-list");
  ASSERT_TRUE(popup);
  auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
  ASSERT_TRUE(list);
  EXPECT_EQ(paragraphTexts(list), (std::vector<std::string>{"Beep", "Noise", "Mute"}));
  draw(popup, "-signal-popup");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Tests for the settings, global settings, what's-new and colour-editor windows.
class KadrinSettingsWindows : public KadrinWindowsFixture {
 protected:
  // Writes back the values these tests change: 40 frames per second, 0.8 drag precision, tablet
  // mode off and scale 1.0. The reset button is expected to restore the same 40.
  void TearDown() override {
    KadrinWindowsFixture::TearDown();
    // Leave the next test the mark-up's defaults.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"frames-per-second", "40"}, {"drag-precision", "0.8"}, {"tablet-mode", "false"}})
      EXPECT_FALSE(AppDataGlobal.setString(CString(key), CString(value), nullptr));
    EXPECT_FALSE(AppDataLocal.setString(CString("ui-scale"), CString("1.0"), nullptr));
  }
  /// Runs a view's mouse-release commands, as a click does.
  void click(CObject* view, const char* what) {
    // Works like the preset manager's press, but takes any object. The cast fails the test when
    // the object is null or not a view.
    auto* target = dynamic_cast<CView*>(view);
    ASSERT_TRUE(target) << what;
    CEventParams none;
    ASSERT_FALSE(target->runCommand(CString("mouse-release"), &none)) << what;
    settle();
  }
  std::string text(CObject* window, const char* path, const char* attribute = "title") {
    CObject* object = window->findObject(CString(path));
    EXPECT_TRUE(object) << path;
    return object ? narrow(object->getStringAttribute(attribute)) : "<none>";
  }
};

template <class T>
bool isA(CObject* object) {
  // One instantiation per class fills the std::function column of the lookup table below. Null
  // gives false.
  return dynamic_cast<T*>(object) != nullptr;
}

// Each name is looked up in the window it belongs to and must be an object of the listed class.
TEST_F(KadrinSettingsWindows, EveryNameTheWindowsLookUpIsOfItsClass) {
  ASSERT_TRUE(open());
  const struct {
    const char* tag;
    const char* name;
    std::function<bool(CObject*)> check;
  } cases[] = {
      {"ui:win-settings", ".ui-scale", isA<CSelectorScale>},
      {"ui:win-settings", ".ui-scale-titles", isA<CValueList>},
      {"ui:win-settings", ".last-check-date", isA<CLastCheckDate>},
      {"ui:win-settings", ".last-check-date.url-opener", isA<CURLOpener>},
      {"ui:win-settings", ".ads.infolist", isA<CPluginInfoList>},
      {"ui:win-settings", ".ads.infolist.open.url-opener", isA<CURLOpener>},
      {"ui:win-settings", ".ads.infolist.open.card.screenshot", isA<CPicture>},
      {"ui:win-settings", ".credits.url-opener", isA<CURLOpener>},
      {"ui:win-global-settings", ".fps", isA<CSelectorFPS>},
      {"ui:win-global-settings", ".fps.fps-values", isA<CValueList>},
      {"ui:win-global-settings", ".drag-precision.view.control-surface", isA<CControlSurface>},
      {"ui:win-global-settings", ".mouse-wheel-precision.view.control-surface.group.ui-param-x", isA<CUIParam>},
      {"ui:win-global-settings", ".shift-key-precision.view.control-surface.auto-scroll-timer", isA<CUpdateTimer>},
      {"ui:win-global-settings", ".tablet-mode", isA<CButton>},
      {"ui:win-whatsnew", ".dynlist-whats-new", isA<CDynListWhatsNew>},
      {"ui:win-whatsnew", ".frame.text", isA<CTextView>},
      {"ui:uicolor-editor", ".picker", isA<CColorPicker>},
      {"ui:uicolor-editor", ".picker.grad-frame.grad.color-fill", isA<CColorFill>},
      {"ui:uicolor-editor", ".picker.grad-frame.grad", isA<CPicture>},
      {"ui:uicolor-editor", ".picker.spec-frame.spec.selector", isA<CPicture>},
      {"ui:uicolor-editor", ".picker.color-frame.editbox.readout", isA<CReadOut>},
      {"ui:uicolor-editor", ".picker.color-frame.opacity-slider.view.control-surface.group.ui-param-x", isA<CUIParam>},
      {"ui:uicolor-editor", ".picker.update-timer", isA<CUpdateTimer>},
      {"ui:uicolor-editor", ".presets", isA<CPresetManager>},
  };
  // A window already open for an earlier row of the same tag is reused, so each tag's window is
  // opened only once in this loop.
  for (const auto& c : cases) {
    CView* window = childWindow(mainRoot(), c.tag);
    if (!window) window = openWindow(c.tag);
    ASSERT_TRUE(window) << c.tag;
    // When the object is missing, findObject yields null, the check is false, and the tag and name
    // are printed.
    EXPECT_TRUE(c.check(window->findObject(CString(c.name)))) << c.tag << " " << c.name;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinSettingsWindows, TheSettingsWindowShowsItsTextsAndTheScaleChoiceIsStored) {
  ASSERT_TRUE(open());
  CView* window = openWindow("ui:win-settings");
  ASSERT_TRUE(window);
  EXPECT_EQ(narrow(window->getStringAttribute("window-position-id")), "settings");
  EXPECT_EQ(text(window, ".title"), "Information and Settings");
  EXPECT_EQ(text(window, ".scale-caption"), "UI scale:");
  EXPECT_EQ(text(window, ".check-update"), "Check for Kadrin update");
  EXPECT_EQ(text(window, ".check-update", "hint"), "Opens software's version check page in the web browser.");
  // rfind with position 0 only matches at the start, so this checks that the address begins with
  // that prefix.
  EXPECT_EQ(text(window, ".last-check-date.url-opener", "url").rfind("https://www.quenvar.com/", 0), 0u);
  EXPECT_EQ(text(window, ".credits.url-opener", "url"), "https://www.quenvar.com/products/kadrin/");
  EXPECT_EQ(text(window, ".ads.infolist.row.caption"), "Check out these plug-ins:");
  // The scale selector offers the three scales; "125%" stores 1.25.
  CObject* selector = window->findObject(CString(".ui-scale"));
  ASSERT_TRUE(selector);
  EXPECT_EQ(text(selector, ".button0"), "80%");
  EXPECT_EQ(text(selector, ".button1"), "100%");
  EXPECT_EQ(text(selector, ".button2"), "125%");
  // A stored scale is kept within the range offered here.
  EXPECT_DOUBLE_EQ(CSelectorScale::percentOf(CString(text(selector, ".button0").c_str())) / 100, MinInterfaceScale);
  EXPECT_DOUBLE_EQ(CSelectorScale::percentOf(CString(text(selector, ".button2").c_str())) / 100, MaxInterfaceScale);
  click(selector->findObject(CString(".button2")), "125%");
  // The scale is stored as text with four decimals, so 1.25 becomes "1.2500".
  EXPECT_EQ(narrow(AppDataLocal.getString(CString("ui-scale"), CString())), "1.2500");
  draw(window, "-settings");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The arrows move through a ring of product cards. Next goes from the first card to the second.
// Two steps back from there pass the first card and wrap to the last.
TEST_F(KadrinSettingsWindows, TheProductArrowsStepTheCard) {
  ASSERT_TRUE(open());
  CView* window = openWindow("ui:win-settings");
  ASSERT_TRUE(window);
  const std::string first = text(window, ".ads.infolist.open.card.title");
  EXPECT_EQ(first, "Harbor Tape Delay");
  // The screenshot's image range is named after the card's title.
  EXPECT_EQ(text(window, ".ads.infolist.open.card.screenshot", "image-set-range"), first);
  click(window->findObject(CString(".ads.infolist.row.next")), "next");
  EXPECT_EQ(text(window, ".ads.infolist.open.card.title"), "Lantern Spectrum View");
  EXPECT_EQ(text(window, ".ads.infolist.open.url-opener", "url"),
            "https://www.quenvar.com/products/lantern-spectrum-view/download");
  click(window->findObject(CString(".ads.infolist.row.prev")), "prev");
  click(window->findObject(CString(".ads.infolist.row.prev")), "prev");
  EXPECT_EQ(text(window, ".ads.infolist.open.card.title"), "Cascade Filter Bank");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinSettingsWindows, EachOfTheTenProductCardsShowsANameAndAOneParagraphDescription) {
  ASSERT_TRUE(open());
  CView* window = openWindow("ui:win-settings");
  ASSERT_TRUE(window);
  std::vector<std::string> names;
  // Ten steps of the next arrow. Each card must be new, with a name of 15 to 23 characters and a
  // single-paragraph description of 117 to 191 characters.
  for (int i = 0; i < 10; ++i) {
    const std::string name = text(window, ".ads.infolist.open.card.title");
    const std::string description = text(window, ".ads.infolist.open.card.text");
    EXPECT_GE(name.size(), 15u) << name;
    EXPECT_LE(name.size(), 23u) << name;
    EXPECT_GE(description.size(), 117u) << name;
    EXPECT_LE(description.size(), 191u) << name;
    EXPECT_EQ(description.find('\n'), std::string::npos) << name;
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    names.push_back(name);
    click(window->findObject(CString(".ads.infolist.row.next")), "next");
  }
  // After ten steps the first card shows again. So the ring holds exactly these ten distinct
  // cards.
  EXPECT_EQ(text(window, ".ads.infolist.open.card.title"), names.front()) << "the arrow wraps round";
  draw(window, "-settings-product");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinSettingsWindows, TheGlobalSettingsStoreTheFrameRateThePrecisionsAndTheSwitches) {
  ASSERT_TRUE(open());
  CView* window = openWindow("ui:win-global-settings");
  ASSERT_TRUE(window);
  EXPECT_EQ(text(window, ".fps-caption"), "Frames Per Second:");
  EXPECT_EQ(text(window, ".fps", "hint"), "User interface frames per second limit.");
  CObject* selector = window->findObject(CString(".fps"));
  ASSERT_TRUE(selector);
  // The five offered rates, in button order.
  const char* const rates[] = {"20", "30", "40", "50", "60"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(text(selector, (".button" + std::to_string(i)).c_str()), rates[i]);
  click(selector->findObject(CString(".button1")), "30");
  EXPECT_EQ(narrow(AppDataGlobal.getString(CString("frames-per-second"), CString())), "30");
  // The main window's fps attribute follows the stored choice at once.
  EXPECT_EQ(mainEditor->getMainWindow()->getIntAttribute("fps"), 30) << "the renderers follow";

  // A slider of a precision: its thumb moves the stored setting.
  auto* surface = dynamic_cast<CView*>(window->findObject(CString(".drag-precision.view.control-surface")));
  ASSERT_TRUE(surface);
  // Each slider has its hairlines with the two rulers around "center".
  for (const char* ruler : {".ruler1", ".ruler2"})
    EXPECT_TRUE(dynamic_cast<CRuler*>(surface->findObject(CString((std::string(".hairlines") + ruler).c_str())))) << ruler;
  // A drag of the thumb through the window's own input: 30 pixels to the left.
  auto* slider = dynamic_cast<CControlSurface*>(surface);
  ASSERT_TRUE(slider);
  auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
  ASSERT_TRUE(renderer);
  // Drawing lays the slider out. Its draw points and last total area only hold positions after
  // that.
  draw(renderer, "");
  // One draw point, the thumb. Its hit rectangle is relative to the surface.
  ASSERT_EQ(slider->drawPoints.getItemCount(), 1);
  const CCSDrawPoint& thumb = slider->drawPoints[0];
  const CRectangle area = surface->getLastTotalArea();
  // The press point is the middle of the thumb's hit rectangle, converted to window coordinates by
  // adding the surface's position.
  const int x = int(area.x + thumb.hitLeft + thumb.hitWidth / 2), y = int(area.y + thumb.hitTop + thumb.hitHeight / 2);
  auto* param = dynamic_cast<CUIParam*>(window->findObject(CString(".drag-precision.view.control-surface.group.ui-param-x")));
  ASSERT_TRUE(param);
  const double before = double(param->getRealValue(0, -1));
  pointerAt(x, y, 0, false, 0, renderer);
  pointerAt(x, y, 1, true, 0, renderer);
  // Six moves of 5 pixels with button 1 held, 30 pixels in all. The run loop is pumped between
  // them so each move is handled as a separate drag step.
  for (int step = 1; step <= 6; ++step) {
    pointerAt(x - 5 * step, y, 0, false, PlatformButton1Mask, renderer);
    runLoop.pump(5);
  }
  pointerAt(x - 30, y, 1, false, 0, renderer);
  settle();
  // If the value is missing, the default "-1" makes the comparison fail.
  const double after = std::stod(narrow(AppDataGlobal.getString(CString("drag-precision"), CString("-1"))));
  // A full plot width spans a change of 1.0. With a plot width of 150, for example, 30 pixels
  // lower the value by 0.2. The tolerance is 0.02.
  EXPECT_NEAR(after, before - 30.0 / slider->plotArea.width, 0.02) << before;

  // A switch toggles its preference.
  CObject* tablet = ui("ui.global-data.tablet-mode");
  ASSERT_TRUE(tablet);
  // One click must reach three places: the global data object, the global settings object and the
  // button's own active state.
  click(window->findObject(CString(".tablet-mode")), "tablet mode");
  EXPECT_TRUE(tablet->getBoolAttribute("tablet-mode"));
  EXPECT_TRUE(ui("ui.global-settings")->getBoolAttribute("tablet-mode"));
  EXPECT_TRUE(window->findObject(CString(".tablet-mode"))->getBoolAttribute("is-active"));
  // Reset brings the defaults back.
  click(window->findObject(CString(".reset")), "reset");
  EXPECT_FALSE(tablet->getBoolAttribute("tablet-mode"));
  EXPECT_EQ(narrow(AppDataGlobal.getString(CString("frames-per-second"), CString())), "40");
  draw(window, "-global-settings");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The what's-new text must list every release, newest first. A heading paragraph is one without
// image mark-up, and the item paragraphs carry an image.
TEST_F(KadrinSettingsWindows, WhatsNewListsEveryReleaseNewestFirst) {
  ASSERT_TRUE(open());
  CView* window = openWindow("ui:win-whatsnew");
  ASSERT_TRUE(window);
  auto* text = dynamic_cast<CTextView*>(window->findObject(CString(".frame.text")));
  ASSERT_TRUE(text);
  const std::vector<std::string> paragraphs = paragraphTexts(text);
  ASSERT_GT(paragraphs.size(), 16u);
  // The first paragraph is the newest release's heading.
  EXPECT_NE(paragraphs[0].find("2.7"), std::string::npos) << paragraphs[0];
  int releases = 0;
  for (const std::string& p : paragraphs) releases += p.find("[IMG=") == std::string::npos ? 1 : 0;
  // Exactly eight paragraphs lack image mark-up: one heading per release.
  EXPECT_EQ(releases, 8) << "a heading per release";
  // The last paragraph is the last item of the oldest release.
  EXPECT_NE(paragraphs.back().find("fades in and out"), std::string::npos) << paragraphs.back();
  draw(window, "-whatsnew");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The settings window's button opens the colour editor as its child. The editor's colour-scheme
// manager keeps its banks in global data without a file name prefix, and typing a colour changes
// the palette without any further step.
TEST_F(KadrinSettingsWindows, TheSettingsWindowOpensTheColourEditorWhoseEditsChangeThePaletteAtOnce) {
  ASSERT_TRUE(open());
  CView* settings = openWindow("ui:win-settings");
  ASSERT_TRUE(settings);
  auto* opener = dynamic_cast<CView*>(settings->findObject(CString(".color-editor")));
  click(opener, "color editor");
  CView* editor = childWindow(opener, "ui:uicolor-editor");
  ASSERT_TRUE(editor);
  EXPECT_EQ(text(editor, ".title"), "UI Color Editor");
  EXPECT_TRUE(dynamic_cast<CColorPicker*>(editor->findObject(CString(".picker"))));
  auto* schemes = dynamic_cast<CPresetManager*>(editor->findObject(CString(".presets")));
  ASSERT_TRUE(schemes);
  EXPECT_EQ(narrow(schemes->getStringAttribute("store-name")), "uicolor-presets-user");
  EXPECT_EQ(narrow(schemes->getStringAttribute("param-registry")), "plugin.param-registry-uicolor");
  EXPECT_TRUE(schemes->getBoolAttribute("is-global-data"));
  EXPECT_EQ(narrow(schemes->getStringAttribute("filename-prefix")), "");
  EXPECT_EQ(paragraphTexts(schemes->getBankList()).front(), "Session Bank");
  auto* colours = dynamic_cast<CTextView*>(editor->findObject(CString(".picker.color-selector.list")));
  ASSERT_TRUE(colours);
  ASSERT_GT(paragraphTexts(colours).size(), 2u);
  // The second entry of the colour list is the Panel colour, the one that the edit below changes.
  EXPECT_NE(paragraphTexts(colours)[1].find("Panel"), std::string::npos) << paragraphTexts(colours)[1];

  // A colour typed into the read-out becomes the edited colour's tone.
  auto* readout = dynamic_cast<CView*>(editor->findObject(CString(".picker.color-frame.editbox.readout")));
  ASSERT_TRUE(readout);
  // Setting the title alone does not apply it. The "text-changed" event makes the picker read the
  // new value, as typing would.
  ASSERT_FALSE(readout->setAttribute("title", CString("a03c28"), true));
  ASSERT_FALSE(readout->sendEvent(CString("text-changed"), false));
  settle();
  // The palette entry takes the new tone as soon as the event has settled, with no confirm step.
  EXPECT_EQ(narrow(ui("ui.palette.Panel")->getStringAttribute("tone")), "a03c28");
  draw(editor, "-color-editor");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinSettingsWindows, TheSettingsWindowOpensTheGlobalSettingsAndWhatsNew) {
  ASSERT_TRUE(open());
  CView* settings = openWindow("ui:win-settings");
  ASSERT_TRUE(settings);
  for (const auto& [button, tag] : std::vector<std::pair<const char*, const char*>>{
           {".global-settings", "ui:win-global-settings"}, {".whats-new", "ui:win-whatsnew"}}) {
    // Each window opens as a child of the button that opened it. It is looked up there, not under
    // the main root.
    auto* opener = dynamic_cast<CView*>(settings->findObject(CString(button)));
    click(opener, button);
    EXPECT_TRUE(childWindow(opener, tag)) << button;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinSettingsWindows, EachWindowOpensThroughTheOpenerAndClosesAgain) {
  ASSERT_TRUE(open());
  for (const char* tag : {"ui:win-settings", "ui:win-global-settings", "ui:win-whatsnew", "ui:uicolor-editor",
                          "ui:win-preset-manager"}) {
    // Every window must have its own renderer, and its "close-window" event must close it.
    CView* window = openWindow(tag);
    ASSERT_TRUE(window) << tag;
    EXPECT_TRUE(window->findObject(CString(".window-renderer"))) << tag;
    ASSERT_FALSE(window->runEvent(CString("close-window"))) << tag;
    settle();
    // After closing, no window with this tag remains under the main root, so the next open starts
    // from a fresh one.
    EXPECT_FALSE(childWindow(mainRoot(), tag)) << tag;
    EXPECT_EQ(faultLines(), std::vector<std::string>{}) << tag;
  }
}

/// The platform window of the window whose root view is window.
CHeadlessWindow* platformOf(CView* window) {
  // Goes from the window's root view to its renderer and then to the headless platform window.
  // Null at any step gives null.
  auto* renderer = window ? dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer"))) : nullptr;
  return renderer ? dynamic_cast<CHeadlessWindow*>(renderer->getPlatformWindow()) : nullptr;
}

// Each window that opens on its own is a dialog named by its caption. A message window is named by
// its message's title. A popup list is a plain window.
TEST_F(KadrinSettingsWindows, EachOwnWindowIsADialogTitledByItsCaptionAndClosesWhenTheDesktopAsks) {
  ASSERT_TRUE(open());
  const struct {
    const char* tag;
    const char* title;
  } cases[] = {{"ui:win-settings", "Information and Settings"},
               {"ui:win-global-settings", "Global Settings"},
               {"ui:win-whatsnew", "What's New in Kadrin"},
               {"ui:uicolor-editor", "UI Color Editor"},
               {"ui:win-preset-manager", "Preset Manager"}};
  for (const auto& c : cases) {
    CHeadlessWindow* platform = platformOf(openWindow(c.tag));
    ASSERT_TRUE(platform) << c.tag;
    EXPECT_TRUE(platform->isDialog()) << c.tag;
    EXPECT_EQ(platform->getDialogInfo().title, c.title);
    EXPECT_EQ(platform->getDialogInfo().programName, "Kadrin");
    // The desktop's close control closes the window as its Close button does.
    platform->injectCloseRequest();
    settle();
    EXPECT_FALSE(childWindow(mainRoot(), c.tag)) << c.tag;
  }

  // A message window is titled by its message's title.
  mainRoot()->showError(CString("Something went wrong."), CString("Bank not saved"), false);
  settle();
  CHeadlessWindow* message = platformOf(childWindow(mainRoot(), "ui:win-error-message"));
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->isDialog());
  EXPECT_EQ(message->getDialogInfo().title, "Bank not saved");
  message->injectCloseRequest();
  settle();
  EXPECT_FALSE(childWindow(mainRoot(), "ui:win-error-message"));

  // A popup list stays a plain window that follows its opener.
  auto* button = dynamic_cast<CView*>(ui("ui.main-window.title-bar.param-value-selector.object0.button"));
  ASSERT_TRUE(button);
  CEventParams none;
  ASSERT_FALSE(button->runCommand(CString("mouse-press"), &none));
  settle();
  CHeadlessWindow* popup = platformOf(childWindow(button, "ui:window-app-popup-list"));
  ASSERT_TRUE(popup);
  EXPECT_FALSE(popup->isDialog());
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Each title-bar button toggles its window. The first click opens the window as the button's
// child, and the second click closes it.
TEST_F(KadrinMainWindowCommands, EachOfTheThreeWindowButtonsOpensItsWindowAndClosesItAgain) {
  ASSERT_TRUE(open());
  const struct {
    const char* button;
    const char* tag;
    const char* title;
  } cases[] = {
      {"ui.main-window.title-bar.button-preset-manager", "ui:win-preset-manager", "Preset Manager"},
      {"ui.main-window.title-bar.button-settings", "ui:win-settings", "Information and Settings"},
      {"ui.main-window.title-bar.button-whatsnew", "ui:win-whatsnew", "What's New in Kadrin"},
  };
  for (const auto& c : cases) {
    auto* button = dynamic_cast<CView*>(ui(c.button));
    ASSERT_TRUE(button) << c.button;
    // Every window button carries a hint.
    EXPECT_FALSE(button->getStringAttribute("hint").isEmpty()) << c.button;
    CEventParams none;
    ASSERT_FALSE(button->runCommand(CString("mouse-release"), &none)) << c.button;
    settle();
    CView* window = childWindow(button, c.tag);
    ASSERT_TRUE(window) << c.button;
    EXPECT_EQ(narrow(window->findObject(CString(".title"))->getStringAttribute("title")), c.title);
    // A second click closes it.
    ASSERT_FALSE(button->runCommand(CString("mouse-release"), &none)) << c.button;
    settle();
    EXPECT_FALSE(childWindow(button, c.tag)) << c.button;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Runs the same layout test at each interface scale, taken as the parameter.
class KadrinWindowsScale : public KadrinWindowsFixture, public ::testing::WithParamInterface<double> {};

/// Calls visit on view and every view below it that is not a window of its own.
void forEachViewOfWindow(CView* view, const std::function<void(CView*)>& visit) {
  // visit is called on the view itself before its children, in child order.
  visit(view);
  for (int i = 0; i < view->getChilds().getItemCount(); ++i)
    if (auto* child = dynamic_cast<CView*>(view->getChilds()[i].get()))
      if (!child->getBoolAttribute("is-root-view")) forEachViewOfWindow(child, visit);
}

// At each scale, every visible, non-decorative view with an area must lie inside its window,
// within half a pixel.
TEST_P(KadrinWindowsScale, EveryVisibleControlOfEachWindowLiesInsideIt) {
  const double scale = GetParam();
  ASSERT_TRUE(open(scale));
  for (const char* tag :
       {"ui:win-settings", "ui:win-global-settings", "ui:win-whatsnew", "ui:uicolor-editor", "ui:win-preset-manager"}) {
    CView* window = openWindow(tag);
    ASSERT_TRUE(window) << tag;
    // The picture suffix is the tag without its first three characters plus the scale in percent.
    // "ui:win-settings" at 1.25 gives "-win-settings-125".
    draw(window, ("-" + std::string(tag + 3) + "-" + std::to_string(int(std::lround(scale * 100)))).c_str());
    const CRectangle bounds = window->getLastTotalArea();
    // The laid-out width must be the mark-up width times the scale, within one pixel. A width of
    // 400 at 0.8 must come out between 319 and 321.
    EXPECT_NEAR(bounds.width, window->getDoubleAttribute("width") * scale, 1.0) << tag;
    int checked = 0;
    forEachViewOfWindow(window, [&](CView* view) {
      const CViewArea* area = view->getViewArea();
      if (!area || !area->getIsVisible() || view->getBoolAttribute("is-hidden")) return;
      // Shadows and the sliders' hairlines may reach past their window's edge, the colour picker
      // moves its markers over the edges of their fields, and a scrolled text is as long as its
      // paragraphs: their window or field clips them.
      if (view->getBoolAttribute("is-decorative") || view->getBoolAttribute("is-scrollable")) return;
      const std::string name = narrow(view->getFullName());
      // Views whose names end in ".selector", 9 characters, are the picker's markers. They are
      // also skipped.
      if (name.size() > 9 && name.compare(name.size() - 9, 9, ".selector") == 0) return;
      const CRectangle total = view->getLastTotalArea();
      // An empty area has no place to check, so it is not counted.
      if (total.isEmpty()) return;
      ++checked;
      EXPECT_GE(total.x, bounds.x - 0.5) << name;
      EXPECT_GE(total.y, bounds.y - 0.5) << name;
      EXPECT_LE(total.right(), bounds.right() + 0.5) << name;
      EXPECT_LE(total.bottom(), bounds.bottom() + 0.5) << name;
    });
    // More than five checked views are required, so a window whose views were all skipped cannot
    // pass without any check.
    EXPECT_GT(checked, 5) << tag;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The three scales are the ones the settings window offers: 80%, 100% and 125%.
INSTANTIATE_TEST_SUITE_P(Scales, KadrinWindowsScale, ::testing::Values(0.8, 1.0, 1.25));

}  // namespace
}  // namespace qen::test
