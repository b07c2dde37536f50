// Error display and the object dump of views: the error window's parameters, an error window
// replaced by the next error, errors taken from error records, a window that cannot be opened,
// and the indented tag lines of the dump. (The views' close request and answer are tested
// with the window closer.)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/CConsole.h"
#include "PopupTestSupport.h"

namespace qen::test {
namespace {

// Registers "ui:frame" so the object dump test can build frames.
class ViewErrors : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    addCreator("ui:frame", &CObject::create, &CObject::registerHandlers);
  }
  CPopupView* btn() const { return popupView("ui.main.btn"); }
  // Error windows are named "popup-N" under the button, where N counts every window opened, so
  // released windows' numbers are not reused.
  CView* errorWindow(int number) const { return get<CView>("ui.main.btn.popup-" + std::to_string(number)); }
  std::string text(const CView* window, const char* attribute) const { return str(window->getStringAttribute(attribute)); }
  /// The number of windows the button opened.
  int windowsOfButton() const { return btn()->getChilds().getItemCount(); }
  bool logHas(const std::string& piece) const {
    for (const std::string& line : logged())
      if (line.find(piece) != std::string::npos) return true;
    return false;
  }
  /// An error of three message lines ("First.", "Second.", "Third."), each with its location.
  static CErrorCode threeLineError() {
    CErrorCode err = QEN_ERR({}, CString(), "@qenstr_Test_a First.");
    err = QEN_ERR(std::move(err), CString(), "@qenstr_Test_b Second.");
    return QEN_ERR(std::move(err), CString(), "@qenstr_Test_c Third.");
  }
};

// An empty title falls back to "Error occured", and a title of spaces and control characters is
// trimmed; a forbidden copy is written as "1" in is-copy-to-clipboard-hidden. The window is also
// registered in the owner window's popup windows under its tag.
TEST_F(ViewErrors, TheErrorWindowGetsTheTrimmedTextTitleAndCopyChoice) {
  struct Case {
    const char* title;
    bool isCopyAllowed;
    const char* shownTitle;
    const char* copyHidden;
  };
  const Case cases[] = {
      {"", true, "Error occured", "0"},
      {"  Oops \t\r\n", false, "Oops", "1"},
  };
  buildMain();
  int number = 0;
  for (const Case& c : cases) {
    btn()->showError(CString("\tDisk full\n"), CString(c.title), c.isCopyAllowed);
    CView* shown = errorWindow(++number);
    ASSERT_TRUE(shown) << number;
    EXPECT_EQ(text(shown, "title"), c.shownTitle);
    EXPECT_EQ(text(shown, "title-message"), "Disk full");
    EXPECT_EQ(text(shown, "is-copy-to-clipboard-hidden"), c.copyHidden);
    EXPECT_EQ(text(shown, "owner-window"), "ui.main");
    EXPECT_EQ(text(shown, "popup-tag"), "ui:win-error-message");
    EXPECT_EQ(popupView("ui.main")->getPopupWindows().find("ui:win-error-message").value(),
              CString(("ui.main.btn.popup-" + std::to_string(number) + ".window-renderer").c_str()));
    // Released so the next case opens a fresh window, numbered 2.
    shown->release();
  }
}

// While the first error window is open, the second is not made at once; only after the clock has
// moved and the loop has run is the first gone and a single window showing "second".
TEST_F(ViewErrors, TwoErrorsShownOneAfterTheOtherEndInOneWindowShowingTheSecond) {
  buildMain();
  btn()->showError(CString("first"), CString(), true);
  ASSERT_TRUE(errorWindow(1));
  btn()->showError(CString("second"), CString(), true);
  EXPECT_EQ(errorWindow(2), nullptr) << "made once the first has gone";
  pumpAfter(0.02);
  loop.pump();
  EXPECT_EQ(errorWindow(1), nullptr);
  ASSERT_TRUE(errorWindow(2));
  EXPECT_EQ(text(errorWindow(2), "title-message"), "second");
  EXPECT_EQ(windowsOfButton(), 1);
}

// The replacement is not limited to one view: a window opened by "other" gives way to the button's
// error too.
TEST_F(ViewErrors, AnErrorWindowOpenedByAnotherViewIsReplacedToo) {
  buildMain();
  popupView("ui.main.other")->showError(CString("first"), CString(), true);
  ASSERT_TRUE(get<CView>("ui.main.other.popup-1"));
  btn()->showError(CString("second"), CString(), true);
  pumpAfter(0.02);
  loop.pump();
  EXPECT_EQ(get<CView>("ui.main.other.popup-1"), nullptr);
  ASSERT_TRUE(errorWindow(2));
  EXPECT_EQ(text(errorWindow(2), "title-message"), "second");
}

TEST_F(ViewErrors, AnErrorRecordShowsItsFirstLineAndNoErrorShowsNothing) {
  buildMain();
  // An empty error code opens nothing and returns false.
  EXPECT_FALSE(btn()->showError(CErrorCode(), CString("title"), true));
  EXPECT_EQ(windowsOfButton(), 0);
  EXPECT_TRUE(btn()->showError(threeLineError(), CString(), true));
  ASSERT_TRUE(errorWindow(1));
  // Without a log file, only the record's first line is shown.
  EXPECT_EQ(text(errorWindow(1), "title-message"), "First.");
}

TEST_F(ViewErrors, WhileALogFileIsSetAnErrorRecordShowsEveryLine) {
  buildMain();
  const std::string file = "/tmp/kadrin-view-errors-" + std::to_string(getpid()) + ".log";
  const char* const saved = CConsole::LogFileName;
  CConsole::LogFileName = file.c_str();
  EXPECT_TRUE(btn()->showError(threeLineError(), CString(), true));
  // The log file name is restored and the file removed before the ASSERT below, so a failing check
  // cannot leave the console writing to it.
  CConsole::LogFileName = saved;
  std::remove(file.c_str());
  ASSERT_TRUE(errorWindow(1));
  const std::string shown = text(errorWindow(1), "title-message");
  // Every line is shown, one per line, starting with "First.", and the text is trimmed at its end.
  EXPECT_EQ(shown.rfind("First.\n", 0), 0u) << shown;
  EXPECT_NE(shown.find("\nSecond.\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\nThird.\n"), std::string::npos) << shown;
  EXPECT_NE(shown.back(), '\n') << "trimmed";
}

// An unknown template tag means no window is opened: the message goes to the log, and nothing
// waits in the opener's queue.
TEST_F(ViewErrors, AnErrorWindowThatCannotBeOpenedOnlyReachesTheLog) {
  buildMain({}, {{"win-error-message-tag", "test:none"}});
  btn()->showError(CString("lost"), CString(), true);
  EXPECT_EQ(windowsOfButton(), 0);
  EXPECT_TRUE(logHas("Run-time template 'test:none' does not exist."));
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0);
}

// The dump skips the object passed in and writes its children, each as an opening and a closing
// tag line, indented four spaces per level and followed by the path of the dumping view: "flat"
// shows only its frame, "deep" its "outer" at level 0 and the inner frame at level 1.
TEST_F(ViewErrors, TheObjectDumpWritesAnOpeningAndAClosingTagLinePerObjectIndentedByLevel) {
  buildMain({node("core:object", "flat", {}, {node("ui:frame", "frame")}),
             node("core:object", "deep", {}, {node("core:object", "outer", {}, {node("ui:frame", "inner")})})});
  ASSERT_FALSE(btn()->debugObjects(get<CObject>("ui.flat"), 0));
  EXPECT_EQ(logged(), (std::vector<std::string>{"<ui:frame>     // ui.main.btn", "</ui:frame>     // ui.main.btn"}));
  // Cleared so that the second comparison sees only the second dump.
  log.clear();
  ASSERT_FALSE(btn()->debugObjects(get<CObject>("ui.deep"), 0));
  EXPECT_EQ(logged(), (std::vector<std::string>{"<core:object>     // ui.main.btn", "    <ui:frame>     // ui.main.btn",
                                                "    </ui:frame>     // ui.main.btn", "</core:object>     // ui.main.btn"}));
}

}  // namespace
}  // namespace qen::test
