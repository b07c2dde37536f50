// The text view in the layout: its borders and size go to the wrapper, the text's size comes
// back as its compact size, with the height limit, the scroll ratios and the first scroll to
// the selected paragraph, and the clip regions follow the hover, the selection and the cursor.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Core/Application.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"

namespace qen {

using C = CTextView;

namespace {

// Compares with an absolute tolerance of DBL_EPSILON, so two sizes count as different only when
// they truly changed, and a layout pass does not recompact over rounding noise.
bool differs(double a, double b) { return std::fabs(a - b) > DBL_EPSILON; }

// A visible-size ratio: above 0.99 counts as all visible.
double visibleRatio(double clip, double whole) {
  // A whole of 1 pixel or less has nothing to scroll and counts as all visible. Example: a clip of
  // 300 over a whole of 400 gives 0.75. A clip of 298 over 300 gives 0.993, which is reported as
  // 1.
  double r = whole > 1 ? clip / whole : 1;
  r = std::clamp(r, 0.0, 1.0);
  return r > 0.99 ? 1 : r;
}

// The rows a paragraph's lines cover: from its first line's top (the paragraph's own top lies
// before the spacing above it) for the height of its lines.
CRectangle paragraphBand(const CTextWrapper::CParagraph& paragraph, double width) {
  // restack records a paragraph's top before adding the spacing above it, so the first line lies
  // that spacing lower. A paragraph with no lines falls back to its own top, and its height is 0.
  const double top = paragraph.lines.getItemCount() > 0 ? paragraph.lines[0].top : paragraph.top;
  return CRectangle(0, top, width, paragraph.height);
}

}  // namespace

// The base view handles the update first. The wrapper then follows the area's borders, draw size
// and height limit before the clip regions are rebuilt.
CErrorCode C::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CView::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  CViewArea* area = getViewArea();
  if (!editor || !area) return {};
  CTextWrapper& wrapper = editor->getWrapper();
  double left = 0, top = 0, right = 0, bottom = 0;
  area->getInnerBorder(left, top, right, bottom);
  if (differs(left, wrapper.getLeftInset()) || differs(right, wrapper.getRightInset()) ||
      differs(top, wrapper.getTopInset()) || differs(bottom, wrapper.getBottomInset())) {
    // setInsets marks nothing stale, and line positions depend on the insets, so a full re-wrap is
    // asked for explicitly.
    wrapper.setInsets(left, top, right, bottom);
    wrapper.requireFullUpdate();
  }
  // Only with a height limit does the view's height follow the text. Pixels are divided by
  // LocalSettings to give unscaled units. Example: with a scale of 2, a limit of 60 and a text of
  // 100 pixels, t is 50, which is below 68, so the height becomes 50.3. At t = 70 the height
  // becomes the limit, 60.
  if (maxTextHeight > 1) {
    double width = 0, height = 0;
    wrapper.getTextSize(width, height);
    // lastTextHeight keeps the attribute from being set again when the same height comes back on
    // the next pass.
    if (differs(height, lastTextHeight)) {
      lastTextHeight = height;
      const double t = height / LocalSettings;
      if (auto err = setAttribute("height", t < maxTextHeight + 8 ? t + 0.3 : maxTextHeight, true))
        return QEN_ERR(std::move(err), getFullName(), "");
      recompact();
    }
  }
  // Both wrapper setters mark every paragraph stale on a change, so the compact size must be
  // measured again.
  if (differs(getDrawSizeX(), wrapper.getWrapWidth())) {
    wrapper.setWrapWidth(getDrawSizeX());
    recompact();
  }
  if (differs(getDrawSizeY(), wrapper.getAvailableHeight())) {
    wrapper.setAvailableHeight(getDrawSizeY());
    recompact();
  }
  updateClipRegions();
  // The edit box and the virtual keyboard wait for this pass so that they open against the new
  // layout. openVirtualKeyboard clears its own pending flag.
  if (isEditBoxPending) {
    isEditBoxPending = false;
    if (auto err = doShowEditBox()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (isVirtualKeyboardPending) {
    if (auto err = openVirtualKeyboard()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// The compact width is set only for unwrapped text, because wrapped text takes its width from the
// view. The height is always set.
CErrorCode C::updateCompactSize() {
  if (!editor) return {};
  double width = 0, height = 0;
  editor->getWrapper().getTextSize(width, height);
  width = textWidthAskedFor(width);
  if (!isTextWrapped) {
    // An editable view gets 2 more pixels, the width of the cursor region drawn in
    // updateClipRegions.
    if (!editor->getIsReadOnly()) width += 2;
    if (auto err = setAttribute("compact-width", width / LocalSettings, true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = setAttribute("compact-height", height / LocalSettings, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateRatio()) return QEN_ERR(std::move(err), getFullName(), "");
  editor->updateCursor();
  // keepSelectedInView sets this deadline one second ahead. Every compaction until then scrolls to
  // the paragraph again while the layout settles.
  if (getTime() < scrollDeadline) {
    if (auto err = doScrollToParagraph()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// The view ratio is what part of the content is visible; the offsets are clamped so they never
// pass 1 minus that ratio. Example: a clip of 300 over content 400 high gives ry = 0.75, so
// offset-y is at most 0.25.
CErrorCode C::updateRatio() {
  CViewArea* area = getViewArea();
  if (!editor || !area || !getIsScrollable()) return {};
  const CRectangle& clip = area->getClipArea();
  // A clip under 1 pixel high means the area is not laid out yet; ratios taken from it would be
  // meaningless.
  if (clip.height < 1) return {};
  CTextWrapper& wrapper = editor->getWrapper();
  double width = 0, height = 0;
  wrapper.getTextSize(width, height);
  width = textWidthAskedFor(width);
  double left = 0, top = 0, right = 0, bottom = 0;
  area->getInnerBorder(left, top, right, bottom);
  const double w = std::round(left + width + right), h = std::round(top + height + bottom);
  const double rx = visibleRatio(clip.width, w), ry = visibleRatio(clip.height, h);
  if (getDoubleAttribute("offset-x") > 1 - rx) {
    if (auto err = setAttribute("offset-x", 1 - rx, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (getDoubleAttribute("offset-y") > 1 - ry) {
    if (auto err = setAttribute("offset-y", 1 - ry, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = setAttribute("ratio-x", rx, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("ratio-y", ry, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = redrawScrollers()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

double C::textWidthAskedFor(double textWidth) const {
  // Asking for the whole width would make the scrolled content as wide as the longest line, and
  // the lines would be cut against that instead of the visible column.
  return isTextEllipsized && !isTextWrapped && getIsScrollable() ? 0 : textWidth;
}

// Centres the target paragraph's band, from its top to the next paragraph's top, in the clip.
// Example: with a = 400, b = 440, a clip 200 high and text 1000 high, d = (840 - 200) * 0.5 / 1000
// = 0.32. Offset 0.32 shows 320..520, whose middle is 420.
CErrorCode C::doScrollToParagraph() {
  CViewArea* area = getViewArea();
  const int p = scrollTargetParagraph;
  if (!editor || !area || p < 0 || getDrawSizeY() < 1) return {};
  CTextWrapper& wrapper = editor->getWrapper();
  const double r = area->getIsScrollable() ? area->getValue(CViewArea::virtualRatioY) : 1;
  // For a target index past the last paragraph, this scrolls to the bottom.
  double offset = 1 - r;
  if (p < wrapper.getParagraphCount()) {
    const double a = wrapper.getParagraph(p)->top;
    // For the last paragraph, p + 1 is out of range, and getParagraph gives the empty paragraph
    // with top 0. The b < 1 check then makes b equal to a.
    double b = wrapper.getParagraph(p + 1)->top;
    // A target at the very top needs no scrolling.
    if (a <= 1) return {};
    if (b < 1) b = a;
    double width = 0, height = 0;
    wrapper.getTextSize(width, height);
    const double d = height > 0 ? (a + b - area->getClipArea().height) * 0.5 / height : 0;
    offset = std::clamp(d, 0.0, std::max(0.0, 1 - r));
  }
  if (auto err = setAttribute("offset-y", offset, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = redrawScrollers()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The wrapper is updated first so that the paragraph and line tops used for the bands are current.
void C::updateClipRegions() {
  if (!editor) return;
  CTextWrapper& wrapper = editor->getWrapper();
  wrapper.update();
  const double width = getDrawSizeX();
  int hovered = editor->getHoveredParagraph();
  // A hovered index past the end becomes -1. Any out-of-range index makes getParagraph return the
  // empty paragraph, whose band is 0 high.
  if (hovered >= wrapper.getParagraphCount()) hovered = -1;
  const int selected = editor->getSelectedParagraph();
  // When the hovered paragraph is the selected one, the hover band is cleared so the same rows are
  // not highlighted twice.
  if (hovered != selected) {
    changeClipRegion(hoverClipRegion, paragraphBand(*wrapper.getParagraph(hovered), width));
  } else {
    changeClipRegion(hoverClipRegion, CRectangle());
  }
  changeClipRegion(selectedClipRegion, paragraphBand(*wrapper.getParagraph(selected), width));
  bool used = false;
  for (int part = 0; part < CTextEditor::SelectionPartCount; ++part) {
    const CRectangle& rect = editor->getSelectionArea(part);
    changeClipRegion(selectionClipRegions[part], rect);
    if (rect.width >= 1e-5 && rect.height >= 1e-5) used = true;
  }
  const CTextEditor::CCursor& cursor = editor->getCursor();
  const CTextWrapper::CLine* line = editor->getIsCursorVisible() ? editor->getLineAt(cursor.top, true) : nullptr;
  if (line) {
    changeClipRegion(cursorClipRegion, CRectangle(cursor.x, line->top, 2, line->height));
    used = true;
  } else {
    changeClipRegion(cursorClipRegion, CRectangle());
  }
  // The flag is only ever raised here. A pass that finds no selection or cursor leaves it as it
  // was.
  if (used) isSelectionHighlightUsed = true;
}

}  // namespace qen
