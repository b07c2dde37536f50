// Hosts of interface parameters: slot binding by name, the overall active state, the host
// view's disabled state, and the reports direct and slot hosts receive.
#include "ParamBindingTestSupport.h"

namespace qen::test {
namespace {

// The fixture makes the window "win" that every view host's "window" attribute names, and the
// bridges "b" and "empty" that the tests bind to.
class CUIParamUpdateHandlerTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    make(ui, "test:recorder", "win");
    bridge("b", "plugin.multi");
    bridge("empty", "plugin.nothing");
  }
  /// A view host (a root view) with the given slots and attributes.
  CViewParamHost* viewHost(const char* slots, Attrs more = {}) {
    // The slots come as one string of names. Extra attributes are appended after these defaults.
    Attrs attrs = {{"is-root-view", "true"}, {"window", "^win"}, {"width", "10"}, {"height", "10"}, {"slots", slots}};
    attrs.insert(attrs.end(), more.begin(), more.end());
    return host<CViewParamHost>("v", attrs, "test:view-host");
  }
};

// Before binding, the host is inactive and reports nothing. Binding reports "activity 1" and then
// a whole update of slot 0. The slot's "ui-param-ready" event fires once.
TEST_F(CUIParamUpdateHandlerTest, ASlotHostSeesItsParameterBindThenTheFirstValue) {
  CViewParamHost* v = viewHost(".ui-param-a");
  CErrorCode err = v->checkUIParamActivity();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_TRUE(v->take().empty()) << "inactive from the start";
  EXPECT_TRUE(v->getIsDisabled()) << "an unbound required slot disables the view";
  EXPECT_EQ(v->getUIParam(0), nullptr);
  CEventTally* ready = tally(v, "none");
  ready->listenObject("ui.v.ui-param-a", "ui-param-ready", "count");
  CUIParam* p = param(v, "ui-param-a", {{"bridge", "^^b"}});
  EXPECT_EQ(v->take(), (std::vector<std::string>{"activity 1", "handle 0 0 0"}));
  EXPECT_EQ(ready->seen.size(), 1u);
  EXPECT_EQ(v->getUIParam(0), p);
  EXPECT_FALSE(v->getIsDisabled());
  p->setRealValue(1, CSubDouble(3));
  // A write to element 1 reaches the slot host twice, just as it reaches a direct host twice in
  // OffsetsCountFromTheParametersElement.
  EXPECT_EQ(v->take(), (std::vector<std::string>{"handle 0 1 1", "handle 0 1 1"}));
}

// From the cases: by default an unbound slot leaves the host inactive and disabled.
// "keep-enabled-unbound" keeps it enabled though still inactive. "ignore-unbound" counts it as
// active and enabled, but "is-disabled" still disables it.
TEST_F(CUIParamUpdateHandlerTest, UnboundSlotsDisableTheViewUnlessTheOptionsSayOtherwise) {
  struct Case {
    Attrs attrs;
    bool active;
    bool disabled;
  } cases[] = {
      {{}, false, true},
      {{{"keep-enabled-unbound", "true"}}, false, false},
      {{{"ignore-unbound", "true"}}, true, false},
      {{{"is-disabled", "true"}, {"ignore-unbound", "true"}}, true, true},
  };
  for (const Case& c : cases) {
    CViewParamHost* v = viewHost(".ui-param-a", c.attrs);
    CErrorCode err = v->checkUIParamActivity();
    EXPECT_FALSE(err) << lines(err);
    EXPECT_EQ(v->getIsUIParamActive(), c.active);
    EXPECT_EQ(v->getIsDisabled(), c.disabled);
    v->release();
  }
}

TEST_F(CUIParamUpdateHandlerTest, AnInactiveRequiredParameterSilencesTheHostUntilItIsActiveAgain) {
  CViewParamHost* v = viewHost(".ui-param-a");
  CUIParam* p = param(v, "ui-param-a", {{"bridge", "^^b"}});
  v->take();
  // Moving the bound parameter to a bridge with no storage makes it inactive, and the host reports
  // "activity 0" and becomes disabled.
  CErrorCode err = p->setAttribute("bridge", "^^empty", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(v->take(), std::vector<std::string>{"activity 0"});
  EXPECT_TRUE(v->getIsDisabled());
  // While the required parameter is inactive, even a group change gives no report.
  groupChange(p, "1");
  EXPECT_TRUE(v->take().empty());
  // Going back to an active bridge reports "activity 1" and then a whole update, as on the first
  // binding.
  err = p->setAttribute("bridge", "^^b", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(v->take(), (std::vector<std::string>{"activity 1", "handle 0 0 0"}));
}

TEST_F(CUIParamUpdateHandlerTest, AViewThatIsDisabledStaysDisabled) {
  CViewParamHost* v = viewHost(".ui-param-a", {{"is-disabled", "true"}});
  param(v, "ui-param-a", {{"bridge", "^^b"}});
  EXPECT_TRUE(v->getIsUIParamActive());
  EXPECT_TRUE(v->getIsDisabled());
}

// Slot numbers follow the order of the "slots" string, not the order of binding, so "ui-param-b"
// is slot 1 even though it was bound first.
TEST_F(CUIParamUpdateHandlerTest, SlotsAreNumberedInOrderAndUpdatesCarryTheirNumber) {
  CViewParamHost* v = viewHost(".ui-param-a .ui-param-b");
  CUIParam* second = param(v, "ui-param-b", {{"bridge", "^^b"}});
  v->take();
  EXPECT_EQ(v->getUIParam(1), nullptr) << "slot 0 is still unbound";
  CUIParam* first = param(v, "ui-param-a", {{"bridge", "^^b"}});
  EXPECT_EQ(v->getUIParam(0), first);
  EXPECT_EQ(v->getUIParam(1), second);
  EXPECT_EQ(v->getUIParam(2), nullptr);
  v->take();
  groupChange(second, "1");
  // The report carries slot 1 and the whole-parameter form "0 0".
  EXPECT_EQ(v->take(), std::vector<std::string>{"handle 1 0 0"});
  param(v, "other", {{"bridge", "^^b"}});
  EXPECT_EQ(v->take(), std::vector<std::string>{}) << "a parameter of no slot gives no report";
}

// A direct host gets both a taken "param-change" and a group change, in the order they happened.
TEST_F(CUIParamUpdateHandlerTest, ADirectHostGetsEveryReport) {
  CObjectParamHost* h = host("h");
  CUIParam* p = param(h, "p", {{"bridge", "^^b"}});
  h->take();
  CEventParams params;
  params[CString("group")] = 0;
  params[CString("element-offset")] = 3;
  params[CString("element-count")] = 1;
  CErrorCode err = p->runEvent("param-change", params);
  EXPECT_FALSE(err) << lines(err);
  groupChange(p, "2");
  EXPECT_EQ(h->take(), (std::vector<std::string>{"update p 3 1", "update p 0 0"}));
}

}  // namespace
}  // namespace qen::test
