// Drawing a view into a sector, checked pixel by pixel against the software renderer's own
// operations: preparation once per frame, opacity, cross-fades of two looks, the debug
// inversion, clip regions, lines, poly-lines and images.
#include <cmath>

#include "CViewTestSupport.h"
#include "Other/CBrushSet.h"
#include "Other/CImageSet.h"

namespace qen::test {
namespace {

// Fixture whose tests draw real views and compare the result with the same operations run by hand
// on a fresh sector.
class ViewDrawing : public ConcreteViews {
 protected:
  /// A root of 400 × 300 holding children.
  void buildIn(std::vector<markup::Node> children) { build({drawnRoot("main", 400, 300, {}, std::move(children))}); }
  /// Prepares the view for frame and draws it into a new sector at (column, row).
  static std::unique_ptr<CSector> drawInto(CDrawnView* view, int column, int row, int frame = 1) {
    // The view is prepared before drawAll. A view prepares only once per frame number (see the
    // first test), so callers pass a new frame whenever a view must prepare again.
    auto sector = makeSector(column, row);
    view->getIsPrepareDraw(frame);
    view->drawAll(*sector);
    return sector;
  }
  /// A colour's full shade.
  static std::vector<int> rgb(const CColor* color) {
    int r, g, b;
    // The last argument 255 asks for the colour at full shade.
    color->getRGB(r, g, b, 255);
    return {r, g, b};
  }
  /// Stands a morph of view at progress p, from its own look to the state "hover".
  void morphAt(CDrawnView* view, double p) {
    // setState with false starts a morph toward "hover". The progress is then written directly, so
    // no time has to pass.
    ASSERT_FALSE(view->setState("hover", false));
    ASSERT_TRUE(view->getStateData()->isMorphing);
    view->getStateData()->morphTransition.progress = p;
  }
};

/// A box at (100, 50) of 60 × 40 in the colour Knob, with more attributes.
markup::Node knobBox(Attributes more = {}, std::vector<markup::Node> children = {}) {
  // More attributes are merged over the default colour: the cross-fade tests pass "color" =
  // "Panel" and expect Panel, not Knob.
  return drawnAt("box", 100, 50, 60, 40, with({{"color", "Knob"}}, more), std::move(children));
}

// Matches knobBox's position and size; expected drawings fill exactly this area.
const CRectangleInt BoxArea(100, 50, 60, 40);

TEST_F(ViewDrawing, AViewPreparesOncePerFrameUntilARedrawAsksAgain) {
  buildIn({knobBox()});
  CDrawnView* box = get("ui.main.box");
  // The first call for frame 5 prepares and returns prepareAnswer (true). The second call returns
  // the stored answer without preparing again.
  EXPECT_TRUE(box->getIsPrepareDraw(5));
  EXPECT_TRUE(box->getIsPrepareDraw(5));
  EXPECT_EQ(box->preparations, 1);
  box->prepareAnswer = false;
  EXPECT_TRUE(box->getIsPrepareDraw(5)) << "the answer of the frame stays";
  // redrawAll drops the stored frame, so frame 5 prepares again and now returns the changed
  // answer, false.
  box->redrawAll();
  EXPECT_FALSE(box->getIsPrepareDraw(5));
  EXPECT_EQ(box->preparations, 2);
}

TEST_F(ViewDrawing, OpacityDecidesWhetherAndHowAViewIsDrawn) {
  // Each opacity rebuilds the tree. At 0.0005 nothing is drawn and the expected sector stays
  // blank. At 0.5 the fill goes into a copy of the base, which is merged back at half weight. At
  // 0.9995 the box is drawn straight onto the base as if it were opaque.
  for (const char* opacity : {"0.0005", "0.5", "0.9995"}) {
    buildIn({knobBox({{"opacity", opacity}})});
    auto drawnSector = drawInto(get("ui.main.box"), 0, 0);
    auto expected = makeSector(0, 0);
    CLinearBitmap& base = expected->screenBitmap;
    const CColor* knob = paletteColor("Knob");
    if (std::string(opacity) == "0.5") {
      CLinearBitmap layer;
      layer.copyFromArea(base, expected->drawArea);
      layer.drawFilledRect(BoxArea, knob, 255, 1.0);
      base.mergeFromArea(layer, 0.5, expected->drawArea);
    } else if (std::string(opacity) == "0.9995") {
      base.drawFilledRect(BoxArea, knob, 255, 1.0);
    }
    EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, base)) << opacity;
    // After drawing through a layer, the sector's target points back to its screen bitmap.
    EXPECT_EQ(drawnSector->targetBitmap, &drawnSector->screenBitmap) << "the target is the base again";
  }
}

TEST_F(ViewDrawing, ACrossFadeDrawsOnlyTheLooksThatWeighMoreThanOnePercent) {
  // A look is drawn only if its weight exceeds 0.01. At p = 0.005 only the Panel look (0.995) is
  // drawn; at p = 0.995 only Panel_Hover is drawn; at p = 0.5 both are drawn. Each pass copies the
  // current base, fills, and merges back at the look's weight.
  for (double p : {0.005, 0.995, 0.5}) {
    buildIn({knobBox({{"color", "Panel"}, {"has-view-states", "true"}},
                     {state("hover", "hover", {{"state-attrs", "color-state"}, {"color-state", "Hover"}, {"morph-duration", "1"}})})});
    CDrawnView* box = get("ui.main.box");
    morphAt(box, p);
    auto drawnSector = drawInto(box, 0, 0);
    auto expected = makeSector(0, 0);
    CLinearBitmap& base = expected->screenBitmap;
    CLinearBitmap pass;
    if (1 - p > 0.01) {
      pass.copyFromArea(base, expected->drawArea);
      pass.drawFilledRect(BoxArea, paletteColor("Panel"), 255, 1.0);
      base.mergeFromArea(pass, 1 - p, expected->drawArea);
    }
    if (p > 0.01) {
      pass.copyFromArea(base, expected->drawArea);
      pass.drawFilledRect(BoxArea, paletteColor("Panel_Hover"), 255, 1.0);
      base.mergeFromArea(pass, p, expected->drawArea);
    }
    EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, base)) << p;
    // After the morph is drawn, colour column 0 is still the current one.
    EXPECT_EQ(box->getViewColors()->getCurrentState(), 0) << "the shown look stays current";
  }
}

TEST_F(ViewDrawing, ATranslucentViewCrossFadesInsideItsOpacityLayer) {
  buildIn({knobBox({{"color", "Panel"}, {"has-view-states", "true"}, {"opacity", "0.5"}},
                   {state("hover", "hover", {{"state-attrs", "color-state"}, {"color-state", "Hover"}, {"morph-duration", "1"}})})});
  CDrawnView* box = get("ui.main.box");
  morphAt(box, 0.25);
  auto drawnSector = drawInto(box, 0, 0);
  auto expected = makeSector(0, 0);
  const CRectangleInt& area = expected->drawArea;
  CLinearBitmap& base = expected->screenBitmap;
  CLinearBitmap layer, pass;
  // The opacity layer comes first. Both looks merge into it, Panel at 0.75 and then Panel_Hover at
  // 0.25, and only then is the layer merged into the base at 0.5. A different order would blend
  // other pixels.
  layer.copyFromArea(base, area);
  pass.copyFromArea(layer, area);
  pass.drawFilledRect(BoxArea, paletteColor("Panel"), 255, 1.0);
  layer.mergeFromArea(pass, 0.75, area);
  pass.copyFromArea(layer, area);
  pass.drawFilledRect(BoxArea, paletteColor("Panel_Hover"), 255, 1.0);
  layer.mergeFromArea(pass, 0.25, area);
  base.mergeFromArea(layer, 0.5, area);
  EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, base));
}

TEST_F(ViewDrawing, ADebugAreaIsInvertedAfterDrawing) {
  buildIn({knobBox({{"debug-area", "true"}})});
  auto drawnSector = drawInto(get("ui.main.box"), 0, 0);
  auto expected = makeSector(0, 0);
  expected->screenBitmap.drawFilledRect(BoxArea, paletteColor("Knob"), 255, 1.0);
  // The inversion is applied over the filled box, with the values 255, 255, 255 and 64.
  expected->screenBitmap.drawInvertedRect(BoxArea, 255, 255, 255, 64, 1.0);
  EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, expected->screenBitmap));
}

TEST_F(ViewDrawing, ADisabledViewFillsWithItsDisabledColour) {
  buildIn({knobBox({{"is-disabled", "true"}})});
  auto drawnSector = drawInto(get("ui.main.box"), 0, 0);
  // Pixel (110, 60) lies inside the box at (100, 50), so it shows the fill.
  EXPECT_EQ(pixel(drawnSector->screenBitmap, 110, 60), rgb(paletteColor("Disabled")));
}

TEST_F(ViewDrawing, TheStandardRegionsCannotBeChangedOrCleared) {
  buildIn({knobBox()});
  CDrawnView* box = get("ui.main.box");
  // Regions 0 and 1 are the standard ones: change and clear calls on them are ignored, so they
  // keep the box's 60-wide size and region 1 keeps its x of 100.
  for (int region : {0, 1}) {
    box->changeClipRegion(region, CRectangle(1, 1, 5, 5));
    box->clearClipRegion(region);
  }
  EXPECT_EQ(box->getClipRegion(0)->getOwnRect().width, 60);
  EXPECT_EQ(box->getClipRegion(1)->getOwnRect().x, 100);
  EXPECT_EQ(box->getClipRegion(1)->getOwnRect().width, 60);
}

TEST_F(ViewDrawing, AControlsRegionIsGivenFromTheTotalRectanglesOriginAndCutByTheVisiblePart) {
  buildIn({knobBox()});
  CDrawnView* box = get("ui.main.box");
  // Added regions are numbered after the two standard ones, so the first is 2.
  const int region = box->addClipRegion();
  EXPECT_EQ(region, 2);
  // Region rectangles are given from the view's origin: (10, 10, 20, 20) on the box at (100, 50)
  // covers x 110–130 and y 60–80.
  box->changeClipRegion(region, CRectangle(10, 10, 20, 20));
  const CRectangleShort& covered = box->getClipRegion(region)->getEffectiveRect();
  EXPECT_EQ(covered.x, 110);
  EXPECT_EQ(covered.y, 60);
  EXPECT_EQ(covered.x + covered.width, 130);
  EXPECT_EQ(covered.y + covered.height, 80);
  // The region (50, 30, 20, 20) would span x 150–170, but the box ends at 100 + 60 = 160, so only
  // 10 pixels remain.
  box->changeClipRegion(region, CRectangle(50, 30, 20, 20));
  EXPECT_EQ(box->getClipRegion(region)->getEffectiveRect().width, 10) << "cut at the view's right edge";

  box->changeClipRegion(region, CRectangle(10, 10, 20, 20));
  // The body fills only region 2, using draw colour 0 (Knob).
  box->body = [region](const CDrawnView& view, CSector& sector) {
    view.drawFilledRect(sector, region, view.getDrawColor(sector, 0), 255);
  };
  auto drawnSector = drawInto(box, 0, 0);
  auto expected = makeSector(0, 0);
  expected->screenBitmap.drawFilledRect(CRectangleInt(110, 60, 20, 20), paletteColor("Knob"), 255, 1.0);
  EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, expected->screenBitmap));

  // A cleared region spans no sector columns. Frame 2 is used so the view prepares again before
  // drawing.
  box->clearClipRegion(region);
  EXPECT_EQ(box->getClipRegion(region)->getSectorColumns(), 0);
  auto cleared = drawInto(box, 0, 0, 2);
  EXPECT_TRUE(sameBitmaps(cleared->screenBitmap, makeSector(0, 0)->screenBitmap)) << "a cleared region draws nothing";
}

TEST_F(ViewDrawing, ARegionEndingOnASectorEdgeSpansAnEmptySectorAfterIt) {
  // The view spans x 200 to 256. With 128-pixel sectors it begins in column 1, and its right edge
  // lands exactly on column 2's left edge.
  buildIn({drawnAt("edge", 200, 10, 56, 20, {{"color", "Knob"}})});
  CDrawnView* edge = get("ui.main.edge");
  const CViewClipRegion* whole = edge->getClipRegion(1);
  EXPECT_EQ(whole->getFirstSectorColumn(), 1);
  EXPECT_EQ(whole->getSectorColumns(), 2);
  CRectangleInt part;
  // Column 2 is counted among the region's columns but yields no draw area. In column 1 the part
  // starts at 200 − 128 = 72 and is 56 wide.
  EXPECT_FALSE(whole->getSectorDrawArea(2, 0, CRectangleInt(0, 0, 128, 128), part));
  EXPECT_TRUE(whole->getSectorDrawArea(1, 0, CRectangleInt(0, 0, 128, 128), part));
  EXPECT_EQ(part.x, 72);
  EXPECT_EQ(part.width, 56);
  auto drawnSector = drawInto(edge, 2, 0);
  // Drawing into sector 2 leaves it blank.
  EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, makeSector(2, 0)->screenBitmap));
}

TEST_F(ViewDrawing, ASimpleLineIsHorizontalUnlessItsEndsShareX) {
  buildIn({drawnAt("lines", 0, 0, 20, 20)});
  CDrawnView* lines = get("ui.main.lines");
  const CColor* grey = paletteColor("Grey");
  lines->body = [grey](const CDrawnView& view, CSector& sector) {
    // The ends (5, 3) and (9, 7) differ in x, so the line is drawn horizontally along y 3 from x 5
    // to 9, and the second y is ignored.
    view.drawSimpleLine(sector, CPointInt(5, 3), CPointInt(9, 7), 1.0, grey, 255);
    // These ends share x 12, so the line is vertical. It starts at 15 and is cut at row 19, the
    // last row of the 20-high view.
    view.drawSimpleLine(sector, CPointInt(12, 40), CPointInt(12, 15), 0.5, grey, 255);
    view.drawSimpleLine(sector, CPointInt(30, 2), CPointInt(30, 8), 1.0, grey, 255);  // right of the view
  };
  auto drawnSector = drawInto(lines, 0, 0);
  auto expected = makeSector(0, 0);
  // A width of 1.0 appears here as 65536 and 0.5 as 32768; Grey is drawn as 128, 128, 128.
  expected->screenBitmap.drawLineH(5, 9, 3, 128, 128, 128, 65536);
  expected->screenBitmap.drawLineV(12, 15, 19, 128, 128, 128, 32768);
  EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, expected->screenBitmap));
}

TEST_F(ViewDrawing, APolyLineOfOnePointPerPixelDrawsWhatTheWholeLineDrawsInItsSector) {
  buildIn({drawnAt("curve", 0, 0, 400, 100, {{"brush-set", "shared::brushes"}})});
  CDrawnView* curve = get("ui.main.curve");
  ASSERT_TRUE(curve->getBrushSet());
  const CBrush* brush = curve->getBrushSet()->findBrush(2.0);
  std::vector<CPoint> points;
  // One point per pixel column, offset by 0.25 so that the points do not fall on whole pixels.
  for (int x = 0; x < 400; ++x) points.emplace_back(x + 0.25, 50 + 40 * std::sin(x * 0.05));
  const CColor* grey = paletteColor("Grey");
  for (bool perPixel : {false, true}) {
    curve->body = [&points, brush, grey, perPixel](const CDrawnView& view, CSector& sector) {
      view.drawPolyLine(sector, points.data(), int(points.size()), brush, 1.0, grey, 255, perPixel);
    };
    // Sector column 1 starts at x 128, hence the −128 offset and the 128 × 100 area in the
    // expected drawing. The second pass uses frame 2 so the view prepares again.
    auto whole = drawInto(curve, 1, 0, perPixel ? 2 : 1);
    auto expected = makeSector(1, 0);
    expected->screenBitmap.drawPolyLine(points.data(), int(points.size()), -128, 0, brush, CRectangleInt(0, 0, 128, 100),
                                        grey, 255, 1.0);
    EXPECT_TRUE(sameBitmaps(whole->screenBitmap, expected->screenBitmap)) << perPixel;
  }
}

TEST_F(ViewDrawing, APerPixelFastLineIsCutToItsSectorAndFilledTowardsItsLevel) {
  buildIn({drawnAt("curve", 0, 0, 400, 100)});
  CDrawnView* curve = get("ui.main.curve");
  std::vector<CPoint> points;
  for (int x = 0; x < 400; ++x) points.emplace_back(x, 50 + 40 * std::sin(x * 0.05));
  const CColor* grey = paletteColor("Grey");
  const CRectangleInt area(0, 0, 128, 100);
  for (bool filled : {false, true}) {
    curve->body = [&points, grey, filled](const CDrawnView& view, CSector& sector) {
      // This call asks for a per-pixel fast line, filled or not, with fill level 0.5 and the
      // values 1.0 and 0.25.
      view.drawPolyLineFast(sector, points.data(), int(points.size()), 1.0, grey, 255, true, filled, 1.0, 0.25, false, 0.5);
    };
    auto drawnSector = drawInto(curve, 1, 0, filled ? 2 : 1);
    auto expected = makeSector(1, 0);
    CLinearBitmap& bitmap = expected->screenBitmap;
    if (filled) {
      // The filled view must match these two fill passes on the sector, one with the arguments 51,
      // 0 and the values 1.0, 0.25, and one with 50, 50 and 0.25, 1.0. The unfilled view must
      // match the per-pixel fast line alone.
      bitmap.drawPolyLineFilled(points.data(), 400, -128, 0, area, grey, 255, 1.0, 51, 0, 1.0, 0.25, false, false);
      bitmap.drawPolyLineFilled(points.data(), 400, -128, 0, area, grey, 255, 1.0, 50, 50, 0.25, 1.0, false, true);
    } else {
      bitmap.drawPolyLineFastPerPixel(points.data(), 400, -128, 0, area, grey, 255, 1.0);
    }
    EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, bitmap)) << filled;
  }
}

TEST_F(ViewDrawing, AnImageWithMoreLayersThanPreparedColoursIsNotDrawn) {
  buildIn({drawnAt("picture", 0, 0, 100, 100, {{"image-set", "shared::is.test"}})});
  CDrawnView* picture = get("ui.main.picture");
  CView::CPreparedColors colors;
  // Two colours are prepared, while image 1 needs three (the slot-colour test below prepares three
  // for it), so the draw is refused.
  colors.add(paletteColor("Grey"));
  colors.add(paletteColor("Grey"));
  picture->body = [&colors](const CDrawnView& view, CSector& sector) {
    view.drawImage(sector, 1, false, colors, CPointInt(10, 10), view.getDefaultClipRegion(), 1.0, false, false, false);
  };
  auto drawnSector = drawInto(picture, 0, 0);
  // Nothing is drawn, and a single log line names the view's path.
  EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, makeSector(0, 0)->screenBitmap));
  const auto logLines = logged();
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_EQ(logLines[0], "PreparedColors mismatch // ui.main.picture");
}

TEST_F(ViewDrawing, TilesStartAtTheLastTileStartAtOrLeftOfTheSector) {
  buildIn({drawnAt("strip", 0, 0, 400, 20, {{"image-set", "shared::is.test"}})});
  CDrawnView* strip = get("ui.main.strip");
  CView::CPreparedColors colors;
  colors.add(paletteColor("Grey"));
  strip->body = [&colors](const CDrawnView& view, CSector& sector) {
    // The image is placed at x 3 and tiled across the 400-wide strip.
    view.drawImage(sector, 0, false, colors, CPointInt(3, 0), view.getDefaultClipRegion(), 1.0, true, false, false);
  };
  auto drawnSector = drawInto(strip, 1, 0);
  auto expected = makeSector(1, 0);
  const CImageLayer* layer = strip->getImageSet()->getImage(0)->getFirstLayer();
  // Tiles start every 10 pixels from x 3. The last start at or left of sector column 1's left edge
  // (128) is 3 + 12 · 10 = 123, so the expected tiles run from 123 up to 253.
  for (int x = 123; x < 256; x += 10)
    expected->screenBitmap.drawImageLayer(layer, x - 128, 0, CRectangleInt(0, 0, 128, 20), paletteColor("Grey"), 1.0, false);
  EXPECT_TRUE(sameBitmaps(drawnSector->screenBitmap, expected->screenBitmap));
  // Pixel (0, 5) differs from corner (127, 127), which the 20-high strip never reaches, so the
  // tile that starts at 123 really does show at the sector's left edge.
  EXPECT_NE(pixel(drawnSector->screenBitmap, 0, 5), pixel(expected->screenBitmap, 127, 127))
      << "the tile from 123 reaches into the sector";
}

TEST_F(ViewDrawing, ImagesOfARangeFollowTheLookBeingDrawn) {
  buildIn({drawnAt("picture", 0, 0, 100, 100,
                   {{"image-set", "shared::is.test"}, {"image-set-range", "Alt"}, {"color-slots", "/Dial|/Tick|/Grey"}})});
  CDrawnView* picture = get("ui.main.picture");
  // With the "Alt" range, image 0 asked for with true resolves to image 1, and with false it stays
  // image 0.
  EXPECT_EQ(picture->getImageNoContext(0, true), picture->getImageSet()->getImage(1));
  EXPECT_EQ(picture->getImageNoContext(0, false), picture->getImageSet()->getImage(0));
  CView::CPreparedColors colors;
  picture->getIsPrepareDraw(1);
  // Slash names in color-slots stand alone, so the three prepared colours are Dial, Tick and Grey.
  picture->prepareDrawImage(0, true, colors);
  ASSERT_EQ(colors.getItemCount(), 3);
  EXPECT_EQ(colors[0], paletteColor("Dial"));
  EXPECT_EQ(colors[2], paletteColor("Grey"));
  int width = 0, height = 0;
  picture->getFirstLayerSize(0, true, width, height);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(height, 10);
  const CColor* first = nullptr;
  int shade = -1;
  // With no color attribute, slot 0 of the colour table is the base colour Panel, and the shade is
  // the first layer's representative colour.
  picture->getFirstLayerColor(0, false, first, shade);
  EXPECT_EQ(first, paletteColor("Panel")) << "slot 0 of the colour table: the base colour";
  EXPECT_EQ(shade, picture->getImageSet()->getImage(0)->getFirstLayer()->getData().representativeColor);
  // Image 7 gives no colour and a shade of 0.
  picture->getFirstLayerColor(7, false, first, shade);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(shade, 0);
  CPointInt position(-1, -1);
  // For the 10 × 10 image in the 100 × 100 view, the result is x 45 = (100 − 10) / 2 and y 90 =
  // 100 − 10.
  picture->getAlignedImageCoords(0, true, 0, 1, picture->getDefaultClipRegion(), position);
  EXPECT_EQ(position.x, 45);
  EXPECT_EQ(position.y, 90);
}

TEST_F(ViewDrawing, PreparedImageColoursAreTheSlotColoursOrTheDisabledColour) {
  buildIn({drawnAt("picture", 0, 0, 100, 100, {{"image-set", "shared::is.test"}, {"color-slots", "/Dial|/Tick"}}),
           drawnAt("off", 0, 0, 100, 100, {{"image-set", "shared::is.test"}, {"is-disabled", "true"}})});
  CDrawnView* picture = get("ui.main.picture");
  CView::CPreparedColors colors;
  picture->getIsPrepareDraw(1);
  // The log is emptied after preparation, so only the lines written by prepareDrawImage are
  // checked.
  log.clear();
  // Image 1 needs three colours but only two slots are set. The third falls back to the palette
  // default and logs slot index 2.
  picture->prepareDrawImage(1, false, colors);
  ASSERT_EQ(colors.getItemCount(), 3);
  EXPECT_EQ(colors[0], paletteColor("Dial"));
  EXPECT_EQ(colors[1], paletteColor("Tick"));
  EXPECT_EQ(colors[2], &palette()->getDefaultColor());
  EXPECT_EQ(logged(), (std::vector<std::string>{"WRONG SLOT INDEX 2"}));

  CDrawnView* off = get("ui.main.off");
  off->getIsPrepareDraw(1);
  // In a disabled view, every prepared colour is the Disabled colour, whatever the slots say.
  off->prepareDrawImage(1, false, colors);
  ASSERT_EQ(colors.getItemCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(colors[i], paletteColor("Disabled"));
}

TEST_F(ViewDrawing, AligningInRegionZeroIsLoggedAndStillDone) {
  buildIn({drawnAt("picture", 20, 0, 100, 100, {{"image-set", "shared::is.test"}})});
  CDrawnView* picture = get("ui.main.picture");
  CPointInt position;
  // Region 0 is logged, but the alignment is still computed: x 110 = 20 + (100 − 10), the view's
  // left edge plus the room to its right, and y 45 = (100 − 10) / 2.
  picture->getAlignedImageCoords(0, false, 1, 0, 0, position);
  EXPECT_EQ(position.x, 110);
  EXPECT_EQ(position.y, 45);
  EXPECT_EQ(logged(), (std::vector<std::string>{"getAlignedImageCoords CLIP 0 // ui.main.picture"}));
}

}  // namespace
}  // namespace qen::test
