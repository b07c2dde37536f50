// The control surface's picture outside slider mode, read back from a headless window's
// framebuffer and compared with a reference drawn by hand with the bitmap's own operations: the
// point images and their one-pixel variants from tenths positions, half opacity out of range and
// quarter opacity on inactive layers, the anchor and its line, the selection and active-point
// overlays, the colours of hovered and filtered points, and no crosshair under the right button.
#include <cmath>

#include "ControlSurfaceTestSupport.h"
#include "EmbeddedArtworkSupport.h"
#include "SurfaceReferenceSupport.h"
#include "Other/CBrushSet.h"
#include "UI/CViewColors.h"

namespace qen::test {
namespace {

using Drawn = DrawnImage;

// Fixture for pixel tests. buildEmpty renders the surface once with no layers to capture the
// background. expectPicture then lays the surface out again, renders it, and compares the frame
// with a reference drawn by hand from the same background, the listed images with their opacity
// and colour name, and one-pixel fills.
class SurfacePixels : public ControlSurfaceFixture {
 protected:
  void SetUp() override {
    ControlSurfaceFixture::SetUp();
    // The "csurface" image set is what "shared::is.csurface" in buildEmpty refers to.
    addEmbeddedImageSet("csurface");
  }
  /// A 200 × 100 surface over the product's artwork with a swatch of two palette colours,
  /// rendered once while it shows nothing: that frame is the background.
  CControlSurface* buildEmpty(Attributes more = {}) {
    // The swatch maps colour index 0 to "Panel" and index 1 to "Knob", the names later tests
    // expect for a point's colour.
    build({surfaceNode("cs", with({{"image-set", "shared::is.csurface"}, {"color-swatch", "ui.swatch"}}, more))},
          {node("ui:color-swatch", "swatch", {},
                {node("core:object", "c0", {{"is-color", "true"}, {"index", "0"}, {"color", "Panel"}}),
                 node("core:object", "c1", {{"is-color", "true"}, {"index", "1"}, {"color", "Knob"}})})});
    CControlSurface* cs = surface();
    // Captured before any layer is added, so every difference found later comes from points, lines
    // or overlays.
    startReference(background, renderedFrame());
    return cs;
  }
  /// Lays the surface out again and expects exactly these images (and lines) over the background.
  void expectPicture(const std::vector<Drawn>& images, const std::vector<CRectangleInt>& fills = {}) {
    // The layout must be recomputed after a test changes points or flags, otherwise the frame
    // shows the old positions.
    CErrorCode err = surface()->updateControlSurface();
    ASSERT_FALSE(err) << lines(err);
    const CMemorySurface& drawn = renderedFrame();
    // This check fails when nothing at all is drawn, which tells that case apart from a wrong
    // picture.
    EXPECT_FALSE(sameAsReference(drawn, background)) << "something is drawn";
    CLinearBitmap reference;
    drawReference(reference, surface(), background, images, fills);
    EXPECT_TRUE(sameAsReference(drawn, reference));
  }
  /// The surface's draw origin, window pixels.
  CPointInt origin() const {
    // Origins are rounded to whole pixels, and the image positions in the tests are built on them.
    return CPointInt(int(std::lround(surface()->getDrawOriginX())), int(std::lround(surface()->getDrawOriginY())));
  }

  CLinearBitmap background;
};

TEST_F(SurfacePixels, TenthsOfAPixelChooseTheWiderImageOrThePlainOne) {
  // A point's x is tenths/199, which lands at that many pixels along the plot's 0..199. At 10.3
  // and 10.7 image 1 is drawn at pixel 10. At 10.2 image 0 is drawn at pixel 10, and at 10.8 image
  // 0 is drawn at pixel 11.
  struct Case {
    double tenths;
    int image, pixel;
  } cases[] = {{10.3, 1, 10}, {10.7, 1, 10}, {10.2, 0, 10}, {10.8, 0, 11}};
  for (const Case& c : cases) {
    CControlSurface* cs = buildEmpty();
    // Every case relies on an origin of 10 and a plot 200 wide, so the expected window x is 10 +
    // pixel.
    ASSERT_EQ(origin().x, 10);
    ASSERT_DOUBLE_EQ(cs->plotArea.width, 200);
    addLayerWith(cs, "band", {{c.tenths / 199, 0.5}});
    expectPicture({{c.image, CPointInt(10 + c.pixel, 10 + 50), 1.0, "Panel"}});
    ASSERT_EQ(cs->drawPoints.getItemCount(), 1);
    EXPECT_EQ(cs->drawPoints[0].imageNumber, c.image) << c.tenths;
    EXPECT_EQ(cs->drawPoints[0].imageX, 10 + c.pixel) << c.tenths;
  }
}

TEST_F(SurfacePixels, TenthsOfAPixelDownwardsChooseTheTallerImage) {
  // y = 1 - tenths/100 places the point that many pixels below the top of the 100-high plot. At
  // 40.3 and 40.7 image 2 is drawn at 40, and at 40.2 image 0 is drawn at 40.
  struct Case {
    double tenths;
    int image, pixel;
  } cases[] = {{40.3, 2, 40}, {40.7, 2, 40}, {40.2, 0, 40}};
  for (const Case& c : cases) {
    CControlSurface* cs = buildEmpty();
    addLayerWith(cs, "band", {{100.0 / 199, 1 - c.tenths / 100}});
    expectPicture({{c.image, CPointInt(10 + 100, 10 + c.pixel), 1.0, "Panel"}});
  }
}

TEST_F(SurfacePixels, APointOutOfRangeIsDrawnClampedAtHalfOpacityAndAnInactiveLayerAtAQuarter) {
  // x = 1.0 is drawn at full opacity and anything above it at half. An inactive layer takes a
  // quarter, and both together give 0.5 × 0.25 = 0.125. The drawn position stays clamped at pixel
  // 199 throughout.
  struct Case {
    double x;
    bool inactive;
    double opacity;
  } cases[] = {{1.0, false, 1.0}, {1.00001, false, 0.5}, {0.99999, false, 1.0}, {1.0, true, 0.25}, {1.00001, true, 0.125}};
  for (const Case& c : cases) {
    CControlSurface* cs = buildEmpty();
    const int layer = addLayerWith(cs, "band", {{c.x, 0.5}});
    cs->layers[layer].isInactive = c.inactive;
    // 0.99999 maps to 198.998, drawn at the same pixel as 199.
    expectPicture({{0, CPointInt(10 + 199, 10 + 50), c.opacity, "Panel"}});
  }
}

TEST_F(SurfacePixels, AFixedAnchorSitsFifteenPixelsAboveTheBottomWithALineThroughTheView) {
  CControlSurface* cs = buildEmpty();
  // Image 3 with a fixed y is drawn as image 30 at 85 (100 − 15), whatever its own y of 0.9. A
  // one-pixel line spans the full height at the point's x.
  const int layer = addLayerWith(cs, "band", {{100.0 / 199, 0.9}});
  cs->layers[layer].getPoint(0)->image = 3;
  cs->layers[layer].getPoint(0)->isFixedY = true;
  expectPicture({{30, CPointInt(10 + 100, 10 + 85), 1.0, "Panel"}}, {CRectangleInt(10 + 100, 10, 1, 100)});
  ASSERT_EQ(cs->drawPoints.getItemCount(), 1);
  EXPECT_TRUE(cs->drawPoints[0].isAnchor);
  EXPECT_DOUBLE_EQ(cs->drawPoints[0].y, 85);
}

TEST_F(SurfacePixels, TheAnchorsFifteenPixelsAreScaled) {
  // At scale 1.25 the plot is 125 high. The anchor sits at 125 − 18.75 = 106.25, kept to tenths:
  // std::round(1062.5) / 10 = 106.3.
  CScopedInterfaceScale scale(1.25);
  CControlSurface* cs = buildEmpty();
  const int layer = addLayerWith(cs, "band", {{0.5, 0.9}});
  cs->layers[layer].getPoint(0)->image = 3;
  cs->layers[layer].getPoint(0)->isFixedY = true;
  ASSERT_FALSE(cs->updateControlSurface());
  ASSERT_DOUBLE_EQ(cs->plotArea.height, 125);
  EXPECT_DOUBLE_EQ(cs->drawPoints[0].y, std::round((125 - 15 * 1.25) * 10) / 10);
}

TEST_F(SurfacePixels, OverlaysMarkSelectedAndActivePointsByKind) {
  struct Case {
    int kind;
    bool selected, active;
    int overlay;
    double opacity;
  } cases[] = {{0, true, false, 10, 0.5}, {0, false, true, 20, 1.0}, {0, true, true, 20, 1.0},
               {3, true, false, 40, 0.5}, {3, false, true, 70, 1.0}, {3, true, true, 70, 1.0}};
  for (const Case& c : cases) {
    CControlSurface* cs = buildEmpty();
    const int layer = addLayerWith(cs, "band", {{100.0 / 199, 0.5}});
    cs->layers[layer].getPoint(0)->image = c.kind;
    if (c.selected) cs->selection->selectPoint(CCSPointIndex(layer, 0), false);
    if (c.active) cs->activePoint = CCSPointIndex(layer, 0);
    const CPointInt at(10 + 100, 10 + 50);
    std::vector<CRectangleInt> fills;
    // Kind 3 is an anchor kind, so its vertical line is also expected.
    if (c.kind == 3) fills.push_back(CRectangleInt(at.x, 10, 1, 100));
    expectPicture({{c.kind * 10, at, 1.0, "Panel"}, {c.overlay, at, c.opacity, "CSSelectLine"}}, fills);
  }
}

TEST_F(SurfacePixels, AHoveredPointTakesItsHoverColourAndFilterModeZeroTheSwatchsFirst) {
  CControlSurface* cs = buildEmpty({{"colorized-bands-enable", "true"}});
  ASSERT_TRUE(cs->isColorizedBands);
  const int layer = addLayerWith(cs, "band", {{50.0 / 199, 0.5}, {150.0 / 199, 0.5}});
  cs->layers[layer].getPoint(0)->color = 1;
  cs->layers[layer].getPoint(1)->color = 1;
  // The filter-mode parameter's value 0 (a simple attribute) turns both points to colour 0.
  cs->layers[layer].paramFilterMode = uiParam("count");
  cs->hoveredPoints.add(CCSPointIndex(layer, 1));
  expectPicture({{0, CPointInt(60, 60), 1.0, "Panel"}, {0, CPointInt(160, 60), 1.0, "Panel_Hover"}});
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(cs->drawPoints[i].isFilterOff);

  // Without the parameter the swatch's colour 1 shows, and the colorized bands replace it.
  cs->layers[layer].paramFilterMode = nullptr;
  ASSERT_FALSE(cs->updateControlSurface());
  ASSERT_TRUE(cs->prepareDraw());
  ASSERT_EQ(cs->getDrawQueue().getItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(str(cs->drawPoints[i].colorName), "Knob");
    EXPECT_FALSE(cs->drawPoints[i].isFilterOff);
    const CColor* band = cs->getDrawQueue()[i].imageColors[0];
    // The point's own colour is prepared with "Knob" as the base, so the band colour pointer can
    // be compared against it.
    cs->getViewColors()->setBaseColorName(CString("Knob"));
    CView::CPreparedColors own;
    cs->prepareDrawImage(0, true, own);
    EXPECT_NE(band, own[0]) << "a band colour replaces the point's";
  }
}

TEST_F(SurfacePixels, SegmentsAreLinesWiderWhenHoveredAndTheAreaIsFilledAndFramed) {
  CControlSurface* cs = buildEmpty({{"brush-set", "shared::brushes"}, {"is-draw-segments", "true"}});
  const CBrushSet* brushes = cs->getBrushSet();
  ASSERT_TRUE(brushes);
  // Three points give two segments and the underlay's two points give one, for the three segments
  // checked.
  const int edit = addLayerWith(cs, "edit", {{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}});
  const int under = addLayerWith(cs, "under", {{0.1, 0.2}, {0.9, 0.2}}, false);
  cs->setLayerIsDragSegments(edit, true);
  cs->setLayerIsDragSegments(under, true);
  ASSERT_FALSE(cs->updateControlSurface());
  ASSERT_EQ(cs->segments.getItemCount(), 3);
  // The last layer's segment comes first.
  cs->hoveredSegment = 2;
  ASSERT_TRUE(cs->prepareDraw());
  using Item = CControlSurface::CDrawQueueItem;
  const auto& queue = cs->getDrawQueue();
  ASSERT_GE(queue.getItemCount(), 3);
  // The underlay's segment comes first, in colour slot 3. Hovered segment 2 is drawn with the 4.5
  // brush and the others with 3.0.
  const int colors[3] = {3, 2, 2};
  const double widths[3] = {3.0, 3.0, 4.5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(queue[i].kind, Item::PolyLine) << i;
    EXPECT_EQ(queue[i].colorIndex, colors[i]) << "the underlay's segments in slot 3";
    EXPECT_EQ(queue[i].brush, brushes->findBrush(widths[i])) << i;
    EXPECT_DOUBLE_EQ(queue[i].points[0].x, cs->segments[i].points[0].x);
    EXPECT_DOUBLE_EQ(queue[i].points[1].y, cs->segments[i].points[1].y);
  }
  cs->isHoveredSegmentPlain = true;
  ASSERT_TRUE(cs->prepareDraw());
  // With isHoveredSegmentPlain set, the hovered segment drops back to the 3.0 brush.
  EXPECT_EQ(cs->getDrawQueue()[2].brush, brushes->findBrush(3.0)) << "a plain hovered segment";

  // An area selection: its fill in slot 0, then the two edge images at both corners, tiled.
  cs->isAreaSelecting = true;
  cs->selectionStartX = 20;
  cs->selectionStartY = 20;
  // Dragging from (20, 20) to (60, 40) gives an area of 41 × 21, both ends counted. The last five
  // queue items are the fill followed by images 50, 50, 60 and 60. Image 50 tiles horizontally and
  // image 60 vertically.
  ASSERT_FALSE(cs->handleSelectArea(60, 40));
  ASSERT_TRUE(cs->prepareDraw());
  const auto& area = cs->getDrawQueue();
  const int n = area.getItemCount();
  ASSERT_GE(n, 5);
  EXPECT_EQ(area[n - 5].kind, Item::Fill);
  EXPECT_EQ(area[n - 5].clipRegion, cs->selectionAreaClipRegion);
  EXPECT_EQ(area[n - 5].colorIndex, 0);
  const int images[4] = {50, 50, 60, 60};
  for (int i = 0; i < 4; ++i) {
    const Item& item = area[n - 4 + i];
    EXPECT_EQ(item.image, images[i]);
    EXPECT_EQ(item.clipRegion, cs->selectionAreaClipRegion);
    EXPECT_EQ(item.tileH, images[i] == 50);
    EXPECT_EQ(item.tileV, images[i] == 60);
  }
  EXPECT_EQ(area[n - 4].position.x, cs->selectionMarkTopLeft50.x);
  EXPECT_EQ(area[n - 3].position.x, cs->selectionMarkBottomRight50.x);
  EXPECT_DOUBLE_EQ(cs->selectionArea.width, 41);
  EXPECT_DOUBLE_EQ(cs->selectionArea.height, 21);
}

TEST_F(SurfacePixels, ASimpleXYCurveWithoutSegmentsShowsItsCentreLine) {
  CControlSurface* cs = buildEmpty({{"brush-set", "shared::brushes"}, {"is-draw-segments", "true"},
                                    {"is-simple-xy-param-mode", "true"}});
  const int layer = cs->addLayer(CString("xy"));
  cs->layers[layer].paramXY = uiParam("x");
  // Bridge "bx" holds two x/y pairs in 0..1, both at y 0.5. The line runs from the origin to
  // origin + 200 at mid-height (origin + 50), using brush 1.0 and colour 2.
  describe(bridge("bx"), 2, "shared::lin", 0, 1, {0, 0.5, 1, 0.5});
  ASSERT_TRUE(cs->prepareDraw());
  const auto& queue = cs->getDrawQueue();
  ASSERT_GE(queue.getItemCount(), 1);
  EXPECT_EQ(queue[0].kind, CControlSurface::CDrawQueueItem::PolyLine);
  EXPECT_EQ(queue[0].brush, cs->getBrushSet()->findBrush(1.0));
  EXPECT_EQ(queue[0].colorIndex, 2);
  const double originX = cs->getDrawOriginX(), y = cs->getDrawOriginY() + 50;
  EXPECT_DOUBLE_EQ(queue[0].points[0].x, originX);
  EXPECT_DOUBLE_EQ(queue[0].points[1].x, originX + 200);
  EXPECT_DOUBLE_EQ(queue[0].points[0].y, y);
  EXPECT_DOUBLE_EQ(queue[0].points[1].y, y);
}

TEST_F(SurfacePixels, TheCrosshairIsNotDrawnWhileTheRightButtonIsHeld) {
  CControlSurface* cs = buildEmpty({{"is-crosshair-shown", "true"}});
  // Horizontal and vertical one-pixel clip regions give the crosshair its two lines.
  cs->changeClipRegion(cs->cursorLineClipRegionH, CRectangle(0, 40, 200, 1));
  cs->changeClipRegion(cs->cursorLineClipRegionV, CRectangle(70, 0, 1, 100));
  ASSERT_TRUE(cs->prepareDraw());
  ASSERT_EQ(cs->getDrawQueue().getItemCount(), 2) << "the two crosshair lines";
  EXPECT_FALSE(sameAsReference(renderedFrame(), background));
  // Holding the right button empties the queue, so the frame matches the background again.
  cs->isRightButtonHeld = true;
  ASSERT_TRUE(cs->prepareDraw());
  EXPECT_EQ(cs->getDrawQueue().getItemCount(), 0);
  EXPECT_TRUE(sameAsReference(renderedFrame(), background));
}

}  // namespace
}  // namespace qen::test
