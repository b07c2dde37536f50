// Linked knobs and the multichange view: which names link, Ctrl pressed and released during a
// drag, resets and inverse drags of the linked knobs, the wheel with Ctrl, and Alt at the
// press, which shows the groups' values above the knob and changes every active group.
#include <cmath>

#include "KnobTestSupport.h"

namespace qen::test {
namespace {

class KnobLinks : public KnobFixture {
 protected:
  /// Knobs "k1" (linked to "^k2" and more) and "k2".
  void buildLinked(Attributes more = {}, bool radial = false) {
    // k1 sits at x 20 and k2 at x 130, both at y 90; more is added to k1's attributes, and radial
    // selects the radial drag mode.
    buildKnobs({knobView("k1", 20, 90, with({{"linked-knob", "^k2"}}, more)), knobView("k2", 130, 90)}, radial);
  }
  // A radius of 0 puts the point at the knob's centre, whatever the angle.
  CPoint centre(const std::string& view) const { return polar(knob(view), 0, 0); }
  static CEventParams dbl(CEventParams params = {}) {
    // Marks the press as the second click of a double click.
    params["is-double-click"] = 1;
    return params;
  }
};

TEST_F(KnobLinks, NamesThatLeadBackToTheKnobLinkNothing) {
  // A name pointing back to k1, blanks, an empty string and a repeated self name all leave no
  // linked knob.
  for (const char* names : {"^k1", "   ", "", "^k1 ^k1"}) {
    buildKnobs({knobView("k1", 20, 90, {{"linked-knob", names}}), knobView("k2", 130, 90)});
    // Links are built at the first hover, so with no pointer move the update is called directly.
    knob("k1")->updateLinkedKnob();
    EXPECT_EQ(knob("k1")->getLinkedKnobCount(), 0) << "'" << names << "'";
  }
  buildKnobs({knobView("k1", 20, 90, {{"linked-knob", "^k1 ^k2 ^k3"}}), knobView("k2", 130, 90)});
  const CPoint c = centre("k1");
  ok(move(c.x, c.y));
  // Of "^k1 ^k2 ^k3", the self name is dropped and the other two are counted, although no "k3"
  // exists.
  EXPECT_EQ(knob("k1")->getLinkedKnobCount(), 2) << "built at the first hover; a missing one is skipped when used";
}

TEST_F(KnobLinks, CtrlDuringALeftDragStartsAndStopsTheLinkedKnobAtThePointer) {
  buildLinked();
  const CPoint c = centre("k1");
  // Values start at 0.25 and each 10 pixels up adds 0.05, so the move to -10 gives 0.30.
  ok(move(c.x, c.y));
  ok(press(c.x, c.y));
  ok(move(c.x, c.y - 10));
  EXPECT_NEAR(value("k1"), 0.30, 1e-9);
  EXPECT_DOUBLE_EQ(value("k2"), 0.25) << "not linked without Ctrl";
  // The move that brings Ctrl starts the linked drag; k2 takes the same 0.05 step as k1 and reads
  // 0.30.
  ok(move(c.x, c.y - 20, mods(true)));
  EXPECT_TRUE(knob("k1")->getIsLinkedDrag());
  EXPECT_NEAR(value("k1"), 0.35, 1e-9);
  EXPECT_NEAR(value("k2"), 0.30, 1e-9) << "from the point where Ctrl came";
  // Letting go of Ctrl mid-drag stops k2's drag at once; k1 goes on to 0.40 while k2 stays at
  // 0.30.
  ok(move(c.x, c.y - 30));
  EXPECT_FALSE(knob("k1")->getIsLinkedDrag());
  EXPECT_FALSE(controller("k2")->getIsDragging()) << "stopped";
  EXPECT_NEAR(value("k1"), 0.40, 1e-9) << "this knob keeps dragging";
  EXPECT_NEAR(value("k2"), 0.30, 1e-9);
  ok(release(c.x, c.y - 30));
  EXPECT_FALSE(controller("k1")->getIsDragging());
}

TEST_F(KnobLinks, ADoubleClickWithCtrlOrTheRightButtonResetsTheLinkedKnobs) {
  struct Case {
    int button;
    bool ctrl;
    double linked;
  } cases[] = {{'L', false, 0.8}, {'L', true, 0.5}, {'R', false, 0.5}};
  for (const Case& c : cases) {
    buildLinked();
    setValue(0.8, "k1");
    setValue(0.8, "k2");
    const CPoint p = centre("k1");
    ok(move(p.x, p.y));
    ok(press(p.x, p.y, c.button, dbl(mods(c.ctrl))));
    ok(release(p.x, p.y, c.button, mods(c.ctrl)));
    EXPECT_DOUBLE_EQ(value("k1"), 0.5) << char(c.button) << c.ctrl;
    EXPECT_DOUBLE_EQ(value("k2"), c.linked) << char(c.button) << c.ctrl;
  }
}

TEST_F(KnobLinks, ARightDragWithCtrlDragsTheLinkedKnobsTheOtherWay) {
  struct Case {
    const char* inversed;
    bool ctrl;
    double linked;  // after 10 pixels up
  } cases[] = {{"false", false, 0.30}, {"false", true, 0.20}, {"true", false, 0.20}, {"true", true, 0.30}};
  for (const Case& c : cases) {
    buildLinked({{"is-link-inversed", c.inversed}});
    const CPoint p = centre("k1");
    ok(move(p.x, p.y));
    ok(press(p.x, p.y, 'R', mods(c.ctrl)));
    EXPECT_TRUE(knob("k1")->getIsLinkedDrag()) << "the right button always links";
    ok(move(p.x, p.y - 10, mods(c.ctrl)));
    EXPECT_NEAR(value("k1"), 0.30, 1e-9);
    EXPECT_NEAR(value("k2"), c.linked, 1e-9) << c.inversed << " " << c.ctrl;
    // Switching Ctrl inverts the linked drag, which starts again from this point.
    ok(move(p.x, p.y - 20, mods(!c.ctrl)));
    EXPECT_NEAR(value("k1"), 0.35, 1e-9);
    EXPECT_NEAR(value("k2"), c.linked + (c.linked > 0.25 ? -0.05 : 0.05), 1e-9) << c.inversed << " " << c.ctrl;
    // Releasing the right button also ends k2's linked drag.
    ok(release(p.x, p.y - 20, 'R'));
    EXPECT_FALSE(controller("k2")->getIsDragging());
  }
}

TEST_F(KnobLinks, TheWheelWithCtrlStepsTheLinkedKnobsAtThisKnobsElement) {
  buildLinked();
  const CPoint c = centre("k1");
  ok(move(c.x, c.y));
  // One wheel step up adds 0.2 to k1 only, so 0.25 becomes 0.45.
  ok(wheel(c, 1));
  EXPECT_NEAR(value("k1"), 0.45, 1e-9);
  EXPECT_DOUBLE_EQ(value("k2"), 0.25);
  // With Ctrl, one step down moves both knobs by -0.2: k1 from 0.45 to 0.25 and k2 from 0.25 to
  // 0.05.
  ok(wheel(c, -1, mods(true)));
  EXPECT_NEAR(value("k1"), 0.25, 1e-9);
  EXPECT_NEAR(value("k2"), 0.05, 1e-9);
}

TEST_F(KnobLinks, ALinkedRadialDragFollowsTheLeadersPointer) {
  buildLinked({}, true);
  const CPoint p = polar(knob("k1"), 25, 90);
  ok(move(p.x, p.y));
  // Pressing with Ctrl at radius 25 and angle 90 sets k1 to about 0.507 and also puts k2 in radial
  // mode.
  ok(press(p.x, p.y, 'L', mods(true)));
  EXPECT_NEAR(value("k1"), 0.507, 1e-3);
  EXPECT_EQ(knob("k2")->getDragMode(), CKnob::DragRadial);
  const CPoint q = polar(knob("k1"), 25, 0);
  // Both knobs read 0.859 after the move to angle 0, because k2 uses k1's pointer coordinates
  // rather than a point around its own centre.
  ok(move(q.x, q.y, mods(true)));
  EXPECT_NEAR(value("k1"), 0.859, 1e-3);
  EXPECT_NEAR(value("k2"), 0.859, 1e-3) << "the same event coordinates";
  ok(release(q.x, q.y));
}

/// A knob on the bridge "ui.b" in three groups and its multichange view "mc" of width m.
class KnobMultiChange : public KnobFixture {
 protected:
  void buildMulti(int knobX = 80, int mcWidth = 100, bool showLabels = true, bool radial = false) {
    // The knob's parameter goes through bridge "ui.b", and the multichange view "mc" sits inside
    // the knob view at opacity 0 until its "show" state sets the opacity to 1.
    markup::Node uiParam = node("ui:ui-param", "ui-param", {{"bridge", "ui.b"}});
    markup::Node view = knobView("knob", knobX, 90,
                                 {{"knob-multichange", "ui.main.knob.mc"}, {"active-audio-groups", "ui.groups"}}, sevenTitles(),
                                 &uiParam);
    view.children.push_back(node("ui:view", "mc",
                                 overlayAt(0, 76, mcWidth, 30, {{"has-view-states", "true"}, {"is-click-through", "true"}, {"multichange-item-tag", "mc-item"},
                                                               {"color", "Items"}, {"opacity", "0.0"}}),
                                 {state("show-state", "show", {{"state-attrs", "opacity"}, {"opacity", "1.0"}}),
                                  node("ui:view", "items", overlayAt(0, 0, mcWidth, 30, {{"is-click-through", "true"}}))}));
    // Groups A, B and C make up the list of active audio groups, and "mc-item" is the template
    // each child of "items" is built from.
    buildKnobs({std::move(view)}, radial, showLabels,
               {node("ui:param-bridge", "b"), node("ui:value-list-manual", "groups", {},
                                                   {paragraphNode("A;1"), paragraphNode("B;2"), paragraphNode("C;3")}),
                runtimeTemplate("mc-item", node("ui:view", "", {{"placement", "inline"}, {"width", "30"}, {"height", "10"}, {"is-click-through", "true"}}))});
    // On a range of 0 to 100, group 0 holds 20 and groups 1 and 2 hold 40 and 60.
    describe(get<CParamBridge>("ui.b"), 1, "shared::lin", 0, 100, {20}, {{40}, {60}});
    ok(controller()->setAttribute("active-audio-groups", "ui.groups", true));
    loop.pump();
  }
  CView* mc() const { return get<CView>("ui.main.knob.mc"); }
  CView* items() const { return get<CView>("ui.main.knob.mc.items"); }
  CValueList* groups() const { return get<CValueList>("ui.groups"); }
  std::vector<double> groupValuesOf(int count) const {
    std::vector<double> out;
    // Rounds to six decimals so that exact comparisons hold despite floating-point error.
    for (int g = 0; g < count; ++g) out.push_back(std::round(groupValues(get<CParamBridge>("ui.b"), g)[0] * 1e6) / 1e6);
    return out;
  }
  std::vector<std::string> itemTexts() const {
    std::vector<std::string> out;
    const auto& childs = items()->getChilds();
    for (int i = 0; i < childs.getItemCount(); ++i)
      out.push_back(str(childs[i]->getStringAttribute("group-name")) + "=" + str(childs[i]->getStringAttribute("value")));
    return out;
  }
};

TEST_F(KnobMultiChange, AltAtThePressShowsTheGroupsAboveTheKnobAndChangesThemAll) {
  buildMulti();
  ASSERT_FALSE(knob()->getIsDisabled());
  const CPoint c = polar(knob(), 0, 0);
  ok(move(c.x, c.y));
  // mods(false, true) means Alt without Ctrl at the press, which opens the multichange view.
  ok(press(c.x, c.y, 'L', mods(false, true)));
  EXPECT_TRUE(knob()->getIsMultiChangeShown());
  EXPECT_TRUE(controller()->getIsMultiChange());
  EXPECT_TRUE(mc()->isStateSet(CString("show")));
  EXPECT_EQ(itemTexts(), (std::vector<std::string>{"A=20.00", "B=40.00", "C=60.00"}));
  const CRectangle& area = mc()->getViewArea()->getTotalArea();
  // The knob is 70 wide, so a view 100 wide on a knob at x 80 starts at 80 + (70 - 100) / 2 = 65.
  EXPECT_DOUBLE_EQ(area.x, 80 + (70 - 100) / 2.0) << "centred on the knob";
  EXPECT_DOUBLE_EQ(area.y, 90 - 62) << "above the labels";
  // Moving 20 pixels up on a range of 0 to 100 adds 10 to each active group, so 20, 40 and 60
  // become 30, 50 and 70.
  ok(move(c.x, c.y - 20, mods(false, true)));
  EXPECT_EQ(groupValuesOf(3), (std::vector<double>{30, 50, 70})) << "every active group by the same amount";
  EXPECT_EQ(itemTexts(), (std::vector<std::string>{"A=30.00", "B=50.00", "C=70.00"}));
  ok(release(c.x, c.y - 20));
  EXPECT_FALSE(knob()->getIsMultiChangeShown());
  EXPECT_FALSE(controller()->getIsMultiChange());
  EXPECT_FALSE(mc()->isStateSet(CString("show")));
  // Without Alt only the current group changes.
  ok(press(c.x, c.y));
  ok(move(c.x, c.y - 20));
  ok(release(c.x, c.y - 20));
  EXPECT_EQ(groupValuesOf(3), (std::vector<double>{40, 50, 70}));
}

TEST_F(KnobMultiChange, TheViewHangsHigherWithLabelsAndScalesWithTheInterface) {
  struct Case {
    double scale;
    bool labels;
    double above;
  } cases[] = {{1.0, true, 62}, {1.0, false, 50}, {1.25, true, 77.5}, {1.25, false, 62.5}};
  for (const Case& c : cases) {
    CScopedInterfaceScale scoped(c.scale);
    buildMulti(80, 100, c.labels);
    const CPoint p = polar(knob(), 0, 0);
    ok(move(p.x, p.y));
    ok(press(p.x, p.y, 'L', mods(false, true)));
    const double knobTop = knob()->getViewArea()->getTotalArea().y;
    EXPECT_NEAR(knobTop - mc()->getViewArea()->getTotalArea().y, c.above, 0.5) << c.scale << " " << c.labels;
    ok(release(p.x, p.y));
  }
}

TEST_F(KnobMultiChange, TheViewStaysWithinTheWindowsWidthAndTheRightLimitWins) {
  struct Case {
    int knobX, width;
    double left;  // in the window
  } cases[] = {{80, 100, 65}, {0, 100, 0}, {160, 100, 140}, {80, 300, 240 - 300}};
  for (const Case& c : cases) {
    buildMulti(c.knobX, c.width);
    const CPoint p = polar(knob(), 0, 0);
    ok(move(p.x, p.y));
    ok(press(p.x, p.y, 'L', mods(false, true)));
    EXPECT_DOUBLE_EQ(mc()->getViewArea()->getTotalArea().x, c.left) << c.knobX << " " << c.width;
    ok(release(p.x, p.y));
  }
}

TEST_F(KnobMultiChange, ItemsFollowTheNumberOfActiveGroups) {
  buildMulti();
  const CPoint c = polar(knob(), 0, 0);
  ok(move(c.x, c.y));
  ok(press(c.x, c.y, 'L', mods(false, true)));
  ASSERT_EQ(items()->getChilds().getItemCount(), 3);
  const CObject* first = items()->getChilds()[0];
  CStructArray<CString, 32> one;
  // Leaves only group B active while the drag is under way.
  one.add(CString("B;2"));
  ok(groups()->setValues(one));
  // The next Alt move applies the list change, and its 2 pixels add 1 to B, so 40 becomes 41.
  ok(move(c.x, c.y - 2, mods(false, true)));
  for (int i = 0; i < 3; ++i) pumpAfter(0.02);
  ASSERT_EQ(items()->getChilds().getItemCount(), 1) << "the last two released";
  // The first item object is kept and now shows B, while the two extra items are released.
  EXPECT_EQ(items()->getChilds()[0].get(), first) << "the first one kept";
  EXPECT_EQ(itemTexts(), (std::vector<std::string>{"B=41.00"})) << "moved with the drag";
  ok(release(c.x, c.y - 2));
}

TEST_F(KnobMultiChange, ARadialDragWithAltSetsEveryGroupAtThePress) {
  buildMulti(80, 100, true, true);
  const CPoint p = polar(knob(), 25, 90);
  ok(move(p.x, p.y));
  ok(press(p.x, p.y, 'L', mods(false, true)));
  ASSERT_EQ(knob()->getDragMode(), CKnob::DragRadial);
  // A radial press sets the value at once, so group 0 lands near 50.7.
  const double v = groupValuesOf(1)[0];
  EXPECT_NEAR(v, 50.7, 0.1);
  const std::vector<double> all = groupValuesOf(3);
  // The other groups keep their offsets of 20 and 40 above group 0.
  EXPECT_NEAR(all[1], v + 20, 1e-6);
  EXPECT_NEAR(all[2], v + 40, 1e-6);
  ok(release(p.x, p.y));
}

}  // namespace
}  // namespace qen::test
