// View states and their transitions: state objects, merging the set states into the view's
// attributes, eased transitions of opacity, width and height, cross-fades between looks, and
// the commands of "state-ready" when transitions end.
#include "UI/CViewBaseState.h"

#include "ViewTestSupport.h"

namespace qen::test {
namespace {

/// A view of the state tests: an overlay with view states, whose "state-ready" commands ping its
/// own recorder ".rec".
markup::Node stateful(std::string name, Attributes attributes, std::vector<markup::Node> children) {
  // The recorder and command are appended after the caller's children, so every stateful view
  // holds its own ".rec" and a "state-ready" command that pings it; readyCount therefore counts
  // the view's ready runs.
  children.push_back(node("test:recorder", "rec"));
  children.push_back(command("ready", "state-ready", {{"run-event", "ping"}, {"run-event-target", ".rec"}}));
  // The "has-view-states" flag is what gives a view its state data: "plain" in the fixture lacks
  // it, and its getStateData stays null.
  return view(std::move(name), with({{"placement", "overlay"}, {"height", "20"}, {"has-view-states", "true"}}, attributes),
              std::move(children));
}

// The fixture builds window "main" (400×300) with four views: "plain" without state data, "look"
// whose states change only its look, "size" whose states move width or opacity over one second,
// and "percent" whose opacity is written as a percentage.
class ViewStates : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // The "size" view starts at width "compact" and opacity 1; each of its states has duration 1,
    // so its transitions run over one second of CTestView::Now, from 0 to 1.
    build({rootView("main", 400, 300, {},
                    {view("plain", {{"placement", "overlay"}}),
                     stateful("look", {},
                              {state("s1", "active", {{"state-attrs", "color-state"}, {"color-state", "Active"}}),
                               state("s2", "hover", {{"state-attrs", "color-state"}, {"color-state", "Hover"}}),
                               state("s3", "solo", {{"state-attrs", "color-state"}, {"color-state", "/Solo"}}),
                               state("s4", "pushed",
                                     {{"state-attrs", "image-set-range inner-border"},
                                      {"image-set-range", "Pushed"},
                                      {"inner-border", "3 B4 *LT1 *RB-1"}})}),
                     stateful("size", {{"width", "compact"}, {"opacity", "1"}},
                              {state("s1", "wide", {{"state-attrs", "width"}, {"width", "22"}, {"duration", "1"}}),
                               state("s2", "faded", {{"state-attrs", "opacity"}, {"opacity", "0.2"}, {"duration", "1"}}),
                               state("s3", "half", {{"state-attrs", "opacity"}, {"opacity", "50%"}, {"duration", "1"}})}),
                     stateful("percent", {{"opacity", "100%"}},
                              {state("s1", "half", {{"state-attrs", "opacity"}, {"opacity", "50%"}, {"duration", "1"}})})})});
    // Both views are needed by most tests; the ASSERT stops SetUp when either was not built.
    look = get("main.look");
    size = get("main.size");
    ASSERT_TRUE(look && size);
    // Building a view can already run "state-ready", so the recorders are emptied here and each
    // test counts only the runs its own calls cause.
    forgetReadyCalls(look);
    forgetReadyCalls(size);
    forgetReadyCalls(get("main.percent"));
  }
  /// Forgets the "state-ready" runs of building the view.
  static void forgetReadyCalls(CTestView* view) { static_cast<CRecorder*>(view->findObject(".rec"))->calls.clear(); }
  /// How often the view ran "state-ready" since it was built.
  static int readyCount(CTestView* view) { return int(static_cast<CRecorder*>(view->findObject(".rec"))->calls.size()); }
  /// Moves the clock and sends one frame's "render"; expects success.
  void frameAt(double time) {
    // Transitions read this clock, so setting it before render decides how far each running
    // transition has moved in that frame.
    CTestView::Now = time;
    CErrorCode err = render();
    EXPECT_FALSE(err) << lines(err);
  }
  // A non-fatal check, so a test goes on after a failed call and prints the error's lines.
  static void expectOk(CErrorCode err) { EXPECT_FALSE(err) << lines(err); }

  // Set by SetUp from the built tree; null until then.
  CTestView* look = nullptr;
  CTestView* size = nullptr;
};

// Without "has-view-states", setting and toggling are accepted without error, yet no state is
// stored.
TEST_F(ViewStates, AViewWithoutStateDataIgnoresStates) {
  CTestView* plain = get("main.plain");
  expectOk(plain->setState("hover", false));
  expectOk(plain->toggleState("hover", false));
  EXPECT_EQ(plain->getStateData(), nullptr);
  EXPECT_FALSE(plain->isStateSet("hover"));
}

// The colour states of the set states are joined in the order of the names: "Active" and "Hover"
// give "ActiveHover".
TEST_F(ViewStates, ColourStatesAddUpAndASlashReplaces) {
  expectOk(look->setState("active hover", true));
  EXPECT_EQ(str(look->getStateData()->morphTransition.pending.colorState), "ActiveHover");
  EXPECT_EQ(str(look->getStateData()->morphTransition.pending.stateNames), "active hover");
  // "solo" is added to the set states, but its "/Solo" starts with a slash, so it replaces the
  // joined value instead of extending it to "ActiveHoverSolo".
  expectOk(look->setState("solo", true));
  EXPECT_EQ(str(look->getStateData()->morphTransition.pending.colorState), "Solo");
}

// A name without a matching state object is still kept in the set names and in the pending state
// names.
TEST_F(ViewStates, AStateWithoutObjectStillChangesTheStateNames) {
  expectOk(look->setState("unknown", false));
  EXPECT_TRUE(look->isStateSet("unknown"));
  EXPECT_EQ(str(look->getStateData()->morphTransition.pending.stateNames), "unknown");
}

// A state's other attributes go through the view's own handlers; here the state's inner-border
// value gives left 4, top 4, right 2 and bottom 3.
TEST_F(ViewStates, OtherAttributesAreSetWithTheirHandlersAndReturnWithTheState) {
  // Set after the state object was registered, so this "1" is not the value that unsetting the
  // state brings back.
  expectOk(look->setAttribute("inner-border", "1", true));
  expectOk(look->setState("pushed", false));
  CViewArea* area = look->getViewArea();
  EXPECT_EQ(area->getValue(CViewArea::innerBorderLeft), 4);
  EXPECT_EQ(area->getValue(CViewArea::innerBorderTop), 4);
  EXPECT_EQ(area->getValue(CViewArea::innerBorderRight), 2);
  EXPECT_EQ(area->getValue(CViewArea::innerBorderBottom), 3);
  EXPECT_EQ(str(look->getStateData()->morphTransition.pending.imageSetRange), "Pushed");
  // Unsetting restores the value taken at registration, 0, not the "1" set afterwards.
  expectOk(look->unsetState("pushed", false));
  EXPECT_EQ(area->getValue(CViewArea::innerBorderLeft), 0) << "the view's own value when the state was registered";
}

// Both events take a space-separated list of names from the "state" parameter, so one event can
// set or unset several states.
TEST_F(ViewStates, TheStateEventsTakeTheNamesFromTheParameterState) {
  CEventParams params;
  params["state"] = "active hover";
  expectOk(look->runEvent("set-state", params));
  EXPECT_TRUE(look->isStateSet("active"));
  EXPECT_TRUE(look->isStateSet("hover"));
  params["state"] = "hover";
  expectOk(look->runEvent("unset-state", params));
  EXPECT_TRUE(look->isStateSet("active"));
  EXPECT_FALSE(look->isStateSet("hover"));
}

// Toggling a list of names sets every name on each call rather than flipping them; only a single
// name is turned off when it is already set.
TEST_F(ViewStates, TogglingTwoNamesSetsBothEveryTime) {
  expectOk(look->toggleState("active hover", false));
  expectOk(look->toggleState("active hover", false));
  EXPECT_TRUE(look->isStateSet("active"));
  EXPECT_TRUE(look->isStateSet("hover"));
  expectOk(look->toggleState("active", false));
  EXPECT_FALSE(look->isStateSet("active"));
}

// "compact" counts as width 0, so the transition runs from 0 to 22: half way through the second,
// at 0.5, the width is 11 and the view area's sizeX follows; at 1.5, past the duration, it is 22,
// finished, and ready has run once.
TEST_F(ViewStates, WidthFromCompactAnimatesFromZero) {
  expectOk(size->setState("wide", false));
  EXPECT_EQ(size->getViewArea()->getValue(CViewArea::sizeX), 0);
  frameAt(0.5);
  EXPECT_DOUBLE_EQ(size->getDoubleAttribute("width"), 11);
  EXPECT_EQ(size->getViewArea()->getValue(CViewArea::sizeX), 11);
  frameAt(1.5);
  EXPECT_DOUBLE_EQ(size->getDoubleAttribute("width"), 22);
  EXPECT_TRUE(size->getStateData()->simpleTransitions.width.isFinished);
  EXPECT_EQ(readyCount(size), 1);
}

// At 0.5 the width has reached 11; setting "faded" restarts the width transition from there at
// 0.5, so at 1.0 it is half way again: 11 + (22 − 11) × 0.5 = 16.5.
TEST_F(ViewStates, ARestartedTransitionContinuesFromTheValueReached) {
  expectOk(size->setState("wide", false));
  frameAt(0.5);
  expectOk(size->setState("faded", false));
  frameAt(1.0);
  EXPECT_DOUBLE_EQ(size->getDoubleAttribute("width"), 16.5) << "from 11 towards 22 again, half way";
}

// From 1 to 0.2 the eased midpoint is 1 − 0.8 × 0.5 = 0.6, the same half way as a growing
// transition.
TEST_F(ViewStates, ShrinkingTransitionsAreEasedLikeGrowingOnes) {
  expectOk(size->setState("faded", false));
  EXPECT_DOUBLE_EQ(size->getOpacity(), 1);
  frameAt(0.5);
  EXPECT_DOUBLE_EQ(size->getOpacity(), 0.6);
  frameAt(2);
  EXPECT_DOUBLE_EQ(size->getOpacity(), 0.2);
}

// From 100% to 50%: at a quarter of the duration the value has moved only 7.3223 of the 50 points,
// so the easing starts slowly, and at half the duration it is exactly half way, 75%.
TEST_F(ViewStates, PercentageTransitionsWriteFourDecimalsAndAPercentSign) {
  CTestView* percent = get("main.percent");
  expectOk(percent->setState("half", false));
  EXPECT_EQ(attr("main.percent", "opacity"), "100.0000%");
  frameAt(0.25);
  EXPECT_EQ(attr("main.percent", "opacity"), "92.6777%");
  frameAt(0.5);
  EXPECT_EQ(attr("main.percent", "opacity"), "75.0000%");
  // getOpacity gives the percentage as a fraction: 75% reads as 0.75.
  EXPECT_DOUBLE_EQ(percent->getOpacity(), 0.75);
  frameAt(1.5);
  EXPECT_EQ(attr("main.percent", "opacity"), "50.0000%");
}

// From the plain "1" to "50%" the units differ, so no interpolation runs: the end value is written
// at once and the transition counts as finished.
TEST_F(ViewStates, ValuesOfDifferentUnitsTakeTheEndValueAtOnce) {
  // A second window "w2" is built next to "main", with a view of its own for this case.
  build({rootView("w2", 100, 100, {},
                  {stateful("u", {{"opacity", "1"}},
                            {state("s", "half", {{"state-attrs", "opacity"}, {"opacity", "50%"}, {"duration", "1"}})})})});
  CTestView* units = get("w2.u");
  forgetReadyCalls(units);
  expectOk(units->setState("half", false));
  EXPECT_EQ(attr("w2.u", "opacity"), "50.0000%");
  EXPECT_DOUBLE_EQ(units->getOpacity(), 0.5);
  EXPECT_TRUE(units->getStateData()->simpleTransitions.opacity.isFinished);
  EXPECT_FALSE(units->isTransitionRunning());
  EXPECT_EQ(readyCount(units), 1) << "no transition runs, so the state is ready during the call";
}

// An immediate change writes the end value during the call, but "state-ready" waits for the next
// render; once it has run, the view stops listening to render, so a later frame adds no second
// run.
TEST_F(ViewStates, AnImmediateChangeTakesTheEndValueAndIsReadyAtTheNextRender) {
  expectOk(size->setState("faded", true));
  EXPECT_DOUBLE_EQ(size->getOpacity(), 0.2);
  EXPECT_EQ(readyCount(size), 0);
  frameAt(0.02);
  EXPECT_EQ(readyCount(size), 1);
  EXPECT_TRUE(size->getStateData()->simpleTransitions.opacity.isFinished);
  frameAt(0.04);
  EXPECT_EQ(readyCount(size), 1) << "the view no longer listens to render";
}

// The look's states set no "morph-duration", so the morph has duration zero: the source already
// shows "Active" after the call, yet isMorphing stays true until the next render clears it and
// runs ready once.
TEST_F(ViewStates, AMorphOfDurationZeroIsReadyOnceAtTheNextRender) {
  expectOk(look->setState("active", false));
  const auto& morph = look->getStateData()->morphTransition;
  EXPECT_EQ(str(morph.source.colorState), "Active") << "the morph ended in the call";
  EXPECT_TRUE(look->getStateData()->isMorphing);
  EXPECT_EQ(readyCount(look), 0);
  frameAt(0.02);
  EXPECT_FALSE(look->getStateData()->isMorphing);
  EXPECT_EQ(readyCount(look), 1);
  frameAt(0.04);
  EXPECT_EQ(readyCount(look), 1);

  // The set names are unchanged, so no morph starts and ready runs inside the call, bringing the
  // count to 2.
  expectOk(look->setState("active", false));
  EXPECT_EQ(readyCount(look), 2) << "the same state names again: no morph, ready during the call";
}

// Traced: the source starts at "Base"; setting "a" makes "A" the target, and at 0.5 the one-second
// morph is half done; setting "b" meanwhile only changes the pending look.
TEST_F(ViewStates, AMorphEndsEarlyAndMovesOnToThePendingLook) {
  build({rootView("w2", 100, 100, {},
                  {stateful("m", {{"color-state", "Base"}},
                            {state("s1", "a", {{"state-attrs", "color-state"}, {"color-state", "/A"}, {"morph-duration", "1"}}),
                             state("s2", "b", {{"state-attrs", "color-state"}, {"color-state", "/B"}, {"morph-duration", "1"}})})})});
  CTestView* m = get("w2.m");
  const auto& morph = m->getStateData()->morphTransition;
  EXPECT_EQ(str(morph.source.colorState), "Base");
  expectOk(m->setState("a", false));
  EXPECT_EQ(str(morph.target.colorState), "A");
  frameAt(0.5);
  EXPECT_DOUBLE_EQ(morph.progress, 0.5);
  expectOk(m->setState("b", false));
  EXPECT_EQ(str(morph.target.colorState), "A") << "a running morph goes on";
  EXPECT_EQ(str(morph.pending.colorState), "B");
  // At 0.99 the progress is above 0.95, so the morph toward "A" ends: "A" becomes the source, the
  // pending "B" the target, and the new morph starts at progress 0.
  frameAt(0.99);
  EXPECT_EQ(str(morph.source.colorState), "A") << "past 95 % the morph ends";
  EXPECT_EQ(str(morph.target.colorState), "B");
  EXPECT_EQ(morph.progress, 0);
  // Both frames come well after the morph toward "B" has run its second, so by 2.6 it has ended,
  // with "B" as the source.
  frameAt(2.5);
  frameAt(2.6);
  EXPECT_FALSE(m->getStateData()->isMorphing);
  EXPECT_EQ(str(morph.source.colorState), "B");
}

// View "f" has no recorder; its "state-ready" command runs only while "active" is set and asks for
// an event that does not exist. View "g" has a running width transition, so the window keeps
// rendering.
TEST_F(ViewStates, AFailingStateReadyIsReportedOnceAndLaterFramesRun) {
  build({rootView("w2", 100, 100, {},
                  {view("f", {{"placement", "overlay"}, {"color-state", "Base"}},
                        {state("s", "active", {{"state-attrs", "color-state"}, {"color-state", "/A"}}),
                         command("bad", "state-ready",
                                 {{"condition-state-set", "active"}, {"run-event", "no-such-event"}, {"run-event-target", "."}})}),
                   stateful("g", {{"width", "0"}},
                            {state("s", "wide", {{"state-attrs", "width"}, {"width", "10"}, {"duration", "1"}})})})});
  CTestView* g = get("w2.g");
  expectOk(get("w2.f")->setState("active", false));
  expectOk(g->setState("wide", false));
  // The error of this frame is expected, so render is called here directly rather than through
  // frameAt, which would count it as a failure.
  CTestView::Now = 0.5;
  CErrorCode err = render();
  EXPECT_NE(lines(err).find("Unknown event 'no-such-event'."), std::string::npos) << lines(err);
  // These frames must succeed: the failed command is reported once, not again in every frame.
  frameAt(0.6);
  frameAt(0.7);
  // From 0 to 10 over one second, a width above 7 at 0.7 shows that the transition kept advancing
  // after the failure.
  EXPECT_GT(g->getDoubleAttribute("width"), 7) << "the window's frames go on";
}

// Each case loads a view "bad" with one faulty state object and looks for the expected message
// among the error's lines.
TEST_F(ViewStates, StateObjectsMustBeValid) {
  struct Case {
    markup::Node child;
    const char* message;
  } cases[] = {
      {state("s", "x", {}), "The state-attrs attribute is empty in w2.bad.s"},
      {state("s", "x", {{"state-attrs", "width duration"}}), "Reserved attribute name specified in state-attrs in w2.bad.s"},
      {node("ui:view-state", "s", {{"state-attrs", "width"}}), "State name is empty."},
  };
  for (auto& test : cases) {
    CErrorCode err = load({rootView("w2", 100, 100, {}, {view("bad", {}, {test.child})})});
    EXPECT_NE(lines(err).find(test.message), std::string::npos) << lines(err);
    // A failed load can leave "w2" in the tree; it is released before the next case loads a window
    // of the same name.
    if (CObject* w2 = root->findObject("w2")) w2->release();
  }
  // A state object whose parent is a plain object, not a view, fails too.
  CErrorCode err = load({node("core:object", "holder", {}, {state("s", "x", {{"state-attrs", "width"}})})});
  EXPECT_NE(lines(err).find("Parent object is not a view."), std::string::npos) << lines(err);
}

// Here the view is built by hand, step by step, so that a state can be set between the view's
// initAttrs and its initChilds.
TEST_F(ViewStates, StatesSetBeforeTheViewIsBuiltApplyAtItsInitChilds) {
  CObject* object = nullptr;
  // addChild returns an error code, false on success, and hands the new object out through its
  // first argument.
  ASSERT_FALSE(root->findObject("main")->addChild(object, "test:view", "late", false));
  auto* late = static_cast<CTestView*>(object);
  expectOk(late->setAttribute("has-view-states", "true", false));
  expectOk(late->init());
  expectOk(late->initAttrs());
  CObject* stateObject = nullptr;
  ASSERT_FALSE(late->addChild(stateObject, "ui:view-state", "s", false));
  expectOk(stateObject->setAttribute("state-name", "wide", false));
  expectOk(stateObject->setAttribute("state-attrs", "width", false));
  expectOk(stateObject->setAttribute("width", "22", false));
  expectOk(stateObject->init());
  expectOk(stateObject->initAttrs());
  expectOk(stateObject->initChilds());
  // The change is immediate, so no render is needed, yet the width stays 0 until the view's
  // initChilds applies the states.
  expectOk(late->setState("wide", true));
  EXPECT_EQ(late->getDoubleAttribute("width"), 0) << "not applied before the view's initChilds";
  expectOk(late->initChilds());
  EXPECT_DOUBLE_EQ(late->getDoubleAttribute("width"), 22);
}

// Releasing "s1" drops the colour state of "active", so "active hover" gives "Hover" alone.
TEST_F(ViewStates, AReleasedStateObjectNoLongerApplies) {
  root->findObject("main.look.s1")->release();
  expectOk(look->setState("active hover", true));
  EXPECT_EQ(str(look->getStateData()->morphTransition.pending.colorState), "Hover");
}

}  // namespace
}  // namespace qen::test
