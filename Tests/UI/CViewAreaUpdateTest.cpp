// The delayed operations, the update of single areas, clipping, and how a pass survives
// handlers that fail, destroy areas or never settle.
#include "UI/CViewArea.h"

#include <algorithm>

#include "ViewAreaTestSupport.h"

namespace qen::test {
namespace {

using V = CViewArea;

// Fixture that builds small trees of areas and counts, in an error's text, the lines that come
// from a given source file.
class ViewAreaUpdate : public ViewAreaTree {
 protected:
  /// A 50 × 50 panel centred in a 100 × 100 root, with a child of size × size centred in it.
  struct CNested {
    CNode& top;
    CNode& panel;
    CNode& node;
  };
  // Returns the root, a 50 × 50 full panel and its size × size full child. Under the panel's
  // centring, the panel is at (25, 25).
  CNested nested(double size) {
    CNode& top = root(100, 100);
    CNode& panel = child(top, V::PlacementFull, 50, 50);
    return {top, panel, child(panel, V::PlacementFull, size, size)};
  }
  /// After a layout: queues the child, then the parent, by widening the parent to 60, so the
  /// child's update finds its parent pending.
  void queueChildThenParent(CNested& tree) {
    // Settling the built tree first means the two requests below are made on a tree that has
    // already been laid out.
    layout();
    system().updateObject(tree.node.area);
    tree.panel.area->setSizeXManual(60);
  }

  // A line counts when it starts with the prefix: rfind with position 0 only matches at the start.
  // An error's location lines begin with their source path, so the count tells how many levels
  // added a location.
  static int locationLines(const std::vector<std::string>& lines, const char* file) {
    return int(std::count_if(lines.begin(), lines.end(),
                             [file](const std::string& line) { return line.rfind(file, 0) == 0; }));
  }
};

// The overlay starts at (10, 20) in a 60 × 60 root, so its clip rectangle is cut to 60 − 10 = 50
// by 60 − 20 = 40. Its total area and the rectangle delivered without clipping keep the full 100 ×
// 50.
TEST_F(ViewAreaUpdate, ParentClipLimitsTheClipRectangleOnly) {
  CNode& top = root(60, 60);
  CNode& node = overlayAt(top, 10, 20, 100, 50);
  layout();
  EXPECT_TRUE(rectIs(last(node, true), 10, 20, 50, 40));
  EXPECT_TRUE(rectIs(last(node), 10, 20, 100, 50));
  EXPECT_TRUE(rectIs(node.area->getClipArea(), 10, 20, 50, 40));
  EXPECT_TRUE(rectIs(node.area->getTotalArea(), 10, 20, 100, 50));
  EXPECT_TRUE(rectIs(last(top, true), 0, 0, 60, 60));
}

// Each case builds a fresh tree: an overlay panel of 60 × 60 in a 200 × 200 root, holding a 100 ×
// 50 overlay at (10, 20). Level 0 clips to the panel, giving 50 × 40. Levels 1, −2 and −1 all
// leave the whole 100 × 50 here.
TEST_F(ViewAreaUpdate, UnclipLevelsSkipAncestors) {
  struct Case {
    int level;
    double width;  // of the clip rectangle
  } cases[] = {{0, 50}, {1, 100}, {-2, 100}, {-1, 100}};
  for (const auto& test : cases) {
    CNode& top = root(200, 200);
    CNode& panel = child(top, V::PlacementOverlay, 60, 60);
    CNode& node = overlayAt(panel, 10, 20, 100, 50);
    node.area->setUnclipLevel(test.level);
    layout();
    // A width of 50 marks the clipped case, whose height is 60 − 20 = 40. The other cases keep the
    // node's own height of 50.
    EXPECT_TRUE(rectIs(last(node, true), 10, 20, test.width, test.width == 50 ? 40 : 50)) << test.level;
    // Tearing down and clearing the nodes lets the next case build a new root without the previous
    // tree.
    TearDown();
    nodes.clear();
  }
}

// The box is 110 × 110 with scrollers of 10 pixels on both axes, which leaves a 100 × 100
// viewport. The node with level −1 reaches past its 30 × 30 panel but stops at that viewport.
TEST_F(ViewAreaUpdate, UnclipLevelMinusOneIsClippedByScrollableAncestors) {
  CNode& top = root(400, 400);
  CNode& box = child(top, V::PlacementOverlay, 110, 110, true);
  box.area->setScrollerSizeX(10);
  box.area->setScrollerSizeY(10);
  CNode& panel = child(box, V::PlacementOverlay, 30, 30);
  CNode& node = child(panel, V::PlacementOverlay, 150, 150);
  node.area->setUnclipLevel(-1);
  layout();
  EXPECT_TRUE(rectIs(last(node, true), 0, 0, 100, 100)) << "the box's viewport, not the panel";
}

// A spread of 4 on each side of the 8 × 8 root moves its origin to (−4, −4) and grows it to 8 + 4
// + 4 = 16, in both rectangles. The zero-width child asks for the same left and right spread but
// keeps 0 × 5.
TEST_F(ViewAreaUpdate, SpreadEnlargesBothRectanglesUnlessEmpty) {
  CNode& top = root(8, 8);
  top.area->setSpreadLeft(4);
  top.area->setSpreadTop(4);
  top.area->setSpreadRight(4);
  top.area->setSpreadBottom(4);
  CNode& thin = child(top, V::PlacementOverlay, 0, 5);
  thin.area->setSpreadLeft(4);
  thin.area->setSpreadRight(4);
  layout();
  EXPECT_TRUE(rectIs(last(top), -4, -4, 16, 16));
  EXPECT_TRUE(rectIs(last(top, true), -4, -4, 16, 16));
  EXPECT_TRUE(rectIs(last(thin), 0, 0, 0, 5)) << "no spread on a zero-width area";
}

// The 500 × 500 content is larger than the box, so only the viewport from x = 100, 190 wide, is
// visible. The vertical bar takes the next 10 pixels at x = 100 + 190 = 290.
TEST_F(ViewAreaUpdate, ScrollableAreaShowsItsViewportOfTheVirtualContent) {
  CNode& box = scrolledBox();
  CNode& bar = child(box, V::PlacementScrollerV, 10);
  bar.area->setSizeYPercent(1);
  CNode& content = child(box, V::PlacementOverlay, 500, 500);
  layout();
  EXPECT_TRUE(rectIs(last(box, true), 100, 0, 190, 90));
  EXPECT_TRUE(rectIs(last(box), 5, 0, 380, 90)) << "left at posX - 95";
  EXPECT_TRUE(rectIs(last(bar, true), 290, 0, 10, 90)) << "the scroll bar keeps its 10 pixels";
  EXPECT_TRUE(rectIs(last(content, true), 100, 0, 190, 90)) << "content stays in the viewport";
}

// With an inner border of 5 on all sides, an inline child is clipped to (5, 5, 100 − 2·5, 100 −
// 2·5) = (5, 5, 90, 90). An overlay child is clipped only by the parent's whole 100 × 100
// rectangle.
TEST_F(ViewAreaUpdate, OverlayIsClippedByTheWholeParentInlineByItsInside) {
  CNode& top = root(100, 100);
  // Calls each of the four border setters through a pointer to member, to give every side the same
  // width.
  for (auto side : {&V::setInnerBorderLeft, &V::setInnerBorderTop, &V::setInnerBorderRight, &V::setInnerBorderBottom})
    (top.area->*side)(5);
  CNode& overlay = child(top, V::PlacementOverlay, 100, 100);
  CNode& inlined = child(top, V::PlacementInline, 100, 100);
  layout();
  EXPECT_TRUE(rectIs(last(overlay, true), 0, 0, 100, 100));
  EXPECT_TRUE(rectIs(last(inlined), 0, 0, 100, 100));
  EXPECT_TRUE(rectIs(last(inlined, true), 5, 5, 90, 90));
}

// Hiding the panel empties every rectangle that reaches the child's view. The clip rectangle read
// from the area itself is compared with the one taken before hiding.
TEST_F(ViewAreaUpdate, HiddenParentEmptiesTheClipOfItsChildren) {
  CNode& top = root(100, 100);
  CNode& panel = child(top, V::PlacementFull, 50, 50);
  CNode& node = child(panel, V::PlacementFull, 20, 20);
  layout();
  const CRectangle clipBefore = node.area->getClipArea();
  panel.area->setVisibility(false);
  layout();
  EXPECT_TRUE(rectIs(last(node), 0, 0, 0, 0));
  EXPECT_TRUE(rectIs(last(node, true), 0, 0, 0, 0));
  EXPECT_TRUE(rectIs(node.area->getTotalArea(), 0, 0, 0, 0));
  EXPECT_FALSE(node.area->getClipArea() != clipBefore) << "a hidden area keeps its clip rectangle";
  panel.area->setVisibility(true);
  layout();
  // Shown again, the 20 × 20 child sits centred in the 50 × 50 panel, which is centred in the
  // root: 25 + 15 = 40 on both axes.
  EXPECT_TRUE(rectIs(last(node), 40, 40, 20, 20)) << "the first update after showing reaches the view";
}

// Queuing an area whose rectangles did not change must neither call its handler nor create a
// redraw list. The list is cleared first, so any new entry would show.
TEST_F(ViewAreaUpdate, UnchangedRectanglesReachNoHandlerUnlessForced) {
  CNode& top = root(100, 100);
  CNode& node = child(top, V::PlacementFull, 20, 20);
  layout();
  const size_t calls = node.handler.updates.size();
  system().getRedrawList() = nullptr;
  system().updateObject(node.area);
  layout();
  EXPECT_EQ(node.handler.updates.size(), calls);
  EXPECT_EQ(system().getRedrawList().get(), nullptr);
  EXPECT_FALSE(node.area->getIsUpdatePending());

  // The new unclip level marks the area changed. The next layout then calls the handler once and
  // adds the area to the redraw list.
  node.area->setUnclipLevel(0);
  layout();
  EXPECT_EQ(node.handler.updates.size(), calls + 1) << "a changed unclip level calls the handler once";
  ASSERT_NE(system().getRedrawList().get(), nullptr);
  EXPECT_GE(system().getRedrawList()->find(static_cast<void*>(node.area)), 0);
  layout();
  EXPECT_EQ(node.handler.updates.size(), calls + 1);
}

// Child 80 × 80 in the panel. Once the panel is 60 × 50, centred at (20, 25), the child is clipped
// to the panel's whole rectangle: (20, 25, 60, 50).
TEST_F(ViewAreaUpdate, PendingParentIsUpdatedBeforeItsChild) {
  CNested tree = nested(80);
  queueChildThenParent(tree);
  std::vector<std::string> order;
  tree.panel.handler.onUpdate = [&] { order.push_back("panel"); };
  tree.node.handler.onUpdate = [&] { order.push_back("node"); };
  layout();
  EXPECT_EQ(order, (std::vector<std::string>{"panel", "node"}));
  EXPECT_TRUE(rectIs(last(tree.node, true), 20, 25, 60, 50));
}

// The panel's handler adds a child during the pass, and that child's placement is resolved before
// layout() returns. The panel is 60 × 50 at (20, 25), so the 10 × 10 child lands at (20 + 25, 25 +
// 20) = (45, 45).
TEST_F(ViewAreaUpdate, RearrangesQueuedDuringTheUpdatePassRunInTheSameCall) {
  CNode& top = root(100, 100);
  CNode& panel = child(top, V::PlacementFull, 50, 50);
  CNode* added = nullptr;
  layout();
  panel.handler.onUpdate = [&] {
    if (!added) added = &child(panel, V::PlacementFull, 10, 10);
  };
  panel.area->setSizeXManual(60);
  layout();
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(rectIs(last(*added), 45, 45, 10, 10));
}

// Both areas are queued, and a's handler releases b before b's turn comes. The pass must skip b
// rather than call it after its release.
TEST_F(ViewAreaUpdate, HandlerReleasingAnotherAreaDuringTheUpdatePass) {
  CNode& top = root(100, 100);
  CNode& a = child(top, V::PlacementFull, 10, 10);
  CNode& b = child(top, V::PlacementFull, 20, 20);
  layout();
  a.handler.onUpdate = [&] { release(b); };
  a.area->setSizeXManual(12);
  b.area->setSizeXManual(22);
  layout();
  EXPECT_EQ(b.handler.callsAfterRelease, 0);
  EXPECT_EQ(top.area->getChildAreaCount(), 1);
}

// The panel is updated first because it is pending, and its handler releases the very child whose
// update led to it.
TEST_F(ViewAreaUpdate, ParentHandlerReleasingTheChildBeingUpdated) {
  CNested tree = nested(20);
  queueChildThenParent(tree);
  tree.panel.handler.onUpdate = [&] { release(tree.node); };
  layout();
  EXPECT_EQ(tree.node.handler.callsAfterRelease, 0);
  EXPECT_EQ(tree.panel.area->getChildAreaCount(), 0);
}

// No layout has run, so the first pass reaches a's handler, which releases its sibling, itself and
// the root. The call still returns without error.
TEST_F(ViewAreaUpdate, HandlerReleasingTheWholeTreeEndsThePass) {
  CNode& top = root(100, 100);
  CNode& a = child(top, V::PlacementFull, 10, 10);
  CNode& b = child(top, V::PlacementFull, 20, 20);
  a.handler.onUpdate = [&] {
    release(b);
    release(a);
    release(top);
  };
  EXPECT_FALSE(top.area->updateDelayedOperations());
  EXPECT_EQ(b.handler.callsAfterRelease, 0);
}

// Same as the update case, but inside the compact-size pass: a is asked once and b is never called
// after its release.
TEST_F(ViewAreaUpdate, HandlerReleasingAnotherAreaDuringTheRecompactPass) {
  CNode& top = root(100, 100);
  CNode& a = child(top, V::PlacementFull, 10, 10);
  CNode& b = child(top, V::PlacementFull, 20, 20);
  layout();
  a.handler.onCompact = [&] { release(b); };
  system().recompactObject(a.area);
  system().recompactObject(b.area);
  layout();
  EXPECT_EQ(a.handler.compactRequests, 1);
  EXPECT_EQ(b.handler.callsAfterRelease, 0);
}

// Without an earlier layout, all three children are queued. a fails once, so the pass returns at
// once with five error lines: the message, one location from the test support and three from the
// area code. b and c are left queued.
TEST_F(ViewAreaUpdate, FailingHandlerLeavesTheOthersForTheNextPass) {
  CNode& top = root(100, 100);
  CNode& a = child(top, V::PlacementFull, 10, 10);
  CNode& b = child(top, V::PlacementFull, 20, 20);
  CNode& c = child(top, V::PlacementFull, 30, 30);
  a.handler.failUpdates = 1;
  CErrorCode err = top.area->updateDelayedOperations();
  const std::vector<std::string> lines = errorLines(err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "The view refused its rectangles.");
  EXPECT_EQ(locationLines(lines, "Tests/UI/ViewAreaTestSupport( "), 1);
  EXPECT_EQ(locationLines(lines, "Sources/UI/CViewArea( "), 3) << "handler, update pass, delayed operations";
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_TRUE(b.handler.updates.empty());
  // The failed area keeps its update pending and forced, so a later update is delivered even
  // though its rectangles do not change.
  EXPECT_TRUE(a.area->getIsForcedUpdate());
  EXPECT_TRUE(a.area->getIsUpdatePending());
  EXPECT_TRUE(rectIs(a.area->getTotalArea(), 45, 45, 10, 10)) << "stored though not delivered";

  // The next layout delivers b and c, centred at (100 − 20) / 2 = 40 and (100 − 30) / 2 = 35. a's
  // handler count stays at 1.
  layout();
  EXPECT_TRUE(rectIs(last(b), 40, 40, 20, 20));
  EXPECT_TRUE(rectIs(last(c), 35, 35, 30, 30));
  EXPECT_EQ(a.handler.updates.size(), 1u) << "the failing area is not retried at once";

  system().updateObject(a.area);
  layout();
  EXPECT_EQ(a.handler.updates.size(), 2u) << "its next update reaches the view";
  EXPECT_FALSE(a.area->getIsForcedUpdate());
}

// The child is widened to 30 after the queuing, and the panel fails once. The error carries five
// area locations, because the panel's update ran from inside the child's clipping.
TEST_F(ViewAreaUpdate, FailingParentHandlerRequeuesTheChildBeingUpdated) {
  CNested tree = nested(20);
  queueChildThenParent(tree);
  tree.node.area->setSizeXManual(30);
  tree.panel.handler.failUpdates = 1;
  CErrorCode err = tree.top.area->updateDelayedOperations();
  EXPECT_EQ(locationLines(errorLines(err), "Sources/UI/CViewArea( "), 5)
      << "handler, parent update in the clipping, the child's clipping, update pass, delayed operations";
  layout();
  // The next layout delivers the panel at (20, 25, 60, 50). The 30 × 20 child is centred in it at
  // (20 + 15, 25 + 15) = (35, 40).
  EXPECT_TRUE(rectIs(last(tree.panel), 20, 25, 60, 50)) << "the parent's forced update came first";
  EXPECT_TRUE(rectIs(last(tree.node), 35, 40, 30, 20));
}

// a's handler queues a change to b and makes b fail. b's update then runs in a further run of the
// same call, and that run adds its own location line, four in all.
TEST_F(ViewAreaUpdate, FailureInARepeatedRunCarriesTheLinesOfEachRun) {
  CNode& top = root(100, 100);
  CNode& a = child(top, V::PlacementFull, 10, 10);
  CNode& b = child(top, V::PlacementFull, 20, 20);
  layout();
  a.handler.onUpdate = [&] {
    b.area->setSizeXManual(22);
    b.handler.failUpdates = 1;
  };
  a.area->setSizeXManual(12);
  CErrorCode err = top.area->updateDelayedOperations();
  EXPECT_EQ(locationLines(errorLines(err), "Sources/UI/CViewArea( "), 4)
      << "handler, update pass, repeated run, delayed operations";
}

// a fails in the compact-size pass, so b is not asked in that call. The next layout asks b once
// and does not ask a again.
TEST_F(ViewAreaUpdate, FailingCompactSizeLeavesTheOthersForTheNextPass) {
  CNode& top = root(100, 100);
  CNode& a = child(top, V::PlacementFull, 10, 10);
  CNode& b = child(top, V::PlacementFull, 20, 20);
  layout();
  a.handler.failCompacts = 1;
  system().recompactObject(a.area);
  system().recompactObject(b.area);
  CErrorCode err = top.area->updateDelayedOperations();
  const std::vector<std::string> lines = errorLines(err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "The view has no compact size.");
  EXPECT_EQ(locationLines(lines, "Sources/UI/CViewArea( "), 2);
  EXPECT_EQ(b.handler.compactRequests, 0);
  layout();
  EXPECT_EQ(b.handler.compactRequests, 1);
  EXPECT_EQ(a.handler.compactRequests, 1);
}

// Each compact request grows the size by one and queues the area again, so the work never settles.
// The run count is capped and one log line is written; grow ends above 1 and no higher than
// MaxDelayedRuns.
TEST_F(ViewAreaUpdate, CompactSizeThatNeverSettlesStopsWithOneLogLine) {
  CNode& top = root(100, 100);
  CNode& box = child(top, V::PlacementFull);
  box.area->setSizeXCompact();
  layout();
  int grow = 0;
  box.handler.onCompact = [&] {
    box.area->setCompactSizeX(++grow);
    system().recompactObject(box.area);
  };
  system().recompactObject(box.area);
  CConsoleCapture log;
  layout();
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_EQ(logLines(log)[0].rfind("Layout did not settle after 256 runs", 0), 0u) << logLines(log)[0];
  EXPECT_GT(grow, 1);
  EXPECT_LE(grow, V::MaxDelayedRuns);
  // With the handler removed, the next layout applies the last compact width that was set.
  box.handler.onCompact = nullptr;
  layout();
  EXPECT_FLOAT_EQ(box.area->getValue(V::sizeX), float(grow));
}

// The compact handler sets 30 × 10, and the same layout() places the box centred in the root:
// ((100 − 30) / 2, (100 − 10) / 2) = (35, 45).
TEST_F(ViewAreaUpdate, RecompactedSizeIsLaidOutInTheSameCall) {
  CNode& top = root(100, 100);
  CNode& box = child(top, V::PlacementFull);
  box.area->setSizeXCompact();
  box.area->setSizeYCompact();
  box.handler.onCompact = [&] {
    box.area->setCompactSizeX(30);
    box.area->setCompactSizeY(10);
  };
  system().recompactObject(box.area);
  layout();
  EXPECT_TRUE(rectIs(last(box), 35, 45, 30, 10));
}

}  // namespace
}  // namespace qen::test
