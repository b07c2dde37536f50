// The drag-to-value controller inside a knob of a real window: shift and scale drags driven by
// the pointer, the axis, automatic limits, wheel steps, linked drags, changes in several
// groups, manual mode and the update timer.
#include "ControllerTestSupport.h"

namespace qen::test {
namespace {

// Fixture that builds a real window from markup. build() has to run in each test or loop pass
// before ctl() or bridge() can find their objects, and describe() then gives a bridge its
// converter, range and values.
class CUIParamControllerTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    addCreator("test:lin", &CLinearConverter::create, &CObject::registerHandlers);
    addCreator("ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers);
    addCreator("ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers);
    addCreator("ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers);
    addCreator("test:knob", &CKnobView::create, &CView::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    makeConverters();
  }
  /// A knob at (x, y) with its parameter on bridge and its controller with more attributes.
  static markup::Node knob(const std::string& name, int x, const std::string& bridge, Attributes more = {}) {
    // update-fps 0 leaves the controller without an update timer, so values are written at once.
    // active-audio-groups ties it to the list ui.groups that the multi-change test fills.
    return node("test:knob", name, overlayAt(x, 10, 20, 20),
                {node("ui:ui-param", "ui-param", {{"bridge", bridge}}),
                 node("ui:ui-param-controller", "ctl",
                      with({{"ui-param", "^ui-param"},
                            {"timer-tag", "ui:update-timer"},
                            {"update-fps", "0"},
                            {"sensitivity", "1.0"},
                            {"is-click-through", "true"},
                            {"active-audio-groups", "ui.groups"}},
                           more))});
  }
  /// The window "main" with the global settings (drag factor 0.005, wheel factor 0.2, fine
  /// factor 0.25 unless tablet), the bridges "ui.b" and "ui.c", the value list "ui.groups" and
  /// knobs "k1" (on b, with more) and "k2" (on b, following).
  void build(Attributes more = {}, bool withSettings = true) {
    std::vector<markup::Node> nodes;
    if (withSettings) {
      char drag[32];
      // %.17g prints the double with enough digits to read back the same value, so the
      // controller's drag step comes out at 0.005 per pixel, as the first test checks.
      std::snprintf(drag, sizeof drag, "%.17g", dragPrecisionFor(0.005));
      nodes.push_back(node("ui:global-settings", "global-settings",
                           {{"drag-precision", drag}, {"mouse-wheel-precision", "0"}, {"shift-key-precision", "0.5"}}));
    }
    nodes.push_back(node("ui:param-bridge", "b"));
    nodes.push_back(node("ui:param-bridge", "c"));
    nodes.push_back(node("ui:value-list-manual", "groups"));
    nodes.push_back(windowNode("main", 100, 50, 200, 100, {},
                               {knob("k1", 10, "ui.b", std::move(more)), knob("k2", 40, "ui.b")}));
    buildWindows(std::move(nodes));
    // Gives the pointer a known start. dragBy moves relative to the last event position, and the
    // scale-event test counts its 100-pixel move from this point.
    pointAt(400, 300);
  }
  CUIParamController* ctl(const char* knobName = "k1") const {
    return get<CUIParamController>(std::string("ui.main.") + knobName + ".ctl");
  }
  CParamBridge* bridge(const char* name = "b") const { return get<CParamBridge>(std::string("ui.") + name); }
  /// Moves the pointer by dy and continues the drag.
  void dragBy(CUIParamController* c, double dy, bool invert = false, bool limits = false) {
    // Only y changes, and a negative dy raises the value: -20 pixels at 0.005 per pixel adds 0.1.
    pointAt(input().lastEventPos.x, input().lastEventPos.y + dy);
    c->move(false, invert, limits);
  }
  static std::vector<double> rounded(const std::vector<double>& values) {
    std::vector<double> result;
    // Rounding to six decimals lets whole vectors be compared with EXPECT_EQ despite
    // floating-point error.
    for (double v : values) result.push_back(std::round(v * 1e6) / 1e6);
    return result;
  }
};

TEST_F(CUIParamControllerTest, ShiftDragsMoveEveryValueByTheOffset) {
  build();
  describe(bridge(), 1, "shared::lin", 0, 1, {0.3});
  CUIParamController* c = ctl();
  // Element 0, count 1, and no leader.
  c->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
  EXPECT_TRUE(c->getIsDragging());
  EXPECT_NEAR(c->getDragStep(), 0.005, 1e-12);
  dragBy(c, -20);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.4, 1e-9);
  // Inverting applies the same 0.1 offset downward from the start value 0.3, not from the current
  // 0.4, which gives 0.2.
  c->move(false, true, false);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.2, 1e-9) << "inverted";
  EXPECT_TRUE(c->getIsChangeOpen());
  c->finish();
  EXPECT_FALSE(c->getIsDragging());
  EXPECT_FALSE(c->getIsChangeOpen());
  // finish also clears the start values that the drag kept.
  EXPECT_TRUE(c->getStartValues().getItemCount() == 0);
}

TEST_F(CUIParamControllerTest, ScaleDragsMoveValuesAboutTheAxis) {
  for (const char* axisZero : {"false", "true"}) {
    build({{"is-axis-zero", axisZero}});
    describe(bridge(), 1, "shared::lin", 0, 1, {0.2, 0.6});
    CUIParamController* c = ctl();
    c->startDrag(CUIParamController::ChangeModeScale, -1, -1, nullptr);
    const bool zero = std::string(axisZero) == "true";
    // Without is-axis-zero the axis is the midpoint of 0.2 and 0.6; with it, the axis is 0.5.
    EXPECT_DOUBLE_EQ(c->getAxis(), zero ? 0.5 : 0.4);
    // 100 pixels down halves each distance to the axis: about 0.4 the values become 0.3 and 0.5,
    // and about 0.5 they become 0.35 and 0.55.
    dragBy(c, 100);
    EXPECT_EQ(rounded(groupValues(bridge(), 0)), zero ? (std::vector<double>{0.35, 0.55}) : (std::vector<double>{0.3, 0.5}));
    // dragBy is cumulative, so this makes 200 pixels up in all, which doubles the distances. 0.2
    // would reach 0 or -0.1 and is held at 0, while 0.6 reaches 0.8 or 0.7.
    dragBy(c, -300);
    EXPECT_EQ(rounded(groupValues(bridge(), 0)), zero ? (std::vector<double>{0, 0.7}) : (std::vector<double>{0, 0.8}))
        << "the bridge keeps values inside 0..1";
    c->finish();
  }
}

TEST_F(CUIParamControllerTest, TheAxisIsTheMidpointOfTheValues) {
  // Two values give their midpoint, a single value gives itself, and an empty set gives 0.5.
  struct Case {
    std::vector<double> values;
    double axis;
  } cases[] = {{{0.3, 0.9}, 0.6}, {{0.7}, 0.7}, {{}, 0.5}};
  for (const Case& c : cases) {
    build();
    describe(bridge(), 1, "shared::lin", 0, 1, c.values);
    ctl()->updateUIParams();
    EXPECT_DOUBLE_EQ(ctl()->calcAxis(), c.axis);
  }
}

TEST_F(CUIParamControllerTest, AutomaticLimitsStopTheDragJustBeyondTheRange) {
  // Offsets are fractions of a pixel, and a positive offset lowers the value. At 0.005 per pixel,
  // 0.01 aims 0.00005 past an end of the range and sets no limit, while 0.04 aims 0.0002 past it
  // and sets one.
  struct Case {
    double start;
    double offset;
    bool limited;
  } cases[] = {{0.0, 0.01, false}, {0.0, 0.04, true}, {1.0, -0.04, true}, {1.0, -0.01, false}};
  for (const Case& k : cases) {
    build();
    describe(bridge(), 1, "shared::lin", 0, 1, {k.start});
    CUIParamController* c = ctl();
    c->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
    dragBy(c, k.offset, false, true);
    CDragInfo& drag = c->getDrag();
    EXPECT_EQ(drag.hasMinY || drag.hasMaxY, k.limited) << k.start << " " << k.offset;
    c->finish();
  }
}

TEST_F(CUIParamControllerTest, WheelStepsMoveOneUnitOrTheWheelFactor) {
  // On the step converter a step is one unit: 0.02 and 3 go from 5 to 6, while 0.01, 0 and -3 go
  // to 4. On the linear converter over 0..10, an amount of 1 moves by 0.2 of the range (3 to 5),
  // and the ends clamp (9 to 10, 1 to 0).
  struct Case {
    const char* converter;
    double amount;
    double from;
    double to;
  } cases[] = {
      {"shared::step", 0.02, 5, 6},  {"shared::step", 3, 5, 6},     {"shared::step", 0.01, 5, 4},
      {"shared::step", 0, 5, 4},     {"shared::step", -3, 5, 4},    {"shared::lin", 1, 3, 5},
      {"shared::lin", 1, 9, 10},     {"shared::lin", -1, 1, 0},
  };
  for (const Case& k : cases) {
    build();
    describe(bridge(), 1, k.converter, 0, 10, {k.from});
    ctl()->shift(k.amount, 0, 1, false);
    EXPECT_NEAR(groupValues(bridge(), 0)[0], k.to, 1e-9) << k.converter << " " << k.amount;
  }
}

TEST_F(CUIParamControllerTest, AWheelStepMovesTheStartValuesOfTheElementsItTouches) {
  build();
  describe(bridge(), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3});
  CUIParamController* c = ctl();
  // The drag holds elements 1 and 2, with start values 0.2 and 0.3.
  c->startDrag(CUIParamController::ChangeModeShift, 1, 2, nullptr);
  // Element 0 lies outside the drag, so the start values stay as they were.
  c->shift(0.5, 0, 1, false);
  EXPECT_EQ(rounded({c->getStartValues()[0], c->getStartValues()[1]}), (std::vector<double>{0.2, 0.3}));
  // Element 2 is in the drag, so the step of 0.5 × 0.2 adds 0.1 to its start value.
  c->shift(0.5, 2, 1, false);
  EXPECT_EQ(rounded({c->getStartValues()[0], c->getStartValues()[1]}), (std::vector<double>{0.2, 0.4}));
  c->finish();
}

TEST_F(CUIParamControllerTest, AFollowerOnTheSameBridgeOpensNoChangeOfItsOwn) {
  build();
  describe(bridge(), 1, "shared::lin", 0, 1, {0.5});
  CUIParamController* leader = ctl("k1");
  CUIParamController* follower = ctl("k2");
  leader->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
  // Passing the leader makes k2 follow it; both knobs sit on bridge b.
  follower->startDrag(CUIParamController::ChangeModeShift, 0, 1, leader);
  dragBy(leader, -10);
  follower->move(false, false, false);
  EXPECT_TRUE(leader->getIsChangeOpen());
  // Only the leader holds an open change on the shared bridge.
  EXPECT_FALSE(follower->getIsChangeOpen());
  follower->finish();
  leader->finish();
}

TEST_F(CUIParamControllerTest, AFollowerThatStopsLeavesThePointerToItsLeader) {
  build();
  describe(bridge(), 1, "shared::lin", 0, 1, {0.5});
  describe(bridge("c"), 1, "shared::lin", 0, 1, {0.5});
  // Moves k2 onto bridge c, so leader and follower write to different bridges.
  ASSERT_FALSE(get<CUIParam>("ui.main.k2.ui-param")->setAttribute("bridge", "ui.c", true));
  CUIParamController* leader = ctl("k1");
  CUIParamController* follower = ctl("k2");
  leader->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
  dragBy(leader, -10);
  // The follower joins after the leader has already moved 10 pixels.
  follower->startDrag(CUIParamController::ChangeModeShift, 0, 1, leader);
  dragBy(leader, -10);
  // The follower counts from its own start, so only the later 10 pixels reach bridge c: 0.5
  // becomes 0.55.
  follower->move(false, false, false);
  // Cleared so that only pointer events from the follower's finish are checked.
  CCursorWindow::Events.clear();
  follower->finish();
  EXPECT_TRUE(CCursorWindow::Events.empty()) << "the pointer stays where the leader has it";
  dragBy(leader, -10);
  // 30 pixels up in all at 0.005 each gives 0.5 + 0.15, while bridge c keeps the follower's last
  // value.
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.65, 1e-9) << "the leader's drag goes on from there";
  EXPECT_NEAR(groupValues(bridge("c"), 0)[0], 0.55, 1e-9);
  leader->finish();
  EXPECT_FALSE(CCursorWindow::Events.empty()) << "the leader puts it back";
}

TEST_F(CUIParamControllerTest, ChangedGroupsMoveByTheSameDifference) {
  build();
  describe(bridge(), 1, "shared::lin", 0, 1, {0.5}, {{0.9}, {0.3}});
  CStructArray<CString, 32> groups;
  groups.add(CString("Left;1"));
  groups.add(CString("Back;3"));
  // Entries 1 and 3 select groups 0 and 2; group 1, which holds 0.9, is left out.
  ASSERT_FALSE(get<CValueList>("ui.groups")->setValues(groups));
  CUIParamController* c = ctl();
  c->setIsMultiChange(true);
  c->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
  // 40 pixels at 0.005 make a difference of 0.2, which is applied to every changed group.
  dragBy(c, -40);
  EXPECT_EQ(c->getChangedGroups().getItemCount(), 2);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.7, 1e-9);
  EXPECT_NEAR(groupValues(bridge(), 1)[0], 0.9, 1e-9) << "group 1 is not changed";
  EXPECT_NEAR(groupValues(bridge(), 2)[0], 0.5, 1e-9) << "0.3 + 0.2";
  c->finish();
}

TEST_F(CUIParamControllerTest, ManualModeTakesOnlyDirectValues) {
  build();
  describe(bridge(), 1, "shared::lin", 0, 1, {0.5});
  CUIParamController* c = ctl();
  // setValueManually takes effect only inside a drag started in manual mode; in that mode the
  // pointer move writes nothing.
  c->setValueManually(0.9);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.5, 1e-9) << "outside a drag";
  c->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
  c->setValueManually(0.9);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.5, 1e-9) << "in another mode";
  c->finish();
  c->startDrag(CUIParamController::ChangeModeManual, 0, 1, nullptr);
  dragBy(c, -50);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.5, 1e-9) << "move does nothing";
  c->setValueManually(0.9);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.9, 1e-9);
  c->finish();
}

TEST_F(CUIParamControllerTest, AnUpdateRateQueuesTheValuesUntilATickOrTheEnd) {
  // A rate of 30 creates an update timer, so moves only queue their values.
  build({{"update-fps", "30"}});
  describe(bridge(), 1, "shared::lin", 0, 1, {0.5});
  CUIParamController* c = ctl();
  ASSERT_NE(c->getUpdateTimer(), nullptr);
  c->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
  dragBy(c, -20);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.5, 1e-9) << "queued";
  // 0.05 s is longer than one 1/30 s period, so the timer is due.
  pumpAfter(0.05);
  pumpAfter(0.0);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.6, 1e-9) << "the tick wrote it";
  EXPECT_TRUE(c->getIsChangeOpen()) << "the change stays open until finish";
  dragBy(c, -20);
  // finish writes the last queued value, 0.5 + 0.2 for 40 pixels, and closes the change.
  c->finish();
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.7, 1e-9) << "finish writes the queue";
  EXPECT_FALSE(c->getIsChangeOpen());
}

TEST_F(CUIParamControllerTest, DroppingTheUpdateRateWritesWhatIsStillQueued) {
  build({{"update-fps", "30"}});
  describe(bridge(), 1, "shared::lin", 0, 1, {0.5});
  CUIParamController* c = ctl();
  c->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
  dragBy(c, -20);
  // Dropping the rate to 0 removes the timer and writes the queued 0.6 at once, while the change
  // stays open.
  CErrorCode err = c->setAttribute("update-fps", "0", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(c->getUpdateTimer(), nullptr);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.6, 1e-9);
  EXPECT_TRUE(c->getIsChangeOpen());
  dragBy(c, -20);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.7, 1e-9) << "written at once now";
  c->finish();
}

TEST_F(CUIParamControllerTest, ScaleEventsDriveAScaleDragOfAllElements) {
  build();
  describe(bridge(), 1, "shared::lin", 0, 1, {0.2, 0.6});
  CUIParamController* c = ctl();
  CEventParams start;
  start[CString("element")] = "x";
  // An element that is no number makes start-scale take every element, which here means both
  // values.
  ASSERT_FALSE(c->runEvent("start-scale", start));
  EXPECT_EQ(c->getStartValues().getItemCount(), 2) << "an element that is no number drags all";
  // The pointer lands 100 pixels below the start point set in build, which halves the distances to
  // the axis 0.4.
  pointAt(400, 400);
  CEventParams advance;
  ASSERT_FALSE(c->runEvent("advance-scale", advance));
  EXPECT_EQ(rounded(groupValues(bridge(), 0)), (std::vector<double>{0.3, 0.5}));
  ASSERT_FALSE(c->runEvent("finish-scale"));
  EXPECT_FALSE(c->getIsDragging());
  CEventParams scale;
  scale[CString("scale")] = 2.0;
  // A scale of 2.0 doubles the distances to 0.4 again, taking 0.3 and 0.5 back to 0.2 and 0.6.
  ASSERT_FALSE(c->runEvent("scale", scale));
  EXPECT_EQ(rounded(groupValues(bridge(), 0)), (std::vector<double>{0.2, 0.6}));
}

TEST_F(CUIParamControllerTest, WithoutGlobalSettingsNoDragStartsAndOnlyDiscreteWheelStepsWork) {
  // Without global settings the lookup of ui.global-settings fails and is logged; no drag starts,
  // and the continuous shift writes nothing.
  build({}, false);
  describe(bridge(), 1, "shared::lin", 0, 1, {0.5});
  describe(bridge("c"), 1, "shared::step", 0, 10, {5});
  CUIParamController* c = ctl();
  c->startDrag(CUIParamController::ChangeModeShift, 0, 1, nullptr);
  EXPECT_FALSE(c->getIsDragging());
  c->shift(1, 0, 1, false);
  EXPECT_NEAR(groupValues(bridge(), 0)[0], 0.5, 1e-9);
  std::string logged;
  for (const std::string& line : logLines(log)) logged += line + "\n";
  EXPECT_NE(logged.find("Target object not found: ui.global-settings"), std::string::npos) << logged;
  CErrorCode err = get<CUIParam>("ui.main.k2.ui-param")->setAttribute("bridge", "ui.c", true);
  EXPECT_FALSE(err) << lines(err);
  // Bound to bridge c with the step converter, k2's wheel step still moves one unit, from 5 to 6.
  ctl("k2")->shift(1, 0, 1, false);
  EXPECT_NEAR(groupValues(bridge("c"), 0)[0], 6, 1e-9);
}

TEST(UIParamControllerCreators, TheModuleCreatesControllersByTheirTag) {
  // Walks the creator table up to the row whose create is null, builds the controller from the
  // first row with its tag, checks its type and deletes it.
  for (const auto* row = CApplication::Creators; row->create; ++row) {
    if (std::string(row->tag) != "ui:ui-param-controller") continue;
    CObject* object = row->create();
    EXPECT_NE(dynamic_cast<CUIParamController*>(object), nullptr);
    delete object;
    return;
  }
  // Reached only when no row carries the tag.
  ADD_FAILURE() << "no row";
}

}  // namespace
}  // namespace qen::test
