// View commands: binding to event names, running events on targets with parameters, state
// and attribute actions, shared-attribute resets, conditions, and their failures.
#include "UI/CViewCommand.h"

#include <unistd.h>

#include "../Core/CQueuedEventBridge.h"
#include "Core/CApplication.h"
#include "ViewTestSupport.h"

namespace qen::test {
namespace {

/// Records the parameters of every "probe" it receives ("name=value;" in key order) and then
/// adds "touched" to the map; "release" releases the object named by the parameter "name".
class CParamProbe : public CObject {
 public:
  // Factory registered under "test:probe" by the fixture, so markup can create probes.
  static CObject* create() { return new CParamProbe; }
  // Base handlers are registered first, then the two test events.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("probe", &_onProbe);
    handlers.regEvent("release", &_onRelease);
  }
  // Appends one "key=value;" string per call, in the parameters' iteration order. It then writes
  // "touched" into the parameters it was given, so a test can see whether a handler's changes leak
  // to the next target.
  static CErrorCode _onProbe(CObject* object, CEventParams& params) {
    std::string text;
    for (auto it = params.begin(); it != params.end(); ++it)
      text += CRecorder::text(it.key()) + "=" + CRecorder::text(it.value().getString()) + ";";
    static_cast<CParamProbe*>(object)->seen.push_back(text);
    params["touched"] = 1;
    return {};
  }
  static CErrorCode _onRelease(CObject* object, CEventParams& params) {
    // The name is looked up from the probe itself; a name that matches nothing is ignored and the
    // event still succeeds.
    if (CObject* victim = object->findObject(params["name"].getString())) victim->release();
    return {};
  }

  // One entry per "probe" event received, in arrival order.
  std::vector<std::string> seen;
};

class ViewCommands : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // Registered before any build so that "test:probe" nodes in buildView can be created.
    addCreator("test:probe", &CParamProbe::create, &CParamProbe::registerHandlers);
  }
  /// Builds a root view "main" with a view "v" holding the children, beside two probes and two
  /// parameter objects; v has a state "on" and an opacity state "fade" of one second.
  void buildView(std::vector<markup::Node> children) {
    // These two states are appended to every view built here: "on" sets the colour state "On", and
    // "fade" takes the opacity to 0.5 over one second.
    children.push_back(state("s-on", "on", {{"state-attrs", "color-state"}, {"color-state", "On"}}));
    children.push_back(state("s-fade", "fade", {{"state-attrs", "opacity"}, {"opacity", "0.5"}, {"duration", "1"}}));
    // "params" holds two param-data children and a popup-tag attribute, and all three show up as
    // event parameters: "x" from a, "name" from b and "popup-tag=menu" from the object.
    // "bad-params" holds a plain object child, which the error test expects to be refused.
    build({node("test:probe", "p1"), node("test:probe", "p2"),
           node("core:object", "params", {{"popup-tag", "menu"}},
                {node("ui:param-data", "a", {{"attr", "x"}, {"value", "1"}}),
                 node("ui:param-data", "b", {{"attr", "name"}, {"value", "knob"}})}),
           node("core:object", "bad-params", {}, {node("core:object", "c", {{"attr", "x"}, {"value", "1"}})}),
           rootView("main", 400, 300, {},
                    {view("v", {{"placement", "overlay"}, {"has-view-states", "true"}, {"opacity", "1"}},
                          std::move(children))})});
    v = get("main.v");
    ASSERT_TRUE(v);
  }
  // Returns a copy of the named probe's record; the cast assumes the object really is a
  // CParamProbe.
  std::vector<std::string> seen(const char* probe) const {
    return static_cast<CParamProbe*>(root->findObject(probe))->seen;
  }
  // Runs the commands bound to eventName on v; nullptr means the caller forwards no parameters.
  CErrorCode run(const char* eventName, CEventParams* params = nullptr) { return v->runCommand(eventName, params); }

  CTestView* v = nullptr;
};

// Each target gets its own copy of the parameters: p2 sees no "touched" even though p1's handler
// added it. The keys come out in the order name, popup-tag, x.
TEST_F(ViewCommands, AnEventRunsOnEveryTargetWithFreshParameters) {
  buildView({command("c", "go", {{"run-event", "probe"}, {"run-event-target", "p1 p2"}, {"run-event-params", "params"}})});
  ASSERT_FALSE(run("go"));
  const std::vector<std::string> expected = {"name=knob;popup-tag=menu;x=1;"};
  EXPECT_EQ(seen("p1"), expected);
  EXPECT_EQ(seen("p2"), expected) << "the first target's changes to its parameters do not reach the second";
}

TEST_F(ViewCommands, AMissingTargetIsLoggedAndTheNextOneRuns) {
  // The target list is split on whitespace, so the double space yields no empty name and the
  // missing target gives exactly one log line.
  buildView({command("c", "go", {{"run-event", "probe"}, {"run-event-target", "nowhere  p2"}})});
  ASSERT_FALSE(run("go"));
  // The log line names the missing target, the command's event and the path of the view.
  EXPECT_EQ(logged(), std::vector<std::string>{"Target not found: 'nowhere' (command go) // main.v"});
  EXPECT_EQ(seen("p2").size(), 1u);
}

TEST_F(ViewCommands, AnEmptyTargetListRunsNothingAndLogsNothing) {
  buildView({command("c", "go", {{"run-event", "probe"}})});
  ASSERT_FALSE(run("go"));
  EXPECT_TRUE(logged().empty());
  EXPECT_TRUE(seen("p1").empty());
}

// The parameter object is checked before any target is resolved, so "nowhere" is never logged. The
// error also stops the run, so command d, bound to the same event, never toggles "later".
TEST_F(ViewCommands, AParameterObjectWithAnotherChildFailsEvenWithoutTarget) {
  buildView({command("c", "go", {{"run-event", "probe"}, {"run-event-target", "nowhere"}, {"run-event-params", "bad-params"}}),
             command("d", "go", {{"toggle-attr", "later"}})});
  CErrorCode err = run("go");
  EXPECT_NE(lines(err).find("Unexpected tag 'core:object', expected <param>."), std::string::npos) << lines(err);
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(v->getIntAttribute("later"), 0) << "the first error ends the run";
}

TEST_F(ViewCommands, AFailingEventEndsTheRunWithTheViewsLocation) {
  buildView({command("c", "go", {{"run-event", "no-such-event"}, {"run-event-target", "p1"}})});
  // The error carries three lines: the message first and, last, a source location from
  // CViewBaseState that ends with the view's path.
  const std::vector<std::string> got = errorLines(run("go"));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "Unknown event 'no-such-event'.");
  EXPECT_EQ(got[2].rfind("Sources/UI/CViewBaseState( ", 0), 0u) << got[2];
  EXPECT_NE(got[2].find(") // main.v"), std::string::npos) << got[2];
}

TEST_F(ViewCommands, ForwardedParametersReplaceThoseOfTheParameterObject) {
  buildView({command("c", "go",
                     {{"run-event", "probe"}, {"run-event-target", "p1"}, {"run-event-params", "params"},
                      {"run-event-forward-params", "x y"}})});
  // Only names listed in run-event-forward-params are copied from the caller: x = 9 replaces the
  // parameter object's 1, y is absent so nothing is added, and z is not listed so it never
  // arrives.
  CEventParams params;
  params["x"] = 9;
  params["z"] = 0;
  ASSERT_FALSE(run("go", &params));
  EXPECT_EQ(seen("p1"), std::vector<std::string>{"name=knob;popup-tag=menu;x=9;"});
  // With no caller parameters, the parameter object's x = 1 is used again.
  ASSERT_FALSE(run("go"));
  EXPECT_EQ(seen("p1").back(), "name=knob;popup-tag=menu;x=1;") << "nothing to forward without parameters";
}

TEST_F(ViewCommands, ABridgedEventIsPostedToTheTargetsBridge) {
  buildView({command("c", "go", {{"run-event", "probe"}, {"run-event-target", "p1"}, {"is-run-event-bridged", "true"}})});
  CQueuedEventBridge bridge;
  // The probe's bridge is a local object, so it is detached again at the end of the test.
  root->findObject("p1")->setOwnEventBridge(&bridge);
  // A bridged event is queued on the target's bridge instead of being handled, so the probe
  // records nothing and one event is pending.
  ASSERT_FALSE(run("go"));
  EXPECT_TRUE(seen("p1").empty());
  EXPECT_EQ(bridge.getPendingCount(), 1);
  root->findObject("p1")->setOwnEventBridge(nullptr);
}

TEST_F(ViewCommands, ConditionsHoldOnlyWhileNoTransitionRuns) {
  buildView({command("c1", "tick", {{"condition-state-set", "fade"}, {"toggle-attr", "when-set"}}),
             command("c2", "tick", {{"condition-state-unset", "on"}, {"toggle-attr", "when-unset"}}),
             command("c3", "tick", {{"toggle-attr", "always"}})});
  // Setting "fade" starts its one-second opacity transition; while it runs, both conditional
  // commands are skipped and only c3 toggles.
  ASSERT_FALSE(v->setState("fade", false));
  ASSERT_TRUE(v->isTransitionRunning());
  ASSERT_FALSE(run("tick"));
  EXPECT_EQ(v->getIntAttribute("when-set"), 0);
  EXPECT_EQ(v->getIntAttribute("when-unset"), 0);
  EXPECT_EQ(v->getIntAttribute("always"), 1);

  // At time 2 the fade has ended. With fade set and on unset, both conditions hold and each
  // toggles its attribute from 0 to 1.
  CTestView::Now = 2;
  ASSERT_FALSE(render());
  ASSERT_FALSE(v->isTransitionRunning());
  ASSERT_FALSE(run("tick"));
  EXPECT_EQ(v->getIntAttribute("when-set"), 1);
  EXPECT_EQ(v->getIntAttribute("when-unset"), 1);

  // Once "on" is set and rendered, c2's condition fails so when-unset stays 1, while c1 runs again
  // and toggles when-set back to 0.
  ASSERT_FALSE(v->setState("on", true));
  CTestView::Now = 3;
  ASSERT_FALSE(render());
  ASSERT_FALSE(run("tick"));
  EXPECT_EQ(v->getIntAttribute("when-unset"), 1) << "the state is set now";
  EXPECT_EQ(v->getIntAttribute("when-set"), 0);
}

TEST_F(ViewCommands, StateActionsChangeTheStatesOfTheStateTarget) {
  // Within one command the actions run set, then unset, then toggle: a and b are set, b is unset
  // again and c is toggled on. The "." target is the view itself.
  buildView({command("c1", "go", {{"set-state", "a b"}, {"unset-state", "b"}, {"toggle-state", "c"}, {"state-target", "."}}),
             command("c2", "go", {{"set-state", "d"}, {"state-target", "p1"}})});
  ASSERT_FALSE(run("go"));
  EXPECT_TRUE(v->isStateSet("a"));
  EXPECT_FALSE(v->isStateSet("b"));
  EXPECT_TRUE(v->isStateSet("c"));
  // c2's target p1 is not a view, so it is skipped without a log line, and its "d" never reaches
  // v.
  EXPECT_FALSE(v->isStateSet("d")) << "a state target that is not a view is skipped";
  EXPECT_TRUE(logged().empty());
}

TEST_F(ViewCommands, ToggleAttrOnAMissingAttributeSetsOneThenZero) {
  // The first toggle of an attribute that does not exist creates it as an Int with value 1, on v
  // and on the p1 target alike; the second toggle gives 0.
  buildView({command("c1", "go", {{"toggle-attr", "flag"}}),
             command("c2", "go", {{"toggle-attr", "flag"}, {"toggle-attr-target", "p1"}})});
  ASSERT_FALSE(run("go"));
  EXPECT_EQ(v->getIntAttribute("flag"), 1);
  EXPECT_EQ(root->findObject("p1")->getIntAttribute("flag"), 1);
  ASSERT_FALSE(run("go"));
  EXPECT_EQ(v->getIntAttribute("flag"), 0);
  EXPECT_EQ(v->findAttribute("flag")->getType(), CAttribute::Int);
}

TEST_F(ViewCommands, SetAttrRunsTheHandlerOfTheTargetOrOfTheView) {
  buildView({command("c1", "go", {{"set-attr", "label"}, {"set-attr-value", "hi"}, {"set-attr-target", "p1"}}),
             command("c2", "go", {{"set-attr", "opacity"}, {"set-attr-value", "25%"}, {"set-attr-target", "nowhere"}})});
  ASSERT_FALSE(run("go"));
  EXPECT_EQ(attr("p1", "label"), "hi");
  EXPECT_DOUBLE_EQ(v->getOpacity(), 0.25) << "the view's own handler ran";
}

TEST_F(ViewCommands, ResetSharedAttrWritesTheDefaultToTheStore) {
  // The process id in the key keeps parallel test processes from sharing the stored value.
  const std::string key = std::string("view-command-reset-") + std::to_string(::getpid());
  buildView({node("core:shared-attribute", "shared",
                  {{"attribute", "value"}, {"data-name", key}, {"def-value", "7"}}),
             command("c", "go", {{"reset-shared-attr", ".shared"}}), command("d", "other", {{"reset-shared-attr", "nowhere"}})});
  auto* shared = static_cast<CSharedAttribute*>(v->findObject(".shared"));
  // The stored value is moved away from the default first, so the reset has something to undo.
  ASSERT_FALSE(shared->setValue("3"));
  ASSERT_FALSE(run("go"));
  CObject* reader = nullptr;
  // A fresh reader with the same data-name reads the stored value only after init, showing that
  // the reset reached the store and not only the original object.
  ASSERT_FALSE(root->addChild(reader, "core:shared-attribute", "reader", false));
  ASSERT_FALSE(reader->setAttribute("attribute", "value", false));
  ASSERT_FALSE(reader->setAttribute("data-name", key.c_str(), false));
  ASSERT_FALSE(reader->init());
  EXPECT_EQ(attr("reader", "value"), "7");
  EXPECT_FALSE(run("other")) << "a missing shared attribute is skipped";
}

TEST_F(ViewCommands, AnEventWithoutCommandsRunsNothing) {
  buildView({});
  EXPECT_FALSE(run("nothing-bound"));
  // The root view has no state data because only v sets has-view-states, yet running an event on
  // it still succeeds.
  EXPECT_FALSE(get("main")->runCommand("go", nullptr)) << "a view without state data";
}

TEST_F(ViewCommands, ReleasedCommandsAreUnbound) {
  buildView({command("c1", "go", {{"toggle-attr", "one"}}), command("c2", "go", {{"toggle-attr", "two"}})});
  // Commands are bound through v's state data, which has-view-states creates.
  ASSERT_TRUE(v->getStateData());
  // Releasing c1 unbinds it at once, so only c2 toggles on the next run.
  root->findObject("main.v.c1")->release();
  ASSERT_FALSE(run("go"));
  EXPECT_EQ(v->getIntAttribute("one"), 0);
  EXPECT_EQ(v->getIntAttribute("two"), 1);
  CObject* c2 = root->findObject("main.v.c2");
  // c2 is rebound in name to "other" before release. Release still removes it from "go", where it
  // was bound, and the now empty "go" entry is dropped from the map.
  ASSERT_FALSE(c2->setAttribute("on-event", "other", true));
  c2->release();
  EXPECT_EQ(v->getStateData()->commandsByEvent.find("go"), v->getStateData()->commandsByEvent.end())
      << "unbound from the event it was bound to, whatever its on-event says now";
  EXPECT_FALSE(run("go"));
}

TEST_F(ViewCommands, ACommandReleasedByAnEarlierOneDoesNotRun) {
  // The victim object's one parameter names c2, so c1's release event, run through p1, releases c2
  // in the middle of the run. The run then skips c2 instead of reaching a released command, and
  // "two" stays 0.
  buildView({node("core:object", "victim", {}, {node("ui:param-data", "n", {{"attr", "name"}, {"value", "main.v.c2"}})}),
             command("c1", "go", {{"run-event", "release"}, {"run-event-target", "p1"}, {"run-event-params", "main.v.victim"}}),
             command("c2", "go", {{"toggle-attr", "two"}})});
  ASSERT_FALSE(run("go"));
  EXPECT_EQ(root->findObject("main.v.c2"), nullptr);
  EXPECT_EQ(v->getIntAttribute("two"), 0);
}

TEST_F(ViewCommands, ACommandMustBeTheChildOfAView) {
  // Loading fails when a command's parent is a plain object rather than a view.
  CErrorCode err = load({node("core:object", "holder", {}, {command("c", "go", {{"toggle-attr", "x"}})})});
  EXPECT_NE(lines(err).find("Parent object is not a view."), std::string::npos) << lines(err);
}

TEST(ViewCommandCreators, TheModuleCreatesViewStatesAndCommandsByTheirTags) {
  struct Case {
    const char* tag;
    bool (*isRightClass)(CObject*);
  } cases[] = {{"ui:view-command", [](CObject* o) { return dynamic_cast<CViewCommand*>(o) != nullptr; }},
               {"ui:view-state", [](CObject* o) { return dynamic_cast<CViewState*>(o) != nullptr; }}};
  // Each tag is searched in the creator table, which ends at the first row with no create
  // function. If a tag appeared twice, the last row would win.
  for (const auto& test : cases) {
    const CApplication::CCreatorRow* found = nullptr;
    for (const auto* row = CApplication::Creators; row->create; ++row)
      if (std::string(row->tag) == test.tag) found = row;
    ASSERT_TRUE(found) << test.tag;
    // Both classes are expected to use the base handler registration.
    EXPECT_EQ(found->registerHandlers, &CObject::registerHandlers) << test.tag;
    // The object from create() is owned here and deleted after its class is checked.
    CObject* made = found->create();
    EXPECT_TRUE(test.isRightClass(made)) << test.tag;
    delete made;
  }
}

}  // namespace
}  // namespace qen::test
