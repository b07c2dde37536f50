// CTextEditor: inserting and deleting text, the clipboard and the undo history.
#include <algorithm>

#include "Core/CClipboard.h"
#include "UI/CTextEditor.h"
#include "UI/CView.h"

namespace qen {

namespace {

// Room for inserted characters when no maximum paragraph length is set.
constexpr int UnlimitedLength = 999999999;

}  // namespace

// --- inserting and deleting -----------------------------------------------------------------------

void CTextEditor::insertAtCursor(int codePoint, bool advance) {
  // Goes through the text overload, so a single typed character obeys the same maximum-length
  // limit and caret placement as pasted text.
  CString character;
  character += codePoint;
  insertAtCursor(character, advance);
}

void CTextEditor::insertAtCursor(const CString& text, bool advance) {
  const CTextWrapper::CLine* line = getLineAt(cursor.top, true);
  if (!line) return;
  const int paragraph = line->paragraphIndex;
  const CString old = paragraphText(paragraph);
  const int maxLength = wrapper.getMaxParagraphLength();
  // Only as many characters as the paragraph has room for are inserted. For example, with a
  // maximum of 10, an 8-character paragraph and a 5-character text, count is 2 and only "ab" of
  // "abcde" goes in. A maximum of 0 or less means the large constant is used instead.
  const int count = std::min(text.getLength(), (maxLength > 0 ? maxLength : UnlimitedLength) - old.getLength());
  // A full paragraph or an empty text changes nothing and leaves the cursor where it is.
  if (count <= 0) return;
  // The stored offset may lie outside the current text, so it is clamped to keep both substr calls
  // inside it.
  const int offset = std::clamp(cursor.offset, 0, old.getLength());
  CString changed = old.substr(0, offset);
  changed.append(count < text.getLength() ? text.substr(0, count) : text);
  changed.append(old.substr(offset));
  // Redrawing before and after the change covers both the old and the new layout of the paragraph,
  // which may differ in height.
  redrawParagraph(paragraph);
  wrapper.changeParagraph(paragraph, changed);
  redrawParagraph(paragraph);
  // Without advance the caret stays in front of the inserted text. setDesiredX makes later
  // vertical moves start from the new x.
  getCursorFromOffset(paragraph, offset + (advance ? count : 0), cursor, true, true, false);
}

void CTextEditor::insertNewParagraphAtCursor() {
  const CTextWrapper::CLine* line = getLineAt(cursor.top, true);
  if (!line) return;
  const int paragraph = line->paragraphIndex;
  const CString old = paragraphText(paragraph);
  const int offset = std::clamp(cursor.offset, 0, old.getLength());
  // The empty paragraph makes room for the split, and the next two calls store both halves. For
  // example, "abcdef" split at offset 2 becomes "ab" at paragraph and "cdef" at paragraph + 1.
  wrapper.insertParagraph(paragraph, CString());
  wrapper.changeParagraph(paragraph, old.substr(0, offset));
  wrapper.changeParagraph(paragraph + 1, old.substr(offset));
  redrawParagraph(paragraph);
  redrawParagraph(paragraph + 1);
  getCursorFromOffset(paragraph + 1, 0, cursor, true, true, false);
}

// count may be negative, as for a backward delete. The end offset may then fall outside the
// paragraph; deletePortion normalises it into the neighbouring one. For example, offset 0 with
// count -1 joins this paragraph to the end of the previous one.
void CTextEditor::deleteAtCursor(CCursor& from, int count) {
  const CTextWrapper::CLine* line = getLineAt(from.top, true);
  if (!line) return;
  int paragraph = 0, offset = 0;
  deletePortion(line->paragraphIndex, from.offset, line->paragraphIndex, from.offset + count, paragraph, offset);
  getCursorFromOffset(paragraph, offset, cursor, true, true, false);
  // The selection collapses onto the cursor only after the cursor has moved to the start of the
  // deleted range.
  collapse();
}

void CTextEditor::deletePortion(int paragraph1, int offset1, int paragraph2, int offset2, int& paragraphOut,
                                int& offsetOut) {
  normalizeRange(paragraph1, offset1, paragraph2, offset2);
  // The result keeps the head of the first paragraph and the tail of the last one. For example,
  // "hello" from offset 2 and "world" from offset 3 join into "held".
  CString joined = paragraphText(paragraph1).substr(0, offset1);
  joined.append(paragraphText(paragraph2).substr(offset2));
  // The old caret may sit inside the removed text, so its area is redrawn before the text goes.
  redrawCursor(cursor);
  redrawParagraph(paragraph1);
  // Deleting from the highest index down keeps the lower indices valid. Each paragraph is redrawn
  // while its lines still exist.
  for (int k = paragraph2; k > paragraph1; --k) {
    redrawParagraph(k);
    wrapper.deleteParagraph(k);
  }
  wrapper.changeParagraph(paragraph1, joined);
  redrawParagraph(paragraph1);
  paragraphOut = paragraph1;
  offsetOut = offset1;
}

void CTextEditor::clearSelection(bool makeSnapshot) {
  // The snapshot is taken before the deletion, so undo brings back the selected text.
  if (makeSnapshot) makeUndoSnapshot();
  redrawSelection();
  const CTextWrapper::CLine* first = getLineAt(selectionStart.top, true);
  const CTextWrapper::CLine* last = getLineAt(selectionEnd.top, true);
  // An empty selection deletes nothing, but the selection is still reset below.
  if (first && last && selectionStart != selectionEnd) {
    int paragraph = 0, offset = 0;
    deletePortion(first->paragraphIndex, selectionStart.offset, last->paragraphIndex, selectionEnd.offset, paragraph,
                  offset);
    getCursorFromOffset(paragraph, offset, cursor, true, true, false);
  }
  // false: the selection's area was already redrawn above.
  resetSelection(false);
}

// --- clipboard ------------------------------------------------------------------------------------

void CTextEditor::copyToClipboard() {
  const CTextWrapper::CLine* first = getLineAt(selectionStart.top, true);
  const CTextWrapper::CLine* last = getLineAt(selectionEnd.top, true);
  // Without a selection the clipboard is left untouched.
  if (!first || !last || selectionStart == selectionEnd) return;
  int paragraph1 = first->paragraphIndex, offset1 = selectionStart.offset;
  int paragraph2 = last->paragraphIndex, offset2 = selectionEnd.offset;
  normalizeRange(paragraph1, offset1, paragraph2, offset2);
  CString copied;
  if (paragraph1 == paragraph2) {
    // Within one paragraph the substring is copied as it is.
    copied = paragraphText(paragraph1).substr(offset1, offset2 - offset1);
  } else {
    const CString lineBreak("\n"), brTag("[BR]");
    for (int k = paragraph1; k <= paragraph2; ++k) {
      const CString& text = paragraphText(k);
      // The first piece runs from offset1, the last piece up to offset2, and the middle paragraphs
      // are copied whole. For example, "ab" from 1 and "cd" up to 1 give "b\r\nc".
      CString piece = k == paragraph1 ? text.substr(offset1) : k == paragraph2 ? text.substr(0, offset2) : text;
      piece.replace(lineBreak, brTag);
      if (k > paragraph1) copied.append("\r\n");
      copied.append(piece);
    }
  }
  CClipboard::setText(copied);
}

void CTextEditor::pasteFromClipboard() {
  CString clipboard;
  CClipboard::getText(clipboard);
  // Filtering applies only when a list of accepted characters has been set.
  if (acceptedCount > 0) {
    CString accepted;
    for (int i = 0; i < clipboard.getLength(); ++i)
      if (isCharAccepted(int(clipboard[i]))) accepted += int(clipboard[i]);
    clipboard = accepted;
  }
  CStructArray<CString, 32> pieces;
  clipboard.split(pieces, '\n', true);
  // Lines that hold only a carriage return are blank lines too: they make no paragraph.
  CStructArray<CString, 32> lines;
  for (int i = 0; i < pieces.getItemCount(); ++i) {
    CString piece = pieces[i];
    // Removing CR and turning "[BR]" back into a line break undoes the joining done by
    // copyToClipboard.
    piece.replace(CString("\r"), CString());
    piece.replace(CString("[BR]"), CString("\n"));
    if (!piece.isEmpty()) lines.add(piece);
  }
  for (int i = 0; i < lines.getItemCount(); ++i) {
    insertAtCursor(lines[i], true);
    // A paragraph is split only between lines, so the caret ends after the pasted text. The
    // maximum paragraph length can still shorten each line.
    if (i + 1 < lines.getItemCount()) insertNewParagraphAtCursor();
  }
  collapse();
}

// --- undo -----------------------------------------------------------------------------------------

void CTextEditor::makeUndoSnapshot() {
  CUndoItem item;
  item.cursor = cursor;
  // The line's index is stored instead of relying on its top alone, and restoreHistoryState finds
  // the line again by this index after the text is rebuilt. Without a line the loop does not run
  // and the index stays -1.
  const CTextWrapper::CLine* at = getLineAt(cursor.top, true);
  int index = 0;
  for (const CTextWrapper::CLine* line = wrapper.getFirstLine(); at && line; line = line->next, ++index) {
    if (line == at) {
      item.lineIndex = index;
      break;
    }
  }
  for (int k = 0; k < wrapper.getParagraphCount(); ++k) item.paragraphs.add(paragraphText(k));
  // Without memory for the item the history stays as it was.
  if (!history.setItemCount(historyIndex + 2)) return;
  history[++historyIndex] = item;
}

void CTextEditor::restoreHistoryState(int index) {
  if (index < 0 || index >= history.getItemCount()) return;
  const CUndoItem& item = history[index];
  wrapper.clearParagraphs();
  for (int k = 0; k < item.paragraphs.getItemCount(); ++k) wrapper.addParagraph(item.paragraphs[k]);
  wrapper.update();
  cursor = item.cursor;
  const CTextWrapper::CLine* line = item.lineIndex >= 0 ? wrapper.getFirstLine() : nullptr;
  for (int i = 0; line && i < item.lineIndex; ++i) line = line->next;
  // The top is taken from the rebuilt line at the stored index, or -1 when that line no longer
  // exists.
  cursor.top = line ? line->top : -1;
  selectionStart = selectionEnd = cursor;
  updateSelectedArea();
  // Any paragraph may have changed, so the whole view is redrawn.
  if (CView* view = wrapper.getOwner()) view->redrawAll();
}

void CTextEditor::undo() {
  if (historyIndex < 0) return;
  // Undoing from the newest state records that state first, so that redo can bring it back.
  if (historyIndex == history.getItemCount() - 1) {
    makeUndoSnapshot();
    --historyIndex;
  }
  restoreHistoryState(historyIndex);
  --historyIndex;
}

void CTextEditor::redo() {
  // The state shown is the one after historyIndex; redo restores the one after that.
  if (historyIndex + 2 > history.getItemCount() - 1) return;
  restoreHistoryState(historyIndex + 2);
  ++historyIndex;
}

}  // namespace qen
