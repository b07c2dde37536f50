// The status line: each entry of the mouse moves it between the bottom and the top of its
// parent.
#include "CViewTestSupport.h"
#include "UI/Controls/CStatusLineController.h"

namespace qen::test {
namespace {

class StatusLineTest : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    addCreator("ui:status-line-controller", &CStatusLineController::create, &CView::registerHandlers);
  }
  // Builds a 200 x 100 root holding a full-width, 20-high line with the given placement, and lays
  // it out only when the line was created; callers must check for null.
  CStatusLineController* buildLine(const char* placement) {
    build({drawnRoot("main", 200, 100, {},
                     {node("ui:status-line-controller", "line",
                           {{"placement", placement}, {"width", "100%"}, {"height", "20"}, {"has-borders", "true"},
                            {"color", "Panel"}, {"image-set", "shared::is.test"}})})});
    auto* line = get<CStatusLineController>("ui.main.line");
    if (line) layout(get("ui.main"));
    return line;
  }
};

TEST_F(StatusLineTest, EachEntryMovesTheLineBetweenBottomAndTop) {
  CStatusLineController* line = buildLine("bottom");
  ASSERT_TRUE(line);
  // At the bottom of a 100-high parent a 20-high line starts at y = 100 - 20 = 80.
  EXPECT_DOUBLE_EQ(line->getViewArea()->getTotalArea().y, 80);
  // runEvent returns 0 on success; each mouse entry rewrites the placement attribute, and the new
  // place shows only after the next layout.
  ASSERT_FALSE(line->runEvent("mouse-enter"));
  EXPECT_EQ(str(line->getStringAttribute("placement")), "top");
  layout(get("ui.main"));
  EXPECT_DOUBLE_EQ(line->getViewArea()->getTotalArea().y, 0) << "moved to the top";
  ASSERT_FALSE(line->runEvent("mouse-enter"));
  EXPECT_EQ(str(line->getStringAttribute("placement")), "bottom");
}

TEST_F(StatusLineTest, AnyOtherPlacementGoesToTheBottomFirst) {
  // Neither "full" nor an empty placement counts as top, so the first entry sets bottom.
  for (const char* placement : {"full", ""}) {
    CStatusLineController* line = buildLine(placement);
    ASSERT_TRUE(line);
    ASSERT_FALSE(line->runEvent("mouse-enter"));
    EXPECT_EQ(str(line->getStringAttribute("placement")), "bottom") << "from '" << placement << "'";
  }
}

}  // namespace
}  // namespace qen::test
