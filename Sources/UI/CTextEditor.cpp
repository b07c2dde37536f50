/*
 * Keeps the editing state of wrapped text and changes it on focus, timer, key and mouse events: a
 * cursor, a selection between two cursors, a selected and a hovered paragraph, and the blink
 * flags. Layout lookups go through the wrapper built on the owner view. Each change is shown by
 * redrawing only the affected rectangles through the editor owner, whose clip regions are
 * refreshed first. The selection is drawn as up to three rectangles, which updateSelectedArea
 * recomputes after every change to either end.
 */
#include "UI/CTextEditor.h"

#include <algorithm>

#include "UI/CView.h"
#include "UI/KeyCodes.h"

namespace qen {

CTextEditor::CTextEditor(CView* ownerView, CTextEditorOwner* editorOwner) noexcept
    : wrapper(ownerView), owner(editorOwner) {}

// --- focus, blink and keys ------------------------------------------------------------------------

void CTextEditor::handleFocus(bool selectAllText, bool selectAllAfterRelease) {
  cursorVisible = blinkHold = true;
  cancelled = false;
  redrawCursor(cursor);
  if (selectAllText && !readOnly) {
    selectAllAfterClick = selectAllAfterRelease;
    selectAll(true);
  }
}

void CTextEditor::handleBlur() {
  cursorVisible = blinkHold = false;
  redrawCursor(cursor);
  // The cursor is redrawn hidden at its old place before it is reset, and resetSelection then
  // collapses the selection onto the reset cursor.
  cursor = CCursor();
  resetSelection(true);
}

void CTextEditor::handleCursorTimer() {
  // The first tick after focus or a key press is skipped, so the cursor stays shown while the user
  // types instead of blinking off at once.
  if (blinkHold) {
    blinkHold = false;
    return;
  }
  cursorVisible = !cursorVisible;
  redrawCursor(cursor);
}

void CTextEditor::handleKeyPress(int key, bool command, bool shift, bool& finished) {
  cursorVisible = blinkHold = true;
  finished = false;
  if (readOnly) return;
  // Plain characters (codes below FirstSpecialKey) outside the accepted set are dropped. Special
  // keys always pass.
  if (key < KeyCode::FirstSpecialKey && !isCharAccepted(key)) return;
  CTextWrapper::CLine* line = getLineAt(cursor.top, true);
  // With no line at the cursor nothing happens, undo and redo included.
  if (!line) return;
  if (key == KeyCode::Redo) {
    redo();
    return;
  }
  if (key == KeyCode::Undo) {
    undo();
    return;
  }
  if (selectionStart == selectionEnd) resetSelection(true);
  handleEditingKey(key, command, shift, *line, finished);
}

void CTextEditor::extendOrCollapse(bool shift) {
  if (shift)
    setSelectionEnd(cursor);
  else
    collapse();
}

void CTextEditor::handleEditingKey(int key, bool command, bool shift, CTextWrapper::CLine& line, bool& finished) {
  if (key < KeyCode::FirstSpecialKey) {
    // Among plain characters only a space takes an undo snapshot.
    if (key == ' ') makeUndoSnapshot();
    clearSelection(false);
    insertAtCursor(key, true);
    collapse();
    return;
  }
  switch (key) {
    case KeyCode::Escape:
      cancelled = finished = true;
      collapse();
      break;
    case KeyCode::ForwardDelete:
    case KeyCode::Backspace: {
      makeUndoSnapshot();
      if (selectionStart == selectionEnd) {
        const int direction = key == KeyCode::ForwardDelete ? 1 : -1;
        // With command the distance comes from getNearestSpacePos, otherwise it is one character.
        // The sign picks forward or backward deletion.
        deleteAtCursor(cursor, command ? getNearestSpacePos(cursor, direction) : direction);
      } else {
        clearSelection(false);
      }
      break;
    }
    case KeyCode::Tab:
      clearSelection(true);
      insertAtCursor(CString("    "), true);
      collapse();
      break;
    case KeyCode::Return:
      // Command+Return inserts a line break when allowLineBreaks is set, and plain Return starts a
      // paragraph when allowNewParagraphs is set. When the flag that applies is off, Return ends
      // editing through finished.
      if (command ? allowLineBreaks : allowNewParagraphs) {
        clearSelection(true);
        if (command)
          insertAtCursor('\n', true);
        else
          insertNewParagraphAtCursor();
        collapse();
      } else {
        collapse();
        finished = true;
      }
      break;
    case KeyCode::Home:
    case KeyCode::End: {
      CTextWrapper::CLine* target = &line;
      // With command a step of the largest int either way reaches the first or last line. x 0 or
      // the wrap width then picks its start or end.
      if (command) target = getSiblingLine(target, key == KeyCode::Home ? -0x7FFFFFFF : 0x7FFFFFFF);
      getNearestCursor(key == KeyCode::Home ? 0 : wrapper.getWrapWidth(), target, cursor, true, true);
      extendOrCollapse(shift);
      break;
    }
    case KeyCode::PageUp:
    case KeyCode::PageDown:
    case KeyCode::Up:
    case KeyCode::Down: {
      // Page keys move ten lines and arrows one. Up on the first line goes to its start and Down
      // on the last line to its end. Otherwise desiredX keeps the column the cursor aimed at
      // across shorter lines.
      const int n = key == KeyCode::PageUp ? -10 : key == KeyCode::PageDown ? 10 : key == KeyCode::Up ? -1 : 1;
      if (n < 0 && !line.previous)
        getNearestCursor(0, &line, cursor, true, true);
      else if (n > 0 && !line.next)
        getNearestCursor(wrapper.getWrapWidth(), &line, cursor, true, true);
      else
        getNearestCursor(cursor.desiredX, getSiblingLine(&line, n), cursor, true, false);
      extendOrCollapse(shift);
      break;
    }
    case KeyCode::Left:
    case KeyCode::Right: {
      const int direction = key == KeyCode::Left ? -1 : 1;
      const int delta = command ? getNearestSpacePos(cursor, direction) : direction;
      getCursorFromOffset(line.paragraphIndex, cursor.offset + delta, cursor, true, true, key == KeyCode::Left);
      extendOrCollapse(shift);
      break;
    }
    case KeyCode::SelectAll:
      selectAll(true);
      break;
    case KeyCode::Cut:
      copyToClipboard();
      clearSelection(true);
      break;
    case KeyCode::Copy:
      copyToClipboard();
      break;
    case KeyCode::Paste:
      clearSelection(true);
      pasteFromClipboard();
      // Paste redraws the whole owner view rather than single rectangles.
      if (CView* view = wrapper.getOwner()) view->redrawAll();
      break;
    default:
      break;
  }
}

// --- accepted characters --------------------------------------------------------------------------

void CTextEditor::setAcceptChars(const CString& characters) {
  // The old table is dropped first, so empty text or a failed allocation leaves every character
  // accepted.
  acceptedCount = 0;
  acceptedChars.adopt(nullptr, 0);
  if (characters.isEmpty()) return;
  int count = 0;
  // The table has one entry per code up to the highest listed: "0123456789" gives '9' + 1 = 58
  // entries, of which ten are true.
  for (int i = 0; i < characters.getLength(); ++i) count = std::max(count, int(characters[i]) + 1);
  if (!acceptedChars.allocinit(count)) return;
  std::fill(acceptedChars.getData(), acceptedChars.getData() + count, false);
  for (int i = 0; i < characters.getLength(); ++i) acceptedChars[int(characters[i])] = true;
  acceptedCount = count;
}

bool CTextEditor::isCharAccepted(int codePoint) const noexcept {
  // A negative code (the virtual keyboard's "CAPS" without a caps button) is never a character.
  if (codePoint < 0) return false;
  if (acceptedCount == 0) return true;
  // Codes past the end of the table are refused.
  return codePoint < acceptedCount && acceptedChars[codePoint];
}

// --- mouse and paragraphs -------------------------------------------------------------------------

bool CTextEditor::isPositionDisabled(double, double y) {
  const CTextWrapper::CLine* line = getLineAt(y, false);
  // A point beside every line counts as disabled.
  return !line || wrapper.getParagraph(line->paragraphIndex)->disabled;
}

void CTextEditor::handleMousePress(double x, double y, bool doubleClick) {
  if (isPositionDisabled(x, y)) return;
  if (!readOnly) {
    if (doubleClick) {
      selectAll(true);
    } else {
      getNearestCursor(x, getLineAt(y, false), cursor, true, true);
      collapse();
    }
  }
  // Runs even when the text is read-only.
  if (selectAllAfterClick) selectAll(true);
}

void CTextEditor::handleMouseMove(double x, double y, bool buttonDown) {
  // Outside the wrap width there is no line, so the hover clears.
  CTextWrapper::CLine* line = x >= 0 && x <= wrapper.getWrapWidth() ? getLineAt(y, false) : nullptr;
  if (hoverEnabled) {
    const int hovered =
        line && !wrapper.getParagraph(line->paragraphIndex)->disabled ? line->paragraphIndex : -1;
    // Both the old and the new paragraph are redrawn; redrawParagraph ignores -1.
    if (hovered != hoveredParagraph) {
      redrawParagraph(hoveredParagraph);
      hoveredParagraph = hovered;
      redrawParagraph(hoveredParagraph);
    }
  }
  if (buttonDown && !selectAllAfterClick) {
    CCursor end = cursor;
    getNearestCursor(x, line, end, false, false);
    // A drag moves the selection end only when getNearestCursor left a top of at least about zero.
    if (end.top > -0.1) setSelectionEnd(end);
  }
}

void CTextEditor::handleMouseRelease(double x, double y) {
  if (isPositionDisabled(x, y)) return;
  const CTextWrapper::CLine* line = getLineAt(y, true);
  // The paragraph is selected on release, not on press, and separator lines select nothing.
  if (line && !isSeparator(*line)) selectParagraph(line->paragraphIndex);
  if (selectAllAfterClick) {
    selectAllAfterClick = false;
    selectAll(true);
  }
}

bool CTextEditor::selectParagraph(int index) {
  int target = index;
  const int count = wrapper.getParagraphCount();
  auto isDisabled = [&](int k) { return k >= 0 && k < count && wrapper.getParagraph(k)->disabled; };
  // A disabled paragraph keeps the current selection, or clears it to -1 when the current one is
  // disabled too. True only when the selection changed and selection is enabled.
  if (isDisabled(index)) target = isDisabled(selectedParagraph) ? -1 : selectedParagraph;
  if (!selectionEnabled || target == selectedParagraph) return false;
  redrawParagraph(selectedParagraph);
  selectedParagraph = target;
  redrawParagraph(selectedParagraph);
  return true;
}

int CTextEditor::getHoveredParagraph() {
  // The wrapper is updated first, so a paragraph count that shrank also drops a hover index that
  // is now out of range.
  wrapper.update();
  if (hoveredParagraph >= wrapper.getParagraphCount()) hoveredParagraph = -1;
  return hoveredParagraph;
}

void CTextEditor::updateCursor() {
  const CTextWrapper::CLine* line = getLineAt(cursor.top, true);
  // Rebuilds the cursor's position from its paragraph and offset after the layout has changed.
  if (line) getCursorFromOffset(line->paragraphIndex, cursor.offset, cursor, true, false, false);
}

// --- selection ------------------------------------------------------------------------------------

void CTextEditor::selectAll(bool moveCursor) {
  if (moveCursor) {
    CCursor end = cursor;
    getNearestCursor(9999, getLineAt(0, true), end, false, false);
    end.desiredX = end.x;
    if (end != cursor) {
      redrawCursor(cursor);
      cursor = end;
      redrawCursor(cursor);
      collapse();
    }
  }
  redrawSelection();
  const int last = std::max(0, wrapper.getParagraphCount() - 1);
  // The selection runs from offset 0 of the first paragraph to the end of the last. With no
  // paragraphs, last is 0.
  getCursorFromOffset(0, 0, selectionStart, false, true, false);
  getCursorFromOffset(last, paragraphText(last).getLength(), selectionEnd, false, true, false);
  updateSelectedArea();
  redrawSelection();
}

void CTextEditor::resetSelection(bool redraw) {
  if (redraw) redrawSelection();
  selectionStart = selectionEnd = cursor;
  updateSelectedArea();
  redrawSelection();
}

void CTextEditor::setSelectionEnd(const CCursor& end) {
  redrawSelection();
  selectionEnd = end;
  updateSelectedArea();
  redrawSelection();
}

void CTextEditor::updateSelectedArea() {
  // All three rectangles are emptied first, so read-only text or a collapsed selection draws
  // nothing.
  for (CRectangle& area : selectionArea) area = CRectangle();
  if (readOnly || selectionStart == selectionEnd) return;
  const CTextWrapper::CLine* startLine = getLineAt(selectionStart.top, true);
  const CTextWrapper::CLine* endLine = getLineAt(selectionEnd.top, true);
  if (!startLine || !endLine) return;
  // The ends are put in order by paragraph and then offset, since a drag end can lie before the
  // start.
  const bool startFirst = startLine->paragraphIndex < endLine->paragraphIndex ||
                          (startLine->paragraphIndex == endLine->paragraphIndex &&
                           selectionStart.offset <= selectionEnd.offset);
  const CCursor& first = startFirst ? selectionStart : selectionEnd;
  const CCursor& last = startFirst ? selectionEnd : selectionStart;
  const CTextWrapper::CLine* firstLine = startFirst ? startLine : endLine;
  const CTextWrapper::CLine* lastLine = startFirst ? endLine : startLine;
  if (firstLine == lastLine) {
    // One line gives one rectangle, one unit wider than the distance: first.x 10 and last.x 40
    // give width 31.
    selectionArea[SelectionFirst] = CRectangle(first.x, firstLine->top, last.x - first.x + 1, firstLine->height);
    return;
  }
  const double width = wrapper.getWrapWidth();
  const double firstBottom = firstLine->top + firstLine->height;
  selectionArea[SelectionFirst] = CRectangle(first.x, firstLine->top, width - first.x, firstLine->height);
  selectionArea[SelectionLast] = CRectangle(0, lastLine->top, last.x + 1, lastLine->height);
  // Example: a first line at top 0 with height 14 and a last line at top 28 give a full-width
  // middle band from 14 to 28. Adjacent lines give a band of height 0.
  if (lastLine->top - firstBottom >= 0)
    selectionArea[SelectionMiddle] = CRectangle(0, firstBottom, width, lastLine->top - firstBottom);
}

// --- redraws --------------------------------------------------------------------------------------

void CTextEditor::requestRedraw(const CRectangle& area) {
  if (!owner) return;
  // Clip regions are refreshed before every redraw request.
  owner->updateTextClipRegions();
  owner->redrawTextArea(area);
}

void CTextEditor::redrawCursor(const CCursor& at) {
  const CTextWrapper::CLine* line = getLineAt(at.top, true);
  // The cursor covers a rectangle 2 units wide over its line's full height.
  if (line) requestRedraw(CRectangle(at.x, line->top, 2, line->height));
}

void CTextEditor::redrawParagraph(int index) {
  if (index < 0 || index >= wrapper.getParagraphCount()) return;
  const CTextWrapper::CParagraph* paragraph = wrapper.getParagraph(index);
  // The rectangle reaches 4 units past each side of the wrap width and 1 below the paragraph.
  requestRedraw(CRectangle(-4, paragraph->top, wrapper.getWrapWidth() + 8, paragraph->height + 1));
}

void CTextEditor::redrawSelection() {
  for (const CRectangle& area : selectionArea)
    if (!area.isEmpty()) requestRedraw(area);
}

}  // namespace qen
