// Kadrin's own windows and its editor on an X desktop (Xvfb), with a window manager (openbox)
// and without one: the preset manager and the settings window opened from a real embedded
// editor are dialogs of the host's window that take the keyboard on a click and close on the
// window manager's request; a fixed-size editor keeps its window's size whatever the host asks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "../Support/ScriptFolder.h"
#include "Core/CAppData.h"
#include "KadrinDesktopSupport.h"
#include "Platform/ProgramPath.h"

using namespace Steinberg;

namespace qen::test {
namespace {

/// The desktop with openbox running (parameter true) or no window manager.
class KadrinDesktopOnX11 : public KadrinDesktopFixture, public ::testing::WithParamInterface<bool> {
 protected:
  bool hasWindowManager() const override { return GetParam(); }

  /// Opens the settings window with no place of it remembered (the store it remembers places
  /// in goes to store); the window once shown, null (a test failure) without one.
  CView* openSettingsWithNoRememberedPlace(CAppData*& store) {
    CView* settings = openSettings();
    if (!settings) return nullptr;
    store = &appDataStore(settings->getWindow()->getIsWindowPositionStoredGlobally());
    sendDeleteWindow(x11Window(settings)->getWindowId());
    pumpRounds(10);
    EXPECT_FALSE(store->setString(CString("winpos-plugin-settings"), CString(), nullptr));
    return openSettings();
  }
  /// The first viewable window below under (depth first) whose _NET_WM_NAME is title; 0 if none.
  Window findShownWindowTitled(Window under, const char* title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display->getHost(), under, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i)
      found = property(children[i], "_NET_WM_NAME") == title && isViewable(children[i])
                  ? children[i]
                  : findShownWindowTitled(children[i], title);
    if (children) XFree(children);
    return found;
  }
};

TEST_P(KadrinDesktopOnX11, ThePresetManagerAndTheSettingsAreListedDialogsOfTheHostsWindow) {
  const struct {
    const char* button;
    const char* tag;
    const char* title;
  } cases[] = {{"ui.main-window.title-bar.button-preset-manager", "ui:win-preset-manager", "Preset Manager"},
               {"ui.main-window.title-bar.button-settings", "ui:win-settings", "Information and Settings"}};
  for (const auto& c : cases) {
    CX11Window* dialog = x11Window(openFromMainWindow(c.button, c.tag));
    ASSERT_TRUE(dialog) << c.tag;
    const Window id = dialog->getWindowId();
    EXPECT_TRUE(dialog->isDialog()) << c.tag;
    EXPECT_EQ(property(id, "_NET_WM_NAME"), c.title);
    EXPECT_EQ(property(id, "WM_NAME"), c.title);
    EXPECT_EQ(property(id, "WM_CLASS"), std::string("kadrin\0Kadrin\0", 14));
    EXPECT_EQ(items(id, "_NET_WM_WINDOW_TYPE"),
              std::vector<unsigned long>{XInternAtom(display->getHost(), "_NET_WM_WINDOW_TYPE_DIALOG", False)});
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(display->getHost(), id, &owner));
    EXPECT_EQ(owner, display->getParent()) << c.tag;
    if (GetParam()) {
      EXPECT_TRUE(waitFor([&] { return isListedByTheWindowManager(id); })) << c.tag;
      // Raising the host's window keeps the dialog above it.
      XRaiseWindow(display->getHost(), display->getParent());
      XSync(display->getHost(), False);
      pumpRounds(10);
      const std::vector<unsigned long> stacking = items(display->getRoot(), "_NET_CLIENT_LIST_STACKING");
      const auto hostAt = std::find(stacking.begin(), stacking.end(), display->getParent());
      const auto dialogAt = std::find(stacking.begin(), stacking.end(), id);
      ASSERT_NE(hostAt, stacking.end());
      ASSERT_NE(dialogAt, stacking.end());
      EXPECT_GT(dialogAt - stacking.begin(), hostAt - stacking.begin()) << c.tag;
    }
    writeDesktop((std::string("-") + (c.tag + 7)).c_str());
    // It covers the main window's buttons: it goes before the next one opens.
    sendDeleteWindow(id);
    EXPECT_TRUE(waitFor([&] { return !exists(id); })) << c.tag;
  }
  EXPECT_FALSE(isListedByTheWindowManager(x11Window(editor->getMainWindow())->getWindowId()));
}

TEST_P(KadrinDesktopOnX11, TextTypedAfterAClickIntoTheRenameBoxRenamesTheNewBank) {
  CView* manager = openPresetManager();
  ASSERT_TRUE(manager);
  CTextView* banks = bankListOf(manager);
  ASSERT_TRUE(banks);
  CView* box = addBank(manager);
  ASSERT_TRUE(box);
  pumpRounds(10);
  clickView(box);
  for (const unsigned long key : {XK_End, XK_space, XK_D, XK_r, XK_u, XK_m, XK_s}) {
    if (key == XK_D)
      display->typeKey(XK_d, {XK_Shift_L});
    else
      display->typeKey(key);
    pumpRounds(2);
  }
  writeDesktop("-typing");
  display->typeKey(XK_Return);
  const std::vector<std::string> renamed{"Session Bank", "Factory ROM", "Bank Drums"};
  EXPECT_TRUE(waitFor([&] { return paragraphsOf(banks) == renamed; })) << "the bank is renamed";
  pumpRounds(20);
  writeDesktop("-renamed");
  // The focus went to the dialog, and goes back into the host's window when it closes.
  const Window dialog = x11Window(manager)->getWindowId();
  sendDeleteWindow(dialog);
  ASSERT_TRUE(waitFor([&] { return !exists(dialog); }));
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display->getHost(), &focus, &revert);
  EXPECT_TRUE(focus == display->getParent() || focus == x11Window(editor->getMainWindow())->getWindowId())
      << "focus on 0x" << std::hex << focus;
}

TEST_P(KadrinDesktopOnX11, TheWindowManagersCloseRequestClosesAWindowAsItsCloseButtonDoes) {
  auto* opener = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-settings"));
  CView* settings = openSettings();
  ASSERT_TRUE(settings);
  const Window id = x11Window(settings)->getWindowId();
  sendDeleteWindow(id);
  ASSERT_TRUE(waitFor([&] { return !openedWindow(opener, "ui:win-settings"); }));
  // The server destroys the window when it has read the request, which on a busy machine may
  // come a little after the window closed on the plug-in's side.
  EXPECT_TRUE(waitFor([&] { return !exists(id); }));
  if (GetParam()) {
    EXPECT_TRUE(waitFor([&] { return !isListedByTheWindowManager(id); }));
  }
  // It opens again as before.
  EXPECT_TRUE(openSettings());
}

TEST_P(KadrinDesktopOnX11, ADialogMovesWithItsOwnDragFrame) {
  CView* settings = openSettings();
  CX11Window* dialog = x11Window(settings);
  ASSERT_TRUE(dialog);
  int left = 0, top = 0;
  dialog->getScreenPosition(left, top);
  // An empty spot of the frame, between the colour scheme's row and the buttons at the bottom.
  const int x = left + 20, y = top + 630;
  // Towards the side with more room: where the dialog opens depends on where the window
  // manager put the editor, and a move past the screen's edge is held back at it.
  const int dx = CXvfbServer::get().getWidth() - (left + dialog->getWidth()) >= left ? 6 : -6;
  const int dy = CXvfbServer::get().getHeight() - (top + dialog->getHeight()) >= top ? 2 : -2;
  display->movePointer(x, y);
  pumpRounds(5);
  display->pressButton(1, true);
  pumpRounds(5);
  for (int step = 1; step <= 10; ++step) {
    display->movePointer(x + dx * step, y + dy * step);
    pumpRounds(3);
  }
  display->pressButton(1, false);
  expectMovesTo(dialog, left + 10 * dx, top + 10 * dy, std::to_string(left) + "," + std::to_string(top));
}

TEST_P(KadrinDesktopOnX11, AFixedSizeEditorKeepsItsWindowsSizeWhateverSizeTheHostGives) {
  CX11Window* main = x11Window(editor->getMainWindow());
  ASSERT_TRUE(main);
  const int width = main->getWidth(), height = main->getHeight();
  ASSERT_EQ(editor->canResize(), kResultFalse);
  for (const auto& [askedWidth, askedHeight] : std::vector<std::pair<int, int>>{{503, 163}, {300, 100}, {640, 480}}) {
    // As a host that widens its window: it resizes the editor's window itself, then tells it.
    XResizeWindow(display->getHost(), main->getWindowId(), unsigned(askedWidth), unsigned(askedHeight));
    XSync(display->getHost(), False);
    ViewRect asked(0, 0, askedWidth, askedHeight);
    EXPECT_EQ(editor->onSize(&asked), kResultTrue);
    pumpRounds(10);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int shownWidth = 0, shownHeight = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(display->getHost(), main->getWindowId(), &root, &x, &y, &shownWidth, &shownHeight, &border,
                             &depth));
    EXPECT_EQ(int(shownWidth), width) << askedWidth;
    EXPECT_EQ(int(shownHeight), height) << askedHeight;
    ViewRect size;
    ASSERT_EQ(editor->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), width);
    EXPECT_EQ(size.getHeight(), height);
    // Inside the window's area the host's window shows only what the plug-in drew.
    const CX11Surface* surface = main->getX11Surface();
    ASSERT_TRUE(surface);
    const std::vector<unsigned char> shown = display->readBack(display->getParent(), 0, 0, width, height);
    ASSERT_EQ(shown.size(), std::size_t(4 * width * height));
    int wrong = 0;
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        const unsigned char* drawn = surface->getPixels() + row * surface->getStride() + 4 * column;
        const unsigned char* seen = shown.data() + 4 * (row * width + column);
        if (drawn[0] != seen[0] || drawn[1] != seen[1] || drawn[2] != seen[2]) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << askedWidth << " x " << askedHeight;
  }
  writeServerPicture(*display, display->getParent(), 640, 200, GetParam() ? "-openbox-fixed-size" : "-nowm-fixed-size");
}

/// The screen rectangle of a window of ours (its top-left corner as the server has it).
CRectangle screenRectOf(CX11Window* window) {
  int left = 0, top = 0;
  window->getScreenPosition(left, top);
  return CRectangle(left, top, window->getWidth(), window->getHeight());
}

/// The screen rectangle of a view of a window of ours.
CRectangle screenRectOf(CView* view) {
  CX11Window* window = dynamic_cast<CX11Window*>(view->getWindow()->getPlatformWindow());
  const CRectangle own = screenRectOf(window);
  const CRectangle area = view->getLastTotalArea();
  return CRectangle(own.x + area.x, own.y + area.y, area.width, area.height);
}

bool areOverlapping(const CRectangle& a, const CRectangle& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

bool isInside(const CRectangle& inner, const CRectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

TEST_P(KadrinDesktopOnX11, TheOnScreenKeyboardTypesIntoTheRenameBoxItOpenedForAndLeavesTheDialogVisible) {
  CView* manager = openPresetManager();
  ASSERT_TRUE(manager);
  CTextView* banks = bankListOf(manager);
  ASSERT_TRUE(banks);
  CView* box = addBank(manager);
  ASSERT_TRUE(box);
  CView* keyboard = nullptr;
  ASSERT_TRUE(waitFor([&] {
    const CString name = manager->getWindow()->getStringAttribute("last-virtual-keyboard");
    keyboard = name.isEmpty() ? nullptr : dynamic_cast<CView*>(ui(narrow(name).c_str()));
    CX11Window* platform = x11Window(keyboard);
    return platform && isViewable(platform->getWindowId());
  })) << "the rename box opened its keyboard";
  pumpRounds(10);

  // Where it lies: inside the screen, off the box, and beside the dialog where there is room.
  const CRectangle screen(0, 0, CXvfbServer::DefaultWidth, CXvfbServer::DefaultHeight);
  const CRectangle keys = screenRectOf(x11Window(keyboard));
  EXPECT_TRUE(isInside(keys, screen)) << keys.x << "," << keys.y << " " << keys.width << "x" << keys.height;
  EXPECT_FALSE(areOverlapping(keys, screenRectOf(box)));
  EXPECT_FALSE(areOverlapping(keys, screenRectOf(x11Window(manager))));

  for (const char* key : {".caps", ".key-k", ".caps", ".key-a", ".key-d"}) {
    clickView(dynamic_cast<CView*>(keyboard->findObject(CString(key))));
    ASSERT_TRUE(banks->findObject(CString(".temp-editbox.readout"))) << "the box stays open after " << key;
  }
  writeDesktop("-keyboard-typing");
  clickView(dynamic_cast<CView*>(keyboard->findObject(CString(".key-ok"))));
  const std::vector<std::string> renamed{"Session Bank", "Factory ROM", "Kad"};
  EXPECT_TRUE(waitFor([&] { return paragraphsOf(banks) == renamed; }))
      << ::testing::PrintToString(paragraphsOf(banks));
  EXPECT_TRUE(waitFor([&] { return manager->getWindow()->getStringAttribute("last-virtual-keyboard").isEmpty() ||
                                   !ui(narrow(manager->getWindow()->getStringAttribute("last-virtual-keyboard")).c_str()); }))
      << "the keyboard closed with the box";
}

TEST_P(KadrinDesktopOnX11, AMovedWindowComesBackWhereItWasWhenTheEditorOpensAgainUnlessTheSwitchIsOff) {
  const struct {
    const char* opener;  // the main window's button, then the settings window's button, if any
    const char* inSettings;
    const char* tag;
  } cases[] = {{"ui.main-window.title-bar.button-preset-manager", nullptr, "ui:win-preset-manager"},
               {"ui.main-window.title-bar.button-settings", nullptr, "ui:win-settings"},
               {"ui.main-window.title-bar.button-whatsnew", nullptr, "ui:win-whatsnew"},
               {"ui.main-window.title-bar.button-settings", ".global-settings", "ui:win-global-settings"},
               {"ui.main-window.title-bar.button-settings", ".color-editor", "ui:uicolor-editor"}};
  // Opens the window of the case; the settings window that opened it in settings (or null).
  const auto openCase = [&](const auto& c, CView*& settings) -> CView* {
    settings = nullptr;
    if (!c.inSettings) return openFromMainWindow(c.opener, c.tag);
    settings = openFromMainWindow(c.opener, "ui:win-settings");
    return openFrom(settings, c.inSettings, c.tag);
  };
  // Drags a window by the empty strip at the middle of its top edge.
  const auto dragWindow = [&](CX11Window* window, int& dx, int& dy) {
    const CRectangle at = screenRectOf(window);
    // Towards the side of the screen with room.
    if (at.right() + dx > CXvfbServer::get().getWidth()) dx = -dx;
    if (at.bottom() + dy > CXvfbServer::get().getHeight()) dy = -dy;
    drag(int(at.x + at.width / 2), int(at.y) + 3, dx, dy);
  };
  // The global settings' "Remember window positions", switched by a click on its check box.
  const auto setStoring = [&](bool isOn) {
    CView* settings = openSettings();
    ASSERT_TRUE(settings);
    CView* global = openFrom(settings, ".global-settings", "ui:win-global-settings");
    ASSERT_TRUE(global);
    auto* box = dynamic_cast<CView*>(global->findObject(CString(".winpos-store")));
    ASSERT_TRUE(box);
    if (box->getBoolAttribute("is-active") != isOn) clickView(box);
    EXPECT_TRUE(waitFor([&] { return box->getBoolAttribute("is-active") == isOn; }));
    for (CView* window : {global, settings}) {
      const Window id = x11Window(window)->getWindowId();
      sendDeleteWindow(id);
      ASSERT_TRUE(waitFor([&] { return !exists(id); }));
    }
  };
  for (const bool isStoring : {true, false}) {
    setStoring(isStoring);
    for (const auto& c : cases) {
      CView* settings = nullptr;
      CX11Window* window = x11Window(openCase(c, settings));
      ASSERT_TRUE(window) << c.tag;
      const CRectangle first = screenRectOf(window);
      int dx = 40, dy = 30;
      dragWindow(window, dx, dy);
      CRectangle moved;
      ASSERT_TRUE(waitFor([&] {
        moved = screenRectOf(window);
        return moved.x == first.x + dx && moved.y == first.y + dy;
      })) << c.tag << " moves from " << first.x << "," << first.y << " to " << moved.x << "," << moved.y;
      // The editor closes with the window open, and opens again.
      closeKadrinEditor();
      pumpRounds(10);
      openKadrinEditor();
      window = x11Window(openCase(c, settings));
      ASSERT_TRUE(window) << c.tag;
      const CRectangle again = screenRectOf(window);
      if (isStoring) {
        EXPECT_EQ(again.x, moved.x) << c.tag;
        EXPECT_EQ(again.y, moved.y) << c.tag;
      } else {
        EXPECT_EQ(again.x, first.x) << c.tag << " with the switch off";
        EXPECT_EQ(again.y, first.y) << c.tag << " with the switch off";
      }
      sendDeleteWindow(window->getWindowId());
      if (settings) sendDeleteWindow(x11Window(settings)->getWindowId());
      pumpRounds(10);
    }
  }
  setStoring(true);
}

TEST_P(KadrinDesktopOnX11, AChooserIsTitledByItsDialogTiedToItsWindowAndEndsWhenThatWindowCloses) {
  ScriptFolder folder{"kadrin-chooser-args"};
  // Stands in for zenity: notes its arguments, one a line, and its process id, then waits.
  folder.script("zenity", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + folder.path("args") +
                              "'\necho $$ > '" + folder.path("pid") + "'\nexec /bin/sleep 30\n");
  const ScopedPath path(folder.folder);
  storeSharedBanks({{"Mine", {"50d3:Soft"}}});
  CView* manager = openPresetManager();
  ASSERT_TRUE(manager);
  CTextView* banks = bankListOf(manager);
  ASSERT_TRUE(banks);
  const struct {
    const char* button;
    const char* title;
  } cases[] = {{".c.banks.buttons.save", "Save Bank"}, {".c.banks.buttons.load", "Load Bank"}};
  for (const auto& c : cases) {
    std::filesystem::remove(folder.path("pid"));
    clickView(dynamic_cast<CView*>(manager->findObject(CString(c.button))));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder.path("pid")); })) << c.button;
    pumpRounds(5);
    std::vector<std::string> arguments;
    std::ifstream lines(folder.path("args"));
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    const Window id = x11Window(manager)->getWindowId();
    for (const std::string& expected :
         {std::string("--title=") + c.title, std::string("--modal"), "--attach=" + std::to_string(id)})
      EXPECT_NE(std::find(arguments.begin(), arguments.end(), expected), arguments.end())
          << expected << " in " << ::testing::PrintToString(arguments);
    // The window takes no input while its chooser is open.
    EXPECT_TRUE(manager->getBoolAttribute("is-blocked")) << c.button;
    pid_t chooser = 0;
    std::ifstream(folder.path("pid")) >> chooser;
    ASSERT_GT(chooser, 0);
    if (&c == &cases[0]) {
      // Ended as the user would: the chooser is killed, its window is free again.
      kill(chooser, SIGTERM);
      EXPECT_TRUE(waitFor([&] { return !manager->getBoolAttribute("is-blocked"); })) << c.button;
      continue;
    }
    // The window closes: its chooser ends with it.
    sendDeleteWindow(id);
    ASSERT_TRUE(waitFor([&] { return !exists(id); }));
    EXPECT_TRUE(waitFor([&] { return kill(chooser, 0) != 0; })) << "the chooser ended with its window";
  }
}

TEST_P(KadrinDesktopOnX11, TheDesktopsChooserIsTitledByWhatItDoesAndEndsWithThePresetManager) {
  if (findProgramOnPath("zenity").empty()) GTEST_SKIP() << "zenity is not installed";
  CView* manager = openPresetManager();
  ASSERT_TRUE(manager);
  const Window owner = x11Window(manager)->getWindowId();
  clickView(dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.save"))));
  // The chooser's window: a top-level window of another client named by what it does.
  Window chooser = 0;
  ASSERT_TRUE(waitFor([&] { return (chooser = findShownWindowTitled(display->getRoot(), "Save Bank")) != 0; }))
      << "zenity shows its window";
  pumpRounds(20);
  // The manager takes no input meanwhile.
  EXPECT_TRUE(manager->getBoolAttribute("is-blocked"));
  writeDesktop("-chooser-title");
  // Closing the preset manager ends the chooser.
  sendDeleteWindow(owner);
  ASSERT_TRUE(waitFor([&] { return !exists(owner); }));
  EXPECT_TRUE(waitFor([&] { return !exists(chooser); })) << "the chooser went with its window";
}

// The desktop's chooser holds the preset manager: it is tied to it as its modal window, and a
// click on the manager or on the host's window leaves it above them both; the click on the
// manager brings it up with the keys, as the manager waits for it.
TEST_P(KadrinDesktopOnX11, TheDesktopsChooserStaysAboveThePresetManagerItHoldsAfterAClickThere) {
  if (findProgramOnPath("zenity").empty()) GTEST_SKIP() << "zenity is not installed";
  Display* host = display->getHost();
  CView* manager = openPresetManager();
  ASSERT_TRUE(manager);
  const Window held = x11Window(manager)->getWindowId();
  clickView(dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.save"))));
  Window chooser = 0;
  ASSERT_TRUE(waitFor([&] { return (chooser = findShownWindowTitled(display->getRoot(), "Save Bank")) != 0; }))
      << "zenity shows its window";
  // The top-level window that stands for a window in the stacking: the window manager's frame
  // around it, else the window itself.
  const auto topLevelOf = [&](Window window) {
    for (;;) {
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(host, window, &root, &parent, &children, &count)) return window;
      if (children) XFree(children);
      if (parent == root) return window;
      window = parent;
    }
  };
  // Whether upper stands above lower: in the window manager's stacking list, else in the
  // root's children, bottom to top.
  const auto isAbove = [&](Window upper, Window lower) {
    std::vector<unsigned long> order = items(display->getRoot(), "_NET_CLIENT_LIST_STACKING");
    if (!GetParam()) {
      upper = topLevelOf(upper);
      lower = topLevelOf(lower);
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      order.clear();
      if (XQueryTree(host, display->getRoot(), &root, &parent, &children, &count) && children)
        order.assign(children, children + count);
      if (children) XFree(children);
    }
    const auto upperAt = std::find(order.begin(), order.end(), upper);
    const auto lowerAt = std::find(order.begin(), order.end(), lower);
    return upperAt != order.end() && lowerAt != order.end() && upperAt > lowerAt;
  };
  const auto hasModalState = [&] {
    const Atom modal = XInternAtom(host, "_NET_WM_STATE_MODAL", False);
    const std::vector<unsigned long> states = items(chooser, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), modal) != states.end();
  };
  Window owner = 0;
  EXPECT_TRUE(waitFor([&] { return XGetTransientForHint(host, chooser, &owner) && owner == held; }))
      << "transient for 0x" << std::hex << owner << " instead of the manager 0x" << held;
  EXPECT_TRUE(waitFor(hasModalState)) << "modal";
  const auto focusIsTheChoosers = [&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host, &focus, &revert);
    for (Window at = focus; at && at != display->getRoot(); at = [&] {
           Window root = 0, parent = 0;
           Window* children = nullptr;
           unsigned int count = 0;
           if (!XQueryTree(host, at, &root, &parent, &children, &count)) return Window(0);
           if (children) XFree(children);
           return parent;
         }())
      if (at == chooser) return true;
    return false;
  };

  // The user clicks the manager's title, then the host's window beside the editor.
  clickView(dynamic_cast<CView*>(manager->findObject(CString(".title"))));
  pumpRounds(20);
  EXPECT_TRUE(waitFor([&] { return isAbove(chooser, held); })) << "above the manager after a click on it";
  EXPECT_TRUE(waitFor(focusIsTheChoosers)) << "the click on the manager brings the chooser up with the keys";
  EXPECT_TRUE(manager->getBoolAttribute("is-blocked"));
  writeDesktop("-chooser-after-click-on-manager");
  display->movePointer(CXvfbDisplay::ParentWidth - 20, CXvfbDisplay::ParentHeight - 20);
  pumpRounds(5);
  display->click(CXvfbDisplay::ParentWidth - 20, CXvfbDisplay::ParentHeight - 20);
  pumpRounds(20);
  EXPECT_TRUE(waitFor([&] { return isAbove(chooser, held) && isAbove(chooser, display->getParent()); }))
      << "above the manager and the host's window after a click on the host's window";
  writeDesktop("-chooser-after-click-on-host");
  // Closing the preset manager ends the chooser.
  sendDeleteWindow(held);
  ASSERT_TRUE(waitFor([&] { return !exists(held); }));
  EXPECT_TRUE(waitFor([&] { return !exists(chooser); }));
}

// The host hides its plug-in window (as its close button does): the desktop's chooser hides
// with the Preset Manager it holds, as Kadrin's own windows do, its program still running, and
// comes back with it, tied to it again, when the host shows the window.
TEST_P(KadrinDesktopOnX11, TheDesktopsChooserHidesAndShowsWithTheHostsWindow) {
  if (findProgramOnPath("zenity").empty()) GTEST_SKIP() << "zenity is not installed";
  Display* host = display->getHost();
  CView* manager = openPresetManager();
  ASSERT_TRUE(manager);
  const Window held = x11Window(manager)->getWindowId();
  clickView(dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.save"))));
  Window chooser = 0;
  ASSERT_TRUE(waitFor([&] { return (chooser = findShownWindowTitled(display->getRoot(), "Save Bank")) != 0; }))
      << "zenity shows its window";
  const auto isTied = [&] {
    Window owner = 0;
    const Atom modal = XInternAtom(host, "_NET_WM_STATE_MODAL", False);
    const std::vector<unsigned long> states = items(chooser, "_NET_WM_STATE");
    return XGetTransientForHint(host, chooser, &owner) && owner == held &&
           std::find(states.begin(), states.end(), modal) != states.end();
  };
  ASSERT_TRUE(waitFor(isTied)) << "tied to the manager";
  pumpRounds(10);
  writeDesktop("-chooser-before-hiding");

  XWithdrawWindow(host, display->getParent(), DefaultScreen(host));
  XSync(host, False);
  EXPECT_TRUE(waitFor([&] { return !isViewable(held) && !isViewable(chooser); }))
      << "the chooser hides with the manager";
  pumpRounds(10);
  EXPECT_TRUE(exists(chooser)) << "its program still runs";
  EXPECT_TRUE(manager->getBoolAttribute("is-blocked")) << "the manager still waits for it";
  writeDesktop("-chooser-hidden");

  XMapWindow(host, display->getParent());
  XSync(host, False);
  EXPECT_TRUE(waitFor([&] { return isViewable(held) && isViewable(chooser); })) << "both show again";
  EXPECT_TRUE(waitFor(isTied)) << "tied to the manager again";
  pumpRounds(20);
  writeDesktop("-chooser-shown-again");
  // Closing the preset manager still ends the chooser.
  sendDeleteWindow(held);
  ASSERT_TRUE(waitFor([&] { return !exists(held); }));
  EXPECT_TRUE(waitFor([&] { return !exists(chooser); }));
}

// A knob shows its scale while the pointer is over it. After a drag of the knob the pointer
// rests on it, then leaves the window: the scale goes as it does after a plain move.
TEST_P(KadrinDesktopOnX11, AKnobsScaleGoesWhenThePointerLeavesTheWindowAfterADragOfTheKnob) {
  auto* knob = dynamic_cast<CView*>(ui("ui.main-window.knob-freq.knob-base"));
  ASSERT_TRUE(knob);
  auto* scale = dynamic_cast<CView*>(knob->findObject(CString(".knob-labels")));
  ASSERT_TRUE(scale);
  int x = 0, y = 0;
  ASSERT_TRUE(screenCentreOf(knob, x, y));
  // Far from the editor and every other window.
  const int awayX = CXvfbServer::get().getWidth() - 5, awayY = CXvfbServer::get().getHeight() - 5;
  const auto isShown = [&] { return scale->isStateSet(CString("show")); };
  display->movePointer(x, y);
  ASSERT_TRUE(waitFor(isShown)) << "shown while hovered";
  display->movePointer(awayX, awayY);
  ASSERT_TRUE(waitFor([&] { return !isShown(); })) << "gone after a plain move out";

  display->movePointer(x, y);
  pumpRounds(5);
  drag(x, y, 0, -30);
  EXPECT_TRUE(isShown()) << "shown after the drag, the pointer on the knob";
  display->movePointer(awayX, awayY);
  EXPECT_TRUE(waitFor([&] { return !isShown(); })) << "gone once the pointer left the window after the drag";
}

// A question or a message opened from the preset manager takes the keys while it is open; once
// answered, the keys go back to the preset manager, not to the host's window.
TEST_P(KadrinDesktopOnX11, TheKeysGoBackToThePresetManagerWhenItsQuestionOrMessageCloses) {
  ScriptFolder noChooser{"kadrin-no-chooser"};
  storeSharedBanks({{"Mine", {"50d3:Soft"}}});
  CView* manager = openPresetManager();
  ASSERT_TRUE(manager);
  CTextView* banks = bankListOf(manager);
  ASSERT_TRUE(banks);
  // The user's bank, whose bank and preset may be deleted and replaced.
  banks->getEditor()->selectParagraph(2);
  ASSERT_FALSE(banks->sendEvent(CString("selected-paragraph-changed"), false));
  pumpRounds(10);
  const Window managerId = x11Window(manager)->getWindowId();
  const auto focus = [&] {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display->getHost(), &focused, &revert);
    return focused;
  };
  const struct {
    const char* button;
    const char* tag;
    bool withoutChooser;  // no file chooser on PATH: the manager says so in a message
  } cases[] = {{".c.banks.buttons.delete", "ui:win-confirm", false},
               {".c.presets.buttons.replace", "ui:win-confirm", false},
               {".c.banks.buttons.save", "ui:win-message", true}};
  for (const auto& c : cases) {
    std::optional<ScopedPath> path;
    if (c.withoutChooser) path.emplace(noChooser.folder);
    // The user works in the preset manager: a click on its title gives it the keys.
    clickView(dynamic_cast<CView*>(manager->findObject(CString(".title"))));
    ASSERT_TRUE(waitFor([&] { return focus() == managerId; })) << c.button;
    clickView(dynamic_cast<CView*>(manager->findObject(CString(c.button))));
    // The question is a window of the preset manager's.
    Window questionId = 0;
    ASSERT_TRUE(waitFor([&] {
      CX11Window* question = x11Window(openedWindow(manager, c.tag));
      questionId = question ? question->getWindowId() : 0;
      return questionId && isViewable(questionId);
    })) << c.button;
    ASSERT_TRUE(waitFor([&] { return focus() == questionId; })) << c.button << ": the question takes the keys";
    display->typeKey(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !exists(questionId); })) << c.button << ": Escape closes it";
    pumpRounds(10);
    EXPECT_TRUE(waitFor([&] { return focus() == managerId; }))
        << c.button << ": focus on 0x" << std::hex << focus() << " instead of the manager 0x" << managerId;
  }
  EXPECT_EQ(paragraphsOf(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}))
      << "Escape answered each question with Cancel";
}

// Escape typed on the server closes the innermost thing open: the settings' colour-scheme list
// before the settings, the main window's Signal list while the host keeps the keyboard, a bank's
// presets before the banks, and the Preset Manager as the other windows with a Close button.
TEST_P(KadrinDesktopOnX11, EscapeClosesTheInnermostThingOpenThenItsWindow) {
  constexpr const char* List = "ui:window-app-popup-list";
  auto* settingsButton = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-settings"));
  CView* settings = openSettings();
  ASSERT_TRUE(settings);
  clickView(dynamic_cast<CView*>(settings->findObject(CString(".title"))));
  auto* scheme = dynamic_cast<CView*>(settings->findObject(CString(".color-scheme")));
  clickView(scheme);
  ASSERT_TRUE(waitFor([&] { return openedWindow(scheme, List) != nullptr; })) << "the scheme list opens";
  pumpRounds(10);
  writeDesktop("-escape-scheme-list");
  display->typeKey(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return !openedWindow(scheme, List); })) << "Escape closes the scheme list";
  pumpRounds(10);
  EXPECT_TRUE(openedWindow(settingsButton, "ui:win-settings")) << "and leaves the settings open";
  display->typeKey(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return !openedWindow(settingsButton, "ui:win-settings"); }))
      << "the next Escape closes the settings";

  auto* signal = dynamic_cast<CView*>(ui("ui.main-window.title-bar.param-value-selector.object0.button"));
  clickView(signal);
  ASSERT_TRUE(waitFor([&] { return openedWindow(signal, List) != nullptr; })) << "the Signal list opens";
  pumpRounds(10);
  display->typeKey(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return !openedWindow(signal, List); })) << "Escape closes the Signal list";

  auto* presets = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-presets"));
  clickView(presets);
  CView* banks = nullptr;
  ASSERT_TRUE(waitFor([&] { return (banks = openedWindow(presets, List)) != nullptr; })) << "the banks open";
  pumpRounds(10);
  auto* bankList = dynamic_cast<CTextView*>(banks->findObject(CString(".list")));
  clickParagraph(bankList, 1);
  ASSERT_TRUE(waitFor([&] { return openedWindow(bankList, List) != nullptr; })) << "the bank's presets open";
  pumpRounds(10);
  display->typeKey(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return !openedWindow(bankList, List); })) << "Escape closes the bank's presets";
  pumpRounds(10);
  EXPECT_TRUE(openedWindow(presets, List)) << "and leaves the banks open";
  display->typeKey(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return !openedWindow(presets, List); })) << "the next Escape closes the banks";

  auto* managerButton = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-preset-manager"));
  CView* manager = openPresetManager();
  ASSERT_TRUE(manager);
  clickView(dynamic_cast<CView*>(manager->findObject(CString(".title"))));
  display->typeKey(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return !openedWindow(managerButton, "ui:win-preset-manager"); }))
      << "Escape closes the Preset Manager";
}

// The colour schemes' choosers say they are about colour schemes, and the colour editor's
// Factory ROM lists the seven built-in schemes and saves them to a bank file that loads back.
TEST_P(KadrinDesktopOnX11, TheColourEditorsFactoryROMSavesItsSchemesToAColourSchemeBankThatLoadsBack) {
  ScriptFolder folder{"kadrin-scheme-chooser"};
  // Stands in for zenity: notes its arguments, one a line, then answers with the path in
  // "answer" as a user who chose that file, or ends as cancelled without one.
  const std::string answer = folder.path("answer");
  folder.script("zenity", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + folder.path("args") +
                              "'\nif [ -f '" + answer + "' ]; then /bin/cat '" + answer + "'; exit 0; fi\nexit 1\n");
  const ScopedPath path(folder.folder);
  // No colour-scheme banks of the user's, before and after.
  const auto clearUserSchemes = [] {
    EXPECT_FALSE(AppDataGlobal.setData(CString("uicolor-presets-user"), CByteBuffer(), nullptr,
                                       CompressedDataTag::AppDataList));
  };
  clearUserSchemes();
  // The arguments of the chooser a click on button below root started, once it ended.
  const auto chooserOf = [&](CView* root, const char* button) {
    std::filesystem::remove(folder.path("args"));
    clickView(dynamic_cast<CView*>(root->findObject(CString(button))));
    std::vector<std::string> arguments;
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(folder.path("args")); })) << button;
    EXPECT_TRUE(waitFor([&] { return !root->getBoolAttribute("is-blocked"); })) << button;
    pumpRounds(10);
    std::ifstream lines(folder.path("args"));
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    return arguments;
  };
  const auto has = [](const std::vector<std::string>& arguments, const std::string& expected) {
    return std::find(arguments.begin(), arguments.end(), expected) != arguments.end();
  };
  CView* settings = openSettings();
  ASSERT_TRUE(settings);
  for (const auto& [button, title] : std::vector<std::pair<const char*, std::string>>{
           {".color-scheme-save", "Save Color Scheme"}, {".color-scheme-load", "Load Color Scheme"}}) {
    const std::vector<std::string> arguments = chooserOf(settings, button);
    EXPECT_TRUE(has(arguments, "--title=" + title)) << ::testing::PrintToString(arguments);
  }
  CView* colourEditor = openFrom(settings, ".color-editor", "ui:uicolor-editor");
  ASSERT_TRUE(colourEditor);
  auto* manager = dynamic_cast<CView*>(colourEditor->findObject(CString(".presets")));
  CTextView* banks = bankListOf(manager);
  ASSERT_TRUE(banks);
  auto* presets = dynamic_cast<CTextView*>(manager->findObject(CString(".c.presets.frame.list")));
  ASSERT_TRUE(presets);
  clickParagraph(banks, 1);
  const std::vector<std::string> schemes = {"Gray", "Blue", "Beige", "Red", "Green", "Brown", "White"};
  EXPECT_TRUE(waitFor([&] { return paragraphsOf(presets) == schemes; }))
      << "the Factory ROM lists " << ::testing::PrintToString(paragraphsOf(presets));
  writeDesktop("-colour-factory-rom");

  std::ofstream(answer) << folder.path("Schemes.cbf") << "\n";
  std::vector<std::string> arguments = chooserOf(manager, ".c.banks.buttons.save");
  EXPECT_TRUE(has(arguments, "--title=Save Color Scheme Bank")) << ::testing::PrintToString(arguments);
  EXPECT_TRUE(has(arguments, "--file-filter=Compressed color scheme bank files | *.cbf"))
      << ::testing::PrintToString(arguments);
  EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(folder.path("Schemes.cbf")); })) << "the bank is saved";

  arguments = chooserOf(manager, ".c.banks.buttons.load");
  EXPECT_TRUE(has(arguments, "--title=Load Color Scheme Bank")) << ::testing::PrintToString(arguments);
  EXPECT_TRUE(waitFor([&] { return paragraphsOf(banks).size() == 3; }))
      << "the loaded bank: " << ::testing::PrintToString(paragraphsOf(banks));
  pumpRounds(10);
  clickParagraph(banks, 2);
  EXPECT_TRUE(waitFor([&] { return paragraphsOf(presets) == schemes; }))
      << "the loaded bank lists " << ::testing::PrintToString(paragraphsOf(presets));
  writeDesktop("-colour-bank-loaded");
  clearUserSchemes();
}

// A bank saved from a built-in bank ("Session Bank", "Factory ROM") of the colour editor or of
// the Preset Manager loads back as a bank of its own, named as the user named its file, holding
// the presets the built-in bank lists.
TEST_P(KadrinDesktopOnX11, ABankSavedFromABuiltInBankLoadsBackUnderTheNameOfItsFile) {
  ScriptFolder folder{"kadrin-builtin-bank"};
  // Stands in for zenity: answers with the path in "answer", as a user who chose that file.
  const std::string answer = folder.path("answer");
  folder.script("zenity", "#!/bin/sh\n/bin/cat '" + answer + "'\n");
  const ScopedPath path(folder.folder);
  const auto clearUserSchemes = [] {
    EXPECT_FALSE(AppDataGlobal.setData(CString("uicolor-presets-user"), CByteBuffer(), nullptr,
                                       CompressedDataTag::AppDataList));
  };
  clearUserSchemes();
  CView* settings = nullptr;
  const struct {
    bool isColourEditor;
    int bank;  // the built-in bank's paragraph
    const char* file;
  } cases[] = {{true, 1, "Schemes"}, {false, 1, "Kadrin_Factory ROM"}, {false, 0, "My session"}};
  for (const auto& c : cases) {
    storeSharedBanks({});
    clearUserSchemes();
    CView* manager = nullptr;
    if (c.isColourEditor) {
      if (!settings) settings = openSettings();
      ASSERT_TRUE(settings);
      CView* colourEditor = openFrom(settings, ".color-editor", "ui:uicolor-editor");
      ASSERT_TRUE(colourEditor);
      manager = dynamic_cast<CView*>(colourEditor->findObject(CString(".presets")));
    } else {
      manager = openPresetManager();
    }
    ASSERT_TRUE(manager) << c.file;
    CTextView* banks = bankListOf(manager);
    auto* presets = dynamic_cast<CTextView*>(manager->findObject(CString(".c.presets.frame.list")));
    ASSERT_TRUE(banks && presets) << c.file;
    clickParagraph(banks, c.bank);
    std::vector<std::string> saved;
    ASSERT_TRUE(waitFor([&] { return !(saved = paragraphsOf(presets)).empty(); })) << c.file;
    const std::string file = folder.path(std::string(c.file) + ".cbf");
    std::ofstream(answer) << file << "\n";
    clickView(dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.save"))));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); })) << c.file << ": the bank is saved";
    clickView(dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.load"))));
    EXPECT_TRUE(waitFor([&] { return paragraphsOf(banks).size() == 3; })) << c.file;
    EXPECT_EQ(paragraphsOf(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", c.file}));
    pumpRounds(10);
    clickParagraph(banks, 2);
    EXPECT_TRUE(waitFor([&] { return paragraphsOf(presets) == saved; }))
        << c.file << ": the loaded bank lists " << ::testing::PrintToString(paragraphsOf(presets));
    writeDesktop((std::string("-builtin-bank-loaded-") + std::to_string(&c - cases)).c_str());
    sendDeleteWindow(x11Window(manager)->getWindowId());
    pumpRounds(10);
  }
  storeSharedBanks({});
  clearUserSchemes();
}

// The pointer moving over the settings window and clicks in it do not move it: closed, it
// leaves the remembered place alone and opens again where it opened first.
TEST_P(KadrinDesktopOnX11, AWindowThatWasNotMovedRemembersNoPosition) {
  const CString key("winpos-plugin-settings");
  CAppData* storeOf = nullptr;
  CView* settings = openSettingsWithNoRememberedPlace(storeOf);
  ASSERT_TRUE(settings);
  CAppData& store = *storeOf;
  const CRectangle first = screenRectOf(x11Window(settings));
  // Over the window from corner to corner, then a click on its title.
  for (int step = 0; step <= 10; ++step) {
    display->movePointer(int(first.x + first.width * step / 10), int(first.y + first.height * step / 10));
    pumpRounds(2);
  }
  clickView(dynamic_cast<CView*>(settings->findObject(CString(".title"))));
  sendDeleteWindow(x11Window(settings)->getWindowId());
  pumpRounds(10);
  EXPECT_EQ(narrow(store.getString(key, CString("unread"))), "") << "nothing remembered";
  settings = openSettings();
  ASSERT_TRUE(settings);
  const CRectangle again = screenRectOf(x11Window(settings));
  EXPECT_EQ(again.x, first.x);
  EXPECT_EQ(again.y, first.y);
}

// A remembered position that puts the settings window over the editor (stored beside an editor
// that stood elsewhere, or dragged there) gives way to the place beside the editor that a first
// opening takes; one beside the editor is kept.
TEST_P(KadrinDesktopOnX11, ARememberedPositionOverTheEditorGivesWayToThePlaceBesideIt) {
  const CString key("winpos-plugin-settings");
  CAppData* storeOf = nullptr;
  CView* settings = openSettingsWithNoRememberedPlace(storeOf);
  ASSERT_TRUE(settings);
  CAppData& store = *storeOf;
  const CRectangle first = screenRectOf(x11Window(settings));
  const CRectangle editorRect = screenRectOf(x11Window(editor->getMainWindow()));
  ASSERT_FALSE(areOverlapping(first, editorRect)) << "a first opening leaves the editor visible";
  sendDeleteWindow(x11Window(settings)->getWindowId());
  pumpRounds(10);
  const int right = int(editorRect.width) + 20;
  const struct {
    std::string stored;  // offset from the editor's corner
    bool isKept;
  } cases[] = {{"0 0", false}, {"100 40", false}, {"-30 -10", false}, {std::to_string(right) + " 0", true}};
  for (const auto& c : cases) {
    ASSERT_FALSE(store.setString(key, CString(c.stored.c_str()), nullptr));
    settings = openSettings();
    ASSERT_TRUE(settings) << c.stored;
    const CRectangle opened = screenRectOf(x11Window(settings));
    if (c.isKept) {
      EXPECT_EQ(opened.x, editorRect.x + right) << c.stored;
      EXPECT_EQ(opened.y, editorRect.y) << c.stored;
    } else {
      EXPECT_EQ(opened.x, first.x) << c.stored;
      EXPECT_EQ(opened.y, first.y) << c.stored;
    }
    EXPECT_FALSE(areOverlapping(opened, editorRect)) << c.stored;
    writeDesktop(("-remembered-" + std::to_string(&c - cases)).c_str());
    sendDeleteWindow(x11Window(settings)->getWindowId());
    pumpRounds(10);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, KadrinDesktopOnX11, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "None"; });

}  // namespace
}  // namespace qen::test
