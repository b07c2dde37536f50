// The scroller bar's optional interface parameters ".ui-param-offset" and ".ui-param-ratio":
// every notified change is written to them, a replacing change of them moves the scrolled view,
// the echo of the bar's own writes is ignored, and only an inactive bound parameter disables
// the bar.
#include "ParamBindingTestSupport.h"
#include "UI/CViewArea.h"
#include "UI/CViewState.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CScrollerBar.h"

namespace qen::test {
namespace {

class ScrollerBarParams : public ParamBindingFixture {
 protected:
  // Registers a creator for each tag before any child of that tag is made. It defines the two
  // plug-in parameters with the defaults 10 and 40, which reach the scrolled view as offset 0.1
  // and ratio 0.4 once both are bound. It also adds a bridge to "plugin.nothing", which nothing
  // defines, so a parameter bound through it stays inactive.
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:view-state", &CViewState::create, &CObject::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    define("plugin.offset", named(floatInfo("plugin.offset", "10"), "Offset"));
    define("plugin.ratio", named(floatInfo("plugin.ratio", "40"), "Ratio"));
    bridge("offset-bridge", "plugin.offset");
    bridge("ratio-bridge", "plugin.ratio");
    bridge("empty", "plugin.nothing");
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    child(ui, "ui:window-shared-data", "window-shared-data", {});
    child(ui, "core:object", "palette", {});  // the root view's palette object; no colours are drawn
    CView* main = child<CView>(ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "420"}, {"height", "200"}});
    list = child<CView>(main, "ui:view", "list",
                        {{"placement", "overlay"}, {"width", "400"}, {"height", "150"}, {"is-scrollable", "true"}});
    // The list, 400 by 150, is the scrolled view: the picture names it through "^", and the bar
    // fills the picture, so after the delayed layout the bar is 400 pixels long, 100% of the
    // list's width.
    CView* picture = child<CView>(list, "ui:view", "scroller-h",
                                  {{"placement", "scroller-h"}, {"scrolled-view", "^"}, {"height", "22"}, {"width", "100%"}});
    bar = child<CScrollerBar>(picture, "ui:scroller-bar", "bar",
                              {{"placement", "full"}, {"width", "full"}, {"height", "full"}});
    CErrorCode err = main->updateDelayedOperations();
    ASSERT_FALSE(err) << lines(err);
    ASSERT_EQ(bar->getLength(), 400);
  }
  /// A child of parent made by tag with the attributes.
  template <class T = CObject>
  T* child(CObject* parent, const char* tag, const char* name, const Attrs& attrs) {
    // Uses EXPECT rather than ASSERT, since gtest's ASSERT can return only from a function
    // returning void; made starts null, so a creation that fails without setting it gives null.
    CEventParams params;
    for (const auto& [key, value] : attrs) params[CString(key)] = value;
    T* made = nullptr;
    CErrorCode err = parent->createChild(made, tag, name, false, &params);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  /// Scrolls the list as its layout does.
  void scrollList(double offset, double ratio) {
    // The ratio is set before the offset so the offset is taken against the new ratio: with the
    // ratio still 1, an offset of 0.1 would lie past 1 − ratio. redrawScrollers then passes both
    // values to the bar.
    ASSERT_FALSE(list->setAttribute("ratio-x", ratio, true));
    ASSERT_FALSE(list->setAttribute("offset-x", offset, true));
    ASSERT_FALSE(list->redrawScrollers());
  }
  // The scrolled view's own values, as against the bar's getOffset and getRatio.
  double viewOffset() const { return list->getViewArea()->getValue(CViewArea::virtualOffsetX); }
  double viewRatio() const { return list->getViewArea()->getValue(CViewArea::virtualRatioX); }

  CView* list = nullptr;
  CScrollerBar* bar = nullptr;
};

TEST_F(ScrollerBarParams, BindingBothParametersMovesTheScrolledViewToTheirValues) {
  // The offset parameter bound alone leaves the view at ratio 1; once the ratio is bound too, both
  // apply, 10 → 0.1 and 40 → 0.4.
  CUIParam* offset = param(bar, "ui-param-offset", {{"bridge", "^^^^^offset-bridge"}});
  EXPECT_NEAR(viewRatio(), 1.0, 1e-6) << "one parameter alone moves nothing";
  param(bar, "ui-param-ratio", {{"bridge", "^^^^^ratio-bridge"}});
  ASSERT_TRUE(offset->isActive());
  EXPECT_NEAR(viewRatio(), 0.4, 1e-6);
  EXPECT_NEAR(viewOffset(), 0.1, 1e-6);
  EXPECT_NEAR(bar->getRatio(), 0.4, 1e-6);
  EXPECT_NEAR(bar->getOffset(), 0.1, 1e-6);
}

TEST_F(ScrollerBarParams, NotifiedChangesAreWrittenAsElementZeroAndTheirEchoIsIgnored) {
  CUIParam* offset = param(bar, "ui-param-offset", {{"bridge", "^^^^^offset-bridge"}});
  CUIParam* ratio = param(bar, "ui-param-ratio", {{"bridge", "^^^^^ratio-bridge"}});
  // The view's own layout changes the ratio: that is not notified, so the parameter keeps 0.4.
  scrollList(0.1, 0.3);
  EXPECT_NEAR(bar->getRatio(), 0.3, 1e-6);
  EXPECT_NEAR(double(ratio->getAutomationValue(0)), 0.4, 1e-6);
  sent();
  CEventParams params;
  params[CString("offset")] = 0.5;
  // The scroll writes 0.5 to the offset parameter, and the last message sent must carry it as
  // 50.00.
  ASSERT_FALSE(bar->runEvent("scroll", params));
  EXPECT_NEAR(double(offset->getAutomationValue(0)), 0.5, 1e-6);
  const std::vector<std::string> messages = sent();
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find(" 0 0 1 50.00"), std::string::npos) << messages.back();
  EXPECT_NEAR(viewRatio(), 0.3, 1e-6) << "the echo did not put the ratio parameter's value back";
  EXPECT_NEAR(viewOffset(), 0.5, 1e-6);

  // Anchor −1 keeps the start, so only the ratio parameter is written, with 0.2, while the offset
  // parameter keeps 0.5.
  ASSERT_FALSE(bar->setScrollRatio(0.2, -1, true));
  EXPECT_NEAR(double(ratio->getAutomationValue(0)), 0.2, 1e-6);
  EXPECT_NEAR(double(offset->getAutomationValue(0)), 0.5, 1e-6);
}

TEST_F(ScrollerBarParams, AReplacingChangeOfThemMovesTheScrolledView) {
  param(bar, "ui-param-offset", {{"bridge", "^^^^^offset-bridge"}});
  param(bar, "ui-param-ratio", {{"bridge", "^^^^^ratio-bridge"}});
  // Another writer rewrites both parameters whole.
  CObjectParamHost* other = host("other");
  CUIParam* offsetWriter = param(other, "offset", {{"bridge", "^^offset-bridge"}});
  CUIParam* ratioWriter = param(other, "ratio", {{"bridge", "^^ratio-bridge"}});
  // The ratio is written first: with the ratio still 0.4, an offset of 0.75 would pass the end at
  // 1, since offsets are kept within 1 − ratio; after 0.25 the range ends exactly at 1.
  const CSubDouble ratioValue(0.25);
  ratioWriter->setAutomationValues(0, 1, &ratioValue, true);
  const CSubDouble offsetValue(0.75);
  offsetWriter->setAutomationValues(0, 1, &offsetValue, true);
  EXPECT_NEAR(viewRatio(), 0.25, 1e-6);
  EXPECT_NEAR(viewOffset(), 0.75, 1e-6);
  EXPECT_NEAR(bar->getOffset(), 0.75, 1e-6);
  EXPECT_NEAR(bar->getRatio(), 0.25, 1e-6);
}

TEST_F(ScrollerBarParams, AMissingParameterLeavesTheBarEnabledAnInactiveOneDisablesIt) {
  EXPECT_FALSE(bar->getIsDisabled());
  param(bar, "ui-param-offset", {{"bridge", "^^^^^offset-bridge"}});
  EXPECT_FALSE(bar->getIsDisabled()) << "the ratio parameter is still missing";
  // This parameter is bound to the undefined "plugin.nothing", so it is inactive and disables the
  // bar, where the missing one before did not.
  param(bar, "ui-param-ratio", {{"bridge", "^^^^^empty"}});
  EXPECT_TRUE(bar->getIsDisabled());
  // Without an active pair the bar's writes reach only the active parameter.
  CEventParams params;
  params[CString("offset")] = 0.5;
  // The view's ratio of 0.5 leaves room for an offset of 0.5, so the scroll reaches the view in
  // full even with the bar disabled.
  scrollList(0, 0.5);
  ASSERT_FALSE(bar->runEvent("scroll", params));
  EXPECT_NEAR(viewOffset(), 0.5, 1e-6);
}

}  // namespace
}  // namespace qen::test
