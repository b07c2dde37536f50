// The update-check date: the stored date shown through the title's "%date%", the "check" that
// opens the version-check page (a stand-in "xdg-open" on PATH), stores the day's date from the
// calendar clock (fixed by the test, TZ fixed) and shows it, a view built again reading it, the
// ctime text taken apart, and the failures: no URL opener, a clock without text, a failed
// write, an unreadable item.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "PaletteTestSupport.h"
#include "Core/CompressedDataBlock.h"
#include "Platform/CalendarTime.h"
#include "TextViewTestSupport.h"
#include "UI/CURLOpener.h"
#include "UI/Controls/CLastCheckDate.h"
#include "WebPageTestSupport.h"

namespace qen::test {
namespace {

constexpr std::time_t June3rd1993 = 739108800;     // Thu Jun  3 12:00:00 1993 UTC
constexpr std::time_t December13th2026 = 1797149109;  // Sun Dec 13 08:05:09 2026 UTC
const char* const PageURL = "https://example.org/version-check?product=Kadrin&version=1.0";

class LastCheckDate : public TextViewFixture {
 protected:
  void SetUp() override {
    // Test processes run side by side: each takes a settings folder of its own for the date.
    useOwnLocalStore();
    TextViewFixture::SetUp();
    addCreator("ui:last-check-date", &CLastCheckDate::create, &CLastCheckDate::registerHandlers);
    addCreator("ui:url-opener", &CURLOpener::create, &CURLOpener::registerHandlers);
    const char* tz = std::getenv("TZ");
    hadZone = tz != nullptr;
    if (tz) savedZone = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
    // A stored item of another kind reads as no item: each test starts without a date.
    storeRaw(CompressedDataTag::AppDataRaw, {1, 2, 3});
  }
  void TearDown() override {
    clearCalendarTime();
    if (hadZone)
      setenv("TZ", savedZone.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    TextViewFixture::TearDown();
  }
  static void storeRaw(int tag, const std::vector<unsigned char>& bytes) {
    CByteBuffer buffer;
    ASSERT_TRUE(buffer.allocinit(int(bytes.size())));
    for (std::size_t i = 0; i < bytes.size(); ++i) buffer[int(i)] = bytes[i];
    CErrorCode err = AppDataLocal.setData(CString(CLastCheckDate::ItemKey), buffer, nullptr, tag);
    ASSERT_FALSE(err) << lines(err);
  }
  /// The view "date" in the window, with its URL opener unless told otherwise.
  void buildDate(const std::string& title = "(last checked on %date%)", bool withOpener = true) {
    std::vector<markup::Node> children;
    if (withOpener) children.push_back(node("ui:url-opener", "url-opener", {{"url", PageURL}}));
    markup::Node view = textView("date", 10, 10, 280, 30, {{"title", title}, {"text-alignment", "left"}});
    view.tag = "ui:last-check-date";
    view.children = std::move(children);
    buildViews({std::move(view)});
  }
  CLastCheckDate* date() const { return get<CLastCheckDate>("ui.main.date"); }
  std::string title() const { return str(date()->getStringAttribute("title")); }
  /// Runs "check" and the bridged opening of the page.
  void check() {
    CErrorCode err = date()->runEvent("check");
    EXPECT_FALSE(err) << lines(err);
    loop.pump();
  }
  static std::string stored() { return str(AppDataLocal.getString(CString(CLastCheckDate::ItemKey), CString("<none>"), true)); }
  bool logHas(const std::string& piece) const {
    for (const std::string& line : logged())
      if (line.find(piece) != std::string::npos) return true;
    return false;
  }

  CStandInBrowser browser;
  bool hadZone = false;
  std::string savedZone;
};

TEST_F(LastCheckDate, AFirstStartShowsNothingAndACheckOpensThePageStoresAndShowsTheDate) {
  buildDate();
  EXPECT_EQ(title(), "");
  EXPECT_EQ(str(date()->getTitleTemplate()), "(last checked on %date%)");
  setCalendarTime(June3rd1993);
  check();
  EXPECT_EQ(title(), "(last checked on Jun 3, 1993)");
  EXPECT_EQ(browser.startsSeen(1), std::vector<std::string>{std::string("1:") + PageURL});
  EXPECT_EQ(stored(), "Jun 3, 1993");
  CByteBuffer asText;
  AppDataLocal.getData(CString(CLastCheckDate::ItemKey), asText, CompressedDataTag::AppDataString, true);
  EXPECT_GT(asText.getCapacity(), 0) << "a \"dstr\" item";
}

TEST_F(LastCheckDate, AViewBuiltAgainShowsTheStoredDate) {
  buildDate();
  setCalendarTime(December13th2026);
  check();
  ASSERT_EQ(browser.startsSeen(1).size(), 1u);
  buildDate("Checked: %date%.");
  EXPECT_EQ(title(), "Checked: Dec 13, 2026.");
  EXPECT_EQ(str(date()->getLastCheckDate()), "Dec 13, 2026");
  EXPECT_EQ(browser.linesNow().size(), 1u) << "building opens nothing";
}

TEST_F(LastCheckDate, TheTitleTemplateGetsTheDateWhereverItAsks) {
  struct Case {
    const char* title;
    const char* shown;
  } cases[] = {{"%date% / %date%", "Jun 3, 1993 / Jun 3, 1993"}, {"Checked.", "Checked."}, {"%date%%date", "Jun 3, 1993%date"}};
  setCalendarTime(June3rd1993);
  for (const Case& c : cases) {
    buildDate(c.title);
    check();
    EXPECT_EQ(title(), c.shown) << c.title;
    check();
    EXPECT_EQ(title(), c.shown) << "the template stays what the mark-up gave: " << c.title;
  }
  EXPECT_EQ(stored(), "Jun 3, 1993") << "several checks on one day store the same text";
}

TEST_F(LastCheckDate, TheCtimeTextIsTakenApartAtBlanks) {
  struct Case {
    const char* text;
    bool taken;
    const char* date;
  } cases[] = {
      {"Thu Jun  3 12:00:00 1993\n", true, "Jun 3, 1993"},
      {"Sun Dec 13 08:05:09 2026\n", true, "Dec 13, 2026"},
      {"  Thu   Jun 03 1:2:3  1993\t\r\n   ", true, "Jun 3, 1993"},
      {"Thu Jun x 12:00:00 1993\n", true, "Jun 0, 1993"},
      {"", false, "before"},
      {"Thu Jun 3 1993\n", false, "before"},
      {"Thu Jun 3 12:00:00 1993 extra\n", false, "before"},
  };
  for (const Case& c : cases) {
    CString date("before");
    EXPECT_EQ(CLastCheckDate::convertCtimeToDate(CString(c.text), date), c.taken) << c.text;
    EXPECT_EQ(str(date), c.date) << c.text;
  }
}

TEST_F(LastCheckDate, AClockWithoutTextKeepsTheDateButStillOpensThePage) {
  buildDate();
  setCalendarTime(June3rd1993);
  check();
  setCalendarTime(std::time_t(LLONG_MAX));
  check();
  EXPECT_EQ(title(), "(last checked on Jun 3, 1993)");
  EXPECT_EQ(stored(), "Jun 3, 1993");
  EXPECT_EQ(browser.startsSeen(2).size(), 2u);
}

TEST_F(LastCheckDate, WithoutTheURLOpenerTheFailureIsLoggedAndTheDateStillStored) {
  buildDate("(last checked on %date%)", false);
  setCalendarTime(June3rd1993);
  check();
  EXPECT_TRUE(logHas("NULL pointer usage detected!"));
  EXPECT_TRUE(logHas("Owner: ui.main.date"));
  EXPECT_TRUE(logHas("ObjectName: .url-opener"));
  EXPECT_EQ(title(), "(last checked on Jun 3, 1993)");
  EXPECT_EQ(stored(), "Jun 3, 1993");
  EXPECT_TRUE(browser.neverStarted());
}

TEST_F(LastCheckDate, AFailedWriteIsLoggedAndTheNewDateStillShown) {
  buildDate();
  setCalendarTime(June3rd1993);
  check();
  // A folder where the item's file belongs: the new file cannot replace it.
  const std::string itemPath = str(AppDataLocal.getUserPath()) + CLastCheckDate::ItemKey;
  std::filesystem::remove(itemPath);
  ASSERT_TRUE(std::filesystem::create_directory(itemPath));
  log.clear();
  setCalendarTime(December13th2026);
  check();
  std::filesystem::remove(itemPath);
  EXPECT_TRUE(logHas("Unable to store the date of the update check.")) << ::testing::PrintToString(logged());
  EXPECT_EQ(title(), "(last checked on Dec 13, 2026)");
  EXPECT_EQ(stored(), "Jun 3, 1993") << "the store kept what it had";
}

TEST_F(LastCheckDate, AnUnreadableStoredItemIsNoDate) {
  storeRaw(CompressedDataTag::AppDataString, {0xff, 0xff, 0xff, 0x7f});
  buildDate();
  EXPECT_EQ(title(), "");
  EXPECT_EQ(str(date()->getLastCheckDate()), "");
}

}  // namespace
}  // namespace qen::test
