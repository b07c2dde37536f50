// The rearrange: how a parent places its children by placement, in rows and over each other.
#include "UI/CViewArea.h"

#include "ViewAreaTestSupport.h"

namespace qen::test {
namespace {

using V = CViewArea;

class ViewAreaLayout : public ViewAreaTree {
 protected:
  /// A 200 × 200 panel in a 300 × 300 root, whose compact size the children decide.
  CNode& panel() { return child(root(300, 300), V::PlacementFull, 200, 200); }
  static ::testing::AssertionResult compactIs(const CNode& node, float width, float height) {
    return rectIs(CRectangle(0, 0, node.area->getValue(V::compactSizeX), node.area->getValue(V::compactSizeY)), 0,
                  0, width, height);
  }
  /// A child that matches target, laid out.
  CNode& matching(CNode& target) {
    CNode& copy = child(*nodes.front(), V::PlacementNone);
    copy.area->setMatchArea(target.area);
    copy.area->setPlacement(V::PlacementMatch);
    layout();
    return copy;
  }
  static ::testing::AssertionResult at(const CNode& node, double x, double y) {
    return rectIs(CRectangle(node.area->getValue(V::posX), node.area->getValue(V::posY), 0, 0), x, y, 0, 0);
  }
};

// Trace: the top band is centred in the 200 width, (200 - 50) / 2 = 75. The left child's slot
// starts below the band, y 20 with height 100 - 20 = 80, and its 40 height is centred there, 20 +
// (80 - 40) / 2 = 40. The full child gets what is left, x 30 and width 200 - 30 = 170, so it sits
// at 30 + (170 - 50) / 2 = 90 and 20 + (80 - 20) / 2 = 50.
TEST_F(ViewAreaLayout, TopLeftAndFullShareTheSpaceLeft) {
  CNode& top = root(200, 100);
  CNode& band = child(top, V::PlacementTop, 50, 20);
  CNode& side = child(top, V::PlacementLeft, 30, 40);
  CNode& rest = child(top, V::PlacementFull, 50, 20);
  layout();
  EXPECT_TRUE(rectIs(last(band), 75, 0, 50, 20)) << "at the top, centred horizontally";
  EXPECT_TRUE(at(side, 0, 40));
  EXPECT_FLOAT_EQ(side.area->getValue(V::slotY), 20);
  EXPECT_FLOAT_EQ(side.area->getValue(V::slotHeight), 80);
  EXPECT_FLOAT_EQ(rest.area->getValue(V::slotX), 30);
  EXPECT_FLOAT_EQ(rest.area->getValue(V::slotWidth), 170);
  EXPECT_FLOAT_EQ(rest.area->getValue(V::slotY), 20);
  EXPECT_FLOAT_EQ(rest.area->getValue(V::slotHeight), 80);
  EXPECT_FLOAT_EQ(rest.area->getValue(V::referenceSizeX), 170);
  EXPECT_TRUE(rectIs(last(rest), 90, 50, 50, 20)) << "centred in its slot";
  EXPECT_FLOAT_EQ(top.area->getValue(V::childCount), 3);
}

// The full child covers the whole 200 × 100 but takes no space, so the bottom band still sees a
// slot height of 100 and sits at 100 - 10 = 90.
TEST_F(ViewAreaLayout, FullChildLeavesItsSpaceToLaterSiblings) {
  CNode& top = root(200, 100);
  CNode& back = child(top, V::PlacementFull, 200, 100);
  CNode& band = child(top, V::PlacementBottom, 200, 10);
  layout();
  EXPECT_TRUE(at(back, 0, 0));
  EXPECT_TRUE(at(band, 0, 90));
  EXPECT_FLOAT_EQ(band.area->getValue(V::slotHeight), 100);
}

// Alignment 1 pushes the corner right and -1 pushes it to the top, so its x is 200 - 5 (outer
// border) - 50 = 145 and its y is 0.
TEST_F(ViewAreaLayout, AlignmentPlacesTheChildInItsSlot) {
  CNode& top = root(200, 100);
  CNode& corner = child(top, V::PlacementFull, 50, 20);
  corner.area->setAlignmentX(1);
  corner.area->setAlignmentY(-1);
  corner.area->setOuterBorderRight(5);
  layout();
  EXPECT_TRUE(at(corner, 145, 0));
  // The fractional width checks rounding: the right child's left edge lands on the whole number
  // 170. The vertical alignment 1 puts it at the bottom, 100 - 20 = 80.
  CNode& right = child(top, V::PlacementRight, 30.4, 20);
  right.area->setAlignmentY(1);
  layout();
  EXPECT_TRUE(at(right, 170, 80)) << "a right child ignores its horizontal alignment";
}

// The percentage keeps the unrounded height 10.4 = 0.104 × 100. The horizontal position is the
// centred (100 - 10) / 2 = 45.
TEST_F(ViewAreaLayout, BottomChildSitsOnTheRoundedBand) {
  CNode& top = root(100, 100);
  CNode& band = child(top, V::PlacementBottom, 10);
  band.area->setSizeYPercent(0.104);
  layout();
  EXPECT_FLOAT_EQ(band.area->getValue(V::sizeY), 10.4f);
  EXPECT_TRUE(at(band, 45, 90)) << "nearest(0 + (100 - nearest(10.4)))";
}

// The row is 10 + 20 + 30 = 60 long and 10 thick. It is centred in 100 × 50, so it starts at x
// (100 - 60) / 2 = 20: a at 20, b at 30, c at 50, all at y (50 - 10) / 2 = 20. After b shrinks to
// 26 the row is 66 long, starts at 17, and c moves to 17 + 10 + 26 = 53.
TEST_F(ViewAreaLayout, InlineRowIsCentredAlongItsLength) {
  CNode& top = root(100, 50);
  CNode& a = child(top, V::PlacementInline, 10, 10);
  CNode& b = child(top, V::PlacementInline, 20, 10);
  CNode& c = child(top, V::PlacementInline, 30, 10);
  layout();
  ASSERT_EQ(top.area->getInlineRowCount(), 1);
  EXPECT_FLOAT_EQ(*top.area->getInlineRow(0).length, 60);
  EXPECT_FLOAT_EQ(*top.area->getInlineRow(0).thickness, 10);
  EXPECT_TRUE(at(a, 20, 20));
  EXPECT_TRUE(at(b, 30, 20));
  EXPECT_TRUE(at(c, 50, 20));
  EXPECT_FLOAT_EQ(b.area->getValue(V::referenceSizeX), 100);
  b.area->setSizeXManual(26);
  layout();
  EXPECT_TRUE(at(c, 53, 20)) << "a size change moves the followers without a new rearrange";
}

// Inline alignment -1 puts the rows at the top. The first row (a, b, c) is 60 long and 10 thick,
// the thickest of 10, 8 and 10. d starts the second row at y 10, centred horizontally at (100 -
// 40) / 2 = 30. Its slot runs from 10 down to 50, a height of 40.
TEST_F(ViewAreaLayout, NewRowFlagStartsASecondRowBelowTheFirst) {
  CNode& top = root(100, 50);
  top.area->setInlineAlignmentY(-1);
  CNode& a = child(top, V::PlacementInline, 10, 10);
  child(top, V::PlacementInline, 20, 8);
  child(top, V::PlacementInline, 30, 10);
  CNode& d = child(top, V::PlacementInline, 40, 15);
  d.area->setNewInlineRow(true);
  layout();
  ASSERT_EQ(top.area->getInlineRowCount(), 2);
  EXPECT_TRUE(at(a, 20, 0));
  EXPECT_TRUE(at(d, 30, 10));
  EXPECT_FLOAT_EQ(d.area->getValue(V::slotY), 10);
  EXPECT_FLOAT_EQ(d.area->getValue(V::slotHeight), 40);
  EXPECT_FLOAT_EQ(d.area->getValue(V::referenceSizeY), 50) << "inline sizes refer to the whole block";
}

// The hidden child's row break still counts, so a is alone in row one at (100 - 10) / 2 = 45, y 0,
// and c starts row two at y 10. The hidden child itself gets an empty rectangle.
TEST_F(ViewAreaLayout, HiddenChildWithNewRowFlagStillBreaksTheRow) {
  CNode& top = root(100, 50);
  top.area->setInlineAlignmentY(-1);
  CNode& a = child(top, V::PlacementInline, 10, 10);
  CNode& hidden = child(top, V::PlacementInline, 10, 10);
  CNode& c = child(top, V::PlacementInline, 10, 10);
  hidden.area->setNewInlineRow(true);
  hidden.area->setVisibility(false);
  layout();
  ASSERT_EQ(top.area->getInlineRowCount(), 2);
  EXPECT_TRUE(at(a, 45, 0));
  EXPECT_TRUE(at(c, 45, 10));
  EXPECT_TRUE(rectIs(last(hidden), 0, 0, 0, 0));
  EXPECT_FLOAT_EQ(top.area->getValue(V::childCount), 2) << "the hidden child does not flow";
}

// In vertical mode, rows become columns. The first column holds a and b, so it is as wide as b
// (20) and a is centred across it at (20 - 10) / 2 = 5. b follows a downwards at y 10.
TEST_F(ViewAreaLayout, ColumnsRunTopToBottom) {
  CNode& top = root(100, 50);
  top.area->setInlineChildsVertical(true);
  top.area->setInlineAlignmentX(-1);
  top.area->setInlineAlignmentY(-1);
  CNode& a = child(top, V::PlacementInline, 10, 10);
  CNode& b = child(top, V::PlacementInline, 20, 15);
  CNode& c = child(top, V::PlacementInline, 5, 5);
  c.area->setNewInlineRow(true);
  layout();
  EXPECT_TRUE(at(a, 5, 0)) << "centred across the column";
  EXPECT_TRUE(at(b, 0, 10));
  EXPECT_TRUE(at(c, 20, 0)) << "the next column starts beyond the first";
}

// Rows: the first row is 10 + 25 = 35 long and max(10, 5) = 10 thick, the second 30 long and 8
// thick. That gives a compact size of 35 × (10 + 8). Columns: the first column is max(10, 25) = 25
// wide and 10 + 5 = 15 long, the second 30 wide and 8 long. That gives (25 + 30) × max(15, 8).
TEST_F(ViewAreaLayout, AutomaticCompactSizeOfRowsAndColumns) {
  CNode& box = panel();
  child(box, V::PlacementInline, 10, 10);
  child(box, V::PlacementInline, 25, 5);
  CNode& c = child(box, V::PlacementInline, 30, 8);
  c.area->setNewInlineRow(true);
  layout();
  EXPECT_TRUE(compactIs(box, 35, 18)) << "the longest row, the sum of the row heights";
  box.area->setInlineChildsVertical(true);
  layout();
  EXPECT_TRUE(compactIs(box, 55, 15)) << "the sum of the column widths, the longest column";
}

// Width 2 (outer border) + 30 (left child) + 40 (filler) = 72. Height max(50, 10) = 50.
TEST_F(ViewAreaLayout, LastFlowingChildIsTheFillerWithoutRows) {
  CNode& box = panel();
  CNode& side = child(box, V::PlacementLeft, 30, 50);
  side.area->setOuterBorderLeft(2);
  child(box, V::PlacementTop, 40, 10);
  layout();
  EXPECT_TRUE(compactIs(box, 72, 50)) << "left and filler side by side; the left child needs its own height";
}

// The percent-wide band adds its height 10 but not its width. The 40 × 10 band adds both. The
// unplaced 500 × 500 child adds nothing, so the compact size is 40 × (10 + 10).
TEST_F(ViewAreaLayout, PercentChildrenDoNotWidenTheCompactSize) {
  CNode& box = panel();
  CNode& band = child(box, V::PlacementTop, -1, 10);
  band.area->setSizeXPercent(1);
  child(box, V::PlacementTop, 40, 10);
  child(box, V::PlacementNone, 500, 500);
  layout();
  EXPECT_TRUE(compactIs(box, 40, 20));
  // Only the width is set by hand; the height stays automatic and keeps its computed 20.
  box.area->setCompactSizeX(7);
  layout();
  EXPECT_TRUE(compactIs(box, 7, 20)) << "an explicit compact size stays";
}

// Each pass builds a fresh tree under a different LocalSettings value. The overlay panel keeps its
// fractional x, but at 1.5 the child placed inside it starts from the rounded origin 10 instead of
// 10.3.
TEST_F(ViewAreaLayout, ScaledInterfaceRoundsTheAvailableOrigin) {
  for (double scale : {1.0, 1.5}) {
    LocalSettings = scale;
    CNode& top = root(300, 300);
    CNode& panel = overlayAt(top, 10.3, 0, 100, 100);
    CNode& inner = child(panel, V::PlacementOverlay, 10, 10);
    layout();
    EXPECT_FLOAT_EQ(panel.area->getValue(V::posX), 10.3f) << scale;
    EXPECT_FLOAT_EQ(inner.area->getValue(V::posX), scale == 1.0 ? 10.3f : 10.0f) << scale;
    // Resetting the fixture by hand lets the next pass call root() on an empty node list.
    TearDown();
    nodes.clear();
  }
}

// The popup's parent sits at 50, 60, yet the popup is placed against the root. Its borders put it
// at 5, 7, and its width is 0.5 × 300 - 5 = 145. Widening the root to 400 gives 200 - 5 = 195.
TEST_F(ViewAreaLayout, WindowOverlayLiesOverTheRootWhereverItsParentIs) {
  CNode& top = root(300, 200);
  CNode& panel = overlayAt(top, 50, 60, 40, 30);
  CNode& popup = child(panel, V::PlacementWindowOverlay, -1, 20);
  popup.area->setOuterBorderLeft(5);
  popup.area->setOuterBorderTop(7);
  popup.area->setSizeXPercent(0.5);
  layout();
  EXPECT_TRUE(at(popup, 5, 7));
  EXPECT_FLOAT_EQ(popup.area->getValue(V::sizeX), 145) << "half the root less the outer border";
  EXPECT_TRUE(rectIs(last(popup, true), 5, 7, 145, 20)) << "clipped by the root only";
  top.area->setSizeXManual(400);
  layout();
  EXPECT_FLOAT_EQ(popup.area->getValue(V::sizeX), 195);
}

// The target is a left child 40 × 30 centred vertically in 200, at y (200 - 30) / 2 = 85, and the
// copy takes the same rectangle. Growing the target to 50 high moves both to (200 - 50) / 2 = 75.
TEST_F(ViewAreaLayout, MatchChildCopiesItsMatchArea) {
  CNode& target = child(root(300, 200), V::PlacementLeft, 40, 30);
  CNode& copy = matching(target);
  EXPECT_TRUE(rectIs(last(copy), 0, 85, 40, 30));
  target.area->setSizeYManual(50);
  layout();
  EXPECT_TRUE(rectIs(last(copy), 0, 75, 40, 50));
}

// The node gets its position from overlayAt and is laid out once before switching to
// PlacementMatch. With no match area set, later layouts leave it at 12, 13.
TEST_F(ViewAreaLayout, MatchChildWithoutMatchAreaKeepsItsPosition) {
  CNode& top = root(300, 200);
  CNode& node = overlayAt(top, 12, 13, 10, 10);
  layout();
  node.area->setPlacement(V::PlacementMatch);
  layout();
  EXPECT_TRUE(at(node, 12, 13));
  node.area->setOuterBorderLeft(40);
  layout();
  EXPECT_TRUE(at(node, 12, 13)) << "no position program reads the border";
}

// Releasing the target clears the copy's link to it. Both the last reported rectangle and the
// total area keep the values from before the release.
TEST_F(ViewAreaLayout, DestroyedMatchAreaLeavesTheMatchChildWhereItWas) {
  CNode& target = child(root(300, 200), V::PlacementLeft, 40, 30);
  CNode& copy = matching(target);
  release(target);
  EXPECT_EQ(copy.area->getMatchArea(), nullptr);
  layout();
  EXPECT_TRUE(rectIs(last(copy), 0, 85, 40, 30));
  EXPECT_TRUE(rectIs(copy.area->getTotalArea(), 0, 85, 40, 30));
}

// A match area from a second root and the area itself are both refused, and the link stays null.
TEST_F(ViewAreaLayout, MatchAreaOfAnotherTreeIsNotTaken) {
  CNode& top = root(300, 200);
  CNode& copy = child(top, V::PlacementNone);
  CNode& other = root(50, 50);
  copy.area->setMatchArea(other.area);
  EXPECT_EQ(copy.area->getMatchArea(), nullptr);
  copy.area->setMatchArea(copy.area);
  EXPECT_EQ(copy.area->getMatchArea(), nullptr);
}

// The content is 380 wide, which is the 190-wide visible part divided by a 0.5 ratio. The same
// numbers produce its x through the expected formula. The scrollers stay outside the virtual
// content: the vertical one at the right edge, 90 high; the horizontal one under the visible part,
// 190 wide; the corner where the two meet.
TEST_F(ViewAreaLayout, ScrollableAreaPlacesItsChildrenInTheVirtualContent) {
  CNode& box = scrolledBox();
  CNode& content = child(box, V::PlacementLeft, -1, 90);
  content.area->setSizeXPercent(1);
  CNode& vertical = child(box, V::PlacementScrollerV, 10);
  vertical.area->setSizeYPercent(1);
  CNode& horizontal = child(box, V::PlacementScrollerH, -1, 10);
  horizontal.area->setSizeXPercent(1);
  CNode& corner = child(box, V::PlacementScrollerP, 10, 10);
  layout();
  EXPECT_TRUE(at(content, 5, 0)) << "100 - 0.25 * 190 / 0.5";
  EXPECT_FLOAT_EQ(content.area->getValue(V::sizeX), 380);
  EXPECT_TRUE(rectIs(last(vertical), 290, 0, 10, 90));
  EXPECT_TRUE(rectIs(last(horizontal), 100, 90, 190, 10));
  EXPECT_TRUE(rectIs(last(corner), 290, 90, 10, 10));
}

// An unplaced child gets no position or slot program, so its code length is 0. It keeps its own
// size at the origin.
TEST_F(ViewAreaLayout, UnplacedChildGetsNoPrograms) {
  CNode& top = root(300, 200);
  CNode& loose = child(top, V::PlacementNone, 10, 10);
  layout();
  EXPECT_EQ(system().getCodeLength(loose.area->getVariable(V::posX)), 0);
  EXPECT_EQ(system().getCodeLength(loose.area->getVariable(V::slotWidth)), 0);
  EXPECT_TRUE(rectIs(last(loose), 0, 0, 10, 10));
}

}  // namespace
}  // namespace qen::test
