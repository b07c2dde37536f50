// The knob's scale labels: one caption per title on a circle over 0.7 of a turn, a single
// title straight above, an empty list, rebuilds that replace every caption, the geometry at
// another interface scale, a template that is no caption, and a rebuild that stops early.
#include <cmath>

#include "KnobTestSupport.h"

namespace qen::test {
namespace {

/// A caption that refuses to be built with the title "bad" (tag "test:picky-caption").
class CPickyCaption : public CCaption {
 public:
  static CObject* create() { return new CPickyCaption; }
  // The base children are built first and the title is checked after, so a caption titled "bad"
  // fails with an error under its own full name.
  CErrorCode initChilds() override {
    if (auto err = CCaption::initChilds()) return err;
    if (getStringAttribute("title") == "bad")
      return QEN_ERR({}, getFullName(), "@qenstr_Test_init_Refused The caption refused its title.");
    return {};
  }
};

class KnobLabelsTest : public KnobFixture {
 protected:
  void SetUp() override {
    KnobFixture::SetUp();
    // Registered with CCaption's handlers, so the picky caption accepts every attribute a caption
    // takes.
    addCreator("test:picky-caption", &CPickyCaption::create, &CCaption::registerHandlers);
  }
  CValueList* scale() const { return get<CValueList>("ui.main.knob.knob-base.knob-labels.scale"); }
  /// Replaces the scale's titles.
  CErrorCode setTitles(const std::vector<std::string>& titles) {
    CStructArray<CString, 32> values;
    for (const std::string& t : titles) values.add(CString(t.c_str()));
    // The list's change event rebuilds the labels, and the rebuild's error comes back through this
    // return value.
    return scale()->setValues(values);
  }
  /// Lets the bridged releases and the layout pass run.
  void settle() {
    // Released captions disappear only once the loop runs; three pumps of 0.02 leave time for the
    // releases and the layout pass.
    for (int i = 0; i < 3; ++i) pumpAfter(0.02);
  }
  /// The caption children of the labels view.
  int captionChildren() const {
    int n = 0;
    const auto& childs = labels()->getChilds();
    // Only children that are captions are counted; any other children of the labels view are left
    // out.
    for (int i = 0; i < childs.getItemCount(); ++i) n += dynamic_cast<CCaption*>(childs[i].get()) ? 1 : 0;
    return n;
  }
  /// Where label i stands, relative to the labels' area.
  CPoint offsetOf(int i) const {
    const CRectangle& own = labels()->getViewArea()->getTotalArea();
    const CRectangle& r = labels()->getLabels()[i]->getViewArea()->getTotalArea();
    return CPoint(r.x - own.x, r.y - own.y);
  }
};

TEST_F(KnobLabelsTest, SevenTitlesStandOnTheCircleFortyTwoDegreesApart) {
  buildKnobs();
  CKnobLabels* l = labels();
  ASSERT_EQ(l->getLabels().getItemCount(), 7);
  // The area is 96 by 96, the radius 38 and each label 16 by 12, all in markup units at scale 1.
  const double W = 96, H = 96, r = 38, w = 16, h = 12;
  for (int i = 0; i < 7; ++i) {
    // Titles start at -36 degrees and step by 42, so the seventh lands at 216 and the fourth at
    // 90; the span of 252 degrees is 0.7 of a turn.
    const double degrees = -36 + 42 * i;
    const double a = degrees * M_PI / 180;
    const CPoint p = offsetOf(i);
    // For i = 0, cos(-36°) is about 0.809, so x is about 40 - 30.7 = 9.3 and y about 42 + 22.3 =
    // 64.3; for i = 3 the label sits at (40, 4).
    EXPECT_NEAR(p.x, (W - w) / 2 - std::cos(a) * r, 1.0) << i;
    EXPECT_NEAR(p.y, (H - h) / 2 - std::sin(a) * r, 1.0) << i;
    EXPECT_EQ(str(l->getLabels()[i]->getTitle()), sevenTitles()[i]);
    EXPECT_EQ(l->getLabels()[i]->getAlignment(), 0) << "centred";
  }
  const CPoint top = offsetOf(3);
  EXPECT_NEAR(top.x + w / 2, W / 2, 0.5) << "the fourth label is centred";
  EXPECT_NEAR(top.y + h / 2, H / 2 - r, 0.5) << "its centre a radius above the middle";
  EXPECT_LT(offsetOf(0).y, H) << "the first at the lower left";
  EXPECT_LT(offsetOf(0).x, offsetOf(6).x);
  EXPECT_NEAR(offsetOf(0).y, offsetOf(6).y, 0.5);
}

TEST_F(KnobLabelsTest, ASingleTitleStandsStraightAboveAndAnEmptyListRemovesEveryLabel) {
  buildKnobs({knobView("knob", 80, 90, {}, {"only"})});
  ASSERT_EQ(labels()->getLabels().getItemCount(), 1);
  const CPoint p = offsetOf(0);
  // A single title takes the 90-degree place at the top of the circle: (40, 4).
  EXPECT_NEAR(p.x, (96 - 16) / 2.0, 0.5);
  EXPECT_NEAR(p.y, (96 - 12) / 2.0 - 38, 0.5);
  // An empty list removes every label and, once settled, every caption child.
  ok(setTitles({}));
  settle();
  EXPECT_EQ(labels()->getLabels().getItemCount(), 0);
  EXPECT_EQ(captionChildren(), 0);
}

TEST_F(KnobLabelsTest, SevenTitlesReplacingSevenReplaceEveryLabel) {
  buildKnobs();
  std::vector<const CCaption*> before;
  // The old pointers are kept only to compare against; they are never dereferenced after the
  // rebuild.
  for (int i = 0; i < 7; ++i) before.push_back(labels()->getLabels()[i]);
  ok(setTitles({"a", "b", "c", "d", "e", "f", "g"}));
  settle();
  ASSERT_EQ(labels()->getLabels().getItemCount(), 7);
  EXPECT_EQ(captionChildren(), 7) << "the old ones are gone";
  for (int i = 0; i < 7; ++i) {
    const CCaption* now = labels()->getLabels()[i];
    EXPECT_EQ(str(now->getTitle()), std::string(1, char('a' + i)));
    // Each new caption differs from all seven old ones, so the rebuild reuses no caption.
    for (const CCaption* old : before) EXPECT_NE(now, old) << i;
  }
}

TEST_F(KnobLabelsTest, TheGeometryScalesWhileTheLabelsAreMadeInMarkupUnits) {
  CScopedInterfaceScale scoped(1.25);
  buildKnobs();
  CKnobLabels* l = labels();
  // At scale 1.25 the radius is 38 × 1.25 = 47.5 and the 16 × 12 box becomes 20 × 15, while each
  // caption's own width and height stay 16 and 12.
  EXPECT_DOUBLE_EQ(l->getLabelRadius(), 47.5);
  EXPECT_DOUBLE_EQ(l->getLabelWidth(), 20);
  EXPECT_DOUBLE_EQ(l->getLabelHeight(), 15);
  ASSERT_EQ(l->getLabels().getItemCount(), 7);
  const CCaption* first = l->getLabels()[0];
  EXPECT_DOUBLE_EQ(first->getDoubleAttribute("width"), 16);
  EXPECT_DOUBLE_EQ(first->getDoubleAttribute("height"), 12);
  EXPECT_EQ(str(first->getStringAttribute("placement")), "overlay");
  EXPECT_EQ(str(first->getStringAttribute("text-alignment")), "center");
}

TEST_F(KnobLabelsTest, ATemplateThatIsNoCaptionFailsWithTheScaleLabelsMessage) {
  markup::Node view = knobView("knob", 80, 90);
  // Points the knob-labels tag on the labels node inside the knob view at a template that builds a
  // plain view.
  for (auto& [key, value] : view.children[0].children[0].attributes)
    if (key == "knob-labels-label-tag") value = "not-a-caption";
  CErrorCode err = loadWindows({runtimeTemplate("not-a-caption", node("ui:view", "", {})), valueListTemplate(), swatch(),
                                settings(false, true), windowNode("main", 0, 0, 240, 200, {{"palette", "knob"}}, {std::move(view)})});
  ASSERT_TRUE(err);
  // The source path of CKnobLabels follows the message, so only its start is matched.
  EXPECT_NE(lines(err).find("Unable to create scale labels.\nSources/UI/Controls/CKnobLabels("),
            std::string::npos)
      << lines(err);
}

TEST_F(KnobLabelsTest, AMissingTemplateFailsWithTheTemplateMessage) {
  buildKnobs();
  ok(labels()->setAttribute("knob-labels-label-tag", "ui:no-such-label", true));
  // Calls the rebuild directly, without changing the titles.
  CErrorCode err = labels()->onScaleValuesChange();
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Run-time template 'ui:no-such-label' does not exist."), std::string::npos) << lines(err);
  settle();
  // The old captions were released before the template lookup failed.
  EXPECT_EQ(captionChildren(), 0) << "the old labels went all the same";
}

TEST_F(KnobLabelsTest, ARebuildFailingAtItsSecondLabelLeavesNothingReleasedToMove) {
  buildKnobs({knobView("knob", 80, 90), runtimeTemplate("picky-label", node("test:picky-caption", "",
                                                                                  {{"font-name", "shared::font.micro-sm"},
                                                                                   {"text-color", "/Text"}}))});
  ok(labels()->setAttribute("knob-labels-label-tag", "picky-label", true));
  // "fine" is built, "bad" refuses in initChilds, and "never" is not attempted.
  CErrorCode err = setTitles({"fine", "bad", "never"});
  ASSERT_TRUE(err) << "the list's event hands the rebuild's error back";
  EXPECT_NE(lines(err).find("The caption refused its title."), std::string::npos) << lines(err);
  const auto& entries = labels()->getLabels();
  ASSERT_EQ(entries.getItemCount(), 3);
  ASSERT_TRUE(entries[0].get());
  EXPECT_EQ(str(entries[0]->getTitle()), "fine");
  // The entry of the refused caption and the entry never built are both null.
  EXPECT_FALSE(entries[1].get()) << "no pointer to a released caption";
  EXPECT_FALSE(entries[2].get());
  settle();
  EXPECT_EQ(captionChildren(), 1) << "the seven old ones and the refused one are gone";
  // The next layout moves only the label that exists.
  labels()->getViewArea()->requestUpdate();
  settle();
  layout(labels());
  const CPoint p = offsetOf(0);
  const double a = -36 * M_PI / 180;
  // The surviving label keeps the first slot at -36 degrees: x is about 40 - 0.809 × 38 = 9.3.
  EXPECT_NEAR(p.x, (96 - 16) / 2.0 - std::cos(a) * 38, 1.0);
}

}  // namespace
}  // namespace qen::test
