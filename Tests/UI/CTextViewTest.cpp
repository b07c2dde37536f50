// The text view: construction from mark-up, titles, text sources, tab groups, the font, and
// its layout (compact size, height limit, scroll ratios, the first scroll to the selection).
#include <gtest/gtest.h>

#include <algorithm>

#include "TextViewTestSupport.h"

namespace qen::test {
namespace {

using TextViews = TextViewFixture;

// A paragraph node with a line-break child between two contents becomes one paragraph with [BR] in
// its text, next to the plain paragraph.
TEST_F(TextViews, MarkupParagraphsAndLineBreaksBecomeParagraphs) {
  std::vector<markup::Node> children = {paragraphNode("first"),
                                        node("ui:textview-p", "", {}, {node("content", "", {{"value", "a"}}),
                                                                      node("ui:textview-br", ""),
                                                                      node("content", "", {{"value", "b"}})})};
  buildViews({node("ui:textview", "text", overlayAt(10, 10, 200, 100, textViewDefaults()), std::move(children))});
  ASSERT_TRUE(tv());
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"first", "a[BR]b"}));
  EXPECT_TRUE(tv()->isTextView());
}

TEST_F(TextViews, ATitleEqualToTheOnlyParagraphChangesNothingButReplacesSeveral) {
  buildViews({textView("text", 10, 10, 200, 100, {}, {"one", "two"})});
  // A title set on two paragraphs replaces both with a single one.
  ok(tv()->setAttribute("title", "one", true));
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"one"}));
  // The paragraph is changed through the wrapper, and a title equal to its new text then leaves
  // the single "edited" paragraph as it is.
  tv()->getWrapper()->changeParagraph(0, CString("edited"));
  ok(tv()->setAttribute("title", "edited", true));
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"edited"}));
}

TEST_F(TextViews, TheFontNameMustNameAFont) {
  buildViews({textView("text", 10, 10, 200, 100, {}, {"x"})});
  // An empty font name and a name that finds no font each fail with their own message.
  CErrorCode err = tv()->setAttribute("font-name", "", true);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Attribute 'font-name' is empty"), std::string::npos) << lines(err);
  err = tv()->setAttribute("font-name", "x", true);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Font 'x' not found."), std::string::npos) << lines(err);
}

TEST_F(TextViews, TabGroupMembersJoinAndLeaveTheGroupsValueList) {
  // The list name is a dot, "tab-group-value-list-" and the group name with "." and "#" each
  // written as "--".
  EXPECT_EQ(TextViewFixture::plain(CTextView::tabGroupListNameOf(CString("presets.main#2"))),
            ".tab-group-value-list-presets--main--2");
  buildViews({textView("a", 10, 10, 100, 20, {{"tab-group", "g.x"}}, {"a"}),
              textView("b", 10, 40, 100, 20, {{"tab-group", "g.x"}}, {"b"})});
  // Both members are listed in the group's value list under the window, in the order they were
  // built.
  auto* list = get<CValueList>("ui.main.tab-group-value-list-g--x");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->getValues(false).getItemCount(), 2);
  EXPECT_EQ(plain(list->getValues(false)[0]), "ui.main.a");
  // Releasing a member takes its name out of the list.
  tv("a")->release();
  ASSERT_EQ(list->getValues(false).getItemCount(), 1);
  EXPECT_EQ(plain(list->getValues(false)[0]), "ui.main.b");
}

TEST_F(TextViews, ATabGroupTemplateThatIsNoValueListFailsInit) {
  // The value-list template named here makes a plain core:object, so the group list cannot be made
  // and loading fails.
  CErrorCode err = loadWindows({markup::Node{"template", "test:plain", {}, {}, true, "core:object"}, windowNode("main", 0, 0, 300, 200, {{"color", "Panel"}},
                                           {textView("text", 10, 10, 100, 20,
                                                     {{"tab-group", "g"}, {"value-list-manual-tag", "test:plain"}}, {"a"})})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to create tab group value list"), std::string::npos) << lines(err);
}

TEST_F(TextViews, MaxItemCountLeavesRoomForOneMoreLineAtEveryScale) {
  for (double scale : {1.0, 2.0}) {
    CScopedInterfaceScale scoped(scale);
    buildViews({textView("text", 10, 10, 200, 100, {{"max-item-count", "3"}}, {"a"})});
    // Three items give a height limit of 78 at scale 1 and at scale 2 alike, so the limit is kept
    // in interface units.
    EXPECT_DOUBLE_EQ(tv()->getDoubleAttribute("max-text-height"), 78) << scale;
  }
}

TEST_F(TextViews, ValueListItemsAreCutBeforeTheLastSeparator) {
  buildViews({node("ui:value-list-manual", "items", {}, {paragraphNode("Name;Value"), paragraphNode("a;b;c")}),
              textView("text", 10, 10, 200, 100, {{"text-source", "^.items"}, {"separator-char", ";"}})});
  // With ";" as the separator each item is cut before its last separator: "Name;Value" shows
  // "Name" and "a;b;c" shows "a;b".
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"Name", "a;b"}));
  // text-source-single-value 1 shows only item 1 once the source is read again.
  ok(tv()->setAttribute("text-source-single-value", 1, true));
  ok(tv()->runEvent(CString("text-source-update")));
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"a;b"}));
}

TEST_F(TextViews, AnEmptySourceShowsTheNoItemsTitleAndDisablesTheView) {
  buildViews({node("ui:value-list-manual", "items", {}, {}),
              textView("text", 10, 10, 200, 100,
                       {{"text-source", "^.items"}, {"allow-no-paragraphs", "true"}, {"no-items-title", "<no items>"}})});
  // The empty source shows the no-items title and disables the view. A value set later replaces
  // the title and enables the view again.
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"<no items>"}));
  EXPECT_TRUE(tv()->getIsNoItemsTitleShown());
  EXPECT_TRUE(tv()->getBoolAttribute("is-disabled"));
  CStructArray<CString, 32> values;
  values.add(CString("x"));
  ok(get<CValueList>("ui.main.items")->setValues(values));
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"x"}));
  EXPECT_FALSE(tv()->getIsNoItemsTitleShown());
  EXPECT_FALSE(tv()->getBoolAttribute("is-disabled"));
}

TEST_F(TextViews, UpdateSelectedParagraphKeepsTheSelectionInsideTheParagraphs) {
  struct Case {
    int selected;
    int paragraphs;
    int expected;
  };
  // -1, no selection, becomes 0; 5 with three paragraphs becomes 2, the last one; 1 stays 1.
  for (const Case& c : {Case{-1, 3, 0}, Case{5, 3, 2}, Case{1, 3, 1}}) {
    std::vector<std::string> items;
    for (int i = 0; i < c.paragraphs; ++i) items.push_back("p" + std::to_string(i));
    buildViews({textView("text", 10, 10, 200, 150, {{"is-paragraph-selectable", "true"}}, items)});
    CTextEditor* editor = tv()->getEditor();
    if (c.selected >= 0 && c.selected < c.paragraphs) editor->selectParagraph(c.selected);
    // To select paragraph 5 of three, extra paragraphs are added, the selection is made, and the
    // extras are deleted again, leaving the selection past the end.
    if (c.selected >= c.paragraphs) {
      editor->selectParagraph(c.paragraphs - 1);
      for (int i = c.paragraphs; i <= c.selected; ++i) tv()->addParagraph(CString("extra"), false);
      editor->selectParagraph(c.selected);
      for (int i = c.selected; i >= c.paragraphs; --i) tv()->getWrapper()->deleteParagraph(i);
    }
    ok(tv()->updateSelectedParagraph(true));
    EXPECT_EQ(editor->getSelectedParagraph(), c.expected) << c.selected;
  }
}

// ---- layout ----

TEST_F(TextViews, CompactSizeIsTheTextSizeInInterfaceUnitsWithRoomForTheCursor) {
  CScopedInterfaceScale scoped(2.0);
  for (bool readOnly : {true, false}) {
    buildViews({textView("text", 0, 0, 200, 100, {{"is-read-only", readOnly ? "true" : "false"}}, {"abcde"})});
    double w = 0, h = 0;
    tv()->getWrapper()->getTextSize(w, h);
    ASSERT_GT(w, 0);
    // At scale 2 the compact size is the wrapper's pixel size halved. An editable view first adds
    // 2 pixels for the cursor, so a width w gives (w + 2) / 2.
    EXPECT_DOUBLE_EQ(tv()->getDoubleAttribute("compact-width"), (w + (readOnly ? 0 : 2)) / 2) << readOnly;
    EXPECT_DOUBLE_EQ(tv()->getDoubleAttribute("compact-height"), h / 2);
  }
}

TEST_F(TextViews, TheHeightFollowsTheTextUpToTheLimitPlusEight) {
  struct Case {
    int modifier;  // one line of 12 pixels plus this
    double height;
  };
  // Lines of 12 + 38 = 50 and 12 + 92 = 104 pixels give heights of 50.3 and 104.3. A line of 120
  // pixels exceeds the limit, and the height falls back to 100.
  for (const Case& c : {Case{38, 50.3}, Case{92, 104.3}, Case{108, 100}}) {
    buildViews({textView("text", 0, 0, 200, 30,
                         {{"max-text-height", "100"}, {"line-height-modifier", std::to_string(c.modifier)}}, {"a"})});
    EXPECT_NEAR(tv()->getDoubleAttribute("height"), c.height, 1e-9) << c.modifier;
  }
}

TEST_F(TextViews, ScrollableTextGetsItsVisibleRatio) {
  struct Case {
    int clip;
    double ratio;
    double offset;
  };
  // The text is one line of 12 + 388 = 400 pixels. A 100-pixel clip shows a quarter of it, so
  // ratio-y is 0.25 and the offset of 0.9 is held to 1 − 0.25 = 0.75. A 397-pixel clip counts as
  // showing all of it, with offset 0.
  for (const Case& c : {Case{100, 0.25, 0.75}, Case{397, 1, 0}}) {
    buildViews({textView("text", 0, 0, 200, c.clip,
                         {{"is-scrollable", "true"}, {"paragraph-spacing", "0"}, {"line-height-modifier", "388"}}, {"a"})},
               {{"height", "400"}});
    ok(tv()->setAttribute("offset-y", 0.9, true));
    ok(tv()->updateRatio());
    EXPECT_NEAR(tv()->getDoubleAttribute("ratio-y"), c.ratio, 1e-9) << c.clip;
    EXPECT_NEAR(tv()->getDoubleAttribute("offset-y"), c.offset, 1e-9) << c.clip;
  }
}

TEST_F(TextViews, ASelectableListSelectsOnlyTheParagraphItsMarkupNames) {
  const struct {
    const char* selected;  // "selected-paragraph", or null for none
    int expected;
  } cases[] = {{nullptr, -1}, {"-1", -1}, {"0", 0}, {"2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected ? c.selected : "none");
    markup::Node view = textView("text", 0, 0, 200, 100, {{"is-paragraph-selectable", "true"}}, {"a", "b", "c"});
    auto& attrs = view.attributes;
    // The defaults may already name a selected paragraph; it is removed so that each case sets
    // only its own.
    attrs.erase(std::remove_if(attrs.begin(), attrs.end(), [](const auto& a) { return a.first == "selected-paragraph"; }),
                attrs.end());
    if (c.selected) attrs.push_back({"selected-paragraph", c.selected});
    buildViews({view});
    EXPECT_EQ(tv()->getEditor()->getSelectedParagraph(), c.expected);
  }
}

TEST_F(TextViews, TheSelectedParagraphIsScrolledToTheMiddleOnlyDuringTheFirstSecond) {
  std::vector<std::string> items;
  for (int i = 0; i < 100; ++i) items.push_back("item " + std::to_string(i));
  buildViews({textView("text", 0, 0, 200, 100,
                       {{"is-scrollable", "true"}, {"is-paragraph-selectable", "true"}, {"selected-paragraph", "40"}},
                       items)});
  CTextWrapper* wrapper = tv()->getWrapper();
  double w = 0, h = 0;
  wrapper->getTextSize(w, h);
  const double a = wrapper->getParagraph(40)->top, b = wrapper->getParagraph(41)->top;
  const double clip = tv()->getViewArea()->getClipArea().height;
  // The view scrolls so that the middle of paragraph 40, (a + b) / 2, sits in the middle of the
  // clip. The offset is that top, (a + b − clip) / 2, as a share of the text height h.
  EXPECT_NEAR(tv()->getDoubleAttribute("offset-y"), (a + b - clip) * 0.5 / h, 1e-6);
  pumpAfter(2.0);
  pumpAfter(0.1);
  // Once the view's time is past a second, the layout no longer scrolls to the selection, so a
  // zero offset stays.
  ASSERT_GT(tv()->getTime(), 1.0);
  ok(tv()->setAttribute("offset-y", 0.0, true));
  ok(tv()->updateCompactSize());
  EXPECT_DOUBLE_EQ(tv()->getDoubleAttribute("offset-y"), 0.0);
}

}  // namespace
}  // namespace qen::test
