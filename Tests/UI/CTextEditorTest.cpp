// The text editor: the key table, the caret through mark-up and wrapped lines, mouse, hover
// and paragraph selection, accepted characters, the clipboard and the undo history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CClipboard.h"
#include "Platform/Pasteboard.h"
#include "TextTestSupport.h"
#include "UI/CTextEditor.h"
#include "UI/KeyCodes.h"

namespace qen::test {
namespace {

// Height of one unwrapped line. The hover and selection tests use k times this value, plus 1, as a
// y inside line k.
constexpr double LineHeight = GivenAscent + GivenDescent;
using Texts = std::vector<std::string>;

/// Stands in for the text view: records the redraw requests of the editor.
class CRecordingOwner : public CTextEditorOwner {
 public:
  // Counts clip region updates so that redrawTextArea can check their order.
  void updateTextClipRegions() override { ++clipUpdates; }
  void redrawTextArea(const CRectangle& area) override {
    // The n-th redraw request must come after exactly n clip updates: the editor refreshes clip
    // regions before each area it reports.
    EXPECT_EQ(clipUpdates, int(redrawn.size()) + 1);
    redrawn.push_back(area);
  }
  int clipUpdates = 0;
  std::vector<CRectangle> redrawn;
};

/// An editor over the given font, left aligned in 200 pixels, with the clipboard connected.
class TextEditor : public CTextArtworkTest {
 protected:
  void SetUp() override {
    CTextArtworkTest::SetUp();
    // The general pasteboard is cleared before and after each test, so clipboard contents never
    // carry over between tests.
    CPasteboard::general().clear();
    CClipboard::init();
    // Font, left alignment and a 200 pixel wrap width are fixed here. The x positions in the tests
    // step by 10 per character, and the selection and hover tests treat 200 as the right edge.
    ASSERT_FALSE(wrapper().setFontObject(given));
    wrapper().setTextAlignment(CTextWrapper::AlignLeft);
    wrapper().setWrapWidth(200);
  }
  void TearDown() override {
    CPasteboard::general().clear();
    CTextArtworkTest::TearDown();
  }

  CTextWrapper& wrapper() { return editor.getWrapper(); }
  // Replaces every paragraph; the caret and selection are left to the caller.
  void setText(const Texts& paragraphs) {
    wrapper().clearParagraphs();
    for (const std::string& paragraph : paragraphs) wrapper().addParagraph(CString(paragraph.c_str()));
  }
  Texts texts() {
    // Updated first, so paragraphs made or joined by the last edit are listed.
    wrapper().update();
    Texts out;
    for (int k = 0; k < wrapper().getParagraphCount(); ++k) out.push_back(text(wrapper().getParagraph(k)->text));
    return out;
  }
  /// Clicks the caret to an offset of a single-line paragraph of plain text.
  void placeAt(int paragraph, int offset) {
    // Only the paragraph's first line is used and x adds one advance per offset, so this holds
    // only for plain text on one line. y sits one pixel below the line top to land inside it.
    const CTextWrapper::CLine& line = wrapper().getParagraph(paragraph)->lines[0];
    editor.handleMousePress(line.left + offset * GivenAdvance, line.top + 1, false);
  }
  bool press(int key, bool command = false, bool shift = false) {
    // finished starts true and the editor overwrites it; most keys leave the edit running and set
    // it to false.
    bool finished = true;
    editor.handleKeyPress(key, command, shift, finished);
    return finished;
  }
  /// Paragraph and offset of a cursor; paragraph -1 without a line.
  std::pair<int, int> where(const CTextEditor::CCursor& cursor) {
    // A cursor's paragraph is found through the line at its top. After a blur, top is -1 and no
    // line is found.
    const CTextWrapper::CLine* line = editor.getLineAt(cursor.top, true);
    return {line ? line->paragraphIndex : -1, cursor.offset};
  }
  static std::string clipboard() {
    CString out;
    CClipboard::getText(out);
    return text(out);
  }

  CRecordingOwner owner;
  // owner is declared before editor, so it is built first and outlives the editor.
  CTextEditor editor{nullptr, &owner};
};

TEST_F(TextEditor, TheWrapperIsTheFirstMember) {
  // The editor and its wrapper share one address.
  EXPECT_EQ(static_cast<void*>(&editor), static_cast<void*>(&editor.getWrapper()));
}

/// One row of the key table: text and caret before, optional keys pressed first, the key with
/// its modifiers, and text, caret, selection and flags after.
struct KeyRow {
  const char* name;
  Texts before;
  // Paragraph and offset where placeAt puts the caret before any key is pressed.
  std::pair<int, int> at;
  // Pressed in order before key, with command only for special codes, as the loop below does.
  std::vector<int> first;
  int key;
  bool command;
  bool shift;
  Texts after;
  std::pair<int, int> caret;
  bool finished = false;
  std::pair<int, int> selectionStart = {-2, 0};  // -2: the selection is empty
  std::pair<int, int> selectionEnd = {-2, 0};
  std::string clipboardAfter = "-";              // "-": not checked
};

TEST_F(TextEditor, KeyTable) {
  using namespace KeyCode;
  // Three single-line paragraphs of lengths 4, 2 and 6, used by the movement rows.
  const Texts lines = {"abcd", "ef", "ghijkl"};
  // Traced rows: Tab inserts four spaces, so "ab" with the caret at 1 becomes "a    b" with the
  // caret at 1+4=5. Command+V after a Copy with nothing selected pastes the "zz" set before each
  // row, giving "azzb" at 3. Command+Z after ' ' and 'c' returns to the snapshot taken at the
  // space, "ab".
  const KeyRow rows[] = {
      {"character", {"ab"}, {0, 1}, {}, 'x', false, false, {"axb"}, {0, 2}},
      {"character replaces the selection", {"ab", "cd"}, {0, 1}, {SelectAll}, 'x', false, false, {"x"}, {0, 1}},
      {"Escape", {"ab"}, {0, 1}, {}, Escape, false, false, {"ab"}, {0, 1}, true},
      {"Forward Delete", {"abc"}, {0, 1}, {}, ForwardDelete, false, false, {"ac"}, {0, 1}},
      {"Forward Delete joins the next paragraph", {"ab", "cd"}, {0, 2}, {}, ForwardDelete, false, false, {"abcd"}, {0, 2}},
      {"Backspace", {"abc"}, {0, 2}, {}, Backspace, false, false, {"ac"}, {0, 1}},
      {"Backspace joins the previous paragraph", {"ab", "cd"}, {1, 0}, {}, Backspace, false, false, {"abcd"}, {0, 2}},
      {"Command+Backspace deletes a word", {"ab cd ef"}, {0, 8}, {}, Backspace, true, false, {"ab cd "}, {0, 6}},
      {"Command+Forward Delete deletes a word", {"ab cd ef"}, {0, 0}, {}, ForwardDelete, true, false, {" cd ef"}, {0, 0}},
      {"Backspace deletes the selection", {"ab", "cd"}, {0, 1}, {SelectAll}, Backspace, false, false, {""}, {0, 0}},
      {"Tab", {"ab"}, {0, 1}, {}, Tab, true, false, {"a    b"}, {0, 5}},
      {"Return splits the paragraph", {"ab"}, {0, 1}, {}, Return, false, false, {"a", "b"}, {1, 0}},
      {"Command+Return breaks the line", {"ab"}, {0, 1}, {}, Return, true, false, {"a\nb"}, {0, 2}},
      {"Home", lines, {1, 1}, {}, Home, false, false, lines, {1, 0}},
      {"End", lines, {1, 0}, {}, End, false, false, lines, {1, 2}},
      {"Command+Home", lines, {2, 3}, {}, Home, true, false, lines, {0, 0}},
      {"Command+End", lines, {0, 1}, {}, End, true, false, lines, {2, 6}},
      {"Shift+End", lines, {0, 1}, {}, End, false, true, lines, {0, 4}, false, {0, 1}, {0, 4}},
      {"Up", lines, {2, 3}, {}, Up, false, false, lines, {1, 2}},
      {"Down", lines, {0, 3}, {}, Down, false, false, lines, {1, 2}},
      {"Up from the first line", lines, {0, 2}, {}, Up, false, false, lines, {0, 0}},
      {"Down from the last line", lines, {2, 2}, {}, Down, false, false, lines, {2, 6}},
      {"Page Up", lines, {2, 3}, {}, PageUp, false, false, lines, {0, 3}},
      {"Page Down", lines, {0, 1}, {}, PageDown, false, false, lines, {2, 1}},
      {"Shift+Down", lines, {0, 1}, {}, Down, false, true, lines, {1, 1}, false, {0, 1}, {1, 1}},
      {"Left", lines, {0, 2}, {}, Left, false, false, lines, {0, 1}},
      {"Right", lines, {0, 2}, {}, Right, false, false, lines, {0, 3}},
      // Moving left lands on the visible character that holds the offset: the last one.
      {"Left into the previous paragraph", lines, {1, 0}, {}, Left, false, false, lines, {0, 3}},
      {"Right into the next paragraph", lines, {0, 4}, {}, Right, false, false, lines, {1, 0}},
      {"Command+Left", {"ab cd ef"}, {0, 8}, {}, Left, true, false, {"ab cd ef"}, {0, 6}},
      {"Command+Right", {"ab cd ef"}, {0, 0}, {}, Right, true, false, {"ab cd ef"}, {0, 2}},
      {"Shift+Left", lines, {0, 2}, {}, Left, false, true, lines, {0, 1}, false, {0, 2}, {0, 1}},
      {"Command+A", {"ab", "cd"}, {0, 1}, {}, SelectAll, true, false, {"ab", "cd"}, {0, 2}, false, {0, 0}, {1, 2}},
      {"Command+C", {"ab", "cd"}, {0, 1}, {SelectAll}, Copy, true, false, {"ab", "cd"}, {0, 2}, false, {0, 0}, {1, 2},
       "ab\r\ncd"},
      {"Command+X", {"ab", "cd"}, {0, 1}, {SelectAll}, Cut, true, false, {""}, {0, 0}, false, {-2, 0}, {-2, 0},
       "ab\r\ncd"},
      {"Command+V", {"ab"}, {0, 1}, {Copy}, Paste, true, false, {"azzb"}, {0, 3}},
      {"Command+Z", {"ab"}, {0, 2}, {' ', 'c'}, Undo, true, false, {"ab"}, {0, 2}},
      {"Command+Y", {"ab"}, {0, 2}, {' ', 'c', Undo}, Redo, true, false, {"ab c"}, {0, 4}},
      {"Insert does nothing", {"ab"}, {0, 1}, {}, Insert, false, false, {"ab"}, {0, 1}},
      {"a dropped code does nothing", {"ab"}, {0, 1}, {}, Dropped1, false, false, {"ab"}, {0, 1}},
      {"a code above the table does nothing", {"ab"}, {0, 1}, {}, 0x7F20, false, false, {"ab"}, {0, 1}},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Blurring resets the caret and selection between rows.
    editor.handleBlur();
    setText(row.before);
    placeAt(row.at.first, row.at.second);
    // Each row starts with "zz" on the clipboard, which the Copy, Cut and Paste rows depend on.
    CClipboard::setText(CString("zz"));
    // Plain characters are typed without command; codes from FirstSpecialKey up are pressed with
    // it.
    for (int key : row.first) press(key, key >= FirstSpecialKey, false);
    // Escape is the only row that expects the key to finish the edit.
    EXPECT_EQ(press(row.key, row.command, row.shift), row.finished);
    EXPECT_EQ(texts(), row.after);
    EXPECT_EQ(where(editor.getCursor()), row.caret);
    // A selectionStart paragraph of -2 means the row expects no selection, checked as equal start
    // and end.
    if (row.selectionStart.first == -2) {
      EXPECT_TRUE(editor.getSelectionStart() == editor.getSelectionEnd());
    } else {
      EXPECT_EQ(where(editor.getSelectionStart()), row.selectionStart);
      EXPECT_EQ(where(editor.getSelectionEnd()), row.selectionEnd);
    }
    if (row.clipboardAfter != "-") {
      EXPECT_EQ(clipboard(), row.clipboardAfter);
    }
    // Every key in the table leaves the caret visible.
    EXPECT_TRUE(editor.getIsCursorVisible());
  }
}

TEST_F(TextEditor, KeysThatEndTheEditWhereNothingMayBeInserted) {
  setText({"ab"});
  placeAt(0, 1);
  EXPECT_FALSE(editor.getIsCancelled());
  // With new paragraphs off, Return ends the edit; with line breaks off, Command+Return does too.
  // Neither inserts anything.
  editor.setAllowNewParagraphs(false);
  EXPECT_TRUE(press(KeyCode::Return));
  editor.setAllowLineBreaks(false);
  EXPECT_TRUE(press(KeyCode::Return, true));
  EXPECT_EQ(texts(), Texts{"ab"});
  EXPECT_FALSE(editor.getIsCancelled());
  // Only Escape marks the edit as cancelled, and focusing again clears the mark.
  EXPECT_TRUE(press(KeyCode::Escape));
  EXPECT_TRUE(editor.getIsCancelled());
  editor.handleFocus(false, false);
  EXPECT_FALSE(editor.getIsCancelled());
}

TEST_F(TextEditor, NothingHappensReadOnlyWithoutACursorLineOrForCharactersNotAccepted) {
  struct Case {
    const char* name;
    bool readOnly;
    bool placed;
    const char* accepted;
    int key;
  } cases[] = {
      {"read only", true, true, "", 'x'},
      {"read only paste", true, true, "", KeyCode::Paste},
      {"no cursor line", false, false, "", 'x'},
      {"no cursor line, Backspace", false, false, "", KeyCode::Backspace},
      {"not accepted", false, true, "0123456789", 'x'},
      {"negative code", false, true, "", -1},
      {"negative code with a list", false, true, "0123456789", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.handleBlur();
    // Read-only is lifted while the text and caret are set up, and is applied just before the key.
    editor.setReadOnly(false);
    setText({"ab", "cd"});
    // Cases without placement keep the caret left by the blur, which has no line.
    if (c.placed) placeAt(0, 1);
    editor.setReadOnly(c.readOnly);
    editor.setAcceptChars(CString(c.accepted));
    CClipboard::setText(CString("zz"));
    const CTextEditor::CCursor before = editor.getCursor();
    // In every case the key is ignored: the edit is not finished, text and caret are unchanged and
    // no history entry is made.
    EXPECT_FALSE(press(c.key));
    EXPECT_EQ(texts(), (Texts{"ab", "cd"}));
    EXPECT_TRUE(editor.getCursor() == before);
    EXPECT_EQ(editor.getHistoryCount(), 0);
  }
  editor.setReadOnly(false);
  editor.setAcceptChars(CString());
}

TEST_F(TextEditor, AcceptedCharactersFilterTypingAndPasting) {
  // A non-empty list accepts only its own characters; other codes, large codes and -1 are refused.
  editor.setAcceptChars(CString("0123456789.,-"));
  EXPECT_TRUE(editor.isCharAccepted('7'));
  EXPECT_TRUE(editor.isCharAccepted('-'));
  EXPECT_FALSE(editor.isCharAccepted('a'));
  EXPECT_FALSE(editor.isCharAccepted(0x3A));
  EXPECT_FALSE(editor.isCharAccepted(1000));
  EXPECT_FALSE(editor.isCharAccepted(-1));
  setText({"1"});
  placeAt(0, 1);
  // 'a' is dropped and '2' is typed, giving "12". The paste keeps only "3", "." and "4" of
  // "3a.b4", so the text ends as "123.4".
  press('a');
  press('2');
  CClipboard::setText(CString("3a.b4"));
  press(KeyCode::Paste, true);
  EXPECT_EQ(texts(), Texts{"123.4"});

  // An empty list accepts any code up to 0x10FFFF but still refuses -1.
  editor.setAcceptChars(CString());
  EXPECT_TRUE(editor.isCharAccepted('a'));
  EXPECT_TRUE(editor.isCharAccepted(0x10FFFF));
  EXPECT_FALSE(editor.isCharAccepted(-1));
}

TEST_F(TextEditor, TheMaximumLengthDropsTypingAndCutsPasting) {
  wrapper().setMaxParagraphLength(5);
  setText({"abcde", "ab"});
  placeAt(0, 2);
  // "abcde" is already at the limit of 5, so the typed 'x' is dropped whole.
  press('x');
  EXPECT_EQ(texts(), (Texts{"abcde", "ab"}));
  placeAt(1, 1);
  CClipboard::setText(CString("12345"));
  // "ab" has room for 3 more characters, so only "123" of "12345" goes in at offset 1. The result
  // is "a123b" with the caret after the pasted part, at 1+3=4.
  press(KeyCode::Paste, true);
  EXPECT_EQ(texts(), (Texts{"abcde", "a123b"}));
  EXPECT_EQ(where(editor.getCursor()), std::make_pair(1, 4));
}

TEST_F(TextEditor, OneClickAnywherePlacesTheCaretOnTheOnlyLine) {
  setText({"abcd"});
  // With one paragraph, a y above, inside or below the text reaches its line. x 24 puts the caret
  // at offset 2 with x and desiredX both 20.
  for (double y : {-50.0, 0.0, 8.0, 500.0}) {
    editor.handleMousePress(24, y, false);
    EXPECT_EQ(where(editor.getCursor()), std::make_pair(0, 2)) << y;
    EXPECT_EQ(editor.getCursor().x, 20);
    EXPECT_EQ(editor.getCursor().desiredX, 20);
  }
  setText({"ab", "cd"});
  // With two paragraphs, y 500 lies below both lines, so the click finds no line and the caret
  // keeps the offset from the loop.
  editor.handleMousePress(15, 500, false);
  EXPECT_EQ(where(editor.getCursor()), std::make_pair(0, 2));  // no line there: the caret stays
}

TEST_F(TextEditor, ArrowsTakeOnePressPerVisibleCharacterAroundTags) {
  // Tags take no presses. From 0, Right passes 'a' and the "[B]" after it, landing at 1+3=4; then
  // 'b' and "[/B]", landing at 4+1+4=9; then 'c' at 10. Left comes back over the same stops with x
  // 20, 10 and 0.
  setText({"a[B]b[/B]c"});
  placeAt(0, 0);
  std::vector<int> offsets;
  for (int i = 0; i < 3; ++i) {
    press(KeyCode::Right);
    offsets.push_back(editor.getCursor().offset);
  }
  EXPECT_EQ(offsets, (std::vector<int>{4, 9, 10}));
  std::vector<double> xs;
  offsets.clear();
  for (int i = 0; i < 3; ++i) {
    press(KeyCode::Left);
    offsets.push_back(editor.getCursor().offset);
    xs.push_back(editor.getCursor().x);
  }
  EXPECT_EQ(offsets, (std::vector<int>{9, 4, 0}));
  EXPECT_EQ(xs, (std::vector<double>{20, 10, 0}));
}

// In a paragraph wrapped onto several lines the caret lands on the line holding the new
// offset, so both directions pass every line in order.
TEST_F(TextEditor, ArrowsPassEveryLineOfAWrappedParagraph) {
  // At 35 pixels, "ab cd ef" wraps into three lines whose tops are 0, 16 and 32.
  wrapper().setIsWrapped(true);
  wrapper().setWrapWidth(35);
  setText({"ab cd ef"});
  ASSERT_EQ(wrapper().getParagraph(0)->lines.getItemCount(), 3);
  placeAt(0, 0);
  std::vector<std::pair<int, double>> right;  // offset, line top
  for (int i = 0; i < 8; ++i) {
    press(KeyCode::Right);
    right.emplace_back(editor.getCursor().offset, editor.getCursor().top);
  }
  // Moving right, offset 3 already shows on the second line and offset 6 on the third.
  const std::vector<std::pair<int, double>> expectedRight = {{1, 0},  {2, 0},  {3, 16}, {4, 16},
                                                             {5, 16}, {6, 32}, {7, 32}, {8, 32}};
  EXPECT_EQ(right, expectedRight);
  std::vector<std::pair<int, double>> left;
  for (int i = 0; i < 6; ++i) {
    press(KeyCode::Left);
    left.emplace_back(editor.getCursor().offset, editor.getCursor().top);
  }
  // Moving left from 6 the caret goes to 4 on the line above, and from 3 to 1, skipping the
  // line-end offsets 5 and 2.
  const std::vector<std::pair<int, double>> expectedLeft = {{7, 32}, {6, 32}, {4, 16}, {3, 16}, {1, 0}, {0, 0}};
  EXPECT_EQ(left, expectedLeft);
}

TEST_F(TextEditor, CopyAndPasteKeepParagraphsAndLineBreaks) {
  setText({"one\ntwo", "three"});
  wrapper().update();
  // Selects both paragraphs. When copied, the line break inside the first becomes "[BR]" and the
  // paragraphs are joined by "\r\n".
  editor.selectAll(true);
  editor.copyToClipboard();
  EXPECT_EQ(clipboard(), "one[BR]two\r\nthree");
  // Deleting the whole selection leaves one empty paragraph; pasting rebuilds both paragraphs,
  // break included.
  press(KeyCode::Backspace);
  EXPECT_EQ(texts(), Texts{""});
  editor.pasteFromClipboard();
  EXPECT_EQ(texts(), (Texts{"one\ntwo", "three"}));

  // Inside one paragraph the text is copied as it is.
  placeAt(1, 1);
  // Two Shift+Right presses from offset 1 of "three" select "hr".
  press(KeyCode::Right, false, true);
  press(KeyCode::Right, false, true);
  editor.copyToClipboard();
  EXPECT_EQ(clipboard(), "hr");
}

TEST_F(TextEditor, PastingBlankLinesMakesNoEmptyParagraphs) {
  setText({""});
  placeAt(0, 0);
  // Both "\n" and "\r\n" end a line. The empty lines between make no paragraphs, and the trailing
  // newline adds none.
  CClipboard::setText(CString("a\n\n\nb\r\n\r\nc\n"));
  press(KeyCode::Paste, true);
  EXPECT_EQ(texts(), (Texts{"a", "b", "c"}));
}

// After two snapshots, an edit and two undos, the first redo restores the newer snapshot and
// the second the edited text, with the caret where it was.
TEST_F(TextEditor, RedoGivesBackWhatUndoTook) {
  setText({"ab"});
  placeAt(0, 2);
  press(' ');  // snapshot "ab"
  press('c');
  press(' ');  // snapshot "ab c"
  press('d');
  EXPECT_EQ(texts(), Texts{"ab c d"});
  const CTextEditor::CCursor edited = editor.getCursor();
  // Each undo steps back one snapshot; the third finds none older and leaves "ab".
  press(KeyCode::Undo, true);
  EXPECT_EQ(texts(), Texts{"ab c"});
  press(KeyCode::Undo, true);
  EXPECT_EQ(texts(), Texts{"ab"});
  press(KeyCode::Undo, true);
  EXPECT_EQ(texts(), Texts{"ab"});
  // Redo walks forward again; the third redo finds nothing newer.
  press(KeyCode::Redo, true);
  EXPECT_EQ(texts(), Texts{"ab c"});
  press(KeyCode::Redo, true);
  EXPECT_EQ(texts(), Texts{"ab c d"});
  EXPECT_TRUE(editor.getCursor() == edited);
  press(KeyCode::Redo, true);
  EXPECT_EQ(texts(), Texts{"ab c d"});
  // Undo then redo returns exactly what was seen.
  press(KeyCode::Undo, true);
  press(KeyCode::Redo, true);
  EXPECT_EQ(texts(), Texts{"ab c d"});
  EXPECT_TRUE(editor.getCursor() == edited);
}

TEST_F(TextEditor, ANewSnapshotDiscardsTheRedoSteps) {
  setText({"ab"});
  placeAt(0, 2);
  press(' ');
  press('c');
  // The space took a snapshot of "ab", so undo leaves "ab" with a redo step to "ab c".
  press(KeyCode::Undo, true);
  EXPECT_EQ(texts(), Texts{"ab"});
  // Typing again takes a new snapshot, which drops that redo step: the redo below finds nothing
  // and "ab x" stays.
  press(' ');
  press('x');
  press(KeyCode::Redo, true);
  EXPECT_EQ(texts(), Texts{"ab x"});
  // Undo and redo now move only between "ab" and "ab x".
  press(KeyCode::Undo, true);
  EXPECT_EQ(texts(), Texts{"ab"});
  press(KeyCode::Redo, true);
  EXPECT_EQ(texts(), Texts{"ab x"});
}

TEST_F(TextEditor, HoverFollowsTheMouseInsideTheWrapWidth) {
  editor.setHoverEnabled(true);
  // The middle paragraph starts with "[N/A]", which makes it disabled, so it is never hovered.
  setText({"ab", "[N/A]off", "cd"});
  editor.handleMouseMove(10, 1, false);
  EXPECT_EQ(editor.getHoveredParagraph(), 0);
  editor.handleMouseMove(10, LineHeight * 2 + 1, false);
  EXPECT_EQ(editor.getHoveredParagraph(), 2);
  // x 201 is past the 200 pixel wrap width, so nothing is hovered even over a line.
  editor.handleMouseMove(201, LineHeight * 2 + 1, false);
  EXPECT_EQ(editor.getHoveredParagraph(), -1);
  editor.handleMouseMove(10, LineHeight + 1, false);
  EXPECT_EQ(editor.getHoveredParagraph(), -1);  // disabled
  editor.handleMouseMove(10, LineHeight * 2 + 1, false);
  // Replacing the text clears the hovered paragraph, which no longer exists.
  setText({"ab"});
  EXPECT_EQ(editor.getHoveredParagraph(), -1);  // no longer exists
}

TEST_F(TextEditor, ClicksSelectParagraphsButNotSeparatorsOrDisabledOnes) {
  editor.setSelectionEnabled(true);
  // Paragraph 1 is the separator line, taken as text from CTextWrapper::SeparatorLine.
  setText({"ab", std::string(text(CTextWrapper::SeparatorLine)), "[N/A]off", "cd"});
  wrapper().update();
  const double separatorTop = wrapper().getParagraph(1)->top;
  const double disabledTop = wrapper().getParagraph(2)->top;
  const double lastTop = wrapper().getParagraph(3)->top;
  // Releasing the mouse selects the paragraph under it; on the separator, the selection stays on
  // 0.
  editor.handleMouseRelease(5, 1);
  EXPECT_EQ(editor.getSelectedParagraph(), 0);
  editor.handleMouseRelease(5, separatorTop + 1);
  EXPECT_EQ(editor.getSelectedParagraph(), 0);
  EXPECT_TRUE(editor.isPositionDisabled(5, separatorTop + 1));
  EXPECT_TRUE(editor.isPositionDisabled(5, disabledTop + 1));
  editor.handleMouseRelease(5, lastTop + 1);
  EXPECT_EQ(editor.getSelectedParagraph(), 3);
  // A disabled target keeps the current selection.
  EXPECT_FALSE(editor.selectParagraph(2));
  EXPECT_EQ(editor.getSelectedParagraph(), 3);
  // selectParagraph returns whether the selection changed: -1 clears it once, and a second -1
  // changes nothing.
  EXPECT_TRUE(editor.selectParagraph(-1));
  EXPECT_FALSE(editor.selectParagraph(-1));
}

TEST_F(TextEditor, DraggingExtendsTheSelectionAndFocusCanSelectAll) {
  setText({"abcd"});
  // Press at x 10 (offset 1) and drag with the button down to x 30 (offset 3). The caret stays at
  // the press point while the selection covers 1 to 3.
  editor.handleMousePress(10, 1, false);
  editor.handleMouseMove(30, 1, true);
  EXPECT_EQ(editor.getSelectionStart().offset, 1);
  EXPECT_EQ(editor.getSelectionEnd().offset, 3);
  EXPECT_EQ(editor.getCursor().offset, 1);
  const CRectangle& area = editor.getSelectionArea(CTextEditor::SelectionFirst);
  // The area starts at the press x and spans 21 pixels for the two characters, one line high.
  EXPECT_EQ(area, CRectangle(10, 0, 21, LineHeight));

  editor.handleBlur();
  // After focusing with these flags, the first click and release select the whole paragraph, 0 to
  // 4, and a later drag moves only its end.
  editor.handleFocus(true, true);
  editor.handleMousePress(10, 1, false);
  editor.handleMouseRelease(10, 1);
  EXPECT_EQ(editor.getSelectionStart().offset, 0);
  EXPECT_EQ(editor.getSelectionEnd().offset, 4);
  editor.handleMouseMove(30, 1, true);
  EXPECT_EQ(editor.getSelectionEnd().offset, 3);
}

TEST_F(TextEditor, TheSelectionAreaCoversFirstMiddleAndLastLines) {
  setText({"abcd", "ef", "ghij"});
  placeAt(0, 1);
  // Two Shift+Down presses select from (0,1) to (2,1).
  press(KeyCode::Down, false, true);
  press(KeyCode::Down, false, true);
  // The first line's area runs from the caret's x 10 to the 200 pixel edge, the middle line covers
  // the full width, and the last runs from 0 for 11 pixels.
  EXPECT_EQ(editor.getSelectionArea(CTextEditor::SelectionFirst), CRectangle(10, 0, 190, LineHeight));
  EXPECT_EQ(editor.getSelectionArea(CTextEditor::SelectionMiddle), CRectangle(0, LineHeight, 200, LineHeight));
  EXPECT_EQ(editor.getSelectionArea(CTextEditor::SelectionLast), CRectangle(0, 2 * LineHeight, 11, LineHeight));
  // Once the editor is read-only, a recomputed area is empty.
  editor.setReadOnly(true);
  editor.updateSelectedArea();
  EXPECT_EQ(editor.getSelectionArea(CTextEditor::SelectionFirst), CRectangle());
}

TEST_F(TextEditor, RedrawsAskTheOwnerAfterItsClipRegions) {
  setText({"ab", "cd"});
  editor.handleFocus(false, false);
  placeAt(0, 1);
  owner.redrawn.clear();
  owner.clipUpdates = 0;
  // The caret at offset 1 redraws a 2 pixel strip at x 10. A paragraph redraws 4 pixels beyond
  // each side of the 200 pixel width and one pixel more than a line in height.
  editor.redrawCursor(editor.getCursor());
  editor.redrawParagraph(1);
  ASSERT_EQ(owner.redrawn.size(), 2u);
  EXPECT_EQ(owner.redrawn[0], CRectangle(10, 0, 2, LineHeight));
  EXPECT_EQ(owner.redrawn[1], CRectangle(-4, LineHeight, 208, LineHeight + 1));
  owner.redrawn.clear();
  owner.clipUpdates = 0;
  editor.handleCursorTimer();  // the focus's hold: no blink yet
  EXPECT_TRUE(owner.redrawn.empty());
}

TEST_F(TextEditor, TheCaretBlinksAndBlurForgetsIt) {
  setText({"ab"});
  editor.handleFocus(false, false);
  placeAt(0, 1);
  EXPECT_TRUE(editor.getIsCursorVisible());
  // After focus, the first tick holds the caret, the second hides it and the third shows it again.
  editor.handleCursorTimer();
  EXPECT_TRUE(editor.getIsCursorVisible());
  editor.handleCursorTimer();
  EXPECT_FALSE(editor.getIsCursorVisible());
  editor.handleCursorTimer();
  EXPECT_TRUE(editor.getIsCursorVisible());
  // Blur hides the caret and moves the cursor to top -1 and offset 0, off every line.
  editor.handleBlur();
  EXPECT_FALSE(editor.getIsCursorVisible());
  EXPECT_EQ(editor.getCursor().top, -1);
  EXPECT_EQ(editor.getCursor().offset, 0);
}

TEST_F(TextEditor, WordDistancesStopAtSpaces) {
  // Distances are signed: positive to the right, negative to the left, and 0 for direction 0. From
  // 0, right stops at the end of "ab" (2); from 2 it crosses the space and "cd" (3); from 6, left
  // crosses back to the start of "cd" (-3).
  setText({"ab cd ef"});
  struct Case {
    int offset;
    int direction;
    int distance;
  } cases[] = {{0, 1, 2}, {2, 1, 3}, {3, 1, 2}, {6, 1, 2}, {8, -1, -2}, {6, -1, -3}, {4, -1, -1},
               {1, -1, -2}, {4, 0, 0}};
  for (const Case& c : cases) {
    placeAt(0, c.offset);
    EXPECT_EQ(editor.getNearestSpacePos(editor.getCursor(), c.direction), c.distance)
        << c.offset << " " << c.direction;
  }
}

TEST_F(TextEditor, PositionsContinueAcrossParagraphEdges) {
  // Offsets outside a paragraph carry on into its neighbours, each paragraph edge counting as one
  // position. (0,4) goes one step to (1,0) and one more to (2,0); (2,-2) steps back over the empty
  // paragraph to the end of "ab". Past the ends, offsets clamp to (0,0) and (2,3), and paragraph 7
  // is treated as the last.
  setText({"ab", "", "cde"});
  struct Case {
    int paragraph, offset, toParagraph, toOffset;
  } cases[] = {{0, -1, 0, 0}, {1, -1, 0, 2}, {2, -2, 0, 2}, {0, 3, 1, 0}, {0, 4, 2, 0},
               {2, 9, 2, 3},  {0, 9, 2, 3},  {7, 1, 2, 1}};
  for (const Case& c : cases) {
    int paragraph = c.paragraph, offset = c.offset;
    editor.getTruePosition(paragraph, offset);
    EXPECT_EQ(std::make_pair(paragraph, offset), std::make_pair(c.toParagraph, c.toOffset))
        << c.paragraph << " " << c.offset;
  }
}

}  // namespace
}  // namespace qen::test
