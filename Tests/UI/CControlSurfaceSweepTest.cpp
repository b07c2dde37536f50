// Sweeping: a ctrl-press on empty space inserts a temporary point in every audio group that
// takes part, the surface's own group last and selected; the release removes them all and gives
// back the selection, the unit captions and, in simple XY mode, the current layer.
#include <regex>

#include "ControlSurfaceTestSupport.h"
#include "SurfaceOnAudioTestSupport.h"
#include "UI/CValueList.h"

namespace qen::test {
namespace {

class SurfaceSweep : public SurfaceOnAudioFixture {
 protected:
  void SetUp() override {
    SurfaceOnAudioFixture::SetUp();
    // The value-list creator is registered before the list "groups" is made from it; build points
    // the surface's "temp-point-audio-groups" at that list with "^groups".
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    // Every group starts with a count of 2, so the checks read 3 while one temporary point sits in
    // a group and 2 again after the stop removes it.
    perGroup("count", "2");
    perGroup("sx", "10,20,30,40");
    perGroup("sy", "10,20,30,40");
    perGroup("sbw", "50,50,50,50");
    // With an element size of 2 the curve defaults read as three x-y pairs; the simple-XY cases
    // bridge a layer's xy parameter to it.
    perGroup("curve", "0 0,50 50,100 0", 2);
    makeNeighbours();
    groupList = make<CValueList>(ui, "ui:value-list-manual", "groups");
    unitsX = make<CObject>(ui, "core:object", "ux");
    unitsY = make<CObject>(ui, "core:object", "uy");
    // setAttribute returns an error code, so false means the caption was set; a sweep is expected
    // to show "Hz" and "dB" in place of these and to put "kHz" and "%" back.
    EXPECT_FALSE(unitsX->setAttribute("title", "kHz", true));
    EXPECT_FALSE(unitsY->setAttribute("title", "%", true));
  }
  /// A parameter "plugin.<name>" with a value per group (0..100) and its bridge "ui.<name>".
  void perGroup(const char* name, const char* defaults, int esize = 1) {
    // Each call defines "plugin.<name>" and then bridges "<name>" to it; those bridge names are
    // what build's "^^^count", "^^^sx" and the others reach.
    const std::string full = std::string("plugin.") + name;
    define(full.c_str(), named(floatInfo(full.c_str(), defaults, esize), name));
    bridge(name, full.c_str());
  }
  /// A surface whose counted layer "band" keeps its points in "count", "sx", "sy" and "sbw",
  /// with the groups of the value list "groups" taking part in sweeps.
  CControlSurface* build(Attrs more = {}) {
    // The entries of more are appended after these defaults rather than replacing them, so a key
    // given in more, such as "label-units-y", appears twice in the list makeSurface receives.
    Attrs attrs = {{"interface-client", "^interface-client"}, {"is-sweeping-enabled", "true"},
                   {"temp-point-filter-mode", "5"},           {"temp-point-audio-groups", "^groups"},
                   {"label-units-x", "^ux"},                   {"label-units-y", "^uy"}};
    attrs.insert(attrs.end(), more.begin(), more.end());
    CControlSurface* cs = makeSurface(attrs);
    CControlSurfaceLayer* layer = makeLayer(cs, "band", {{"is-editable", "true"}});
    // The order of params is relied on: index 0 is the count, 1 and 2 the position, 3 the
    // bandwidth, as count() and the bandwidth case read them by index.
    params.clear();
    params.push_back(param(layer, "ui-param-count", {{"bridge", "^^^count"}}));
    params.push_back(param(layer, "ui-param-x", {{"bridge", "^^^sx"}}));
    params.push_back(param(layer, "ui-param-y", {{"bridge", "^^^sy"}}));
    params.push_back(param(layer, "ui-param-bw", {{"bridge", "^^^sbw"}}));
    settleSurface(cs);
    return cs;
  }
  // The strings become the entries of the "groups" list in the order given; an ASSERT here aborts
  // only this helper, so a failing case goes on with the previous list.
  void setGroups(const std::vector<const char*>& values) {
    CStructArray<CString, 32> list;
    for (const char* value : values) list.add(CString(value));
    ASSERT_FALSE(groupList->setValues(list));
  }
  /// Makes group the current one of the layer's parameters.
  void useGroup(CControlSurface* cs, const char* group) {
    // Each parameter is moved to the group first, changes are settled, and only then are layer 0's
    // points rebuilt, so the points show that group's values.
    for (CUIParam* p : params) groupChange(p, group);
    settle();
    cs->updateLayerPointsFromParams(0);
  }
  // Element 0 of the count parameter in the given group, e.g. 3.0 in group 0 while a temporary
  // point sits there.
  double count(int group) { return double(params[0]->getRealValue(0, group)); }
  static std::vector<int> groupsOf(const CControlSurface* cs) {
    std::vector<int> result;
    for (int i = 0; i < cs->sweep.groups.getItemCount(); ++i) result.push_back(cs->sweep.groups[i]);
    return result;
  }
  static std::string captions(CObject* x, CObject* y) {
    // Joins the x and y titles with one space, e.g. "kHz %" outside a sweep and "Hz dB" during
    // one.
    return CRecorder::text(x->getStringAttribute("title")) + " " + CRecorder::text(y->getStringAttribute("title"));
  }
  /// The groups of the count parameter's changes sent since the last call, in order.
  std::vector<std::string> countChangeGroups() {
    std::vector<std::string> result;
    // Only whole lines made of "change-param", a name, a group number, then "0 1" and anything
    // match; the name is not checked, and match[1] is the group, e.g. "change-param n 2 0 1 3"
    // gives "2".
    const std::regex change("change-param \\S+ (\\d+) 0 1 .*");
    // sent() yields the lines sent since its previous call, so a caller drains it first to see
    // only the changes of one step.
    for (const std::string& line : sent()) {
      std::smatch match;
      if (std::regex_match(line, match, change)) result.push_back(match[1]);
    }
    return result;
  }

  CValueList* groupList = nullptr;
  CObject* unitsX = nullptr;
  CObject* unitsY = nullptr;
  std::vector<CUIParam*> params;
};

// Each row sets the list and recomputes the groups. "Left:2" gives group 1, with own group 0
// appended last; a bare "2", a zero, a non-number or an empty number give only the own group;
// "A:B:3" reads the number after the last colon, so 2; "Again:3" names group 2 again and is not
// repeated; "Own:1" names the own group, which still appears once, at the end.
TEST_F(SurfaceSweep, GroupNumbersAreTheNumbersAfterTheLastColonCountedFromOne) {
  CControlSurface* cs = build();
  struct Row {
    std::vector<const char*> values;
    std::vector<int> groups;
  };
  const Row rows[] = {
      {{"Left:2"}, {1, 0}},
      {{"2"}, {0}},
      {{"Left:0"}, {0}},
      {{"Left:x", "Right:"}, {0}},
      {{"A:B:3", "Again:3", "Own:1"}, {2, 0}},
  };
  for (const Row& row : rows) {
    setGroups(row.values);
    cs->sweep.updateAudioGroups();
    // The row's first value tells which row failed.
    EXPECT_EQ(groupsOf(cs), row.groups) << row.values[0];
  }
}

// "Zero:0" names no group, so only the current group 0 gets a temporary point: its count goes 2,
// 3, then 2 after the stop.
TEST_F(SurfaceSweep, ANameAColonAndZeroPutsNoSecondPointIntoTheCurrentGroup) {
  CControlSurface* cs = build();
  setGroups({"Zero:0"});
  ASSERT_FALSE(cs->sweep.startSweepingMode(50, 50));
  settle();
  EXPECT_DOUBLE_EQ(count(0), 3.0) << "one temporary point";
  ASSERT_FALSE(cs->sweep.stopSweepingMode());
  settle();
  EXPECT_DOUBLE_EQ(count(0), 2.0);
}

TEST_F(SurfaceSweep, TheOwnGroupsPointComesLastAndIsSelectedWhileTheCaptionsReadHzAndDB) {
  CControlSurface* cs = build();
  // "One:1" and "Three:3" give groups 0 and 2; useGroup makes 2 the current group, so it is the
  // own group and its point is inserted last, after group 0's.
  setGroups({"One:1", "Three:3"});
  useGroup(cs, "2");
  // Drains the changes made by useGroup so that countChangeGroups sees only the sweep's
  // insertions.
  sent();
  ASSERT_FALSE(cs->sweep.startSweepingMode(50, 50));
  settle();
  EXPECT_EQ(countChangeGroups(), (std::vector<std::string>{"0", "2"}));
  EXPECT_TRUE(cs->sweep.isRunning());
  // Both groups had two points, so the temporary point is point 2 of layer 0 in each, and it alone
  // is selected.
  EXPECT_EQ(cs->sweep.tempPoint, CCSPointIndex(0, 2));
  EXPECT_EQ(cs->sweep.pointsByGroup[0], CCSPointIndex(0, 2));
  ASSERT_EQ(cs->selection->selectedPoints.getItemCount(), 1);
  EXPECT_EQ(cs->selection->selectedPoints[0], CCSPointIndex(0, 2));
  EXPECT_DOUBLE_EQ(count(0), 3.0);
  EXPECT_DOUBLE_EQ(count(2), 3.0);
  EXPECT_EQ(captions(unitsX, unitsY), "Hz dB");

  ASSERT_FALSE(cs->sweep.stopSweepingMode());
  settle();
  EXPECT_FALSE(cs->sweep.isRunning());
  EXPECT_DOUBLE_EQ(count(0), 2.0);
  EXPECT_DOUBLE_EQ(count(2), 2.0);
  EXPECT_EQ(captions(unitsX, unitsY), "kHz %");
}

// Group 0 is raised to three points while the shown group 2 keeps two, so group 0's temporary
// point is point 3; the stop still removes it there, leaving 3 in group 0 and 2 in group 2.
TEST_F(SurfaceSweep, TheEndRemovesTemporaryPointsOfGroupsWithMorePointsThanTheShownOne) {
  CControlSurface* cs = build();
  setGroups({"One:1", "Three:3"});
  params[0]->setRealValue(0, CSubDouble(3.0), 0);
  settle();
  useGroup(cs, "2");
  ASSERT_FALSE(cs->sweep.startSweepingMode(50, 50));
  settle();
  EXPECT_EQ(cs->sweep.pointsByGroup[0], CCSPointIndex(0, 3));
  ASSERT_FALSE(cs->sweep.stopSweepingMode());
  settle();
  EXPECT_DOUBLE_EQ(count(0), 3.0);
  EXPECT_DOUBLE_EQ(count(2), 2.0);
}

// The temporary point is point 2, after the two defaults; its bandwidth set to 1.2 during the
// sweep is kept in tempBandwidth by the stop and given to the next sweep's temporary point.
TEST_F(SurfaceSweep, TheTemporaryPointsBandwidthCarriesOverToTheNextSweep) {
  CControlSurface* cs = build();
  setGroups({"One:1"});
  ASSERT_FALSE(cs->sweep.startSweepingMode(50, 50));
  settle();
  params[3]->setRealValue(2, CSubDouble(1.2), -1);
  settle();
  ASSERT_FALSE(cs->sweep.stopSweepingMode());
  EXPECT_DOUBLE_EQ(cs->sweep.tempBandwidth, 1.2);
  ASSERT_FALSE(cs->sweep.startSweepingMode(50, 50));
  settle();
  EXPECT_DOUBLE_EQ(double(params[3]->getRealValue(2, -1)), 1.2);
  ASSERT_FALSE(cs->sweep.stopSweepingMode());
}

// Only layer 0 exists, so layer 3 takes no point: starting returns no error yet leaves no sweep
// and no per-group points, and the later stop also returns no error.
TEST_F(SurfaceSweep, ALayerThatTakesNoPointsLeavesTheSweepNotRunning) {
  CControlSurface* cs = build();
  setGroups({"One:1", "Two:2"});
  cs->currentLayer = 3;
  ASSERT_FALSE(cs->sweep.startSweepingMode(50, 50));
  EXPECT_FALSE(cs->sweep.isRunning());
  EXPECT_TRUE(cs->sweep.pointsByGroup.begin() == cs->sweep.pointsByGroup.end());
  EXPECT_EQ(captions(unitsX, unitsY), "kHz %") << "the release stops no sweep, so none may show";
  ASSERT_FALSE(cs->sweep.stopSweepingMode());
}

TEST_F(SurfaceSweep, ASimpleXYSweepThatTakesNoPointsKeepsTheCurrentLayer) {
  CControlSurface* cs = build({{"is-simple-xy-param-mode", "true"}, {"temp-point-layer-name", "band"}});
  CControlSurfaceLayer* curve = makeLayer(cs, "curve", {{"is-editable", "true"}});
  param(curve, "ui-param-xy", {{"bridge", "^^^curve"}});
  settle();
  makeLayer(cs, "bare", {{"is-editable", "true"}});  // no parameters: it takes no point
  settle();
  // Overrides the temporary layer with "bare", which has no parameters, so the start inserts
  // nothing; the current layer stays "curve" (1) and savedLayer stays -1.
  cs->sweep.tempLayer = cs->getLayerByName("bare");
  cs->currentLayer = cs->getLayerByName("curve");
  setGroups({});
  ASSERT_FALSE(cs->sweep.startSweepingMode(50, 50));
  EXPECT_FALSE(cs->sweep.isRunning());
  EXPECT_EQ(cs->currentLayer, 1);
  EXPECT_EQ(cs->sweep.savedLayer, -1);
  EXPECT_EQ(captions(unitsX, unitsY), "kHz %");
}

// The y caption reference names no object; starting a sweep must then return an error.
TEST_F(SurfaceSweep, MissingUnitCaptionsFailTheStart) {
  CControlSurface* cs = build({{"label-units-y", "^nowhere"}});
  CErrorCode err = cs->sweep.startSweepingMode(50, 50);
  EXPECT_TRUE(err);
}

// With "One:1" and "Two:2" the groups are 0 and 1, own group 0. A ctrl-press starts a sweep
// instead of an area selection and makes the temporary point the dragged point.
TEST_F(SurfaceSweep, ACtrlPressOnEmptySpaceSweepsInEveryGroupAndTheReleaseEndsIt) {
  CControlSurface* cs = build();
  setGroups({"One:1", "Two:2"});
  CEventParams press = paramsOf({{"x", "50"}, {"y", "50"}, {"is-ctrl", "1"}});
  CErrorCode err = cs->onMousePress(press);
  ASSERT_FALSE(err) << lines(err);
  settle();
  EXPECT_TRUE(cs->sweep.isRunning());
  EXPECT_FALSE(cs->isAreaSelecting);
  EXPECT_EQ(cs->dragPoint, cs->sweep.tempPoint);
  EXPECT_DOUBLE_EQ(count(1), 3.0);
  // Counted after the press, so the comparison below covers the release.
  const std::size_t entries = historyNames().size();
  CEventParams release = paramsOf({{"x", "50"}, {"y", "50"}});
  // The window-less surface cannot hold echoes back at the release's end (no timer template).
  cs->onMouseRelease(release).reset();
  settle();
  EXPECT_FALSE(cs->sweep.isRunning());
  EXPECT_DOUBLE_EQ(count(0), 2.0);
  EXPECT_DOUBLE_EQ(count(1), 2.0);
  EXPECT_EQ(historyNames().size(), entries) << "a sweep leaves no undo entry";
  EXPECT_EQ(captions(unitsX, unitsY), "kHz %");
}

TEST_F(SurfaceSweep, APressWithoutCtrlSelectsAnAreaInstead) {
  CControlSurface* cs = build({{"is-selection-area-enabled", "true"}});
  CEventParams press = paramsOf({{"x", "50"}, {"y", "50"}});
  ASSERT_FALSE(cs->onMousePress(press));
  EXPECT_FALSE(cs->sweep.isRunning());
  EXPECT_TRUE(cs->isAreaSelecting);
}

// "band" (0) is the temporary layer and "curve" (1) the current one. The start switches to layer 0
// and inserts there, count 2 to 3; the stop removes the point, returns to layer 1 and leaves
// savedLayer at -1.
TEST_F(SurfaceSweep, InSimpleXYModeTheSweepUsesTheTemporaryLayerAndGivesTheCurrentOneBack) {
  CControlSurface* cs = build({{"is-simple-xy-param-mode", "true"}, {"temp-point-layer-name", "band"}});
  CControlSurfaceLayer* curve = makeLayer(cs, "curve", {{"is-editable", "true"}});
  param(curve, "ui-param-xy", {{"bridge", "^^^curve"}});
  settle();
  cs->sweep.tempLayer = cs->getLayerByName("band");
  cs->currentLayer = cs->getLayerByName("curve");
  ASSERT_EQ(cs->currentLayer, 1);
  setGroups({"One:1"});
  ASSERT_FALSE(cs->sweep.startSweepingMode(50, 50));
  settle();
  EXPECT_EQ(cs->currentLayer, 0);
  EXPECT_DOUBLE_EQ(count(0), 3.0);
  ASSERT_FALSE(cs->sweep.stopSweepingMode());
  settle();
  EXPECT_EQ(cs->currentLayer, 1);
  EXPECT_EQ(cs->sweep.savedLayer, -1);
  EXPECT_DOUBLE_EQ(count(0), 2.0);
}


/// A surface in a real window (whose unhold timers can be made) with a counted layer of four points.
class SurfaceSweepInWindow : public ControlSurfaceFixture {};

// In a window the interval timer can be made, so the release returns no error. The count starts at
// 4 through its shared attribute, so the ctrl-press inserts point 4 (count 5) and drags it; the
// release removes it and restores the selection of point 1 and the "kHz" caption.
TEST_F(SurfaceSweepInWindow, TheReleaseOfASweepGivesTheSelectionBack) {
  build({surfaceNode("cs",
                     {{"interval-timer-tag", "ui:interval-timer"}, {"unhold-time", "0.2"}, {"is-sweeping-enabled", "true"},
                      {"label-units-x", "ui.ux"}, {"label-units-y", "ui.uy"}},
                     {layerNode("band", {{"is-editable", "true"}},
                                {node("ui:ui-param", "ui-param-count",
                                      {{"is-simple-attr", "true"}, {"shared-attribute-value", "4"}, {"simple-max-value", "32"}}),
                                 bridged("ui-param-x", "bx"), bridged("ui-param-y", "by")})})},
        {node("core:object", "ux", {{"title", "kHz"}}), node("core:object", "uy", {{"title", "%"}})});
  describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
  describe(bridge("by"), 1, "shared::lin", 0, 1, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  CControlSurface* cs = surface();
  // A 100 by 100 plot area puts the press at 70, 50 inside it.
  cs->plotArea = CRectangle(0, 0, 100, 100);
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  CUIParam* count = get<CUIParam>("ui.main.cs.band.ui-param-count");

  CEventParams press = mouseParams(70, 50, {{"is-ctrl", "true"}});
  CErrorCode err = cs->onMousePress(press);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_TRUE(cs->sweep.isRunning());
  EXPECT_DOUBLE_EQ(double(count->getRealValue(0, -1)), 5.0);
  EXPECT_EQ(cs->dragPoint, CCSPointIndex(0, 4));
  EXPECT_EQ(CRecorder::text(get<CObject>("ui.ux")->getStringAttribute("title")), "Hz");

  CEventParams release = mouseParams(70, 50);
  err = cs->onMouseRelease(release);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_FALSE(cs->sweep.isRunning());
  EXPECT_DOUBLE_EQ(double(count->getRealValue(0, -1)), 4.0);
  ASSERT_EQ(cs->selection->selectedPoints.getItemCount(), 1);
  EXPECT_EQ(cs->selection->selectedPoints[0], CCSPointIndex(0, 1));
  EXPECT_EQ(CRecorder::text(get<CObject>("ui.ux")->getStringAttribute("title")), "kHz");
}

}  // namespace
}  // namespace qen::test
