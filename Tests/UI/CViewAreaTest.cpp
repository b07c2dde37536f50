// The area record: construction, the tree, the setters and the programs they build.
#include "UI/CViewArea.h"

#include "ViewAreaTestSupport.h"

namespace qen::test {
namespace {

using V = CViewArea;

// The fixture adds a check on the expression system's rearrange queue to the shared tree helpers.
class ViewArea : public ViewAreaTree {
 protected:
  // The keeper holds nothing while the list is empty, which counts as not queued. find gives a
  // negative index for an absent object.
  bool queued(CPtrKeeper<CExpressionSystem::CObjectList*>& list, CViewArea* area) {
    return list && list->find(static_cast<void*>(area)) >= 0;
  }
  bool rearrangeQueued(CViewArea* area) { return queued(system().getRearrangeList(), area); }
};

// A root is its own root area and owns the expression system that every child reuses. The new
// child is queued to rearrange its parent and starts with the large default maximum sizes.
TEST_F(ViewArea, RootAreaOwnsTheSystemAndChildrenShareIt) {
  CNode& top = root(200, 100);
  CNode& panel = child(top, V::PlacementFull);
  EXPECT_EQ(top.area->getRootArea(), top.area);
  EXPECT_EQ(top.area->getPlacement(), V::PlacementFull);
  EXPECT_EQ(panel.area->getRootArea(), top.area);
  EXPECT_EQ(panel.area->getParentArea(), top.area);
  EXPECT_EQ(panel.area->getExpressionSystem(), top.area->getExpressionSystem());
  ASSERT_EQ(top.area->getChildAreaCount(), 1);
  EXPECT_EQ(top.area->getChildArea(0), panel.area);
  EXPECT_TRUE(rearrangeQueued(top.area)) << "a new child rearranges its parent";
  EXPECT_FLOAT_EQ(panel.area->getValue(V::maxSizeX), 999999);
  EXPECT_FLOAT_EQ(panel.area->getValue(V::maxSizeY), 999999);
  EXPECT_EQ(system().getOwner(panel.area->getVariable(V::posX)), panel.area);
}

// A new child has no size mode, empty total and clip rectangles, a virtual minimum ratio of
// 0.0001, an automatic compact width, and is visible both on its own and cumulatively.
TEST_F(ViewArea, NewChildAreaStartsUnplacedWithEmptyRectangles) {
  CNode& top = root(200, 100);
  CNode& panel = child(top, V::PlacementNone);
  EXPECT_EQ(panel.area->getPlacement(), V::PlacementNone);
  EXPECT_FLOAT_EQ(panel.area->getValue(V::sizeX), 0) << "no size until a size setter runs";
  EXPECT_EQ(panel.area->getSizeModeX(), V::SizeModeNone);
  EXPECT_TRUE(rectIs(panel.area->getTotalArea(), 0, 0, 0, 0));
  EXPECT_TRUE(rectIs(panel.area->getClipArea(), 0, 0, 0, 0));
  EXPECT_FLOAT_EQ(panel.area->getVirtualMinRatioX(), 0.0001);
  EXPECT_TRUE(panel.area->getIsCompactSizeXAuto());
  EXPECT_TRUE(panel.area->getIsVisible());
  EXPECT_TRUE(panel.area->getIsCumulativelyVisible());
}

// The fifth argument, true, makes the child scrollable. Only then does it have virtual and
// scroller variables, with both ratios starting at 1. A plain child has NoVariable there and reads
// 0.
TEST_F(ViewArea, ScrollableAreaRegistersSixMoreVariables) {
  CNode& top = root(200, 100);
  CNode& plain = child(top, V::PlacementFull);
  CNode& scrolling = child(top, V::PlacementFull, -1, -1, true);
  EXPECT_EQ(plain.area->getVariable(V::virtualRatioX), CExpressionSystem::NoVariable);
  EXPECT_FLOAT_EQ(plain.area->getValue(V::virtualRatioX), 0);
  EXPECT_NE(scrolling.area->getVariable(V::scrollerSizeY), CExpressionSystem::NoVariable);
  EXPECT_FLOAT_EQ(scrolling.area->getValue(V::virtualRatioX), 1);
  EXPECT_FLOAT_EQ(scrolling.area->getValue(V::virtualRatioY), 1);
}

// One row of the manual-size table: the limits set first, the requested size, and the expected
// resulting width.
struct SizeCase {
  const char* what;
  double minimum, maximum, manual;
  float expected;
};

TEST_F(ViewArea, ManualSizeIsRoundedAndLimited) {
  // When the minimum is above the maximum, the maximum wins. Rounding goes half away from zero, so
  // 10.5 gives 11.
  const SizeCase cases[] = {
      {"negative gives 0", 0, 999999, -5, 0},
      {"above the maximum gives the maximum", 0, 200, 300, 200},
      {"minimum above the maximum gives the maximum", 300, 200, 250, 200},
      {"below the minimum gives the minimum", 40, 200, 10, 40},
      {"rounded half away from zero", 0, 999999, 10.5, 11},
  };
  // Each case gets a new child so that limits from an earlier case do not carry over.
  CNode& top = root(1000, 1000);
  for (const auto& test : cases) {
    CNode& node = child(top, V::PlacementFull);
    node.area->setMinSizeXManual(test.minimum);
    node.area->setMaxSizeXManual(test.maximum);
    node.area->setSizeXManual(test.manual);
    EXPECT_FLOAT_EQ(node.area->getValue(V::sizeX), test.expected) << test.what;
    EXPECT_EQ(node.area->getSizeModeX(), V::SizeModeManual);
  }
}

// Percentages are not rounded: 0.5 × 101 = 50.5. A value of 1.5 is clamped to 1 and the outer
// border is taken off, 101 - 3 = 98.
TEST_F(ViewArea, PercentSizeIsLimitedToOneAndNotRounded) {
  CNode& top = root(101, 80);
  CNode& half = child(top, V::PlacementFull);
  half.area->setSizeXPercent(0.5);
  CNode& over = child(top, V::PlacementFull);
  over.area->setSizeXPercent(1.5);
  over.area->setOuterBorderLeft(3);
  over.area->setSizeYPercent(-1);
  layout();
  EXPECT_FLOAT_EQ(half.area->getValue(V::sizeX), 50.5);
  EXPECT_EQ(half.area->getSizeModeX(), V::SizeModePercent);
  EXPECT_FLOAT_EQ(over.area->getValue(V::sizeX), 98) << "1.5 counts as 1, less the outer border";
  EXPECT_FLOAT_EQ(over.area->getValue(V::sizeY), 0) << "a negative percentage counts as 0";
}

// Three balanced left children share the 200 width. a gets nearest(66.67) = 67. b gets (200 - 67)
// / 3 = 44.33 less its border of 2, 42.33, which rounds to 42.
TEST_F(ViewArea, BalancedSizeSharesTheReferenceAmongFlowingChildren) {
  CNode& top = root(200, 100);
  CNode& a = child(top, V::PlacementLeft, -1, 10);
  CNode& b = child(top, V::PlacementLeft, -1, 10);
  CNode& c = child(top, V::PlacementLeft, -1, 10);
  for (CNode* node : {&a, &b, &c}) node->area->setSizeXBalanced();
  b.area->setOuterBorderRight(2);
  layout();
  EXPECT_FLOAT_EQ(top.area->getValue(V::childCount), 3);
  EXPECT_FLOAT_EQ(a.area->getValue(V::sizeX), 67) << "nearest(200 / 3)";
  EXPECT_FLOAT_EQ(b.area->getValue(V::sizeX), 42) << "nearest((200 - 67) / 3 - 2)";
  EXPECT_EQ(a.area->getSizeModeX(), V::SizeModeBalanced);
}

// An overlay does not flow, so the parent counts no flowing children. The balanced width is the
// whole 200 less both borders, 200 - 5 - 7 = 188, and the balanced minimum height is the whole
// 100.
TEST_F(ViewArea, BalancedSizeWithNoFlowingChildTakesTheWholeReference) {
  CNode& top = root(200, 100);
  CNode& overlay = child(top, V::PlacementOverlay);
  overlay.area->setOuterBorderLeft(5);
  overlay.area->setOuterBorderRight(7);
  overlay.area->setSizeXBalanced();
  overlay.area->setMinSizeYBalanced();
  layout();
  EXPECT_FLOAT_EQ(top.area->getValue(V::childCount), 0);
  EXPECT_FLOAT_EQ(overlay.area->getValue(V::sizeX), 188);
  EXPECT_FLOAT_EQ(overlay.area->getValue(V::minSizeY), 100);
}

// A root has no parent to share, so its balanced programs are empty. The minimum of 30 stays and
// also limits the balanced size.
TEST_F(ViewArea, BalancedSizeOfTheRootIsItsMinimum) {
  CNode& top = root(200, 100);
  top.area->setMinSizeXManual(30);
  top.area->setMinSizeXBalanced();
  EXPECT_FLOAT_EQ(top.area->getValue(V::minSizeX), 30) << "an empty program keeps the value";
  top.area->setSizeXBalanced();
  EXPECT_FLOAT_EQ(top.area->getValue(V::sizeX), 30);
}

// Width = compact 40 + inner borders 3 + 4 + scroller 10 = 57, and setting it by hand turns off
// the automatic compact width. The compact minimum height follows a compact height set afterwards.
// A negative compact width is clamped to 0, giving 0 + 3 + 4 + 10 = 17.
TEST_F(ViewArea, CompactSizesFollowTheContent) {
  CNode& top = root(200, 100);
  CNode& box = child(top, V::PlacementFull, -1, -1, true);
  box.area->setCompactSizeX(40);
  box.area->setInnerBorderLeft(3);
  box.area->setInnerBorderRight(4);
  box.area->setScrollerSizeX(10);
  box.area->setSizeXCompact();
  EXPECT_FLOAT_EQ(box.area->getValue(V::sizeX), 57);
  EXPECT_FALSE(box.area->getIsCompactSizeXAuto());
  box.area->setMinSizeYCompact();
  box.area->setCompactSizeY(20);
  EXPECT_FLOAT_EQ(box.area->getValue(V::minSizeY), 20);
  box.area->setCompactSizeX(-8);
  EXPECT_FLOAT_EQ(box.area->getValue(V::compactSizeX), 0);
  EXPECT_FLOAT_EQ(box.area->getValue(V::sizeX), 17);
}

// The list's compact width is its widest child, 90. The item takes the larger of that and its own
// compact 30, so it is 90. Once the wide child shrinks to 20, the item's own 30 is the larger.
TEST_F(ViewArea, FullCompactSizeIsAtLeastTheParentsContent) {
  CNode& top = root(200, 100);
  CNode& list = child(top, V::PlacementLeft, -1, 50);
  list.area->setSizeXCompact();
  CNode& wide = child(list, V::PlacementTop, 90, 10);
  CNode& item = child(list, V::PlacementTop, -1, 10);
  item.area->setSizeXFullCompact();
  item.area->setCompactSizeX(30);
  layout();
  EXPECT_FLOAT_EQ(list.area->getValue(V::compactSizeX), 90);
  EXPECT_FLOAT_EQ(item.area->getValue(V::sizeX), 90) << "as wide as the widest item";
  wide.area->setSizeXManual(20);
  layout();
  EXPECT_FLOAT_EQ(item.area->getValue(V::sizeX), 30) << "its own content when that is the widest";
  EXPECT_EQ(item.area->getSizeModeX(), V::SizeModeFullCompact);
}

// The minimum of 0.25 × 200 = 50 lifts the manual 10. The maximum of 0.5 × 100 = 50 caps the
// manual 90.
TEST_F(ViewArea, MinimumAndMaximumPercentages) {
  CNode& top = root(200, 100);
  CNode& node = child(top, V::PlacementFull);
  node.area->setMinSizeXPercent(0.25);
  node.area->setMaxSizeYPercent(0.5);
  node.area->setSizeXManual(10);
  node.area->setSizeYManual(90);
  layout();
  EXPECT_FLOAT_EQ(node.area->getValue(V::sizeX), 50);
  EXPECT_FLOAT_EQ(node.area->getValue(V::sizeY), 50);
}

// The same calls go to both children. On the plain one they change nothing and it keeps reading 0.
// On the scrollable one the ratio 0.00001 is raised to the 0.0001 floor.
TEST_F(ViewArea, ScrollSettersActOnScrollableAreasOnly) {
  CNode& top = root(200, 100);
  CNode& plain = child(top, V::PlacementFull);
  CNode& scrolling = child(top, V::PlacementFull, -1, -1, true);
  for (CNode* node : {&plain, &scrolling}) {
    node->area->setVirtualRatioX(0.00001);
    node->area->setVirtualOffsetY(0.3);
    node->area->setScrollerSizeX(12);
  }
  EXPECT_FLOAT_EQ(scrolling.area->getValue(V::virtualRatioX), 0.0001f);
  EXPECT_FLOAT_EQ(scrolling.area->getValue(V::virtualOffsetY), 0.3f);
  EXPECT_FLOAT_EQ(scrolling.area->getValue(V::scrollerSizeX), 12);
  EXPECT_FLOAT_EQ(plain.area->getValue(V::virtualRatioX), 0);
  EXPECT_FLOAT_EQ(plain.area->getValue(V::scrollerSizeX), 0);

  // The minimum ratio raises a smaller ratio, 0.1 to 0.25. The minimum itself is held between
  // 0.0001 and 1.
  scrolling.area->setVirtualMinRatioY(0.25);
  EXPECT_DOUBLE_EQ(scrolling.area->getVirtualMinRatioY(), 0.25);
  scrolling.area->setVirtualRatioY(0.1);
  EXPECT_FLOAT_EQ(scrolling.area->getValue(V::virtualRatioY), 0.25f);
  scrolling.area->setVirtualMinRatioY(3);
  EXPECT_DOUBLE_EQ(scrolling.area->getVirtualMinRatioY(), 1);
  scrolling.area->setVirtualMinRatioY(-1);
  EXPECT_DOUBLE_EQ(scrolling.area->getVirtualMinRatioY(), 0.0001);
}

// Setting an alignment equal to the current one queues nothing. A changed alignment or a new-row
// flag queues the parent, because they change where the child sits among its siblings. Inline
// alignment and vertical flow queue the area itself, because they change how it lays out its own
// children.
TEST_F(ViewArea, StructureSettersQueueTheRightRearrange) {
  CNode& top = root(200, 100);
  CNode& panel = child(top, V::PlacementFull);
  layout();
  panel.area->setAlignmentX(0);
  EXPECT_FALSE(rearrangeQueued(top.area)) << "the current alignment queues nothing";
  panel.area->setAlignmentX(1);
  EXPECT_TRUE(rearrangeQueued(top.area));
  layout();
  panel.area->setInlineAlignmentY(-1);
  EXPECT_TRUE(rearrangeQueued(panel.area));
  EXPECT_FALSE(rearrangeQueued(top.area));
  layout();
  panel.area->setNewInlineRow(true);
  EXPECT_TRUE(rearrangeQueued(top.area));
  layout();
  panel.area->setInlineChildsVertical(true);
  EXPECT_TRUE(rearrangeQueued(panel.area));
}

// The spread and the unclip level do not rearrange anything; they put the area on the update list,
// and the unclip level also forces the update.
TEST_F(ViewArea, SpreadAndUnclipLevelQueueAnUpdate) {
  CNode& top = root(200, 100);
  CNode& panel = child(top, V::PlacementFull);
  layout();
  EXPECT_EQ(system().getUpdateList().get(), nullptr);
  panel.area->setSpreadLeft(2.5);
  EXPECT_FLOAT_EQ(panel.area->getSpreadLeft(), 2.5f);
  ASSERT_NE(system().getUpdateList().get(), nullptr);
  layout();
  panel.area->setUnclipLevel(-1);
  EXPECT_TRUE(panel.area->getIsForcedUpdate());
  EXPECT_EQ(panel.area->getUnclipLevel(), -1);
  EXPECT_NE(system().getUpdateList().get(), nullptr);
}

// The scroller placement is kept under a scrollable parent and logs nothing. Under a plain parent
// it turns into PlacementInline and logs a line naming the child's handler, but the in-scroller
// flag is still set. Children of a scroller inherit that flag.
TEST_F(ViewArea, ScrollerPlacementUnderAPlainParentBecomesInline) {
  CNode& top = root(200, 100);
  CNode& plain = child(top, V::PlacementFull);
  CNode& scrolling = child(top, V::PlacementFull, -1, -1, true);
  plain.handler.setName("ui.main.bar");
  CConsoleCapture log;
  CNode& bar = child(scrolling, V::PlacementScrollerV);
  EXPECT_EQ(bar.area->getPlacement(), V::PlacementScrollerV);
  EXPECT_TRUE(bar.area->getIsInScroller());
  EXPECT_TRUE(logLines(log).empty());

  CNode& wrong = child(plain, V::PlacementNone);
  wrong.handler.setName("ui.main.bar");
  wrong.area->setPlacement(V::PlacementScrollerH);
  EXPECT_EQ(wrong.area->getPlacement(), V::PlacementInline);
  EXPECT_TRUE(wrong.area->getIsInScroller());
  EXPECT_EQ(logLines(log), std::vector<std::string>{
                               "Invalid placement 10, parent view does not support scrolling // ui.main.bar"});
  CNode& inside = child(bar, V::PlacementFull);
  EXPECT_TRUE(inside.area->getIsInScroller()) << "copied from the parent";
}

TEST_F(ViewArea, RootIgnoresPlacementAndVisibility) {
  CNode& top = root(200, 100);
  top.area->setPlacement(V::PlacementInline);
  top.area->setVisibility(false);
  EXPECT_EQ(top.area->getPlacement(), V::PlacementFull);
  EXPECT_TRUE(top.area->getIsVisible());
  EXPECT_TRUE(top.area->getIsCumulativelyVisible());
}

// Hiding the panel hides every descendant cumulatively and queues rearranges for top, panel and
// shown. Showing the panel again restores only descendants whose own visibility is true, so hidden
// stays hidden.
TEST_F(ViewArea, ShowingAgainRestoresExactlyTheChildrenThatAreVisibleThemselves) {
  CNode& top = root(200, 100);
  CNode& panel = child(top, V::PlacementFull);
  CNode& shown = child(panel, V::PlacementTop);
  CNode& hidden = child(panel, V::PlacementTop);
  CNode& grandchild = child(shown, V::PlacementTop);
  hidden.area->setVisibility(false);
  layout();

  panel.area->setVisibility(false);
  for (CNode* node : {&panel, &shown, &hidden, &grandchild})
    EXPECT_FALSE(node->area->getIsCumulativelyVisible());
  EXPECT_TRUE(rearrangeQueued(top.area));
  EXPECT_TRUE(rearrangeQueued(panel.area));
  EXPECT_TRUE(rearrangeQueued(shown.area));

  panel.area->setVisibility(true);
  EXPECT_TRUE(panel.area->getIsCumulativelyVisible());
  EXPECT_TRUE(shown.area->getIsCumulativelyVisible());
  EXPECT_TRUE(grandchild.area->getIsCumulativelyVisible());
  EXPECT_FALSE(hidden.area->getIsCumulativelyVisible());
  EXPECT_TRUE(hidden.area->getIsVisible() == false);

  // A new child copies the parent's cumulative visibility when it is created: visible before the
  // panel is hidden again, invisible after.
  CNode& late = child(panel, V::PlacementTop);
  EXPECT_TRUE(late.area->getIsCumulativelyVisible());
  panel.area->setVisibility(false);
  CNode& later = child(panel, V::PlacementTop);
  EXPECT_FALSE(later.area->getIsCumulativelyVisible()) << "copied from the parent at construction";
}

// Every variable index of the scrollable panel is recorded, including both variables of its inline
// row, and the panel is put on the update and redraw lists. After the release, none of those
// variables has an owner and neither list holds the panel.
TEST_F(ViewArea, DestroyedChildQueuesItsParentAndFreesItsVariables) {
  CNode& top = root(200, 100);
  CNode& panel = child(top, V::PlacementFull, -1, -1, true);
  CNode& inlined = child(panel, V::PlacementInline, 10, 10);
  layout();
  ASSERT_EQ(panel.area->getInlineRowCount(), 1);
  std::vector<unsigned short> indexes;
  for (int v = 0; v < V::ScrollableVariableCount; ++v) indexes.push_back(panel.area->getVariable(V::EVariable(v)));
  indexes.push_back(panel.area->getInlineRow(0).lengthVariable);
  indexes.push_back(panel.area->getInlineRow(0).thicknessVariable);
  system().updateObject(panel.area);
  system().redrawObject(panel.area);

  // Only the address is kept for the lookups, since the area is gone once released.
  void* const gone = panel.area;
  release(inlined);
  release(panel);
  EXPECT_EQ(top.area->getChildAreaCount(), 0);
  EXPECT_TRUE(rearrangeQueued(top.area));
  for (unsigned short index : indexes) EXPECT_EQ(system().getOwner(index), nullptr) << index;
  EXPECT_EQ(system().getUpdateList()->find(gone), -1);
  EXPECT_EQ(system().getRedrawList()->find(gone), -1);
}

// Releasing the root detaches its remaining children from the parent and the expression system.
// Their reads then give 0, setters leave nothing for updateDelayedOperations to do, and releasing
// panel later still leaves node without a parent.
TEST_F(ViewArea, ChildrenLeftWhenTheRootGoesAreCutLoose) {
  CNode& top = root(200, 100);
  CNode& panel = child(top, V::PlacementFull, 50, 50);
  CNode& node = child(panel, V::PlacementFull, 10, 10);
  layout();
  release(top);
  EXPECT_EQ(panel.area->getParentArea(), nullptr);
  EXPECT_EQ(panel.area->getExpressionSystem(), nullptr);
  EXPECT_EQ(node.area->getExpressionSystem(), nullptr);
  EXPECT_FLOAT_EQ(node.area->getValue(V::sizeX), 0) << "no variable of the freed system is read";
  node.area->setSizeXManual(30);
  EXPECT_FALSE(node.area->updateDelayedOperations());
  release(panel);
  EXPECT_EQ(node.area->getParentArea(), nullptr);
}

// The output order is left, top, right, bottom, and the values come back as set, negative or
// fractional.
TEST_F(ViewArea, GetInnerBorderGivesLeftTopRightBottom) {
  CNode& top = root(200, 100);
  top.area->setInnerBorderLeft(1);
  top.area->setInnerBorderTop(2);
  top.area->setInnerBorderRight(-3);
  top.area->setInnerBorderBottom(4.5);
  double left, up, right, bottom;
  top.area->getInnerBorder(left, up, right, bottom);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(up, 2);
  EXPECT_EQ(right, -3) << "not clamped";
  EXPECT_EQ(bottom, 4.5);
}

// The base handler returns false for every call and writes nothing unless debugging is on. In
// debug mode it writes "Clip=no" when the clip rectangle equals the total one. updateCompactSize
// also returns false and writes no line.
TEST_F(ViewArea, BaseHandlerLogsRectanglesWhenDebugging) {
  CViewAreaUpdateHandler handler;
  handler.setName("ui.main.knob");
  CConsoleCapture log;
  EXPECT_FALSE(handler.handleViewAreaUpdate(CRectangle(1, 2, 3, 4), CRectangle(1, 2, 3, 4)));
  EXPECT_TRUE(logLines(log).empty());
  handler.setDebug(true);
  EXPECT_FALSE(handler.handleViewAreaUpdate(CRectangle(1, 2, 3, 4), CRectangle(1, 2, 3, 4)));
  EXPECT_FALSE(handler.handleViewAreaUpdate(CRectangle(1, 2, 3, 4), CRectangle(1.5, 2, 2.5, 4)));
  EXPECT_FALSE(handler.updateCompactSize());
  EXPECT_EQ(logLines(log), (std::vector<std::string>{
                               "handleViewAreaUpdate \"ui.main.knob\" Total=(1.00 2.00; 3.00 x 4.00) Clip=no",
                               "handleViewAreaUpdate \"ui.main.knob\" Total=(1.00 2.00; 3.00 x 4.00) "
                               "Clip=(1.50 2.00; 2.50 x 4.00)"}));
}

}  // namespace
}  // namespace qen::test
