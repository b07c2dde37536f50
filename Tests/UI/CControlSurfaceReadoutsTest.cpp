// The control surface's exported read-outs: the cursor read-out attributes, the crosshair
// regions, the hide flags, the active point's colour, the graph point and the level difference
// of two spectra under the cursor.
#include <regex>

#include "ControlSurfaceTestSupport.h"
#include "Audio/CAudioVizData.h"
#include "Core/CValueConverter.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CSpectrumContainer.h"

namespace qen::test {
namespace {

// Fixture whose helpers build a surface with every read-out exported, place the pointer in view
// coordinates, read attributes back as text or integers and run updateExportedReadouts; the
// LevelDifference fixture below builds on it.
class Readouts : public ControlSurfaceFixture {
 protected:
  /// A surface exporting every read-out (more attributes may change that) whose editable layer
  /// "band" counts four points (x on bx over the range "ui.range-x", 20 .. 20000 Hz, y on by,
  /// selection on bsel) over a plot area of 101 × 101 pixels (100 × 100 steps).
  CControlSurface* exporting(Attributes more = {}, Attributes layerMore = {}, std::vector<markup::Node> extraParams = {},
                             bool describeX = true) {
    // The count parameter is a simple attribute holding 4, so the layer counts four points; x, y
    // and selection go through the bridges bx, by and bsel, and any extra parameters a test passes
    // are appended after these.
    std::vector<markup::Node> params = {
        node("ui:ui-param", "ui-param-count", {{"is-simple-attr", "true"}, {"shared-attribute-value", "4"}}),
        bridged("ui-param-x", "bx"), bridged("ui-param-y", "by"), bridged("ui-param-sel", "bsel")};
    params.insert(params.end(), extraParams.begin(), extraParams.end());
    // Every export flag and is-gain-shown start true, and the layer starts editable with its
    // range; the attributes in more and layerMore are merged over these, which is how later tests
    // turn gain off, empty the range or add an alternative range.
    build({surfaceNode("cs",
                       with({{"is-export-x", "true"}, {"is-export-y", "true"}, {"is-export-bw", "true"},
                             {"is-export-dyn", "true"}, {"is-gain-shown", "true"}},
                            more),
                       {layerNode("band", with({{"is-editable", "true"}, {"min-max-x", "ui.range-x"}}, layerMore),
                                  std::move(params))})},
          {node("ui:min-max", "range-x", {{"is-log", "true"}})});
    // The range is logarithmic, so the tests compare against getValueAtNormalizedPos on it rather
    // than a fixed frequency.
    setLimits(get<CMinMax>("ui.range-x"), 20, 20000);
    // With describeX false, bx stays undescribed and the layer's x parameter is inactive, which
    // makes the update hide every read-out.
    if (describeX) describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3, 0.4});
    describe(bridge("by"), 1, "shared::lin", 0, 1, {0.5, 0.6, 0.7, 0.8});
    describe(bridge("bsel"), 1, "shared::lin", 0, 32, {0});
    CControlSurface* cs = surface();
    cs->plotArea = CRectangle(0, 0, 101, 101);
    // The update treats the pointer as inside only while this is false; tests that need the
    // outside case set it back to true.
    cs->isMouseOutside = false;
    // The tests draw the points themselves.
    cs->drawPoints.clear();
    return cs;
  }
  /// Puts the pointer at (x, y) of the surface's total rectangle.
  void pointInView(CControlSurface* cs, double x, double y) {
    // Turns a position relative to the view into the absolute one pointAt expects, by adding the
    // window's origin and the total area's offset; region() removes the matching offset, so a
    // pointer at y 25 reads back as a line at 25.
    const CPoint origin = cs->getWindow()->getWindowActualOrigin();
    const CRectangle& total = cs->getViewArea()->getTotalArea();
    pointAt(origin.x + total.x + x, origin.y + total.y + y);
  }
  static std::string text(CControlSurface* cs, const char* name) { return CRecorder::text(cs->getStringAttribute(name)); }
  static int flag(CControlSurface* cs, const char* name) { return cs->getIntAttribute(name); }
  /// A region's own rectangle relative to the surface's total rectangle.
  static CRectangle region(CControlSurface* cs, int index) {
    // Own rectangles are absolute, so the draw origin is subtracted to make the values comparable
    // with the positions passed to pointInView.
    const CRectangleShort& own = cs->getClipRegion(index)->getOwnRect();
    return CRectangle(own.x - cs->getDrawOriginX(), own.y - cs->getDrawOriginY(), own.width, own.height);
  }
  /// Makes point 2 the active point, drawn at (30, 30) in the colour of that name.
  static void activeDrawnPoint(CControlSurface* cs, const char* colorName) {
    // The active colour is read from the point's drawn entry; exporting() cleared drawPoints, so
    // the entry added here is index 0.
    cs->activePoint = CCSPointIndex(0, 2);
    addDrawPoint(cs, CCSPointIndex(0, 2), 30, 30);
    cs->drawPoints[0].colorName = colorName;
  }
  static void update(CControlSurface* cs) {
    // ASSERT_FALSE in this helper returns only from the helper on failure, not from the calling
    // test; lines(err) puts the error text into the message.
    CErrorCode err = cs->updateExportedReadouts();
    ASSERT_FALSE(err) << lines(err);
  }
};

// Without is-export-* flags the update still empties both crosshair regions but writes no text and
// no flag; the non-empty rectangles and the sentinel text set first make each effect visible.
TEST_F(Readouts, WithoutAnExportFlagOnlyTheCrosshairRegionsAreCleared) {
  // One point with a plain x value, no range and no export attribute on the surface.
  build({surfaceNode("cs", {}, {layerNode("band", {{"point-count", "1"}}, {simple("ui-param-x", "0.5")})})});
  CControlSurface* cs = surface();
  cs->changeClipRegion(cs->cursorLineClipRegionH, CRectangle(1, 1, 5, 5));
  cs->changeClipRegion(cs->cursorLineClipRegionV, CRectangle(1, 1, 5, 5));
  ASSERT_FALSE(cs->setAttribute("curpos-x", "kept", true));
  cs->isMouseOutside = false;
  update(cs);
  EXPECT_TRUE(cs->getClipRegion(cs->cursorLineClipRegionH)->getOwnRect().isEmpty());
  EXPECT_TRUE(cs->getClipRegion(cs->cursorLineClipRegionV)->getOwnRect().isEmpty());
  EXPECT_EQ(text(cs, "curpos-x"), "kept");
  EXPECT_EQ(flag(cs, "curpos-hide-labels"), 1) << "as init left it";
}

// Pointer at (50, 25) on the 100 × 100 step plot gives normalised x 0.5 and y 1 − 25/100 = 0.75,
// which the expectations feed through the range, the note converter and the by bridge.
TEST_F(Readouts, TheCursorGivesPositionNoteHeightAndCrosshair) {
  CControlSurface* cs = exporting();
  pointInView(cs, 50, 25);
  update(cs);
  const double frequency = get<CMinMax>("ui.range-x")->getValueAtNormalizedPos(0.5);
  EXPECT_EQ(text(cs, "curpos-x"), CRecorder::text(bridge("bx")->convertRealToStringValue(frequency, 0, 0)));
  CString note;
  int cents = 0;
  CValueConverter::convertFreqToNote(frequency, note, cents);
  EXPECT_EQ(text(cs, "curpos-note"), CRecorder::text(note));
  EXPECT_EQ(text(cs, "curpos-detune"), std::to_string(cents));
  EXPECT_EQ(text(cs, "curpos-y"), CRecorder::text(bridge("by")->convertAutomationToStringValue(0.75, 0, -1)));
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-y-opacity"), 1.0);
  EXPECT_EQ(flag(cs, "curpos-hide-labels"), 0);
  EXPECT_EQ(flag(cs, "curpos-hide-spectrum"), 0);
  // The horizontal line sits on the pointer's row 25 and spans the full draw width; the vertical
  // one sits on column 50 and spans the full height.
  const CRectangle h = region(cs, cs->cursorLineClipRegionH), v = region(cs, cs->cursorLineClipRegionV);
  EXPECT_EQ(h.y, 25);
  EXPECT_EQ(h.width, cs->getDrawSizeX());
  EXPECT_EQ(v.x, 50);
  EXPECT_EQ(v.height, cs->getDrawSizeY());
}

TEST_F(Readouts, WithoutAHorizontalRangeTheTextIsEmptyAndTheNoteIsThatOfOneHertz) {
  // An empty min-max-x leaves the layer without a range, which the assertion after it confirms.
  CControlSurface* cs = exporting({}, {{"min-max-x", ""}});
  ASSERT_FALSE(cs->layers[0].minMaxX.get());
  ASSERT_FALSE(cs->setAttribute("curpos-x", "before", true));
  pointInView(cs, 50, 25);
  update(cs);
  CString note;
  int cents = 0;
  // With no range the note read-out is computed from 1 Hz, while curpos-x, preset to "before", is
  // emptied.
  CValueConverter::convertFreqToNote(1.0, note, cents);
  EXPECT_EQ(text(cs, "curpos-x"), "");
  EXPECT_EQ(text(cs, "curpos-note"), CRecorder::text(note));
  EXPECT_EQ(text(cs, "curpos-detune"), std::to_string(cents));
}

// Two runs: pointer outside with no button, and pointer inside with the right button held. In
// both, the crosshair moves off the view, labels and spectrum hide and the cursor texts and
// alignment keep their sentinels, while the active point's read-outs still update.
TEST_F(Readouts, OutsideOrWithTheRightButtonOnlyThePointReadoutsChange) {
  for (const bool rightButton : {false, true}) {
    SCOPED_TRACE(rightButton ? "right button held" : "mouse outside");
    CControlSurface* cs = exporting();
    cs->isMouseOutside = !rightButton;
    cs->isRightButtonHeld = rightButton;
    cs->activePoint = CCSPointIndex(0, 1);
    addDrawPoint(cs, CCSPointIndex(0, 1), 20, 40);
    cs->drawPoints[0].colorName = "Panel";
    // Sentinels written before the update show which attributes the update leaves alone.
    for (const char* name : {"curpos-x", "curpos-y", "curpos-note"}) ASSERT_FALSE(cs->setAttribute(name, "kept", true));
    ASSERT_FALSE(cs->setAttribute("curpos-alignment", "top", true));
    pointInView(cs, 50, 25);
    update(cs);
    for (const char* name : {"curpos-x", "curpos-y", "curpos-note"}) EXPECT_EQ(text(cs, name), "kept") << name;
    EXPECT_EQ(text(cs, "curpos-alignment"), "top");
    EXPECT_EQ(flag(cs, "curpos-hide-labels"), 1);
    EXPECT_EQ(flag(cs, "curpos-hide-spectrum"), 1);
    EXPECT_EQ(flag(cs, "curpos-hide-values"), 0) << "the active point is on the current layer";
    EXPECT_EQ(flag(cs, "curpos-hide-td-values"), 1);
    // curpos-x-norm comes from active point 1's own x, not from the pointer's 0.5.
    EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-x-norm"), cs->layers[0].points[1].x);
    EXPECT_EQ(text(cs, "curpos-active-color"), "#c80a0a");
    const CRectangle h = region(cs, cs->cursorLineClipRegionH), v = region(cs, cs->cursorLineClipRegionV);
    EXPECT_EQ(h.y, -1) << "off the view";
    EXPECT_EQ(v.x, -1) << "off the view";
  }
}

TEST_F(Readouts, TheActiveColourIsANumberSignAndSixLowerCaseDigits) {
  CControlSurface* cs = exporting();
  activeDrawnPoint(cs, "Dial");
  update(cs);
  EXPECT_EQ(text(cs, "curpos-active-color"), "#0b1621");
  // With colorized bands on, the colour comes from the band under the drawn point's image x, here
  // 60 pixels right of the draw origin, instead of the "Dial" entry; only its format and that it
  // differs are checked.
  cs->isColorizedBands = true;
  cs->drawPoints[0].imageX = int(cs->getDrawOriginX()) + 60;
  update(cs);
  EXPECT_TRUE(std::regex_match(text(cs, "curpos-active-color"), std::regex("#[0-9a-f]{6}"))) << text(cs, "curpos-active-color");
  EXPECT_NE(text(cs, "curpos-active-color"), "#0b1621") << "the colorized band's colour";
}

TEST_F(Readouts, SwitchingTheColorizedBandsEitherWayUpdatesTheActiveColour) {
  CControlSurface* cs = exporting();
  activeDrawnPoint(cs, "Dial");
  update(cs);
  cs->drawPoints[0].imageX = int(cs->getDrawOriginX()) + 60;
  // Setting the attribute alone refreshes the read-out; no update() runs between the switch and
  // the reads.
  ASSERT_FALSE(cs->setAttribute("colorized-bands-enable", "true", true));
  const std::string band = text(cs, "curpos-active-color");
  EXPECT_NE(band, "#0b1621");
  // "0" switches the bands off just as "true" switched them on.
  ASSERT_FALSE(cs->setAttribute("colorized-bands-enable", "0", true));
  EXPECT_EQ(text(cs, "curpos-active-color"), "#0b1621") << "the point's own colour again, at once";
}

TEST_F(Readouts, AColourNameThePaletteLacksKeepsTheActiveColour) {
  CControlSurface* cs = exporting();
  activeDrawnPoint(cs, "Panel");
  update(cs);
  ASSERT_EQ(text(cs, "curpos-active-color"), "#c80a0a");
  // An unknown name leaves the previous colour in place instead of clearing or replacing it.
  cs->drawPoints[0].colorName = "NoSuchColour";
  update(cs);
  EXPECT_EQ(text(cs, "curpos-active-color"), "#c80a0a");
}

TEST_F(Readouts, AnActivePointOnAnotherLayerShowsTheOtherLayersValues) {
  CControlSurface* cs = exporting();
  addLayerWith(cs, "other", {{0.5, 0.5}});
  // Copying the count parameter lets layer 1 pass the count check; without it the update fails, as
  // the next test shows.
  cs->layers[1].paramCount = cs->layers[0].paramCount;
  cs->activePoint = CCSPointIndex(1, 0);
  update(cs);
  // An active point on another layer hides the current layer's values and shows the td values
  // instead.
  EXPECT_EQ(flag(cs, "curpos-hide-values"), 1);
  EXPECT_EQ(flag(cs, "curpos-hide-td-values"), 0);
  // Index 7 is past the four counted points, so neither set of values shows.
  cs->activePoint = CCSPointIndex(0, 7);
  update(cs);
  EXPECT_EQ(flag(cs, "curpos-hide-values"), 1) << "a point beyond the count is not valid";
  EXPECT_EQ(flag(cs, "curpos-hide-td-values"), 1);
}

TEST_F(Readouts, InCountModeAnActivePointOnALayerWithoutCountFailsAfterTheReadouts) {
  CControlSurface* cs = exporting();
  addLayerWith(cs, "uncounted", {{0.5, 0.5}});
  cs->activePoint = CCSPointIndex(1, 0);
  pointInView(cs, 50, 25);
  // The count check runs after the cursor read-outs, so the error still leaves hide-labels at 0
  // and curpos-x filled.
  CErrorCode err = cs->updateExportedReadouts();
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("UIParamCount not defined."), std::string::npos) << lines(err);
  EXPECT_EQ(flag(cs, "curpos-hide-labels"), 0) << "the steps before ran";
  EXPECT_FALSE(text(cs, "curpos-x").empty());
}

TEST_F(Readouts, AnInactiveBoundParameterHidesTheReadouts) {
  CControlSurface* cs = exporting({}, {}, {}, false);
  ASSERT_FALSE(cs->layers[0].paramX->isActive());
  // Every flag starts at 0 and the vertical region non-empty, so the update has to set each of
  // them.
  for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
    ASSERT_FALSE(cs->setAttribute(name, 0, true));
  cs->changeClipRegion(cs->cursorLineClipRegionV, CRectangle(1, 1, 5, 5));
  pointInView(cs, 50, 25);
  update(cs);
  for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
    EXPECT_EQ(flag(cs, name), 1) << name;
  EXPECT_TRUE(cs->getClipRegion(cs->cursorLineClipRegionV)->getOwnRect().isEmpty());
}

TEST_F(Readouts, TheReadoutPointsValuesWinOverTheCursor) {
  // bw also goes through bx; the hover parameter is a simple attribute up to 32.
  CControlSurface* cs = exporting({}, {}, {bridged("ui-param-bw", "bx"), node("ui:ui-param", "ui-param-hover", {{"is-simple-attr", "true"}, {"simple-max-value", "32"}})});
  // The hovered point overrides the pointer at (5, 5): the lines go to its x and y on the 100-step
  // plot, so a y of 0.7 would give row 100 · (1 − 0.7) = 30.
  cs->hoveredPoint = CCSPointIndex(0, 2);
  cs->layers[0].points[2].bw = 0.25;
  pointInView(cs, 5, 5);
  update(cs);
  const CRectangle v = region(cs, cs->cursorLineClipRegionV), h = region(cs, cs->cursorLineClipRegionH);
  EXPECT_EQ(v.x, std::lround(100 * cs->layers[0].points[2].x));
  EXPECT_EQ(h.y, std::lround(100 * (1 - cs->layers[0].points[2].y)));
  EXPECT_EQ(text(cs, "curpos-bw"), CRecorder::text(bridge("bx")->convertAutomationToStringValue(0.25, 0, -1)));
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-bw-opacity"), 1.0);
  EXPECT_EQ(text(cs, "curpos-dyn"), "") << "no dyn parameter";
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-dyn-opacity"), 0.0);
  // paramHover carries the read-out point's index plus one (3 for point 2), and 0 once nothing is
  // hovered.
  EXPECT_DOUBLE_EQ(double(cs->layers[0].paramHover->getRealValue(0, -1)), 3.0) << "the point's number from 1";
  cs->hoveredPoint = CCSPointIndex();
  update(cs);
  EXPECT_DOUBLE_EQ(double(cs->layers[0].paramHover->getRealValue(0, -1)), 0.0);
}

TEST_F(Readouts, AnAnchorsLineSitsFifteenScaledPixelsAboveTheBottom) {
  for (const double scale : {1.0, 1.25}) {
    CScopedInterfaceScale scaled(scale);
    CControlSurface* cs = exporting();
    cs->layers[0].points[1].image = 3;
    cs->hoveredPoint = CCSPointIndex(0, 1);
    update(cs);
    EXPECT_EQ(region(cs, cs->cursorLineClipRegionH).y, std::lround(100 - 15 * scale)) << scale;
  }
}

TEST_F(Readouts, LabelsFlipWithinThirtyPixelsOfTheClipAreasEdges) {
  CControlSurface* cs = exporting();
  const CRectangle clip = cs->getClipArea();
  ASSERT_EQ(clip.height, 100);
  struct Case {
    const char* before;
    double y;
    const char* after;
  };
  // The view is 100 pixels high: a line at 1 − ny of it.
  const Case cases[] = {{"bottom", 69, "bottom"}, {"bottom", 72, "top"}, {"top", 31, "top"}, {"top", 28, "bottom"}};
  for (const Case& c : cases) {
    ASSERT_FALSE(cs->setAttribute("curpos-alignment", c.before, true));
    pointInView(cs, 50, c.y);
    update(cs);
    EXPECT_EQ(text(cs, "curpos-alignment"), c.after) << c.before << " at " << c.y;
  }
}

TEST_F(Readouts, WithoutGainShownTheHeightShowsOnlyWithCommand) {
  // is-gain-shown false overrides the fixture's true, so the height read-out appears only while
  // Ctrl is held.
  CControlSurface* cs = exporting({{"is-gain-shown", "false"}});
  pointInView(cs, 50, 25);
  update(cs);
  EXPECT_EQ(text(cs, "curpos-y"), "");
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-y-opacity"), 0.0);
  input().isCtrl = true;
  update(cs);
  EXPECT_NE(text(cs, "curpos-y"), "");
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-y-opacity"), 1.0);
  input().isCtrl = false;
}

TEST_F(Readouts, TheAlternativeHeightIsReadOverTheAlternativeBaseView) {
  // The alternative range reuses range-x and the alternative base view is the surface itself, so
  // the text is range-x read at 1 − row / (draw height − 1), printed with one decimal.
  CControlSurface* cs = exporting({{"scroller-base-view-y-alt", "ui.main.cs"}}, {{"min-max-y-alt", "ui.range-x"}});
  CMinMax* range = get<CMinMax>("ui.range-x");
  ASSERT_TRUE(cs->layers[0].minMaxYAlt.get());
  pointInView(cs, 50, 25);
  update(cs);
  const double height = cs->getDrawSizeY() - 1;
  EXPECT_EQ(text(cs, "curpos-y-alt"), CRecorder::text(CString::ftos(range->getValueAtNormalizedPos(1 - 25 / height), 1)));
  // With point 3 hovered, the row comes from its y as 100 · (1 − y) instead of the pointer's 25.
  cs->hoveredPoint = CCSPointIndex(0, 3);
  update(cs);
  const double y = (1 - cs->layers[0].points[3].y) * 100;
  EXPECT_EQ(text(cs, "curpos-y-alt"), CRecorder::text(CString::ftos(range->getValueAtNormalizedPos(1 - y / height), 1)))
      << "at the read-out point's height";
}

TEST_F(Readouts, WhileASweepRunsItsPointIsTheReadoutPoint) {
  CControlSurface* cs = exporting();
  // Point 1 is both the sweep's point for group 0 and its temporary point while point 3 is
  // hovered; the vertical line follows point 1, so the sweep wins over the hover.
  cs->sweep.pointsByGroup[0] = CCSPointIndex(0, 1);
  cs->sweep.tempPoint = CCSPointIndex(0, 1);
  cs->hoveredPoint = CCSPointIndex(0, 3);
  pointInView(cs, 5, 5);
  update(cs);
  EXPECT_EQ(region(cs, cs->cursorLineClipRegionV).x, std::lround(100 * cs->layers[0].points[1].x));
  cs->sweep.pointsByGroup.clear();
}

TEST_F(Readouts, TheGraphPointIsShownOnlyForABandThatIsOnUnlessForced) {
  // Filter mode runs 0 .. 9 and starts at 0, which the expectations treat as a band that is off.
  CControlSurface* cs = exporting({}, {}, {node("ui:ui-param", "ui-param-filter-mode", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0"}, {"simple-max-value", "9"}})});
  CUIParam* mode = cs->layers[0].paramFilterMode;
  ASSERT_TRUE(mode);
  cs->activePoint = CCSPointIndex(0, 0);
  // Active point 0 with mode 0 is hidden (-1) unless forced, when it reads 0.
  ASSERT_FALSE(cs->updateCurrentGraphPointAttr(false));
  EXPECT_EQ(flag(cs, "current-graph-point"), -1);
  ASSERT_FALSE(cs->updateCurrentGraphPointAttr(true));
  EXPECT_EQ(flag(cs, "current-graph-point"), 0);
  // Mode 2 counts as on, so hovered point 0 shows without forcing.
  mode->setRealValue(0, CSubDouble(2.0), -1);
  cs->hoveredPoint = CCSPointIndex(0, 0);
  ASSERT_FALSE(cs->updateCurrentGraphPointAttr(false));
  EXPECT_EQ(flag(cs, "current-graph-point"), 0);
  // The invalid hovered index 9 yields -1 even when forced, although active point 0 is valid, so
  // the hovered point is consulted before the active one.
  cs->hoveredPoint = CCSPointIndex(0, 9);
  ASSERT_FALSE(cs->updateCurrentGraphPointAttr(true));
  EXPECT_EQ(flag(cs, "current-graph-point"), -1) << "the hovered point is not valid";
}

/// The surface beside a spectrum container whose main spectrum has a companion: two test
/// spectra whose curves the tests set.
class LevelDifference : public Readouts {
 protected:
  void SetUp() override {
    Readouts::SetUp();
    // Registers the spectrum classes under the test: prefix so that the markup below can create
    // them.
    addCreator("test:spectrum", &CSpectrum::create, &CSpectrum::registerHandlers);
    addCreator("test:spectrum-container", &CSpectrumContainer::create, &CSpectrumContainer::registerHandlers);
  }
  CControlSurface* withSpectra() {
    // The surface names the container ui.main.box; the container builds its main spectrum from
    // template spec-tpl and, through viz-name-extra, the companion.
    build({surfaceNode("cs", {{"spectrum-container", "ui.main.box"}}),
           node("test:spectrum-container", "box", overlayAt(10, 120, 200, 100, {{"spectrum-tag", "spec-tpl"}, {"viz-name-extra", "extra-viz"}}))},
          {markup::Node{"template", "spec-tpl", {{"viz-name", "spec-viz"}, {"export-slot", "-1"}}, {}, true, "test:spectrum"}});
    CControlSurface* cs = surface();
    cs->isMouseOutside = false;
    return cs;
  }
  CSpectrumContainer* box() const { return get<CSpectrumContainer>("ui.main.box"); }
  /// Gives the spectrum a sum and a flat curve at level dB (display -100 .. 0 dB over rows 100 .. 0).
  static void flatCurve(CSpectrum* spectrum, double level) {
    CSpectrumBuilder& builder = spectrum->getMainBuilder();
    // Channel 0 is the only active channel and a sum spectrum exists; the last level test clears
    // the companion's channel to show that the difference depends on this.
    builder.channelActive.clear();
    builder.channelActive.add(true);
    builder.sumSpectrum = new CAudioVizDataSpectrum;
    builder.sumSpectrum->fftSize = 1024;
    builder.minLevel = -100;
    builder.maxLevel = 0;
    builder.topY = 0;
    builder.bottomY = 100;
    builder.points.freeData();
    ASSERT_TRUE(builder.points.allocinit(200));
    // Each of the 200 columns sits at row −level, which on rows 100 .. 0 for −100 .. 0 dB is the
    // level itself: −20.04 dB gives row 20.04.
    for (int i = 0; i < 200; ++i) builder.points[i] = CPoint(i, -level);
  }
};

TEST_F(LevelDifference, TheDifferenceIsShownWithOneDecimal) {
  CControlSurface* cs = withSpectra();
  CSpectrum* main = box()->getMainSpectrum().spectrum.get();
  CSpectrum* companion = box()->getMainSpectrum().extraSpectrum.get();
  ASSERT_TRUE(main && companion);
  flatCurve(main, -20.04);
  flatCurve(companion, -23.5);
  pointInView(cs, 40, 20);
  // At x 40 the companion's −23.5 minus the main's −20.04 is −3.46, which rounds to −3.5 at one
  // decimal.
  ASSERT_FALSE(cs->updateExportedDBDelta());
  EXPECT_EQ(text(cs, "curpos-db-delta"), "-3.5");
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-db-delta-opacity"), 1.0);

  // Outside the view only the opacity drops; the text keeps its last value.
  cs->isMouseOutside = true;
  ASSERT_FALSE(cs->updateExportedDBDelta());
  EXPECT_EQ(text(cs, "curpos-db-delta"), "-3.5") << "the text stays";
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-db-delta-opacity"), 0.0);

  cs->isMouseOutside = false;
  companion->getMainBuilder().channelActive[0] = false;
  ASSERT_FALSE(cs->updateExportedDBDelta());
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-db-delta-opacity"), 0.0) << "no comparison with a sum";
}

TEST_F(LevelDifference, WithoutAContainerNothingIsWritten) {
  CControlSurface* cs = exporting();
  // Without a spectrum-container attribute the call writes nothing, so the 0.5 opacity set here
  // survives.
  ASSERT_FALSE(cs->setAttribute("curpos-db-delta-opacity", 0.5, true));
  ASSERT_FALSE(cs->updateExportedDBDelta());
  EXPECT_DOUBLE_EQ(cs->getDoubleAttribute("curpos-db-delta-opacity"), 0.5);
}

}  // namespace
}  // namespace qen::test
