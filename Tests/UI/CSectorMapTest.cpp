// The sector map: the grid and its rebuilding, sector ranges, the views listed per sector,
// dirty marking, snapshots and hit tests.
#include "UI/CSectorMap.h"

#include "AllocationCounter.h"
#include "UI/CSector.h"
#include "ViewTestSupport.h"

namespace qen::test {
namespace {

/// An overlay view at (x, y) of its parent, of width × height.
markup::Node boxAt(std::string name, int x, int y, int width, int height, Attributes more = {},
                   std::vector<markup::Node> children = {}) {
  return view(std::move(name), overlayAt(x, y, width, height, more), std::move(children));
}

class SectorMap : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // The root view is 400 by 300. wide holds inner at (105, 105) in root coordinates, p and q
    // overlap with equal z-index, r sends its hits to a, and moving is dynamic.
    build({rootView("main", 400, 300, {},
                    {boxAt("a", 10, 20, 100, 50),
                     boxAt("wide", 100, 100, 200, 100, {{"hint", "wide tip"}}, {boxAt("inner", 5, 5, 10, 10)}),
                     boxAt("deco", 320, 220, 40, 40, {{"is-decorative", "true"}, {"hint", "deco tip"}}),
                     boxAt("p", 320, 20, 40, 40, {{"z-index", "100 ^"}}),
                     boxAt("q", 330, 30, 40, 40, {{"z-index", "100 ^"}}),
                     boxAt("r", 200, 10, 20, 20, {{"redirect-get-view-at", "^a"}}),
                     boxAt("moving", 10, 230, 20, 20, {{"is-dynamic", "true"}})})});
    main = get("main");
    layout(main);
    map = main->getSectorMap();
    ASSERT_TRUE(map);
    // Resizing to the view's size builds the 4 by 3 grid of 128-pixel sectors that the tests rely
    // on.
    ASSERT_FALSE(map->resize(main, 400, 300));
  }
  CSector& sector(int column, int row) { return *map->getSector(CPointInt(column, row)); }
  bool isDirty(int column, int row) { return map->getDirtySectors().find(CPointInt(column, row)) >= 0; }
  std::string at(double x, double y, bool forHint = false) const {
    // x and y are in root coordinates; forHint looks for hint holders rather than pointer hits.
    CViewBasePlacement* found = map->getViewAt(x, y, forHint);
    return found ? str(found->getFullName()) : "none";
  }
  /// Every sector has the view as its snapshot's only view.
  void makeStatic(CViewBasePlacement* view) {
    // Adds the view to every sector's static list, as if each snapshot held only it.
    for (int c = 0; c < map->getColumns(); ++c)
      for (int r = 0; r < map->getRows(); ++r) sector(c, r).staticViews.add(view);
  }

  CTestView* main = nullptr;
  CSectorMap* map = nullptr;
};

TEST_F(SectorMap, TheGridFollowsTheWindowSize) {
  // Columns and rows come out as the size divided by 128, rounded down, plus one: 400 → 4, 300 →
  // 3, 256 → 3, 100 → 1.
  EXPECT_EQ(map->getColumns(), 4);
  EXPECT_EQ(map->getRows(), 3);
  ASSERT_FALSE(map->resize(main, 256, 100));
  EXPECT_EQ(map->getColumns(), 3) << "256 pixels reach a third column";
  EXPECT_EQ(map->getRows(), 1);
  // The dirty list is emptied so the next resize, which keeps 3 columns and 1 row, can be seen to
  // add nothing.
  map->getDirtySectors().clear();
  ASSERT_FALSE(map->resize(main, 300, 120));
  EXPECT_EQ(map->getColumns(), 3);
  EXPECT_EQ(map->getDirtySectors().getItemCount(), 0) << "an unchanged grid marks nothing";
  EXPECT_EQ(map->getSector(CPointInt(3, 0)), nullptr);
  EXPECT_EQ(map->getSector(CPointInt(-1, 0)), nullptr);
}

TEST_F(SectorMap, AResizeKeepsSectorsInPlaceAndMakesEverySectorDirtyAndWhole) {
  CSector* kept = &sector(1, 1);
  // Every sector gets a static view, so the resize can be seen to drop every snapshot.
  makeStatic(main);
  map->getDirtySectors().clear();
  ASSERT_FALSE(map->resize(main, 600, 300));
  EXPECT_EQ(map->getColumns(), 5);
  EXPECT_EQ(&sector(1, 1), kept);
  // 600 pixels give 5 columns by 3 rows, all 15 dirty; sector (1, 1) keeps its address, and each
  // sector's bitmaps stay 128 square.
  EXPECT_EQ(map->getDirtySectors().getItemCount(), 15);
  for (int c = 0; c < 5; ++c)
    for (int r = 0; r < 3; ++r) {
      EXPECT_TRUE(isDirty(c, r)) << c << "," << r;
      EXPECT_EQ(sector(c, r).staticViews.getItemCount(), 0) << c << "," << r;
      EXPECT_EQ(sector(c, r).screenBitmap.getWidth(), 128);
      EXPECT_EQ(sector(c, r).snapshotBitmap.getHeight(), 128);
    }
  EXPECT_FALSE(map->getIsResizing());
}

TEST_F(SectorMap, ViewsAreListedInTheSectorsTheirClipReachesByZIndex) {
  CTestView* wide = get("main.wide");
  CTestView* inner = get("main.wide.inner");
  // wide covers (100, 100) to (300, 200): columns 0 to 2, rows 0 and 1.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) {
      const bool expected = c <= 2 && r <= 1;
      EXPECT_EQ(sector(c, r).isListed(wide), expected) << c << "," << r;
      EXPECT_TRUE(sector(c, r).isListed(main)) << c << "," << r;
    }
  EXPECT_TRUE(sector(0, 0).isListed(inner));
  EXPECT_FALSE(sector(1, 0).isListed(inner)) << "(105, 105) to (115, 115) stays in the first sector";
  EXPECT_FALSE(sector(0, 1).isListed(inner));
  // viewsByZ is ordered by z-index, and the root view sits at key 0 in the first sector.
  auto first = sector(0, 0).viewsByZ.begin();
  EXPECT_EQ(first.key(), 0);
  EXPECT_EQ(first.value()[0], main);
}

TEST_F(SectorMap, RangesRoundTheEdgesAndStayInTheGrid) {
  struct Case {
    CRectangle area;
    CSectorMap::CRange range;
  } cases[] = {
      {{0, 0, 128, 128}, {0, 0, 0, 0}},
      {{0, 0, 128.6, 128}, {0, 1, 0, 0}},
      {{127.5, 0, 1, 1}, {1, 1, 0, 0}},
      {{0, 0, 0.000001, 10}, {0, -1, 0, -1}},
      {{-50, -50, 60, 60}, {0, 0, 0, 0}},
      {{300, 200, 1000, 1000}, {2, 3, 1, 2}},
  };
  // Edges are rounded before dividing by 128, and the end is exclusive. An area from 0 to 128
  // stays in column 0, an end at 128.6 rounds to 129 and reaches column 1, and a start at 127.5
  // rounds to 128. Almost no width gives an empty range, last before first. Negative starts are
  // cut to 0, and an area from (300, 200) stops at column 3 and row 2.
  for (const auto& test : cases) {
    const CSectorMap::CRange range = map->convertAreaToSectorRange(test.area);
    EXPECT_TRUE(range == test.range) << str(CString(test.area)) << " gives columns " << range.firstColumn << ".."
                                     << range.lastColumn << ", rows " << range.firstRow << ".." << range.lastRow;
  }
  // A map never resized has no grid and gives the default range.
  CSectorMap empty;
  EXPECT_TRUE(empty.convertAreaToSectorRange(CRectangle(0, 0, 10, 10)) == CSectorMap::CRange()) << "no grid";
}

TEST_F(SectorMap, HitTestsPickTheSectorByTheRoundedPointAndTestTheExactOne) {
  // The point is rounded to choose the sector, then tested exactly against the views: −0.4 rounds
  // into column 0 but lies left of the root view, and a's right edge at 110 is excluded.
  EXPECT_EQ(at(0.4, 5), "main");
  EXPECT_EQ(at(-0.4, 5), "none") << "x rounds to 0, but -0.4 lies left of the root view";
  EXPECT_EQ(at(-0.6, 5), "none");
  EXPECT_EQ(at(20, 30), "main.a");
  EXPECT_EQ(at(110, 30), "main") << "right edge excluded";
  EXPECT_EQ(at(150, 150), "main.wide");
  EXPECT_EQ(at(108, 108), "main.wide.inner") << "children are tested before their parents";
  EXPECT_EQ(at(5000, 5), "none");
}

TEST_F(SectorMap, OfTwoViewsOfEqualZIndexTheLaterOneWins) {
  EXPECT_EQ(get("main.p")->getZIndex(), get("main.q")->getZIndex());
  // (335, 35) lies in both p and q, and q, built after p, wins; (325, 25) lies in p alone.
  EXPECT_EQ(at(335, 35), "main.q");
  EXPECT_EQ(at(325, 25), "main.p");
}

TEST_F(SectorMap, HintTestsFindDecorativeViewsAndTheNearestHint) {
  EXPECT_EQ(at(330, 230), "main") << "a decorative view takes no pointer hits";
  EXPECT_EQ(at(330, 230, true), "main.deco");
  EXPECT_EQ(at(108, 108, true), "main.wide") << "the nearest ancestor with a hint";
  EXPECT_EQ(at(20, 30, true), "none") << "no hint up to the root";
}

// r covers (200, 10) to (220, 30) and hands the hit to a, though a lies elsewhere.
TEST_F(SectorMap, AHitIsRedirectedToTheNamedView) { EXPECT_EQ(at(205, 15), "main.a"); }

TEST_F(SectorMap, HiddenViewsTakeNoHits) {
  ASSERT_FALSE(get("main.wide")->setAttribute("is-hidden", "true", true));
  EXPECT_EQ(at(150, 150), "main");
}

TEST_F(SectorMap, HidingAStaticViewEmptiesTheSnapshotsThatHoldIt) {
  CTestView* wide = get("main.wide");
  makeStatic(wide);
  map->getDirtySectors().clear();
  // wide covers columns 0 to 2 and rows 0 and 1, so those six sectors lose the snapshot and turn
  // dirty, while the other six keep it.
  ASSERT_FALSE(wide->setAttribute("is-hidden", "true", true));
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) {
      const bool covered = c <= 2 && r <= 1;
      EXPECT_EQ(sector(c, r).staticViews.getItemCount(), covered ? 0 : 1) << c << "," << r;
      EXPECT_EQ(isDirty(c, r), covered) << c << "," << r;
      EXPECT_TRUE(sector(c, r).dirtyRect.isEmpty()) << "clearing a snapshot grows no dirty rectangle";
    }
}

TEST_F(SectorMap, MarkingDirtyGrowsTheDirtyRectangleAndDropsTheSnapshotOfAStaticView) {
  CTestView* a = get("main.a");
  CTestView* moving = get("main.moving");
  makeStatic(a);
  map->getDirtySectors().clear();
  // An area of almost no width reaches no sector, so nothing turns dirty.
  map->updateSectors(CRectangle(1, 1, 0.000001, 5), a);
  EXPECT_EQ(map->getDirtySectors().getItemCount(), 0);

  map->updateSectors(CRectangle(10, 10, 5, 5), moving);
  EXPECT_EQ(sector(0, 0).staticViews.getItemCount(), 1) << "another view leaves the snapshot valid";
  // The same static view drops the snapshot, and the dirty rectangle grows to hold both areas,
  // from (10, 10) to (25, 25), so 15 by 15.
  map->updateSectors(CRectangle(20, 20, 5, 5), a);
  EXPECT_EQ(sector(0, 0).staticViews.getItemCount(), 0);
  EXPECT_TRUE(rectIs(sector(0, 0).dirtyRect, 10, 10, 15, 15));
  EXPECT_EQ(map->getDirtySectors().getItemCount(), 1) << "a sector is listed once";

  sector(1, 0).staticViews.add(moving);
  EXPECT_FALSE(map->getIsViewStatic(CPointInt(1, 0), moving)) << "a dynamic view is never static";
  // (9, 0) lies outside the grid, so nothing is static there.
  EXPECT_FALSE(map->getIsViewStatic(CPointInt(9, 0), a));
}

TEST_F(SectorMap, MovingWithinTheSameSectorsMarksThemButKeepsTheLists) {
  CTestView* a = get("main.a");
  map->getDirtySectors().clear();
  // Only the old rectangle is marked, so the dirty rectangle is a's old area, and a stays listed
  // in sector (0, 0) alone.
  map->moveView(a, CRectangle(10, 20, 100, 50), CRectangle(12, 22, 100, 50));
  EXPECT_EQ(map->getDirtySectors().getItemCount(), 1);
  EXPECT_TRUE(rectIs(sector(0, 0).dirtyRect, 10, 20, 100, 50));
  EXPECT_TRUE(sector(0, 0).isListed(a));
  EXPECT_FALSE(sector(1, 0).isListed(a));
}

TEST_F(SectorMap, AMovedViewEntersNewSectorsAndLeavesOldOnes) {
  CTestView* a = get("main.a");
  makeStatic(a);
  map->getDirtySectors().clear();
  // The new area, (200, 150) to (300, 200), lies in columns 1 and 2 of row 1.
  map->moveView(a, CRectangle(10, 20, 100, 50), CRectangle(200, 150, 100, 50));
  EXPECT_FALSE(sector(0, 0).isListed(a));
  EXPECT_TRUE(sector(1, 1).isListed(a));
  EXPECT_TRUE(sector(2, 1).isListed(a));
  EXPECT_EQ(sector(0, 0).staticViews.getItemCount(), 0) << "the old sector's snapshot held the view";
  EXPECT_TRUE(isDirty(0, 0));
  EXPECT_FALSE(isDirty(1, 1)) << "new sectors are marked by the redraw that follows the move";
  EXPECT_TRUE(sector(0, 0).viewsByZ.find(a->getZIndex()) != sector(0, 0).viewsByZ.end()) << "the entry stays";
}

TEST_F(SectorMap, ADeletedViewLeavesEveryList) {
  CTestView* a = get("main.a");
  sector(3, 2).addView(a);  // listed where its rectangle does not reach
  sector(3, 2).staticViews.add(a);
  map->getDirtySectors().clear();
  // a leaves every list, also the one beyond its area, and both (0, 0) under its area and (3, 2)
  // turn dirty.
  map->deleteView(a, a->getClipArea());
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(sector(c, r).isListed(a)) << c << "," << r;
  EXPECT_TRUE(isDirty(0, 0));
  EXPECT_TRUE(isDirty(3, 2));
  EXPECT_EQ(sector(3, 2).staticViews.getItemCount(), 0);
  EXPECT_EQ(at(20, 30), "main");
}

TEST_F(SectorMap, AFailedResizeLeavesTheOldGridUsable) {
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "the system heap cannot be made to fail here";
  CSector* kept = &sector(3, 2);
  map->getDirtySectors().clear();
  CErrorCode err;
  {
    // Allocations fail while failure is in scope, so the resize to 1000 by 1000 fails inside
    // CSectorMap.
    CSystemHeapFailure failure;
    err = map->resize(main, 1000, 1000);
  }
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Sources/UI/CSectorMap("), std::string::npos) << lines(err);
  // The old 4 by 3 grid, its sector addresses, the empty dirty list and hit tests are all as
  // before the failed resize.
  EXPECT_EQ(map->getColumns(), 4);
  EXPECT_EQ(map->getRows(), 3);
  EXPECT_FALSE(map->getIsResizing());
  EXPECT_EQ(&sector(3, 2), kept);
  EXPECT_EQ(map->getDirtySectors().getItemCount(), 0);
  EXPECT_EQ(at(20, 30), "main.a");
  // With the heap working again the same resize succeeds: 1000 / 128 rounded down is 7, plus one
  // gives 8 columns.
  ASSERT_FALSE(map->resize(main, 1000, 1000));
  EXPECT_EQ(map->getColumns(), 8);
}

TEST_F(SectorMap, ASectorWhoseBitmapCannotBeHadFailsWithItsLocation) {
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "the system heap cannot be made to fail here";
  CSector fresh;
  CErrorCode err;
  {
    CSystemHeapFailure failure;
    // init allocates the sector's bitmaps; under the failure it returns an error naming CSector's
    // source.
    err = fresh.init();
  }
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Sources/UI/CSector("), std::string::npos) << lines(err);
}

}  // namespace
}  // namespace qen::test
