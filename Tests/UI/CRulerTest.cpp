// The ruler in a headless window: it reads its hairline lengths and stepping, lays its lines
// out beside the ruled view, places label views from its template, fills its hint with the
// routing labels, follows its range, ruled view and attributes, keeps the coordinates an owner
// wrote, and draws its lines in the colour its mark-up names. With KADRIN_RULER_PICTURE set
// to a file name the drawn window is also written there (binary PPM) for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Application.h"
#include "UI/CMinMax.h"
#include "UI/CValueList.h"
#include "UI/Controls/CRuler.h"
#include "SurfacePictureSupport.h"
#include "WindowInputTestSupport.h"

namespace qen::test {
namespace {

/// Counts the "ruler-ready" and "hairlines-update" of "ui.main.area.ruler"; it stands before
/// the window in the tree, so it listens before the ruler is built.
class CRulerEvents : public CObject {
 public:
  static CObject* create() { return new CRulerEvents; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    // The handlers are registered under the short event names that init maps the ruler's
    // "ruler-ready" and "hairlines-update" onto.
    handlers.regEvent("ready", &_onReady);
    handlers.regEvent("hairlines", &_onHairlines);
  }
  static CErrorCode _onReady(CObject* o) {
    ++static_cast<CRulerEvents*>(o)->ready;
    return {};
  }
  static CErrorCode _onHairlines(CObject* o) {
    ++static_cast<CRulerEvents*>(o)->hairlines;
    return {};
  }
  CErrorCode init() override {
    if (auto err = CObject::init()) return err;
    listenObject(CString("ui.main.area.ruler"), CString("ruler-ready"), CString("ready"));
    listenObject(CString("ui.main.area.ruler"), CString("hairlines-update"), CString("hairlines"));
    return {};
  }
  // Both listeners made in init are dropped before the base release.
  void releaseListeners() override {
    unlistenObject(CString("ui.main.area.ruler"), CString("ruler-ready"));
    unlistenObject(CString("ui.main.area.ruler"), CString("hairlines-update"));
    CObject::releaseListeners();
  }
  int ready = 0;
  int hairlines = 0;
};

// The window's background and the hairlines' colour (palette "test").
constexpr std::uint32_t Background = 200u << 16 | 10u << 8 | 10u;
// Pixels are compared after masking to their low 24 bits, so these values hold only red, green and
// blue.
constexpr std::uint32_t TickColor = 44u << 16 | 55u << 8 | 66u;
constexpr std::uint32_t LabelColor = 128u << 16 | 128u << 8 | 128u;

class RulerFixture : public WindowInputFixture {
 protected:
  void SetUp() override {
    WindowInputFixture::SetUp();
    // Each tag the mark-up uses needs its creator before a window is loaded.
    addCreator("ui:ruler", &CRuler::create, &CRuler::registerHandlers);
    addCreator("test:min-max", &CMinMax::create, &CMinMax::registerHandlers);
    addCreator("test:ruler-events", &CRulerEvents::create, &CRulerEvents::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
  }

  /// A ruler "ruler" of the placement beside the view "center" in the view "area" (220 × 180
  /// at (40, 20) of the window "ui.main"), over the range "ui.main.range" (0 to 10 once built).
  static markup::Node ruler(const std::string& name, const std::string& placement, Attributes more = {}) {
    // The ruler spans the full height when placed left or right and the full width otherwise. The
    // attributes in more join those given here.
    return node("ui:ruler", name,
                with({{"placement", placement},
                      {placement == "left" || placement == "right" ? "height" : "width", "full"},
                      {"ruler-size", "16"},
                      {"hairline-lengths", "4 5 6 8"},
                      {"is-show-hairlines", "true"},
                      {"label-size", "13"},
                      {"label-shift", "3"},
                      {"label-font-height", "14"},
                      {"label-format", "%.0f"},
                      {"ruler-stepping", "1/5"},
                      {"label-tag", "ui:ruler-label"},
                      {"min-max", "^^range"},
                      {"ruled-view", "^center"},
                      {"color", "Tick"}},
                     more));
  }
  CErrorCode load(std::vector<markup::Node> rulers) {
    std::vector<markup::Node> areaChildren = std::move(rulers);
    // The ruled view is added after the rulers and fills what they leave of the area.
    areaChildren.push_back(node("ui:view", "center", {{"placement", "full"}, {"width", "full"}, {"height", "full"}}));
    // The label template, the event counter and the routing list stand outside the window, beside
    // it in the tree.
    return loadWindows(
        {markup::Node{"test:drawn", "ui:ruler-label", {{"placement", "overlay"}, {"color", "Grey"}}, {}, true, "test:drawn"},
         node("test:ruler-events", "events"), node("ui:value-list-manual", "routing"),
         windowNode("main", 0, 0, 320, 240, {},
                    {node("test:min-max", "range"),
                     node("ui:view", "area", overlayAt(40, 20, 220, 180), std::move(areaChildren))})});
  }
  void build(std::vector<markup::Node> rulers, double max = 10) {
    CErrorCode err = load(std::move(rulers));
    // An ASSERT in this void helper ends only the helper, so callers go on after a failed load.
    ASSERT_FALSE(err) << lines(err);
    setMax(max);
    settle();
  }
  /// Sets the range's maximum as a bound parameter would.
  void setMax(double value) {
    CAttribute max;
    max = value;
    ok(range()->attrMax(max));
  }
  /// Works off every pending layout.
  void settle() {
    // Three rounds let a layout queued by one round, and the timers pumped after it, be worked off
    // in the next.
    for (int i = 0; i < 3; ++i) {
      ok(get<CView>("ui.main")->updateDelayedOperations());
      pumpAfter(0.02);
    }
  }
  // Rulers are children of the area, so a name resolves as "ui.main.area." plus that name.
  CRuler* rulerView(const char* name = "ruler") const { return get<CRuler>(std::string("ui.main.area.") + name); }
  CView* center() const { return get<CView>("ui.main.area.center"); }
  CMinMax* range() const { return get<CMinMax>("ui.main.range"); }
  CRulerEvents* events() const { return get<CRulerEvents>("ui.events"); }
  void ok(CErrorCode err) { EXPECT_FALSE(err) << lines(err); }

  const CMemorySurface& surface() const { return headlessSurface(mainWindow()); }
  void frame() {
    ok(mainWindow()->render());
    loop.pump();
  }
  /// With KADRIN_RULER_PICTURE set, writes the framebuffer to that name with the suffix.
  void writePicture(const char* suffix) const { writeSurfacePicture(surface(), "KADRIN_RULER_PICTURE", suffix); }
  /// The label views that show, as "title@left,top" relative to the window.
  std::vector<std::string> shownLabels(const CRuler* r) const {
    std::vector<std::string> result;
    const auto& views = r->getLabelViews();
    for (int i = 0; i < views.getItemCount(); ++i) {
      const CView* label = views[i].get();
      // Spare label views are kept at opacity 0, so anything under half counts as not shown.
      if (label->getOpacity() < 0.5) continue;
      result.push_back(str(label->getStringAttribute("title")) + "@" + std::to_string(int(label->getDrawOriginX())) + "," +
                       std::to_string(int(label->getDrawOriginY())));
    }
    return result;
  }
  /// The level-3 points' rows (vertical ruler) or columns.
  static std::vector<int> mainRows(const CRuler* r, int level, bool vertical) {
    std::vector<int> result;
    auto it = r->getDrawnPoints().find(level);
    if (it == r->getDrawnPoints().end()) return result;
    // A vertical ruler's lines differ by row and a horizontal ruler's by column, so only that
    // coordinate is kept.
    for (int i = 0; i < it.value().getItemCount(); ++i) result.push_back(vertical ? it.value()[i].y : it.value()[i].x);
    return result;
  }
};

TEST_F(RulerFixture, HairlineLengthsMustBeFourNumbers) {
  // A length is needed for each of the four levels 0 to 3, so three numbers, five numbers or none
  // fail.
  for (const char* lengths : {"4 5 6", "4 5 6 8 9", ""}) {
    CErrorCode err = load({ruler("ruler", "left", {{"hairline-lengths", lengths}})});
    ASSERT_TRUE(err) << lengths;
    EXPECT_NE(lines(err).find("Invalid 'hairline-lengths' value."), std::string::npos) << lengths;
  }
}

TEST_F(RulerFixture, ALeftRulerDrawsEachLevelBesideTheRuledViewInItsColourAndNothingElse) {
  build({ruler("ruler", "left")});
  CRuler* r = rulerView();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->getHairlineLengths()[3], 8);
  // The ruled view starts at x = 40 + 16; its rows run from 20 to 199 (maximum at the top).
  EXPECT_EQ(center()->getDrawOriginX(), 56);
  // The top row holds the maximum, and the bottom row 199 holds both the minimum and the line of
  // value 0.
  EXPECT_EQ(mainRows(r, 3, true), std::vector<int>({20, 199, 199}));
  frame();
  writePicture("-left");
  std::set<std::pair<int, int>> expected;
  for (auto it = r->getDrawnPoints().begin(); it != r->getDrawnPoints().end(); ++it) {
    // Lengths are indexed by level, so level 3 uses the fourth number, 8.
    const int n = r->getHairlineLengths()[it.key()];
    for (int i = 0; i < it.value().getItemCount(); ++i) {
      const CPointInt& p = it.value()[i];
      EXPECT_EQ(p.x, 56);
      // Each line starts 4 pixels left of the ruled view's edge and runs n pixels leftwards, from
      // x − 4 down to x − n − 3.
      for (int x = p.x - 4; x >= p.x - n - 3; --x) expected.insert({x, p.y});
    }
  }
  ASSERT_FALSE(expected.empty());
  std::set<std::pair<int, int>> drawn;
  const CMemorySurface& s = surface();
  // Labels are off, so every pixel must be either a hairline pixel or background.
  for (int y = 0; y < s.getHeight(); ++y)
    for (int x = 0; x < s.getWidth(); ++x) {
      const std::uint32_t v = s.getPixel(x, y) & 0xFFFFFF;
      if (v == TickColor) drawn.insert({x, y});
      else EXPECT_EQ(v, Background) << x << "," << y;
    }
  EXPECT_EQ(drawn, expected);
  // The level-3 line at the top row runs from x - 4 to x - 11.
  EXPECT_TRUE(drawn.count({52, 20}) && drawn.count({45, 20}));
  // Column 44 lies just past the 8-pixel line, and column 53 lies inside the 3-pixel gap before
  // the ruled view at 56.
  EXPECT_FALSE(drawn.count({44, 20}) || drawn.count({53, 20}));
}

TEST_F(RulerFixture, HorizontalAndVerticalRulersPlaceTheirLabelsOnTheirLines) {
  build({ruler("ruler", "left", {{"is-show-labels", "true"}}), ruler("bottom", "bottom", {{"is-show-labels", "true"}})});
  frame();
  writePicture("-labels");
  // Labels are read from each ruler's own label views, which are made from the "ui:ruler-label"
  // template.
  const std::vector<std::string> left = shownLabels(rulerView());
  const std::vector<std::string> bottom = shownLabels(rulerView("bottom"));
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(bottom.empty());
  // The maximum's label is centred on the top row, left of the strip: top = 20 - 7 + 1.
  EXPECT_EQ(left[0], "10@" + std::to_string(56 - 16 - 3) + ",14");
  // Counting pixels in the label colour shows that the label views were actually drawn.
  int labelPixels = 0;
  const CMemorySurface& s = surface();
  for (int y = 0; y < s.getHeight(); ++y)
    for (int x = 0; x < s.getWidth(); ++x) labelPixels += (s.getPixel(x, y) & 0xFFFFFF) == LabelColor;
  EXPECT_GT(labelPixels, 0);
}

TEST_F(RulerFixture, SteppingTexts) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::vector<double>> items;
  };
  // Two numbers give the minor and medium step from the first number; three numbers set all three
  // steps. One or four numbers, a non-number, zero, a negative, nan or an overflowing 1e999 fail,
  // and so does any text containing one of them.
  const Case cases[] = {
      {"", true, {}},
      {"1/6", true, {{1, 1, 6}}},
      {" 0.5/1/5  1/10 ", true, {{0.5, 1, 5}, {1, 1, 10}}},
      {"1", false, {}},
      {"1/2/3/4", false, {}},
      {"x/5", false, {}},
      {"0/5", false, {}},
      {"-1/5", false, {}},
      {"1/5 nan/5", false, {}},
      {"1/1e999", false, {}},
  };
  for (const Case& c : cases) {
    CArray<CRulerCalc::CRulerSteppingItem, 32> items;
    // The list starts with a dummy set, so the test shows it is cleared: every case, failing ones
    // included, leaves only the parsed sets.
    items.add(CRulerCalc::CRulerSteppingItem{7, 7, 7});
    EXPECT_EQ(CRuler::parseRulerStepping(CString(c.text), items), c.ok) << c.text;
    std::vector<std::vector<double>> got;
    for (int i = 0; i < items.getItemCount(); ++i) got.push_back({items[i].minorStep, items[i].mediumStep, items[i].majorStep});
    EXPECT_EQ(got, c.items) << c.text;
  }
}

TEST_F(RulerFixture, AMalformedSteppingFailsAndLeavesOnlyTheMainLines) {
  build({ruler("ruler", "left")});
  CRuler* r = rulerView();
  // Level 1 exists before the change, so its absence below comes from the failed stepping.
  ASSERT_FALSE(r->getCalc().hairlines.find(1) == r->getCalc().hairlines.end());
  CErrorCode err = r->setAttribute("ruler-stepping", "1/0", true);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Invalid ruler-stepping format."), std::string::npos);
  settle();
  // The failed parse leaves the calculator with no step set, so only the main lines stay.
  EXPECT_EQ(r->getCalc().stepping.getItemCount(), 0);
  for (int level : {0, 1, 2}) EXPECT_TRUE(mainRows(r, level, true).empty()) << level;
  EXPECT_EQ(mainRows(r, 3, true), std::vector<int>({20, 199, 199}));
}

TEST_F(RulerFixture, WithoutShowLabelsNoLabelViewIsMade) {
  build({ruler("ruler", "left")});
  EXPECT_GT(rulerView()->getCalc().stepping.getItemCount(), 0);
  // Stepping is set, yet without is-show-labels no label views or label positions are made.
  EXPECT_EQ(rulerView()->getLabelViews().getItemCount(), 0);
  EXPECT_EQ(rulerView()->getCalc().labels.getItemCount(), 0);
}

TEST_F(RulerFixture, SurplusLabelViewsStayTransparent) {
  build({ruler("ruler", "left", {{"is-show-labels", "true"}})});
  CRuler* r = rulerView();
  const int made = r->getLabelViews().getItemCount();
  ASSERT_GT(made, 3);
  // Range 0..1 gives fewer labels than 0..10, but the label views made before are kept.
  setMax(1);
  settle();
  ASSERT_EQ(r->getLabelViews().getItemCount(), made);
  const int shown = int(shownLabels(r).size());
  EXPECT_LT(shown, made);
  // Every view past the calculator's label count is made fully transparent.
  for (int i = r->getCalc().labels.getItemCount(); i < made; ++i) EXPECT_EQ(r->getLabelViews()[i]->getOpacity(), 0) << i;
}

/// A left ruler with labels whose owner puts the minimum on row 200, the clip's lower edge
/// (the ruled view's rows end at 199); true when the minimum's label shows.
class RulerClipEdge : public RulerFixture {
 protected:
  bool minimumShown(const char* hairlines) {
    // An empty stepping leaves only the main lines and their labels.
    build({ruler("ruler", "left", {{"is-show-labels", "true"}, {"is-show-hairlines", hairlines}, {"ruler-stepping", ""}})});
    CRuler* r = rulerView();
    r->getCalc().startCoord = 0;
    r->getCalc().endCoord = 180;
    // setCoordsFromOwner keeps these coordinates, so the layout does not replace them with the
    // ruled view's rows. The minimum lands on row 20 + 180 = 200.
    r->setCoordsFromOwner(true);
    r->requestLayout();
    settle();
    const std::vector<std::string> labels = shownLabels(r);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "10@37,14"), labels.end());
    // The minimum's label is centred on row 200, so its top is 200 − 7 + 1 = 194, the same rule
    // that puts the maximum's top at 14.
    return std::find(labels.begin(), labels.end(), "0@37,194") != labels.end();
  }
};

TEST_F(RulerClipEdge, ALabelOnTheClipEdgeIsHiddenWhileHairlinesShow) { EXPECT_FALSE(minimumShown("true")); }

TEST_F(RulerClipEdge, ALabelOnTheClipEdgeShowsWithoutHairlines) { EXPECT_TRUE(minimumShown("false")); }

TEST_F(RulerFixture, TheHintNamesTheRoutingLabelsOrNA) {
  build({ruler("ruler", "left",
               {{"is-export-channels-to-hint", "true"}, {"hint", "In: %s, out: %s"}, {"audio-routing-labels", "ui.routing"}})});
  // Until the routing list has values, each %s of the hint reads N/A.
  EXPECT_EQ(str(rulerView()->getStringAttribute("hint")), "In: N/A, out: N/A");
  CStructArray<CString, 32> values;
  values.add(CString("L"));
  values.add(CString("R"));
  ok(get<CValueList>("ui.routing")->setValues(values));
  // The two values are joined with ", " in each of the two places.
  EXPECT_EQ(str(rulerView()->getStringAttribute("hint")), "In: L, R, out: L, R");
}

TEST_F(RulerFixture, FollowsItsRangeRuledViewAndAttributesAndKeepsAnOwnersCoordinates) {
  build({ruler("ruler", "left")});
  CRulerEvents* counter = events();
  ASSERT_TRUE(counter);
  CRuler* r = rulerView();
  // The ruled view's 180 rows run from 0 to 179 in the ruler's own coordinates.
  EXPECT_EQ(r->getCalc().endCoord, 179);

  // Each change must cause at least one more hairlines-update once the pending layout is worked
  // off.
  auto expectLayout = [&](const char* what, const std::function<void()>& change) {
    const int before = counter->hairlines;
    change();
    settle();
    EXPECT_GT(counter->hairlines, before) << what;
  };
  expectLayout("ruled view", [&] { ok(get<CView>("ui.main.area")->setAttribute("height", 160, true)); });
  // Shrinking the area to 160 rows moves the minimum to 159.
  EXPECT_EQ(r->getCalc().endCoord, 159);
  expectLayout("range", [&] { setMax(20); });
  EXPECT_EQ(r->getCalc().maxValue, 20);
  expectLayout("label-format", [&] { ok(r->setAttribute("label-format", "%.1f", true)); });
  EXPECT_EQ(str(r->getCalc().getLabelFormat()), "%.1f");
  expectLayout("label-size", [&] { ok(r->setAttribute("label-size", "20", true)); });
  EXPECT_EQ(r->getCalc().labelSize, 20);
  expectLayout("label-shift", [&] { ok(r->setAttribute("label-shift", "5", true)); });
  expectLayout("ruler-stepping", [&] { ok(r->setAttribute("ruler-stepping", "2/10", true)); });
  EXPECT_EQ(r->getCalc().stepping[0].majorStep, 10);

  // From here the owner writes the coordinates and marks them as its own, so later layouts keep
  // them.
  r->getCalc().startCoord = 10;
  r->getCalc().endCoord = 100;
  r->setCoordsFromOwner(true);
  expectLayout("owner", [&] { r->requestLayout(); });
  expectLayout("ruled view again", [&] { ok(get<CView>("ui.main.area")->setAttribute("height", 150, true)); });
  // A resize to 150 rows would by the rule above set the end to 149, but the owner's 10 and 100
  // stay.
  EXPECT_EQ(r->getCalc().startCoord, 10);
  EXPECT_EQ(r->getCalc().endCoord, 100);
  EXPECT_EQ(mainRows(r, 3, true).front(), 20 + 10);
}

TEST_F(RulerFixture, SendsRulerReadyOnceAndHairlinesUpdateAfterEveryLayout) {
  build({ruler("ruler", "left")});
  ASSERT_TRUE(events());
  // ruler-ready is sent once, after the first layout.
  EXPECT_EQ(events()->ready, 1);
  EXPECT_GT(events()->hairlines, 0);
  const int before = events()->hairlines;
  rulerView()->requestLayout();
  settle();
  // A requested layout adds exactly one hairlines-update and no ruler-ready.
  EXPECT_EQ(events()->hairlines, before + 1);
  EXPECT_EQ(events()->ready, 1);
}

TEST(RulerCreators, TheModuleMakesRulers) {
  bool made = false;
  // The creators table ends at the row whose create is null. The ruler's row must make a CRuler,
  // which is then deleted.
  for (const auto* row = CApplication::Creators; row->create; ++row) {
    if (std::string(row->tag) != "ui:ruler") continue;
    CObject* object = row->create();
    made = dynamic_cast<CRuler*>(object) != nullptr;
    delete object;
  }
  EXPECT_TRUE(made);
}

}  // namespace
}  // namespace qen::test
