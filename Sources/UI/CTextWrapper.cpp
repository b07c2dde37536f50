/*
 * Holds the paragraphs of a text and brings their layout up to date only when it is read. Edits
 * record single paragraph indices in staleParagraphs, while settings set allStale (re-wrap
 * everything) or positionsStale (re-stack only). Every query calls update first. It re-wraps what
 * is stale, then restack gives paragraphs and lines their tops, links all lines in order, fills
 * the map from vertical position to line, measures the text and centres it vertically when asked.
 */
#include "UI/CTextWrapper.h"

#include <cfloat>
#include <cmath>

#include "Core/Application.h"
#include "Core/InitOrder.h"
#include "Other/CFont.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/Resources/CFontObject.h"

namespace qen {

// GCC's init_priority builds these constants at the InitOrder::Subsystems rank among static
// objects.
__attribute__((init_priority(InitOrder::Subsystems))) const CString CTextWrapper::DisabledPrefix("[N/A]");
__attribute__((init_priority(InitOrder::Subsystems))) const CString CTextWrapper::SeparatorLine(
    "[IMG=is.button#HR:Action]");

namespace {

// Stores value in member when it differs (doubles by more than 2^-52); true when it did.
template <class T>
bool store(T& member, T value) noexcept {
  // Non-double members need exact equality. The double overload below is the better match for
  // doubles, so it is the one chosen for them.
  if (member == value) return false;
  member = value;
  return true;
}

bool store(double& member, double value) noexcept {
  // An absolute tolerance, so a value reassigned with rounding noise does not re-wrap every
  // paragraph.
  if (std::fabs(member - value) <= DBL_EPSILON) return false;
  member = value;
  return true;
}

}  // namespace

CTextWrapper::CTextWrapper(CView* ownerView) noexcept : owner(ownerView) {}

bool CTextWrapper::getItemEnabled(const CString& text) noexcept {
  // The length test keeps substr within range. "[N/A]Save" is disabled, while "[N/A" and "Save"
  // are enabled.
  return !(text.getLength() >= DisabledPrefix.getLength() && text.substr(0, DisabledPrefix.getLength()) == DisabledPrefix);
}

CString CTextWrapper::escapeMarkup(const CString& text) {
  CString escaped = text;
  // Example: "a[b" becomes "a[[]b". unescapeMarkup turns it back into "a[b".
  escaped.replace("[", "[[]");
  return escaped;
}

CString CTextWrapper::unescapeMarkup(const CString& text) {
  CString plain = text;
  plain.replace("[[]", "[");
  return plain;
}

void CTextWrapper::setIsPlainText(bool plain) noexcept {
  if (plain == isPlainText) return;
  isPlainText = plain;
  // Paragraphs stored earlier keep the disabled flag they were given, because only the re-wrap
  // runs again.
  allStale = true;
}

// --- paragraphs ---------------------------------------------------------------------------------

int CTextWrapper::addParagraph(const CString& text) {
  paragraphs.add();
  const int index = paragraphs.getItemCount() - 1;
  assignParagraphText(index, text);
  return index;
}

void CTextWrapper::insertParagraph(int index, const CString& text) {
  // Stale indices are shifted before the new index is recorded, so the new paragraph's own entry
  // is not shifted too.
  paragraphs.insert(index);
  // Recorded stale indices follow their paragraphs, so a change made before the insertion is
  // still laid out.
  for (int i = 0; i < staleParagraphs.getItemCount(); ++i)
    if (staleParagraphs[i] >= index) ++staleParagraphs[i];
  assignParagraphText(index, text);
  // The new paragraph has no lines yet, and each later paragraph moved up by one, so their lines
  // need the new index.
  renumberLinesFrom(index + 1);
  positionsStale = true;
}

bool CTextWrapper::changeParagraph(int index, const CString& text) {
  if (index < 0 || index >= paragraphs.getItemCount()) return false;
  // A disabled paragraph given its text without the prefix is enabled: that is a change too.
  const CParagraph& paragraph = paragraphs[index];
  // Example: a disabled paragraph stores "Save". Giving it "Save" is equal text, but
  // getItemEnabled("Save") is true, so it is re-assigned and becomes enabled. Giving it
  // "[N/A]Save" differs from the stored text and stays disabled.
  if (paragraph.text == text && !(paragraph.disabled && getItemEnabled(text))) return false;
  assignParagraphText(index, text);
  return true;
}

void CTextWrapper::deleteParagraph(int index) {
  paragraphs.erase(index);
  // The loop runs backwards so that erasing an entry does not skip the next one. The removed
  // paragraph's entry is dropped and higher entries move down by one.
  for (int i = staleParagraphs.getItemCount() - 1; i >= 0; --i) {
    if (staleParagraphs[i] == index)
      staleParagraphs.erase(i);
    else if (staleParagraphs[i] > index)
      --staleParagraphs[i];
  }
  renumberLinesFrom(index);
  positionsStale = true;
}

void CTextWrapper::clearParagraphs() {
  paragraphs.clear();
  staleParagraphs.clear();
  lineMap.clear();
  allStale = true;
  positionsStale = true;
}

CTextWrapper::CParagraph* CTextWrapper::getParagraph(int index) {
  // Reading a paragraph can re-wrap and re-stack the whole text. restack never touches
  // emptyParagraph, so its top stays 0, which callers use to detect the end.
  update();
  if (index < 0 || index >= paragraphs.getItemCount()) return &emptyParagraph;
  return &paragraphs[index];
}

void CTextWrapper::assignParagraphText(int index, const CString& text) {
  CParagraph& paragraph = paragraphs[index];
  // Plain text is never disabled. The cut to the maximum length applies after the prefix is
  // removed. Example: with a maximum of 4, "[N/A]Hello" stores "Hell" as disabled.
  paragraph.disabled = !isPlainText && !getItemEnabled(text);
  paragraph.text = paragraph.disabled ? text.substr(DisabledPrefix.getLength()) : text;
  if (maxParagraphLength > 0 && paragraph.text.getLength() > maxParagraphLength)
    paragraph.text = paragraph.text.substr(0, maxParagraphLength);
  staleParagraphs.add(index);
}

CString CTextWrapper::getDisplayText(int index) const {
  const CString& text = paragraphs[index].text;
  CString shown;
  // The active prefix is never starred. In password mode "abc" after a prefix shows as the prefix
  // followed by "***".
  if (index == activeParagraph) shown = activePrefix;
  if (isPassword) {
    for (int i = 0; i < text.getLength(); ++i) shown += '*';
  } else {
    shown.append(text);
  }
  return shown;
}

void CTextWrapper::renumberLinesFrom(int index) noexcept {
  for (int k = index; k < paragraphs.getItemCount(); ++k) {
    CStructArray<CLine, 32>& lines = paragraphs[k].lines;
    for (int j = 0; j < lines.getItemCount(); ++j) lines[j].paragraphIndex = k;
  }
}

void CTextWrapper::markParagraphStale(int index) {
  // A negative index, such as -1 for "no active paragraph", is ignored.
  if (index >= 0 && staleParagraphs.find(index) < 0) staleParagraphs.add(index);
}

// --- settings -------------------------------------------------------------------------------------

void CTextWrapper::setActiveParagraph(int index) {
  if (index == activeParagraph) return;
  // Both the old and the new active paragraph change their display text, since one loses the
  // prefix and the other gains it.
  markParagraphStale(activeParagraph);
  markParagraphStale(index);
  activeParagraph = index;
  // The owner's size follows the prefix: its layout must run again.
  if (owner && owner->getViewArea()) owner->getViewArea()->requestUpdate();
}

CErrorCode CTextWrapper::setFontObject(CFontObject* fontObject) {
  if (!fontObject)
    return QEN_ERR({}, owner ? owner->getFullName() : CString(),
                   "@qenstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
  // The metrics are rebuilt from scratch on every call as the maxima over all five styles. Only a
  // changed font pointer forces a re-wrap.
  ascent = descent = capHeight = 0;
  for (int style = 0; style < FontCount; ++style) {
    CFont* font = fontObject->getFont(style);
    // A style the object lacks falls back to the regular font.
    if (!font) font = fontObject->getFont(CFontObject::StyleRegular);
    if (font != fonts[style]) {
      fonts[style] = font;
      allStale = true;
    }
    getFontParams(font, ascent, descent, capHeight);
  }
  return {};
}

void CTextWrapper::getFontParams(const CFont* font, double& maxAscent, double& maxDescent, double& maxCapHeight) {
  if (!font) return;
  // Example: an ascent of 10 at scale 1.5 gives 15. A cap offset of 3 gives 4.5, which lround
  // makes 5, so the cap height is 10.
  const double fontAscent = std::lround(font->ascent * LocalSettings);
  const double fontDescent = std::lround(font->descent * LocalSettings);
  const double fontCapOffset = std::lround(font->capHeightOffset * LocalSettings);
  maxAscent = std::max(maxAscent, fontAscent);
  maxDescent = std::max(maxDescent, fontDescent);
  maxCapHeight = std::max(maxCapHeight, fontAscent - fontCapOffset);
}

void CTextWrapper::setIsWrapped(bool value) {
  if (store(wrapped, value)) allStale = true;
}

void CTextWrapper::setIsEllipsized(bool value) {
  if (store(ellipsized, value)) allStale = true;
}

void CTextWrapper::setTextAlignment(ETextAlignment value) {
  if (store(alignment, value)) allStale = true;
}

void CTextWrapper::setTextAlignmentV(ETextAlignmentV value) {
  if (store(alignmentV, value)) allStale = true;
}

void CTextWrapper::setWrapWidth(double value) {
  if (store(wrapWidth, value)) allStale = true;
}

void CTextWrapper::setAvailableHeight(double value) {
  if (store(availableHeight, value)) allStale = true;
}

void CTextWrapper::setLineHeightModifier(double value) {
  if (store(lineHeightModifier, value)) allStale = true;
}

void CTextWrapper::setParagraphSpacing(double value) {
  // Spacing moves paragraphs without changing their lines, so only the stacking is redone.
  if (store(paragraphSpacing, value)) positionsStale = true;
}

// Nothing is marked stale here. A caller that changes the insets must ask for a full update
// itself.
void CTextWrapper::setInsets(double left, double top, double right, double bottom) noexcept {
  leftInset = left;
  topInset = top;
  rightInset = right;
  bottomInset = bottom;
}

// --- layout ---------------------------------------------------------------------------------------

void CTextWrapper::update() {
  // Adding the empty paragraph also marks it stale, so it is wrapped in the same pass.
  if (paragraphs.getItemCount() == 0 && !allowNoParagraphs) addParagraph(CString());
  if (allStale) {
    allStale = false;
    // A full re-wrap covers every stale index, so the stale list is just cleared afterwards.
    for (int k = 0; k < paragraphs.getItemCount(); ++k) wrapParagraph(k);
  } else {
    for (int i = 0; i < staleParagraphs.getItemCount(); ++i) wrapParagraph(staleParagraphs[i]);
  }
  staleParagraphs.clear();
  if (positionsStale) {
    positionsStale = false;
    restack();
  }
}

// Example: two paragraphs of one 20-pixel line each, with spacing 6. Paragraph 0 and its line
// start at 0. Paragraph 1's top is 20, its line's top is 26, and the text height is 46.
void CTextWrapper::restack() {
  lineMap.clear();
  textWidth = 0;
  double y = 0;
  CLine* previous = nullptr;
  for (int k = 0; k < paragraphs.getItemCount(); ++k) {
    CParagraph& paragraph = paragraphs[k];
    paragraph.top = std::round(y);
    paragraph.height = 0;
    if (k > 0) y += paragraphSpacing;
    for (int j = 0; j < paragraph.lines.getItemCount(); ++j) {
      CLine& line = paragraph.lines[j];
      line.previous = previous;
      if (previous) previous->next = &line;
      previous = &line;
      line.top = std::round(y);
      // The map key is the unrounded, unshifted y. Vertical centring later moves line tops but not
      // these keys.
      lineMap[y] = &line;
      y += line.height;
      paragraph.height += line.height;
      // naturalWidth is the width before an ellipsis cut, so an ellipsized line still reports its
      // full width.
      textWidth = std::max(textWidth, line.naturalWidth);
    }
  }
  if (previous) previous->next = nullptr;
  // Text with no lines is still one line high.
  textHeight = previous ? y : ascent + descent;

  if (alignmentV == AlignVCenter) {
    // Example: an available height of 100 and a text height of 46 move every line down by 27.
    // Paragraph tops are shifted without rounding.
    const double offset = (availableHeight - textHeight) * 0.5;
    for (int k = 0; k < paragraphs.getItemCount(); ++k) {
      CParagraph& paragraph = paragraphs[k];
      paragraph.top += offset;
      for (int j = 0; j < paragraph.lines.getItemCount(); ++j)
        paragraph.lines[j].top = std::round(paragraph.lines[j].top + offset);
    }
  }
}

void CTextWrapper::getTextSize(double& width, double& height) {
  update();
  width = textWidth;
  height = textHeight;
}

CTextWrapper::CLine* CTextWrapper::findLineAtOrAbove(double y) {
  update();
  auto* node = lineMap.findNodeEqualOrSmaller(y);
  // The key is compared with y again, so a node below y is never returned.
  if (!node || node->key > y) return nullptr;
  return node->value;
}

CTextWrapper::CLine* CTextWrapper::getFirstLine() {
  update();
  for (int k = 0; k < paragraphs.getItemCount(); ++k)
    if (paragraphs[k].lines.getItemCount() > 0) return &paragraphs[k].lines[0];
  return nullptr;
}

double CTextWrapper::alignedLeft(double width) const noexcept {
  switch (alignment) {
    // Justified lines start at the left inset like left-aligned ones.
    case AlignLeft:
    case AlignJustified:
      return leftInset;
    case AlignRight:
      return wrapWidth - 2.0 - rightInset - width;
    case AlignCenter:
    default:
      return (wrapWidth - width) * 0.5;
  }
}

}  // namespace qen
