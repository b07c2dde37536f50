// The value range: numeric limits, limits from interface parameters, its events and the
// mapping of normalised positions.
#include "ParamBindingTestSupport.h"
#include "UI/CMinMax.h"

namespace qen::test {
namespace {

// Three bridges supply limit parameters: "lo" and "hi" have values, and "empty" is bound to a
// parameter name the tests treat as having no data. A tally counts "min-max-update" events from
// "ui.range".
class CMinMaxTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("test:min-max", &CMinMax::create, &CMinMax::registerHandlers);
    bridge("lo", "plugin.multi");
    bridge("hi", "plugin.single");
    bridge("empty", "plugin.nothing");
    updates = make<CEventTally>(ui, "test:tally", "updates");
    updates->listenObject("ui.range", "min-max-update", "count");
  }
  /// The range "ui.range" with the attributes.
  CMinMax* range(const Attrs& attrs = {}) {
    CEventParams params = paramsOf(attrs);
    CMinMax* made = nullptr;
    // Each call creates a child named "range", so a test making several must release the previous
    // one first.
    CErrorCode err = ui->createChild(made, "test:min-max", "range", false, &params);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  static void setLimit(CMinMax* r, bool isMin, double value) {
    CAttribute attribute;
    attribute = value;
    // The limits are set through the attribute handlers themselves, the path markup would take.
    CErrorCode err = isMin ? r->attrMin(attribute) : r->attrMax(attribute);
    EXPECT_FALSE(err) << lines(err);
  }

  CEventTally* updates = nullptr;
};

TEST_F(CMinMaxTest, OnlyARealChangeOfALimitIsAnnounced) {
  CMinMax* r = range();
  // The minimum already starts at 0, so setting 0 again is no change and nothing is announced.
  setLimit(r, true, 0.0);
  EXPECT_TRUE(updates->seen.empty());
  // Even a change as small as 1e-12 counts.
  setLimit(r, true, 1e-12);
  EXPECT_EQ(updates->seen.size(), 1u);
  setLimit(r, false, 10);
  EXPECT_EQ(updates->seen.size(), 2u);
  EXPECT_DOUBLE_EQ(r->getMin(), 1e-12);
  EXPECT_DOUBLE_EQ(r->getMax(), 10);
}

TEST_F(CMinMaxTest, PositionsMapOntoTheRange) {
  struct Case {
    Attrs attrs;
    double position;
    double value;
  } cases[] = {
      {{{"scale-power", "1"}}, 0.5, 5},   {{{"scale-power", "2"}}, 0.25, 5},  {{}, 0.25, 2.5},
      {{{"scale-power", "0"}}, 0.25, 2.5}, {{{"scale-power", "x"}}, 0.25, 2.5},
  };
  for (const Case& c : cases) {
    CMinMax* r = range(c.attrs);
    setLimit(r, false, 10);
    EXPECT_NEAR(r->getValueAtNormalizedPos(c.position), c.value, 1e-12);
    // Released so that the next case can reuse the name "range".
    r->release();
  }
  CMinMax* log = range({{"is-log", "true"}, {"scale-power", "1"}});
  setLimit(log, true, 1);
  setLimit(log, false, 100);
  // On a log scale from 1 to 100 the midpoint is the geometric mean, 10.
  EXPECT_NEAR(log->getValueAtNormalizedPos(0.5), 10, 1e-9);
}

TEST_F(CMinMaxTest, TwoLimitParametersGiveTheRangeAndInactiveOnesZero) {
  CMinMax* r = range({{"scale-power", "1"}});
  param(r, "ui-param-min", {{"bridge", "^^lo"}});
  CUIParam* hi = param(r, "ui-param-max", {{"bridge", "^^hi"}});
  EXPECT_DOUBLE_EQ(r->getMin(), 10);
  // The minimum 10 sits above the maximum 5, and the range keeps them as the parameters give them.
  EXPECT_DOUBLE_EQ(r->getMax(), 5);
  EXPECT_TRUE(r->isActive());
  updates->seen.clear();
  // Rebinding the maximum to an empty parameter sends one update and leaves the range at 0 and 0,
  // inactive.
  CErrorCode err = hi->setAttribute("bridge", "^^empty", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(updates->seen.size(), 1u);
  EXPECT_DOUBLE_EQ(r->getMin(), 0);
  EXPECT_DOUBLE_EQ(r->getMax(), 0);
  EXPECT_FALSE(r->isActive());
  // Binding back restores both limits.
  err = hi->setAttribute("bridge", "^^hi", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_DOUBLE_EQ(r->getMin(), 10);
  EXPECT_DOUBLE_EQ(r->getMax(), 5);
}

TEST_F(CMinMaxTest, ALoneMinimumParameterLeavesTheNumbers) {
  CMinMax* r = range();
  setLimit(r, false, 7);
  CUIParam* lo = param(r, "ui-param-min", {{"bridge", "^^lo"}});
  // With only a minimum parameter, its value of 50 leaves the numeric limits 0 and 7 as they were.
  lo->setRealValue(0, CSubDouble(50));
  EXPECT_DOUBLE_EQ(r->getMin(), 0);
  EXPECT_DOUBLE_EQ(r->getMax(), 7);
}

TEST_F(CMinMaxTest, ARangeParameterGivesItsWholeDisplayRange) {
  CMinMax* r = range();
  CEventTally* ready = make<CEventTally>(ui, "test:tally", "ready");
  // The tally listens on "ui.other" before that range exists, so the creation below is the only
  // source of its event.
  ready->listenObject("ui.other", "min-max-ready", "count");
  param(r, "ui-param-param-min-max", {{"bridge", "^^lo"}});
  EXPECT_DOUBLE_EQ(r->getMin(), 0);
  EXPECT_DOUBLE_EQ(r->getMax(), 100);
  CEventParams params;
  CMinMax* other = nullptr;
  ASSERT_FALSE(ui->createChild(other, "test:min-max", "other", false, &params));
  // Creating the second range yields exactly one "min-max-ready".
  EXPECT_EQ(ready->seen.size(), 1u);
}

}  // namespace
}  // namespace qen::test
