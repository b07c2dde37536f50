// CTextEditor: lines at positions, cursors from positions and offsets, positions across
// paragraph edges and word distances.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "UI/CTextEditor.h"

namespace qen {

bool CTextEditor::CCursor::operator==(const CCursor& other) const noexcept {
  // desiredX is left out, so cursors that differ only in their remembered column compare equal.
  return std::fabs(top - other.top) <= DBL_EPSILON && std::fabs(x - other.x) <= DBL_EPSILON && offset == other.offset;
}

const CString& CTextEditor::paragraphText(int index) { return wrapper.getParagraph(index)->text; }

bool CTextEditor::isSeparator(const CTextWrapper::CLine& line) {
  // A separator is a line whose paragraph's text equals the separator marker.
  return paragraphText(line.paragraphIndex) == CTextWrapper::SeparatorLine;
}

CTextWrapper::CLine* CTextEditor::getLineAt(double y, bool includeSeparators) {
  CTextWrapper::CLine* line = wrapper.getFirstLine();
  // With exactly one line, every y returns it, even a negative one. Otherwise y must lie in [top,
  // top + height) of the line found.
  if (!line || line->next) {
    if (y < 0) return nullptr;
    line = wrapper.findLineAtOrAbove(y);
    if (!line || !(line->top <= y && y < line->top + line->height)) return nullptr;
  }
  if (!includeSeparators && isSeparator(*line)) return nullptr;
  return line;
}

CTextWrapper::CLine* CTextEditor::getSiblingLine(CTextWrapper::CLine* line, int n) noexcept {
  // The walk stops at the first or last line. For example, n = 3 with one line after returns that
  // line.
  for (; line && n > 0 && line->next; --n) line = line->next;
  for (; line && n < 0 && line->previous; ++n) line = line->previous;
  return line;
}

void CTextEditor::getNearestCursor(double x, CTextWrapper::CLine* line, CCursor& out, bool redraw, bool setDesiredX) {
  if (redraw) redrawCursor(out);
  if (!line) {
    out.top = -1;
    return;
  }
  out.top = line->top;
  const int n = line->characters.getItemCount();
  double pen = line->left;
  int k = 0;
  for (; k < n; ++k) {
    const CTextWrapper::CLine::CCharacter& character = line->characters[k];
    // The caret goes in front of a character whose midpoint is right of x, or behind one whose
    // right edge passes x. For example, with advances of 10 from left 0, x = 14 gives the caret
    // before character 1 at 10, and x = 16 gives it after character 1 at 20.
    if (pen + character.advance * 0.5 > x) break;
    pen += character.advance;
    if (pen > x) {
      ++k;
      break;
    }
    if (character.isSpace) pen += line->extraPerSpace;
  }
  // An empty line yields its start. Passing every character yields the last character's index + 1.
  if (n == 0)
    out.offset = line->startIndex;
  else
    out.offset = line->characters[std::min(k, n - 1)].textIndex + (k >= n ? 1 : 0);
  out.x = std::max(0.0, pen);
  if (setDesiredX) out.desiredX = out.x;
  if (redraw) redrawCursor(out);
}

void CTextEditor::getCursorFromOffset(int paragraph, int offset, CCursor& out, bool redraw, bool setDesiredX,
                                      bool preferPrevious) {
  if (redraw) redrawCursor(out);
  getTruePosition(paragraph, offset);
  CTextWrapper::CParagraph* shown = wrapper.getParagraph(paragraph);
  // The line that holds the offset: the last one starting at or before it. Only its characters
  // are candidates, so in a paragraph wrapped onto several lines the caret stays on that line.
  const CTextWrapper::CLine* line = nullptr;
  for (int j = 0; j < shown->lines.getItemCount() && offset >= shown->lines[j].startIndex; ++j) line = &shown->lines[j];
  double top = -1, pen = 0;
  if (line) {
    top = line->top;
    pen = line->left;
    const int n = line->characters.getItemCount();
    for (int k = 0; k < n; ++k) {
      const CTextWrapper::CLine::CCharacter& character = line->characters[k];
      // Without preferPrevious, the first character at or after the offset is chosen. With it, the
      // last one at or before the offset is chosen. When none matches, the offset stays and x ends
      // past the line's characters.
      const bool chosen = preferPrevious ? k == n - 1 || offset < line->characters[k + 1].textIndex
                                         : offset <= character.textIndex;
      if (chosen) {
        offset = character.textIndex;
        break;
      }
      pen += character.advance;
      if (character.isSpace) pen += line->extraPerSpace;
    }
  }
  // Without a line, top is -1 and x is 0.
  out.top = top;
  out.offset = offset;
  out.x = pen;
  if (setDesiredX) out.desiredX = pen;
  if (redraw) redrawCursor(out);
}

void CTextEditor::getTruePosition(int& paragraph, int& offset) {
  const int count = wrapper.getParagraphCount();
  if (count == 0) {
    paragraph = offset = 0;
    return;
  }
  // A paragraph boundary counts as one position. With "ab" and "cde", (0, 4) becomes (1, 1) and
  // (1, -1) becomes (0, 2). Offsets before the first paragraph give (0, 0), and offsets after the
  // last one clamp to its length.
  paragraph = std::clamp(paragraph, 0, count - 1);
  while (offset < 0) {
    if (paragraph <= 0) {
      paragraph = offset = 0;
      break;
    }
    --paragraph;
    offset += paragraphText(paragraph).getLength() + 1;
  }
  for (;;) {
    const int length = paragraphText(paragraph).getLength();
    if (offset <= length) break;
    if (paragraph + 1 < count) {
      offset -= length + 1;
      ++paragraph;
    } else {
      offset = length;
    }
  }
}

void CTextEditor::normalizeRange(int& paragraph1, int& offset1, int& paragraph2, int& offset2) {
  getTruePosition(paragraph1, offset1);
  getTruePosition(paragraph2, offset2);
  if (paragraph1 > paragraph2 || (paragraph1 == paragraph2 && offset1 > offset2)) {
    std::swap(paragraph1, paragraph2);
    std::swap(offset1, offset2);
  }
}

int CTextEditor::getNearestSpacePos(const CCursor& from, int direction) {
  if (direction == 0) return 0;
  const CTextWrapper::CLine* line = getLineAt(from.top, true);
  if (!line) return 0;
  const int step = direction > 0 ? 1 : -1;
  int paragraph = line->paragraphIndex;
  // The probe walks one position at a time, crossing paragraphs through getTruePosition. Forward
  // from 0 in "ab cd" it stops at the space and returns 2. Backward from 5 it returns -2, which
  // lands after the space. Reaching a paragraph's start or end returns the distance to that edge.
  int probe = step > 0 ? from.offset : from.offset - 1;
  int distance = 0;
  for (;;) {
    probe += step;
    distance += step;
    getTruePosition(paragraph, probe);
    const CString& text = paragraphText(paragraph);
    if (step < 0 && probe <= 0) return distance - 1;
    if (step > 0 && probe >= text.getLength() - 1) return distance + 1;
    if (probe < text.getLength() && text[probe] == ' ') return distance;
  }
}

}  // namespace qen
