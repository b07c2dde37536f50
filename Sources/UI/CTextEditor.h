#pragma once
// Editing of the laid-out text of one text view: a cursor, a selection, keyboard and mouse
// editing, paragraph hover and paragraph selection, accepted-character filtering, an undo
// history and clipboard copy and paste. The editor draws nothing: it asks its owner to redraw
// rectangles of the text. Interface thread only.
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CRectangle.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "UI/CTextWrapper.h"

namespace qen {

class CView;

/// What the editor asks of the view that shows its text (the text view implements it).
class CTextEditorOwner {
 public:
  virtual ~CTextEditorOwner() = default;
  /// Brings the view's clip regions up to date with the text's layout; asked before every redraw.
  virtual void updateTextClipRegions() = 0;
  /// Redraws a rectangle given in the text's coordinates on the next frame.
  virtual void redrawTextArea(const CRectangle& area) = 0;
};

/// The editing state of one text view around its wrapper (the first member, which the view
/// uses for layout and drawing). A plain class; no operation fails: what cannot be done is not done.
class CTextEditor {
 public:
  /// A caret position: a paragraph's line (by its top; -1 for none) and an offset in the
  /// paragraph's text. Equal when the tops and x differ by at most 2^-52 and the offsets match.
  struct CCursor {
    double top = -1;
    int offset = 0;
    double x = 0;
    double desiredX = 0;  // kept for vertical moves; not compared
    bool operator==(const CCursor& other) const noexcept;
    bool operator!=(const CCursor& other) const noexcept { return !(*this == other); }
  };

  /// One undo snapshot: the cursor, the index of its line among all lines (-1 without one)
  /// and every paragraph's stored text.
  struct CUndoItem {
    CCursor cursor;
    int lineIndex = -1;
    CStructArray<CString, 32> paragraphs;
  };

  /// Which part of the selection each area rectangle covers.
  enum ESelectionPart { SelectionFirst = 0, SelectionMiddle = 1, SelectionLast = 2, SelectionPartCount = 3 };

  /// An editor for the text of ownerView (the wrapper's owner; may be null), asking owner
  /// (may be null) to redraw.
  CTextEditor(CView* ownerView, CTextEditorOwner* owner) noexcept;
  CTextEditor(const CTextEditor&) = delete;
  CTextEditor& operator=(const CTextEditor&) = delete;

  /// The layout the view draws.
  CTextWrapper& getWrapper() noexcept { return wrapper; }

  // ---- event entry points (the text view forwards its events) ----

  /// Shows the caret; with selectAll (and not read only) selects everything, remembering
  /// selectAllAfterClick for the release of the click that focused the view.
  void handleFocus(bool selectAll, bool selectAllAfterClick);
  /// Hides and forgets the caret and clears the selection.
  void handleBlur();
  /// One blink tick of the caret.
  void handleCursorTimer();
  /// One key (a code point, or a special code of KeyCodes.h) with the Command and Shift flags;
  /// finished tells the view that the key ends the edit.
  void handleKeyPress(int key, bool command, bool shift, bool& finished);
  /// A press at (x, y) in text coordinates: places the caret (a double click selects all).
  void handleMousePress(double x, double y, bool doubleClick);
  /// Tracks the hovered paragraph; with the button down the selection end follows the mouse.
  void handleMouseMove(double x, double y, bool buttonDown);
  /// Selects the paragraph released on (not a separator) and finishes a select-all-after-click.
  void handleMouseRelease(double x, double y);
  /// True when no line lies at y (separator lines count as none) or its paragraph is disabled.
  bool isPositionDisabled(double x, double y);
  /// Selects a paragraph (with selection enabled); a disabled one keeps the current selection.
  /// True when the selected paragraph changed.
  bool selectParagraph(int index);
  /// Selects the whole text; with moveCursor the caret goes to the end of the first line first.
  void selectAll(bool moveCursor);
  /// The characters typing and pasting accept; an empty text accepts every character.
  void setAcceptChars(const CString& characters);
  /// True for an accepted code point; never for a negative one.
  bool isCharAccepted(int codePoint) const noexcept;
  /// The paragraph under the mouse (with hover enabled), -1 for none or when it no longer exists.
  int getHoveredParagraph();
  /// Places the caret again from its offset after a layout change.
  void updateCursor();
  /// Puts the selected text on the clipboard (paragraphs joined by CR LF, line breaks as "[BR]").
  void copyToClipboard();
  /// Inserts the clipboard's accepted characters at the cursor, one paragraph per non-empty line.
  void pasteFromClipboard();
  /// Deletes the selected text, optionally after an undo snapshot.
  void clearSelection(bool makeSnapshot);

  // ---- geometry ----

  /// The line at y: the only line for any y when there is one; else the line that spans y;
  /// null when none, or when it is a separator line and includeSeparators is false.
  CTextWrapper::CLine* getLineAt(double y, bool includeSeparators);
  /// The line n lines after (n > 0) or before (n < 0) line, stopping at the first or last.
  static CTextWrapper::CLine* getSiblingLine(CTextWrapper::CLine* line, int n) noexcept;
  /// The cursor on line nearest to x.
  void getNearestCursor(double x, CTextWrapper::CLine* line, CCursor& out, bool redraw, bool setDesiredX);
  /// The cursor at an offset of a paragraph (normalised across paragraphs), on the line that
  /// holds the offset; preferPrevious lands on the visible character that holds the offset
  /// instead of the next one.
  void getCursorFromOffset(int paragraph, int offset, CCursor& out, bool redraw, bool setDesiredX,
                           bool preferPrevious);
  /// Signed distance from the cursor to the word edge in a direction (0 for none).
  int getNearestSpacePos(const CCursor& from, int direction);
  /// Moves an offset outside its paragraph into the neighbouring ones, clamped to the text.
  void getTruePosition(int& paragraph, int& offset);
  /// Normalises both positions and orders them.
  void normalizeRange(int& paragraph1, int& offset1, int& paragraph2, int& offset2);

  // ---- editing ----

  /// Inserts a character (or as much of a text as the maximum paragraph length leaves room
  /// for) at the cursor; with advance the cursor moves past it.
  void insertAtCursor(int codePoint, bool advance);
  void insertAtCursor(const CString& text, bool advance);
  /// Splits the cursor's paragraph at the cursor; the cursor goes to the start of the second part.
  void insertNewParagraphAtCursor();
  /// Deletes count (signed) positions from the position from, joining paragraphs at their
  /// edges; the cursor goes to the start of the deleted range and the selection collapses.
  void deleteAtCursor(CCursor& from, int count);
  /// Deletes between two positions; the start position comes out.
  void deletePortion(int paragraph1, int offset1, int paragraph2, int offset2, int& paragraphOut, int& offsetOut);

  // ---- undo ----

  /// Records the cursor and every paragraph's text after the history index, discarding the
  /// snapshots after it.
  void makeUndoSnapshot();
  /// Shows the snapshot at index again (text, caret; the selection collapses).
  void restoreHistoryState(int index);
  /// Steps back one snapshot; the first undo from the newest state records that state, so
  /// redo can return to it.
  void undo();
  /// Steps forward one snapshot, up to the state the first undo left.
  void redo();

  // ---- selection and redraws ----

  /// Collapses the selection onto the cursor (optionally redrawing the old area first).
  void resetSelection(bool redraw);
  /// Moves the selection's end, keeping its start.
  void setSelectionEnd(const CCursor& end);
  /// Recomputes the three rectangles of the selection (all empty when there is none).
  void updateSelectedArea();
  /// Ask the owner to redraw the caret at a cursor, a paragraph (a margin of 4 around it) or
  /// the selection; nothing for a cursor without line or a paragraph out of range.
  void redrawCursor(const CCursor& at);
  void redrawParagraph(int index);
  void redrawSelection();

  // ---- state (read by the text view; the setters are its settings) ----

  const CCursor& getCursor() const noexcept { return cursor; }
  bool getIsCursorVisible() const noexcept { return cursorVisible; }
  const CRectangle& getSelectionArea(int part) const noexcept { return selectionArea[part]; }
  const CCursor& getSelectionStart() const noexcept { return selectionStart; }
  const CCursor& getSelectionEnd() const noexcept { return selectionEnd; }
  int getSelectedParagraph() const noexcept { return selectedParagraph; }
  bool getIsCancelled() const noexcept { return cancelled; }
  int getHistoryCount() const noexcept { return history.getItemCount(); }
  int getHistoryIndex() const noexcept { return historyIndex; }
  bool getIsReadOnly() const noexcept { return readOnly; }
  void setReadOnly(bool value) noexcept { readOnly = value; }
  void setAllowLineBreaks(bool value) noexcept { allowLineBreaks = value; }
  void setAllowNewParagraphs(bool value) noexcept { allowNewParagraphs = value; }
  void setHoverEnabled(bool value) noexcept { hoverEnabled = value; }
  void setSelectionEnabled(bool value) noexcept { selectionEnabled = value; }

 private:
  // The stored text of a paragraph after update (empty for an index out of range).
  const CString& paragraphText(int index);
  bool isSeparator(const CTextWrapper::CLine& line);
  void requestRedraw(const CRectangle& area);
  void collapse() { resetSelection(true); }
  void extendOrCollapse(bool shift);
  void handleEditingKey(int key, bool command, bool shift, CTextWrapper::CLine& line, bool& finished);

  CTextWrapper wrapper;
  CTextEditorOwner* owner = nullptr;
  CCursor cursor;
  bool cursorVisible = false;
  bool blinkHold = false;
  CStructArray<CUndoItem, 32> history;
  int historyIndex = -1;
  int hoveredParagraph = -1;
  bool cancelled = false;
  CBuffer<bool, 32> acceptedChars;
  int acceptedCount = 0;
  bool selectAllAfterClick = false;
  bool allowLineBreaks = true;
  bool allowNewParagraphs = true;
  bool hoverEnabled = false;
  bool selectionEnabled = false;
  bool readOnly = false;
  CRectangle selectionArea[SelectionPartCount];
  int selectedParagraph = -1;
  CCursor selectionStart;
  CCursor selectionEnd;
};

}  // namespace qen
