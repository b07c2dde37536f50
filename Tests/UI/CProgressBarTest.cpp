// The progress window: reports shown as percentages on its bars, the interface's events pumped
// by each current-progress report (and not by the overall one), Pause holding the operation
// inside a report until it is clicked again, Cancel, an interface that lost its windows, a
// missing template, a failed bar write, and a window released while the operation pumps. The
// user's clicks arrive as work posted to the main loop; nothing waits on the clock.
#include <string>
#include <vector>

#include "Core/CPtrKeeper.h"
#include "UI/Controls/CProgressBar.h"
#include "ProgressTestSupport.h"
#include "WindowInputTestSupport.h"

namespace qen::test {
namespace {

/// A view whose "width" cannot be written once it is built.
class CStuckView : public CView {
 public:
  static CObject* create() { return new CStuckView; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr("width", &_attrStuck);
  }
  static CErrorCode _attrStuck(CObject* object, CAttribute& attribute) {
    if (object->getInitStage() < 3) return static_cast<CStuckView*>(object)->attrWidth(attribute);
    return QEN_ERR({}, object->getFullName(), "@qenstr_Test_width_Stuck The bar does not move.");
  }
};

class Progress : public WindowInputFixture {
 protected:
  void SetUp() override {
    WindowInputFixture::SetUp();
    addCreator("ui:progress-bar", &CProgressBar::create, &CProgressBar::registerHandlers);
    addCreator("test:stuck", &CStuckView::create, &CStuckView::registerHandlers);
  }
  /// The main window at (100, 100) with the opener view "op", and the progress template.
  void buildProgress(bool withTemplate = true, const char* fillTag = "ui:view") {
    std::vector<markup::Node> nodes;
    if (withTemplate) nodes.push_back(progressTemplate(fillTag));
    nodes.push_back(windowNode("main", 100, 100, 300, 200, {}, {eventView("op", 20, 20, 50, 20)}));
    buildWindows(std::move(nodes));
  }
  /// Opens the progress window from "ui.main.op".
  CProgressBar* open(bool pause = true, bool overall = true) {
    CProgressBar* bar = nullptr;
    CErrorCode err = CProgressBar::createProgressBar(get<CView>("ui.main.op"), bar, CString("Reading"), pause, overall);
    EXPECT_FALSE(err) << lines(err);
    return bar;
  }
  std::string width(const char* barName) const {
    return str(get<CView>(std::string("ui.main.op.progress-bar.") + barName + ".fill")->getStringAttribute("width"));
  }
  /// Clicks the button of the progress window.
  void click(const char* name) {
    clickOn(rendererOf("ui.main.op.progress-bar"), get<CView>(std::string("ui.main.op.progress-bar.") + name));
  }

  /// The operation side of a long job of steps reports, as its protocol says: the flag locked
  /// around each step, the flag read again after the report and the cancel flag only while it
  /// is clear; step runs before each report. Returns the number of reports made.
  int runOperation(CProgressBar* bar, int steps, const std::function<void(int)>& step = nullptr) {
    CPtrKeeper<CProgressBar::CReleasedFlag*> released(bar->shareReleasedFlag());
    int reports = 0;
    bool done = false;
    for (int i = 0; i < steps && !done; ++i) {
      released->lock();
      if (released->value()) {
        done = true;
      } else {
        if (step) step(i);
        EXPECT_FALSE(bar->setCurrentProgress(double(i + 1) / steps));
        ++reports;
        done = released->value() || bar->getIsCancelled();
      }
      released->unlock();
    }
    if (!released->get()) { EXPECT_FALSE(bar->close()); }
    return reports;
  }

  std::vector<std::string> trace;
};

TEST_F(Progress, TheWindowOpensAtItsOpenersWindowWithTheParameters) {
  buildProgress();
  CProgressBar* bar = open(false, true);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->getFullName(), CString("ui.main.op.progress-bar"));
  EXPECT_EQ(str(bar->getStringAttribute("title")), "Reading");
  EXPECT_EQ(str(bar->getStringAttribute("opener")), "ui.main.op");
  EXPECT_EQ(bar->getIntAttribute("window-x"), 100);
  EXPECT_EQ(bar->getIntAttribute("window-y"), 100);
  EXPECT_EQ(str(bar->getStringAttribute("do-show-pause-button")), "false");
  EXPECT_EQ(str(bar->getStringAttribute("do-show-overall-progress")), "true");
  EXPECT_FALSE(bar->getIsCancelled());
  EXPECT_FALSE(bar->getIsPaused());
  EXPECT_TRUE(rendererOf("ui.main.op.progress-bar")->getIsWindowCreated());
}

TEST_F(Progress, ReportsShowThePercentageWithFourDecimals) {
  struct Case {
    double fraction;
    const char* shown;
  } cases[] = {{1.0, "100.0000%"}, {0.123456, "12.3456%"}, {0.5, "50.0000%"}, {0.0, "0.0000%"}, {0.00000049, "0.0000%"}};
  buildProgress();
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  for (const Case& c : cases) {
    EXPECT_EQ(str(CProgressBar::formatPercent(c.fraction)), c.shown);
    ASSERT_FALSE(bar->setCurrentProgress(c.fraction));
    ASSERT_FALSE(bar->setOverallProgress(1.0 - c.fraction));
    EXPECT_EQ(width("current"), c.shown);
    EXPECT_EQ(width("overall"), str(CProgressBar::formatPercent(1.0 - c.fraction)));
  }
  ASSERT_FALSE(bar->setCaption(CString("Block 3 of 4")));
  EXPECT_EQ(str(bar->getStringAttribute("current-caption")), "Block 3 of 4");
}

TEST_F(Progress, OnlyTheCurrentProgressPumpsTheInterfacesEvents) {
  buildProgress();
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  loop.post([this] { trace.push_back("posted"); });
  ASSERT_FALSE(bar->setOverallProgress(0.5));
  EXPECT_TRUE(trace.empty()) << "the overall bar pumps nothing";
  ASSERT_FALSE(bar->setCurrentProgress(0.5));
  EXPECT_EQ(trace, std::vector<std::string>{"posted"});
}

TEST_F(Progress, PauseHoldsTheOperationInsideTheReportUntilItIsClickedAgain) {
  buildProgress();
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  const int reports = runOperation(bar, 4, [&](int i) {
    trace.push_back("report " + std::to_string(i));
    if (i != 1) return;
    // The user clicks Pause; later events (a redraw, a move) are handled while paused; then the
    // user clicks Pause again.
    loop.post([&] {
      click("pause");
      trace.push_back(bar->getIsPaused() ? "paused" : "not paused");
      loop.post([&] {
        trace.push_back(bar->getIsPaused() ? "still paused" : "not paused");
        loop.post([&] {
          click("pause");
          trace.push_back(bar->getIsPaused() ? "paused" : "resumed");
        });
      });
    });
  });
  EXPECT_EQ(reports, 4);
  EXPECT_EQ(trace, (std::vector<std::string>{"report 0", "report 1", "paused", "still paused", "resumed", "report 2", "report 3"}));
  EXPECT_FALSE(bar->getIsCancelled());
}

TEST_F(Progress, APauseThatOutlastsAReportHoldsTheNextOne) {
  buildProgress();
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  ASSERT_FALSE(bar->runEvent("pause"));
  loop.post([&] {
    trace.push_back("waited for");
    loop.post([&] {
      trace.push_back("resume");
      ASSERT_FALSE(bar->runEvent("pause"));
    });
  });
  ASSERT_FALSE(bar->setCurrentProgress(0.25));
  trace.push_back("returned");
  EXPECT_EQ(trace, (std::vector<std::string>{"waited for", "resume", "returned"}));
}

TEST_F(Progress, CancelDuringThePauseEndsTheOperation) {
  buildProgress();
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  const int reports = runOperation(bar, 10, [&](int i) {
    if (i != 2) return;
    loop.post([&] {
      click("pause");
      loop.post([&] { click("cancel"); });
    });
  });
  EXPECT_EQ(reports, 3);
  EXPECT_TRUE(bar->getIsCancelled());
  EXPECT_FALSE(bar->getIsPaused());
}

TEST_F(Progress, AnInterfaceThatLostItsWindowsCancelsTheOperation) {
  buildProgress();
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  // Another interface whose windows have all gone: its shared window data has none left.
  CObject* lonely = nullptr;
  ASSERT_FALSE(root->createChild(lonely, CString("ui:window-shared-data"), CString("lonely"), false, nullptr));
  ASSERT_FALSE(bar->runEvent("pause"));
  loop.post([] {});
  ASSERT_FALSE(bar->setCurrentProgress(0.5));
  EXPECT_TRUE(bar->getIsCancelled());
  EXPECT_FALSE(bar->getIsPaused()) << "the pause ends with it";
  lonely->release();
}

TEST_F(Progress, WithoutTheTemplateTheWindowIsNotOpened) {
  buildProgress(false);
  CPtrKeeper<CProgressBar*> stale(new CProgressBar);
  CProgressBar* bar = stale;
  CErrorCode err = CProgressBar::createProgressBar(get<CView>("ui.main.op"), bar, CString("Reading"), true, true);
  EXPECT_NE(lines(err).find("Run-time template 'ui:progress-bar' does not exist."),
            std::string::npos)
      << lines(err);
  EXPECT_EQ(bar, nullptr);
}

TEST_F(Progress, AWindowThatCannotBeFoundFailsTheOpening) {
  buildProgress();
  ASSERT_FALSE(get<CView>("ui.main")->setAttribute("window", "ui.nowhere", false));
  CProgressBar* bar = nullptr;
  CErrorCode err = CProgressBar::createProgressBar(get<CView>("ui.main.op"), bar, CString("Reading"), true, true);
  EXPECT_NE(lines(err).find("refers to a non-existent object 'ui.nowhere'"), std::string::npos) << lines(err);
  EXPECT_EQ(bar, nullptr);
}

TEST_F(Progress, AFailedBarWriteIsReturnedAndPumpsNothing) {
  buildProgress(true, "test:stuck");
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  loop.post([this] { trace.push_back("posted"); });
  CErrorCode err = bar->setCurrentProgress(0.5);
  EXPECT_NE(lines(err).find("The bar does not move."), std::string::npos) << lines(err);
  EXPECT_TRUE(trace.empty());
}

TEST_F(Progress, AWindowReleasedWhileTheOperationPumpsEndsItCleanly) {
  buildProgress();
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  // The interface goes away during the third report (the editor closes): the progress window,
  // a child of the opener's window, goes with it.
  const int reports = runOperation(bar, 10, [&](int i) {
    if (i == 2) loop.post([this] { get<CView>("ui.main")->release(); });
  });
  EXPECT_EQ(reports, 3);
  EXPECT_FALSE(root->findObject("ui.main"));
}

TEST_F(Progress, TheReleasedFlagStartsClearWithOneHolderPerSharer) {
  buildProgress();
  CProgressBar* bar = open();
  ASSERT_TRUE(bar);
  CPtrKeeper<CProgressBar::CReleasedFlag*> first(bar->shareReleasedFlag());
  EXPECT_FALSE(first->get());
  EXPECT_EQ(first->getRefCount(), 2);
  {
    CPtrKeeper<CProgressBar::CReleasedFlag*> second(bar->shareReleasedFlag());
    EXPECT_EQ(first->getRefCount(), 3);
  }
  bar->release();
  EXPECT_TRUE(first->get());
  EXPECT_EQ(first->getRefCount(), 1) << "the window gave up its holder";
}

}  // namespace
}  // namespace qen::test
