// Edit boxes of the text view: the delay after a re-click, the box over the paragraph with its
// attributes and focused read-out, the text written back (trimmed, with the empty value), what
// is sent, a rename that another object allows first, a list that shrank while the box was
// open, and the edited paragraph left undrawn.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ReadOutTestSupport.h"
#include "SurfacePictureSupport.h"

namespace qen::test {
namespace {

/// An object that counts "preset-can-rename" and, when told, allows the rename of paragraph 1
/// of the list at once.
class CRenameJudge : public CObject {
 public:
  // Used as the creator registered for "test:judge", so each judge node in the window is built as
  // a new CRenameJudge.
  static CObject* create() { return new CRenameJudge; }
  // The base handlers go in first, and "preset-can-rename" is added on top of them, so the judge
  // still answers every ordinary object event.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("preset-can-rename", &_onCanRename);
  }
  // Each call adds one to asked. While allow is false it returns an empty error code and opens
  // nothing, so the list shows no box. Once allow is set, it opens the box over paragraph 1 of
  // "ui.main.list" itself, through showEditBox, which is the path the rename test checks.
  static CErrorCode _onCanRename(CObject* object) {
    auto* self = static_cast<CRenameJudge*>(object);
    ++self->asked;
    if (!self->allow) return {};
    return dynamic_cast<CTextView*>(self->findObject("ui.main.list"))->showEditBox(1, false);
  }
  // The number of "preset-can-rename" events received so far. The rename test expects it to rise
  // by exactly one for each double click.
  int asked = 0;
  bool allow = false;
};

// Each test builds its own window through buildList, so a test can add or override list attributes
// before anything is created.
class TextViewEditBoxes : public ReadOutFixture {
 protected:
  void SetUp() override {
    ReadOutFixture::SetUp();
    // Registered before any buildList, so the "test:judge" node in the window can be created.
    addCreator("test:judge", &CRenameJudge::create, &CRenameJudge::registerHandlers);
  }
  /// The list "list" of "one" and "two" (the empty mark-up paragraph after them makes none) that edits on a re-click, with
  /// more; the box template holds an editable read-out; a rename judge "judge".
  void buildList(Attributes more = {}) {
    // The box draws nothing of its own; its read-out lies below the list's paragraphs.
    markup::Node box = node("ui:textview", "box", textViewDefaults(),
                            {readOut("readout", 0, 100, 150, 20,
                                     {{"is-read-only", "false"},
                                      {"is-accept-enter", "true"},
                                      {"is-focusable", "true"},
                                      {"title", "{*/^ title}"},
                                      {"paragraph-index", "{*/^ paragraph-index}"},
                                      {"temp-editbox-owner", "{*/^ temp-editbox-owner}"}})});
    // The list holds "one", "two" and an empty third paragraph. Its edit delay is 0.5 seconds and
    // its z-index is 3; the attribute test expects the box to come out at 3 + 10000 = 10003. The
    // popup and interval-timer templates are passed with the window so the list can build its box
    // and its delay timer from them.
    buildReadOuts(
        {node("test:judge", "judge"),
         textView("list", 10, 10, 200, 150,
                  with({{"is-paragraph-selectable", "true"},
                        {"is-paragraph-hoverable", "true"},
                        {"is-editbox-on-click", "true"},
                        {"editbox-popup-tag", "ui:editbox-popup"},
                        {"paragraph-click-edit-delay", "0.5"},
                        {"interval-timer-tag", "ui:interval-timer"},
                        {"editbox-placement", "match"},
                        {"editbox-readout-placement", "match"},
                        {"is-editbox-full", "true"},
                        {"z-index", "3"}},
                       std::move(more)),
                  {"one", "two", ""})},
        {templateOf("ui:editbox-popup", box),
         markup::Node{"template", "ui:interval-timer", {{"interval", "1.0"}, {"update-timer", ".update-timer"}},
                      {node("ui:update-timer", "update-timer", {{"fps", "60"}})}, true, "ui:interval-timer"}});
    // The expected counts in the tests depend on these three events being heard on the list from
    // the moment it is built.
    listener()->hear("ui.main.list", "paragraph-text-changed");
    listener()->hear("ui.main.list", "text-changed");
    listener()->hear("ui.main.list", "paragraph-dbl-clicked");
    advanceTime(0.5);
  }
  // The box is a child of the list named "temp-editbox". The tests expect these lookups to give
  // null while no box or read-out exists.
  CTextView* list() const { return get<CTextView>("ui.main.list"); }
  CObject* box() const { return get<CObject>("ui.main.list.temp-editbox"); }
  CReadOut* boxReadOut() const { return get<CReadOut>("ui.main.list.temp-editbox.readout"); }
  /// A press and a release on paragraph p (a double press with isDouble).
  void click(int p, bool isDouble = false) {
    // The point lies at x 3 and two pixels below the top of the paragraph's first line, so it
    // falls inside that paragraph.
    const CTextWrapper::CParagraph* paragraph = list()->getWrapper()->getParagraph(p);
    CEventParams params;
    params["x"] = 3.0;
    params["y"] = paragraph->lines[0].top + 2;
    // The move comes before the press so the pointer is already over the paragraph. Only the press
    // carries is-double-click; the release reuses the plain position.
    ok(list()->runEvent(CString("mouse-move"), params));
    CEventParams press = params;
    press["is-double-click"] = isDouble ? 1 : 0;
    ok(list()->runEvent(CString("mouse-press"), press));
    ok(list()->runEvent(CString("mouse-release"), params));
  }
  /// Lets time pass on the manual clock in small steps, with frames (the layout) between.
  void wait(double seconds) {
    // Steps of 0.05 seconds, with a render after each one. The 1e-9 keeps a rounding error from
    // adding a step: wait(0.3) runs six steps and wait(0.4) runs eight.
    for (double t = 0; t < seconds - 1e-9; t += 0.05) {
      pumpAfter(0.05);
      ok(mainWindow()->render());
    }
  }
  /// Opens the box over paragraph p through the owner, as the preset manager does.
  void openBox(int p) {
    // After the render and the pump the box exists, as the callers check right after this call.
    ok(list()->showEditBox(p, false));
    ok(mainWindow()->render());
    loop.pump();
  }
  /// The box's read-out reports text (cancelled or not) for paragraph index.
  void report(const char* text, int index, bool cancelled = false) {
    // These are the parameters a box read-out sends back to its owner. is-cancelled is passed as 1
    // or 0.
    CEventParams params;
    params["text"].assignOptimal(CString(text));
    params["paragraph-index"] = index;
    params["is-cancelled"] = cancelled ? 1 : 0;
    ok(list()->runEvent(CString("editbox-text-changed"), params));
    loop.pump();
  }
};

TEST_F(TextViewEditBoxes, AReClickOpensTheBoxHalfASecondAfterItsRelease) {
  buildList();
  click(1);
  EXPECT_FALSE(list()->getEditDelayTimer()) << "the first click only selects";
  click(1);
  ASSERT_TRUE(list()->getEditDelayTimer());
  wait(0.3);
  EXPECT_FALSE(box());
  click(1);  // again during the delay: the delay starts again
  wait(0.3);
  EXPECT_FALSE(box());
  wait(0.4);
  ASSERT_TRUE(box());
  EXPECT_FALSE(list()->getEditDelayTimer());
  EXPECT_EQ(list()->getEditedParagraph(), 1);
  EXPECT_EQ(plain(list()->getEditBoxName()), "ui.main.list.temp-editbox");
  ASSERT_TRUE(boxReadOut());
  EXPECT_EQ(data().getFocusedView(), boxReadOut()) << "the read-out has the focus";
  EXPECT_EQ(texts(boxReadOut()), (std::vector<std::string>{"two"}));
}

TEST_F(TextViewEditBoxes, ADoubleClickSendsItsEventAndOpensNoBox) {
  buildList();
  click(1);
  // The double press reaches the list while paragraph 1 is already selected. Even so, the
  // expectations require the event to be sent once and no delayed box to follow, even a full
  // second later.
  click(1, true);
  EXPECT_EQ(listener()->count("paragraph-dbl-clicked"), 1);
  EXPECT_FALSE(list()->getEditDelayTimer()) << "the double click consumed the release";
  wait(1.0);
  EXPECT_FALSE(box());
}

TEST_F(TextViewEditBoxes, TheBoxGetsTheOwnersAttributesAndTheTitleOfItsParagraph) {
  buildList({{"accept-chars", "abc"}, {"max-paragraph-length", "12"}, {"tab-group", "g"}});
  openBox(2);
  ASSERT_TRUE(box());
  auto text = [&](const char* name) { return plain(box()->getStringAttribute(name)); };
  EXPECT_EQ(text("title"), " ") << "an empty paragraph (here the one after the last)";
  EXPECT_EQ(text("accept-chars"), "abc");
  EXPECT_EQ(text("virtual-keyboard-tag"), "ui:virtual-keyboard");
  EXPECT_EQ(box()->getIntAttribute("max-paragraph-length"), 12);
  EXPECT_EQ(box()->getIntAttribute("paragraph-index"), 2);
  EXPECT_EQ(text("placement"), "match");
  EXPECT_EQ(text("placement-match"), "ui.main.list");
  EXPECT_EQ(text("readout-placement-match"), "ui.main.list");
  EXPECT_EQ(text("tab-group"), "g");
  EXPECT_EQ(text("text-alignment"), "left");
  EXPECT_EQ(text("temp-editbox-owner"), "ui.main.list");
  EXPECT_EQ(box()->getIntAttribute("z-index"), 10003);
  EXPECT_EQ(text("width"), "100%");
  EXPECT_EQ(text("height"), "100%");
}

// At scale 2, a left border of L3 is 6 pixels. Paragraph 1 at 40 pixels therefore gives the box
// the outer border "L3.0000 T20.0000", in interface units.
TEST_F(TextViewEditBoxes, ACompactBoxLiesAtTheParagraphInInterfaceUnits) {
  CScopedInterfaceScale scaled(2.0);
  // A left inner border of 6 pixels; paragraph 1 starts at 40 pixels.
  buildList({{"is-editbox-full", "false"}, {"inner-border", "L3"}, {"line-height-modifier", "8"}});
  double left = 0, top = 0, right = 0, bottom = 0;
  list()->getViewArea()->getInnerBorder(left, top, right, bottom);
  ASSERT_DOUBLE_EQ(left, 6);
  ASSERT_DOUBLE_EQ(list()->getWrapper()->getParagraph(1)->top, 40);
  openBox(1);
  ASSERT_TRUE(box());
  EXPECT_EQ(plain(box()->getStringAttribute("outer-border")), "L3.0000 T20.0000");
  EXPECT_EQ(plain(box()->getStringAttribute("height")), "compact");
  EXPECT_EQ(plain(box()->getStringAttribute("width")), "compact");
}

TEST_F(TextViewEditBoxes, TheTextThatComesBackIsTrimmedAndSentOnlyWhenItChangesTheParagraph) {
  struct Case {
    const char* emptyValue;
    const char* typed;
    bool cancelled;
    const char* stored;  // paragraph 1 afterwards
    int sent;            // "paragraph-text-changed" events
  };
  // A worked reading of the cases. "  zz " trims to "zz", which differs from "two", so one event
  // is sent. " two  " trims to the old text, so nothing is sent. A cancelled report keeps "two". A
  // blank entry becomes the empty value "Untitled", or "" when no empty value is set, and either
  // way one event is sent.
  for (const Case& c : {Case{"", "  zz ", false, "zz", 1}, Case{"", " two  ", false, "two", 0}, Case{"", "two", false, "two", 0},
                        Case{"", "zz", true, "two", 0}, Case{"Untitled", "   ", false, "Untitled", 1},
                        Case{"", " \t ", false, "", 1}}) {
    // A fresh window is built for each case, so the counts checked below belong to that case
    // alone.
    buildList({{"editbox-empty-value", c.emptyValue}});
    openBox(1);
    report(c.typed, 1, c.cancelled);
    EXPECT_FALSE(list()->getEditBoxName().getLength()) << "the box closes in every case";
    EXPECT_EQ(texts(list())[1], c.stored) << c.typed;
    EXPECT_EQ(listener()->count("paragraph-text-changed"), c.sent) << c.typed;
    EXPECT_EQ(listener()->count("text-changed"), c.sent) << c.typed;
    // The default of -9 makes a missing paragraph-index fail the check instead of passing as 0.
    if (c.sent) { EXPECT_EQ(listener()->last("paragraph-text-changed")[CString("paragraph-index")].getInt(-9), 1); }
  }
}

TEST_F(TextViewEditBoxes, TypingInTheBoxAndPressingReturnRenamesTheParagraph) {
  buildList();
  openBox(0);
  ASSERT_TRUE(boxReadOut());
  ASSERT_EQ(data().getFocusedView(), boxReadOut());
  // Selecting all and then clearing the selection empties the read-out, so the typed "new"
  // replaces "one" instead of being added to it.
  boxReadOut()->getEditor()->selectAll(true);
  boxReadOut()->getEditor()->clearSelection(false);
  for (char c : std::string("new")) ok(key(c));
  ok(key(0x7F06));
  loop.pump();
  EXPECT_EQ(texts(list()), (std::vector<std::string>{"new", "two"}));
  EXPECT_EQ(listener()->count("paragraph-text-changed"), 1);
  EXPECT_FALSE(box()) << "released through the event bridge";
  EXPECT_EQ(list()->getEditedParagraph(), -1);
}

TEST_F(TextViewEditBoxes, TabFromAnotherMemberOpensTheBoxOfAnOwnerThatEditsOnDoubleClick) {
  buildList({{"is-editbox-on-dblclick", "true"}, {"tab-group", "g"}, {"is-focusable", "true"}});
  ASSERT_FALSE(box());
  // A field of the same group, after the list.
  CObject* made = nullptr;
  CEventParams attrs;
  // The new field shares tab group "g" with the list and is created after it, under "ui.main".
  // This makes the list the next member of the group as seen from the field.
  for (const auto& [name, value] : textViewDefaults({{"tab-group", "g"}, {"is-read-only", "false"}, {"is-focusable", "true"}}))
    attrs[CString(name.c_str())].assignOptimal(CString(value.c_str()));
  for (const auto& [name, value] : overlayAt(10, 170, 100, 20)) attrs[CString(name.c_str())].assignOptimal(CString(value.c_str()));
  ok(get<CObject>("ui.main")->createChild(made, CString("ui:textview"), CString("field"), false, &attrs));
  auto* field = dynamic_cast<CTextView*>(made);
  ASSERT_TRUE(field);
  ok(field->changeFocus(field->getFullName(), false));
  // The list is set to edit on a double click, yet this key, sent while the field has the focus,
  // leads to the list's box over paragraph 0 with the box's read-out focused.
  ok(key(0x7F05));
  ok(mainWindow()->render());
  loop.pump();
  ASSERT_TRUE(box()) << "the list's box over its paragraph 0";
  EXPECT_EQ(list()->getEditedParagraph(), 0);
  EXPECT_EQ(data().getFocusedView(), boxReadOut());
}

TEST_F(TextViewEditBoxes, WithARenameEventOnlyTheTargetIsAskedAndItOpensTheBoxItself) {
  buildList({{"is-editbox-on-dblclick", "true"}, {"editbox-can-rename-event", "preset-can-rename"},
             {"editbox-can-rename-target", "ui.main.judge"}});
  auto* judge = get<CRenameJudge>("ui.main.judge");
  // With a rename event and target set, each double click asks only the judge. No box appears
  // until the judge itself opens one.
  click(1, true);
  ok(mainWindow()->render());
  EXPECT_EQ(judge->asked, 1);
  EXPECT_FALSE(box());
  judge->allow = true;
  click(1, true);
  ok(mainWindow()->render());
  EXPECT_EQ(judge->asked, 2);
  ASSERT_TRUE(box());
  EXPECT_EQ(list()->getEditedParagraph(), 1);
}

TEST_F(TextViewEditBoxes, ANewBoxReplacesTheOpenOneOnceItHasGone) {
  buildList();
  openBox(0);
  ASSERT_TRUE(box());
  // Asking for a new box while one is open first closes the old one, and the edited paragraph
  // drops to -1. The box for paragraph 1 exists only after a further pump and render.
  ok(list()->showEditBox(1, false));
  ok(mainWindow()->render());
  EXPECT_EQ(list()->getEditedParagraph(), -1) << "the open box closes first";
  loop.pump();
  ok(mainWindow()->render());
  loop.pump();
  ASSERT_TRUE(box());
  EXPECT_EQ(box()->getIntAttribute("paragraph-index"), 1);
  EXPECT_EQ(list()->getEditedParagraph(), 1);
  int boxes = 0;
  // The list's children are counted by name, to catch a second box left beside the new one.
  for (int i = 0; i < list()->getChilds().getItemCount(); ++i)
    boxes += plain(list()->getChilds()[i]->getName()) == "temp-editbox";
  EXPECT_EQ(boxes, 1) << "only one box per owner";
}

TEST_F(TextViewEditBoxes, SubmittingAfterTheListShrankChangesNothingAndSendsNothing) {
  buildList();
  openBox(1);
  // The paragraph goes away while its box is still open. The later report for index 1 must then
  // leave the remaining "one" untouched and send no event.
  list()->getWrapper()->deleteParagraph(1);
  report("renamed", 1);
  EXPECT_EQ(texts(list()), (std::vector<std::string>{"one"}));
  EXPECT_EQ(listener()->count("paragraph-text-changed"), 0);
  EXPECT_EQ(listener()->count("text-changed"), 0);
}

TEST_F(TextViewEditBoxes, TheEditedParagraphIsNotDrawnWhileTheBoxIsOpen) {
  buildList({{"text-color", "/Knob"}});
  // Counts pixels of exactly 0x282828 in the paragraph's rows, over the first 60 pixels of the
  // list. That is the colour the glyphs are drawn in when the text colour is "/Knob".
  auto glyphPixels = [&](int p) {
    const CMemorySurface& s = headlessSurface(mainWindow());
    const CTextWrapper::CParagraph* paragraph = list()->getWrapper()->getParagraph(p);
    const int y0 = int(list()->getDrawOriginY() + paragraph->lines[0].top);
    int n = 0;
    for (int y = y0; y < y0 + int(paragraph->height); ++y)
      for (int x = int(list()->getDrawOriginX()); x < int(list()->getDrawOriginX() + 60); ++x)
        n += s.getPixel(x, y) == 0x282828u;  // the glyphs' colour "Knob"
    return n;
  };
  ok(mainWindow()->render());
  loop.pump();
  ASSERT_GT(glyphPixels(1), 0);
  // Two render-and-pump rounds follow, and after them paragraph 0 is still drawn while paragraph 1
  // has no glyph pixels left.
  ok(list()->showEditBox(1, false));
  ok(mainWindow()->render());
  loop.pump();
  ok(mainWindow()->render());
  loop.pump();
  // Writes the picture only when KADRIN_EDITBOX_PICTURE names a file, adding "-open" to the name.
  writeSurfacePicture(headlessSurface(mainWindow()), "KADRIN_EDITBOX_PICTURE", "-open");
  EXPECT_GT(glyphPixels(0), 0);
  EXPECT_EQ(glyphPixels(1), 0);
}

}  // namespace
}  // namespace qen::test
