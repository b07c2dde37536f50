// One view drawn into many sectors by several threads at once, as the frame loop's drawing
// threads do, gives the pixels of a single-threaded draw: also translucent, during a
// cross-fade between two colour states, and for a view that shares another view's colours.
#include <atomic>
#include <thread>

#include "CViewTestSupport.h"

namespace qen::test {
namespace {

constexpr int Columns = 4, Rows = 3, Threads = 4;

using CSectors = std::vector<std::unique_ptr<CSector>>;

class ViewThreads : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    const Attributes looks = {{"has-view-states", "true"}, {"image-set", "shared::is.test"}, {"color-slots", "/Dial|/Tick|/Grey"}};
    build({drawnRoot(
        "main", Columns * CSector::Size, Rows * CSector::Size, {},
        {drawnAt("panel", 20, 20, 460, 340, with(looks, {{"color", "Panel"}, {"opacity", "0.7"}}),
                 {state("hover", "hover", {{"state-attrs", "color-state"}, {"color-state", "Hover"}, {"morph-duration", "1"}})}),
         drawnAt("sharer", 60, 300, 300, 60, {{"shared-color", "^panel"}})})});
    panel = get("ui.main.panel");
    sharer = get("ui.main.sharer");
    ASSERT_TRUE(panel && sharer);
    const CColor* grey = paletteColor("Grey");
    for (CDrawnView* view : {panel, sharer}) {
      // Fills, an image in the pass's colours and a line: everything reads colours of the pass.
      view->body = [grey](const CDrawnView& drawnView, CSector& sector) {
        drawnView.drawFilledRect(sector, drawnView.getDefaultClipRegion(), drawnView.getDrawColor(sector, 0), 255);
        CView::CPreparedColors colors;
        for (int slot = 0; slot < 3; ++slot) colors.add(drawnView.getDrawSlotColor(sector, slot));
        drawnView.drawImage(sector, 1, false, colors, CPointInt(25, 25), drawnView.getDefaultClipRegion(), 1.0, true, true,
                            false);
        drawnView.drawSimpleLine(sector, CPointInt(0, 200), CPointInt(511, 200), 0.5, grey, 255);
      };
    }
  }

  /// Every sector of the window, drawn with the views in order by one thread.
  CSectors drawAlone() {
    CSectors sectors = freshSectors();
    for (auto& sector : sectors) drawViews(*sector);
    return sectors;
  }
  /// Every sector of the window, Threads threads drawing sectors in turn, all starting at once.
  CSectors drawTogether() {
    CSectors sectors = freshSectors();
    std::atomic<int> waiting{Threads};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([this, t, &sectors, &waiting] {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        for (int i = t; i < int(sectors.size()); i += Threads) drawViews(*sectors[std::size_t(i)]);
      });
    for (auto& thread : threads) thread.join();
    return sectors;
  }
  /// Prepares both views for frame on this thread.
  void prepare(int frame) {
    panel->getIsPrepareDraw(frame);
    sharer->getIsPrepareDraw(frame);
  }
  static CSectors freshSectors() {
    CSectors sectors;
    for (int row = 0; row < Rows; ++row)
      for (int column = 0; column < Columns; ++column) sectors.push_back(makeSector(column, row));
    return sectors;
  }
  void drawViews(CSector& sector) const {
    panel->drawAll(sector);
    sharer->drawAll(sector);
  }
  static void expectSame(const CSectors& together, const CSectors& alone) {
    for (std::size_t i = 0; i < alone.size(); ++i)
      EXPECT_TRUE(sameBitmaps(together[i]->screenBitmap, alone[i]->screenBitmap)) << "sector " << i;
  }

  CDrawnView* panel = nullptr;
  CDrawnView* sharer = nullptr;
};

TEST_F(ViewThreads, SectorsDrawnAtOnceMatchSectorsDrawnOneByOne) {
  prepare(1);
  const CSectors alone = drawAlone();
  for (int round = 0; round < 3; ++round) expectSame(drawTogether(), alone);
}

TEST_F(ViewThreads, ACrossFadeKeepsEachPassInItsOwnColoursOnEveryThread) {
  ASSERT_FALSE(panel->setState("hover", false));
  panel->getStateData()->morphTransition.progress = 0.4;
  prepare(1);
  const CViewColors* colors = panel->getViewColors();
  ASSERT_EQ(colors->getStateCount(), 2) << "both looks were entered by the preparation";
  EXPECT_FALSE(colors->getIsDirty());
  const CSectors alone = drawAlone();
  EXPECT_EQ(colors->getCurrentState(), 0) << "drawing leaves the current state alone";
  for (int round = 0; round < 3; ++round) expectSame(drawTogether(), alone);

  // The cross-fade really mixes two looks: a pixel of the panel differs from either look alone.
  panel->getStateData()->morphTransition.progress = 0;
  panel->redrawAll();
  prepare(2);
  const CSectors before = drawAlone();
  EXPECT_NE(pixel(alone[0]->screenBitmap, 22, 22), pixel(before[0]->screenBitmap, 22, 22));
}

}  // namespace
}  // namespace qen::test
