#pragma once
// Lays out the paragraphs of one text view: reads the inline mark-up of each paragraph ("[B]",
// "[I]", "[C1]", "[C2]", "[SUP]", their closing forms, "[BR]" and "[IMG=set#image:colour]"),
// breaks paragraphs into lines at spaces, aligns and stacks the lines and keeps a map from a
// vertical position to the line there. It draws nothing: the text view draws the characters
// recorded here and the text editor moves its cursor through them. Interface thread only.
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CFont;
class CFontObject;
class CImage;
class CView;

/// The laid-out text of one view. Changes only mark paragraphs (or positions) stale; every
/// query brings the layout up to date first, re-wrapping only what is stale. A plain class: it
/// neither owns nor outlives its owner view.
class CTextWrapper {
 public:
  /// Horizontal alignment of every line.
  enum ETextAlignment { AlignCenter = 0, AlignLeft = 1, AlignRight = 2, AlignJustified = 3 };
  /// Vertical alignment of the whole text in the available height.
  enum ETextAlignmentV { AlignVCenter = 0, AlignVTop = 1 };

  /// One laid-out line; lines link through all paragraphs in order.
  struct CLine {
    /// One visible character: a glyph of a font or an inline image (a plain record).
    struct CCharacter {
      int colorSlot = 0;                // 0 normal, 1 inside "C1", 2 inside "C2"
      CImage* image = nullptr;          // the glyph or the inline image (not owned)
      int colorIndex = -1;              // into the paragraph's colour names; -1 for none
      double advance = 0;
      bool isGlyph = false;             // false for an inline image
      bool isRule = false;              // the line holds a separator rule
      bool isSpace = false;
      int textIndex = 0;                // position in the paragraph's display text
      double verticalOffset = 0;        // ascent plus the character's shift
    };

    CArray<CCharacter, 32> characters;
    double height = 0;        // line height, modifier included
    CLine* next = nullptr;    // across paragraphs; null for the last line
    int startIndex = 0;       // display-text position of the line's first position
    int paragraphIndex = 0;
    CLine* previous = nullptr;
    double left = 0;          // x of the first character
    double top = 0;           // whole pixels
    double baselineOffset = 0;  // added to every character's vertical offset when drawn
    double width = 0;
    double naturalWidth = 0;    // the width before an ellipsis cut it (else width)
    double extraPerSpace = 0;   // justification gap after every space
  };

  /// One paragraph: its stored text and its lines.
  struct CParagraph {
    CStructArray<CString, 32> colorNames;  // colour names of the inline images, rebuilt at each wrap
    double height = 0;                     // sum of the line heights
    bool disabled = false;
    CStructArray<CLine, 32> lines;
    double top = 0;
    CString text;  // without the disabled prefix, cut to the maximum length
  };

  /// The character that ends a line cut to its width: "…".
  static constexpr int EllipsisCodePoint = 0x2026;
  /// "[N/A]": a paragraph or list item whose text begins with it is disabled; it is not shown.
  static const CString DisabledPrefix;
  /// "[IMG=is.button#HR:Action]": a paragraph whose text is exactly this is a separator line.
  static const CString SeparatorLine;

  /// An empty layout for the owner view (which may be null: then nothing is asked of it).
  explicit CTextWrapper(CView* owner) noexcept;
  CTextWrapper(const CTextWrapper&) = delete;
  CTextWrapper& operator=(const CTextWrapper&) = delete;

  /// False when text begins with DisabledPrefix; lists and buttons use it for their items.
  static bool getItemEnabled(const CString& text) noexcept;
  /// Text that shows as written: every "[" becomes the tag "[[]", which shows one "[", so no
  /// part of it reads as mark-up, as the disabled prefix or as the separator line. Names from
  /// the user, files or other instances go through it before they reach a list or a caption
  /// (which reads the same tag).
  static CString escapeMarkup(const CString& text);
  /// The text escapeMarkup was given.
  static CString unescapeMarkup(const CString& text);

  // ---- paragraphs ----

  /// Appends a paragraph with text (see assignParagraphText); its index.
  int addParagraph(const CString& text);
  /// Inserts a paragraph with text before index (0 .. count; the caller keeps it in range).
  void insertParagraph(int index, const CString& text);
  /// Gives paragraph index a new text; false, changing nothing, for an index out of range or
  /// a text equal to the stored one (unless it enables a disabled paragraph).
  bool changeParagraph(int index, const CString& text);
  /// Removes paragraph index (the caller keeps it valid).
  void deleteParagraph(int index);
  /// Removes every paragraph; the active paragraph index stays.
  void clearParagraphs();
  /// The paragraph after update, or an empty, never-wrapped one for an index out of range.
  CParagraph* getParagraph(int index);
  /// The paragraph as it stands, without update (drawing threads); null for an index out of range.
  const CParagraph* peekParagraph(int index) const noexcept {
    return index >= 0 && index < paragraphs.getItemCount() ? &paragraphs[index] : nullptr;
  }
  /// Number of paragraphs (without running update).
  int getParagraphCount() const noexcept { return paragraphs.getItemCount(); }
  /// Stores text in paragraph index: the disabled prefix sets the disabled flag and is removed,
  /// the text is cut to the maximum paragraph length, and the paragraph is marked stale.
  void assignParagraphText(int index, const CString& text);
  /// The text shown for paragraph index: the stored text (one "*" per character with the
  /// password flag), after the active prefix when it is the active paragraph.
  CString getDisplayText(int index) const;

  // ---- settings (each marks what it changes stale) ----

  /// The paragraph shown with the active prefix (-1: none); a change asks the owner's layout
  /// to run again.
  void setActiveParagraph(int index);
  int getActiveParagraph() const noexcept { return activeParagraph; }
  /// Takes the five fonts of the object (the regular one for a missing style) and their
  /// largest metrics. A null object fails with "Font object is empty." and changes nothing.
  CErrorCode setFontObject(CFontObject* fontObject);
  /// Breaking at spaces, the alignments, the width of the text area (insets included), its
  /// height (for vertical centring) and the pixels added to every line: a change (doubles by
  /// more than 2^-52) re-wraps every paragraph.
  void setIsWrapped(bool wrapped);
  /// Unwrapped lines wider than the text area end in "…" after the characters that fit; the
  /// text's size stays that of the whole lines, which is what the owner asks room for.
  void setIsEllipsized(bool ellipsized);
  void setTextAlignment(ETextAlignment alignment);
  void setTextAlignmentV(ETextAlignmentV alignment);
  void setWrapWidth(double width);
  void setAvailableHeight(double height);
  void setLineHeightModifier(double modifier);
  /// Pixels between paragraphs; re-stacks without re-wrapping.
  void setParagraphSpacing(double spacing);
  /// Marks every paragraph for re-wrapping.
  void requireFullUpdate() noexcept { allStale = true; }

  // Written by the owner before layout; they mark nothing stale (the owner re-wraps what
  // needs it, and adds the active paragraph to the stale list after changing the prefix).

  /// The owner's inner borders; the layout uses only the left and right ones.
  void setInsets(double left, double top, double right, double bottom) noexcept;
  /// Characters kept of a paragraph's text; 0 or less keeps all.
  void setMaxParagraphLength(int length) noexcept { maxParagraphLength = length; }
  /// Text (may hold mark-up) shown before the active paragraph's text.
  void setActivePrefix(const CString& prefix) { activePrefix = prefix; }
  /// When false, update gives an empty wrapper one empty paragraph.
  void setAllowNoParagraphs(bool allow) noexcept { allowNoParagraphs = allow; }
  /// Shows every paragraph as one "*" per stored character.
  void setPassword(bool password) noexcept { isPassword = password; }
  /// Takes every paragraph as plain text: no mark-up, no disabled prefix, no separator line
  /// (input fields, where typed text is never mark-up). A change re-wraps every paragraph;
  /// texts stored before keep their disabled state.
  void setIsPlainText(bool plain) noexcept;
  bool getIsPlainText() const noexcept { return isPlainText; }
  /// Adds index to the stale list unless it is there already.
  void markParagraphStale(int index);

  // ---- layout ----

  /// Re-wraps the stale paragraphs and re-stacks the lines when needed.
  void update();
  /// Width of the widest line and height of all lines and spacings, after update.
  void getTextSize(double& width, double& height);
  /// Merges the font's metrics, scaled by the interface scale and rounded, into the three
  /// maxima; a null font changes nothing.
  static void getFontParams(const CFont* font, double& ascent, double& descent, double& capHeight);
  /// Lays out paragraph index again (an index out of range is ignored).
  void wrapParagraph(int index);
  /// Cuts line to the characters that fit available pixels together with a regular "…",
  /// which follows them; nothing without that glyph.
  void cutWithEllipsis(CLine& line, double available);

  // ---- read access ----

  /// The line whose stacked (unshifted) top is the greatest not above y; null when there is
  /// no line or every line starts below y (the first line is then not given). After update.
  CLine* findLineAtOrAbove(double y);
  /// The first line of the whole text, after update; null when there is none.
  CLine* getFirstLine();
  const CMap<double, CLine*>& getLineMap() const noexcept { return lineMap; }
  CView* getOwner() const noexcept { return owner; }
  CFont* getFont(int style) const noexcept { return style >= 0 && style < FontCount ? fonts[style] : nullptr; }
  double getAscent() const noexcept { return ascent; }
  double getDescent() const noexcept { return descent; }
  double getCapHeight() const noexcept { return capHeight; }
  double getWrapWidth() const noexcept { return wrapWidth; }
  double getAvailableHeight() const noexcept { return availableHeight; }
  double getLeftInset() const noexcept { return leftInset; }
  double getRightInset() const noexcept { return rightInset; }
  double getTopInset() const noexcept { return topInset; }
  double getBottomInset() const noexcept { return bottomInset; }
  int getMaxParagraphLength() const noexcept { return maxParagraphLength; }
  bool getIsWrapped() const noexcept { return wrapped; }
  bool getIsPassword() const noexcept { return isPassword; }
  ETextAlignment getTextAlignment() const noexcept { return alignment; }
  ETextAlignmentV getTextAlignmentV() const noexcept { return alignmentV; }
  double getLineHeightModifier() const noexcept { return lineHeightModifier; }
  double getParagraphSpacing() const noexcept { return paragraphSpacing; }

 private:
  static constexpr int FontCount = 5;
  // The x of a line of width by the alignment (empty lines take width 0).
  double alignedLeft(double width) const noexcept;
  void renumberLinesFrom(int index) noexcept;
  void restack();

  double leftInset = 0, rightInset = 0, topInset = 0, bottomInset = 0;
  CMap<double, CLine*> lineMap;
  int maxParagraphLength = 0;
  CView* owner = nullptr;
  int activeParagraph = -1;
  CString activePrefix;
  double availableHeight = 0;
  CParagraph emptyParagraph;
  CFont* fonts[FontCount] = {};
  bool positionsStale = false;
  bool allowNoParagraphs = false;
  bool isPassword = false;
  bool isPlainText = false;
  bool wrapped = false;
  bool ellipsized = false;
  double lineHeightModifier = 0;
  double ascent = 0;
  double descent = 0;
  double capHeight = 0;
  bool allStale = false;
  double paragraphSpacing = 0;
  CStructArray<CParagraph, 32> paragraphs;
  ETextAlignment alignment = AlignCenter;
  ETextAlignmentV alignmentV = AlignVTop;
  double textHeight = 0;
  double textWidth = 0;
  CArray<int, 32> staleParagraphs;
  double wrapWidth = 0;
};

}  // namespace qen
