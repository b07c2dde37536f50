// The input layer of views: the input flags, the registered events, the commands the pointer
// events run, the state "hover", and giving up the window's focus.
#include "UI/CViewBaseCtlEvents.h"

#include "ViewTestSupport.h"

namespace qen::test {
namespace {

// Fixture for input events, with a helper for events whose handlers take parameters.
class ViewInput : public ViewFixture {
 protected:
  // Sends the event with one parameter, x = 3, for the events registered with parameters.
  CErrorCode runOn(CTestView* view, const char* event) {
    CEventParams params;
    params["x"] = 3;
    return view->runEvent(event, params);
  }
};

// The command runs only while hover is unset and toggles "entered". So "entered" equal to 1 proves
// the commands ran before hover was set.
TEST_F(ViewInput, EnteringRunsTheCommandsThenSetsHoverAndLeavingUnsetsIt) {
  build({rootView("main", 100, 100, {},
                  {view("v", {{"color-state", "Base"}},
                        {state("s", "hover", {{"state-attrs", "color-state"}, {"color-state", "Hover"}}),
                         command("c", "mouse-enter", {{"condition-state-unset", "hover"}, {"toggle-attr", "entered"}})})})});
  CTestView* v = get("main.v");
  // Fixes the clock before the render, so the transitions started while building can end.
  CTestView::Now = 1;
  ASSERT_FALSE(render());  // ends the transitions of building
  ASSERT_FALSE(v->runEvent("mouse-enter"));
  EXPECT_EQ(v->getIntAttribute("entered"), 1) << "the commands run before hover is set";
  EXPECT_TRUE(v->isStateSet("hover"));
  ASSERT_FALSE(v->runEvent("mouse-exit"));
  EXPECT_FALSE(v->isStateSet("hover"));
}

// The command sends an unknown event, so onMouseEnter fails with four lines. The third comes from
// the state layer and the fourth from the input layer, which names the view's path.
TEST_F(ViewInput, AFailingEnterCommandLeavesHoverUnsetAndAddsTwoLocations) {
  build({rootView("main", 100, 100, {},
                  {view("v", {{"has-view-states", "true"}},
                        {command("c", "mouse-enter", {{"run-event", "no-such-event"}, {"run-event-target", "."}})})})});
  CTestView* v = get("main.v");
  const std::vector<std::string> got = errorLines(v->onMouseEnter());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "Unknown event 'no-such-event'.");
  EXPECT_EQ(got[2].rfind("Sources/UI/CViewBaseState( ", 0), 0u) << got[2];
  EXPECT_EQ(got[3].rfind("Sources/UI/CViewBaseCtlEvents( ", 0), 0u) << got[3];
  EXPECT_NE(got[3].find(") // main.v"), std::string::npos) << got[3];
  // The failure returns before hover is set.
  EXPECT_FALSE(v->isStateSet("hover"));

  // Going through runEvent adds two more lines, the static handler's and the object model's. The
  // static one carries no object path, so it has no "//".
  const std::vector<std::string> viaEvent = errorLines(v->runEvent("mouse-enter"));
  ASSERT_EQ(viaEvent.size(), 6u) << "the static handler and the object model add theirs";
  EXPECT_EQ(viaEvent[4].rfind("Sources/UI/CViewBaseCtlEvents( ", 0), 0u) << viaEvent[4];
  EXPECT_EQ(viaEvent[4].find("//"), std::string::npos) << "the static handler names no object: " << viaEvent[4];
}

// A view without "has-view-states" still runs its mouse-enter commands. A bare view with neither
// commands nor states accepts enter and exit and still has no state data.
TEST_F(ViewInput, AViewWithoutStatesStillRunsItsEnterCommands) {
  build({rootView("main", 100, 100, {}, {view("v", {}, {command("c", "mouse-enter", {{"toggle-attr", "entered"}})}),
                                           view("bare")})});
  EXPECT_FALSE(get("main.v")->runEvent("mouse-enter"));
  EXPECT_EQ(get("main.v")->getIntAttribute("entered"), 1);
  EXPECT_FALSE(get("main.bare")->runEvent("mouse-enter"));
  EXPECT_FALSE(get("main.bare")->runEvent("mouse-exit"));
  EXPECT_EQ(get("main.bare")->getStateData(), nullptr);
}

// Five events are sent with parameters and set an attribute to "ran". The two cancel events are
// sent without parameters and toggle an attribute, so one run gives 1.
TEST_F(ViewInput, PressesReleasesCancelsAndMovesRunTheirCommands) {
  const char* withParams[] = {"mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r", "mouse-move"};
  const char* without[] = {"mouse-cancel", "mouse-cancel-r"};
  std::vector<markup::Node> commands;
  for (const char* event : withParams)
    commands.push_back(command(std::string("on-") + event, event,
                               {{"set-attr", std::string("got-") + event}, {"set-attr-value", "ran"}}));
  for (const char* event : without) commands.push_back(command(std::string("on-") + event, event, {{"toggle-attr", event}}));
  build({rootView("main", 100, 100, {}, {view("v", {}, std::move(commands))})});
  CTestView* v = get("main.v");
  for (const char* event : without) {
    ASSERT_FALSE(v->runEvent(event)) << event;
    EXPECT_EQ(v->getIntAttribute(event), 1) << event;
  }
  for (const char* event : withParams) {
    ASSERT_FALSE(runOn(v, event)) << event;
    EXPECT_EQ(attr("main.v", (std::string("got-") + event).c_str()), "ran") << event;
  }
}

// The command passes the x parameter on to the recorder's ping-params event. The recorder keeps
// one entry per call.
TEST_F(ViewInput, PointerEventsForwardTheirParametersToCommands) {
  build({node("test:recorder", "rec"),
         rootView("main", 100, 100, {},
                  {view("v", {},
                        {command("c", "mouse-release",
                                 {{"run-event", "ping-params"}, {"run-event-target", "rec"}, {"run-event-forward-params", "x"}})})})});
  ASSERT_FALSE(runOn(get("main.v"), "mouse-release"));
  auto* recorder = static_cast<CRecorder*>(root->findObject("rec"));
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"ping-params:1"});
}

// These events are registered, yet a plain view runs none of their commands: each toggled
// attribute stays 0.
TEST_F(ViewInput, EventsWithoutBaseBehaviourDoNothing) {
  const char* events[] = {"blur", "focus", "key-press", "key-release", "mouse-top-exit",
                          "mouse-wheel", "mouse-xbutton-press", "mouse-xbutton-release"};
  std::vector<markup::Node> commands;
  for (const char* event : events) commands.push_back(command(std::string("on-") + event, event, {{"toggle-attr", event}}));
  build({rootView("main", 100, 100, {}, {view("v", {}, std::move(commands))})});
  CTestView* v = get("main.v");
  for (const char* event : events) {
    EXPECT_FALSE(runOn(v, event)) << event;
    EXPECT_EQ(v->getIntAttribute(event), 0) << event << ": only controls react";
  }
}

// Four flags are set in mark-up for one view and none for the other. Afterwards only
// is-click-through follows setAttribute; is-intercepting, set later, is not picked up.
TEST_F(ViewInput, InputFlagsAreReadAtInitAndOnlyClickThroughFollowsChanges) {
  build({rootView("main", 100, 100, {},
                  {view("plain"),
                   view("flagged", {{"is-click-through", "true"},
                                    {"is-focusable", "true"},
                                    {"is-intercepting-allow-childs", "true"},
                                    {"is-intercepting-hover-other", "true"}})})});
  CTestView* plain = get("main.plain");
  CTestView* flagged = get("main.flagged");
  EXPECT_FALSE(plain->getIsClickThrough()) << "a view whose mark-up lacks it is not click-through";
  EXPECT_FALSE(plain->getIsFocusable());
  EXPECT_TRUE(flagged->getIsClickThrough());
  EXPECT_TRUE(flagged->getIsFocusable());
  EXPECT_FALSE(flagged->getIsIntercepting());
  EXPECT_TRUE(flagged->getIsInterceptingAllowChilds());
  EXPECT_TRUE(flagged->getIsInterceptingHoverOther());

  ASSERT_FALSE(flagged->setAttribute("is-click-through", "false", true));
  EXPECT_FALSE(flagged->getIsClickThrough());
  ASSERT_FALSE(plain->setAttribute("is-click-through", "true", true));
  EXPECT_TRUE(plain->getIsClickThrough());
  ASSERT_FALSE(plain->setAttribute("is-intercepting", "true", true));
  EXPECT_FALSE(plain->getIsIntercepting()) << "read once, at init";
}

// The first root has a window, which does not know focus-lost, so the error text shows the call
// reached it. The second root is declared without a window, and resetFocus returns no error.
TEST_F(ViewInput, ResetFocusRunsFocusLostOnTheWindow) {
  build({rootView("main", 100, 100, {}, {view("v")}), rootView("alone", 100, 100, {{"window", "no-window"}}, {view("w")})});
  CErrorCode err = get("main.v")->resetFocus();
  EXPECT_NE(lines(err).find("Unknown event 'focus-lost'."), std::string::npos) << "it reached the window: " << lines(err);
  EXPECT_FALSE(get("alone.w")->resetFocus()) << "no window, nothing to do";
}

// Counts what the layers register: 32 attribute setters and 21 events. Of the events, mouse-press
// takes parameters while mouse-enter and timer do not.
TEST_F(ViewInput, TheLayersRegisterTheirAttributesAndEvents) {
  CObjectHandlers handlers;
  CTestView::registerHandlers(handlers);
  EXPECT_EQ(handlers.setters.count, 32) << "31 placement attributes and is-click-through";
  for (const char* event : {"set-state", "timer", "unset-state", "blur", "focus", "key-press", "key-release",
                            "mouse-cancel", "mouse-cancel-r", "mouse-enter", "mouse-exit", "mouse-top-exit",
                            "mouse-move", "mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r",
                            "mouse-wheel", "mouse-xbutton-press", "mouse-xbutton-release", "release-child-bridged"})
    EXPECT_NE(handlers.events.find(event), handlers.events.end()) << event;
  EXPECT_EQ(handlers.events.count, 21);
  EXPECT_TRUE(handlers.events["mouse-press"].takesParams);
  EXPECT_FALSE(handlers.events["mouse-enter"].takesParams);
  EXPECT_FALSE(handlers.events["timer"].takesParams);
}

}  // namespace
}  // namespace qen::test
