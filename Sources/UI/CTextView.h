#pragma once
// The view for every text of the interface (tag "ui:textview"): labels, multi-line texts, lists
// with hover and selection over a value list or a dynamic list, single-line input fields and
// the edit boxes laid over list items. It owns a text editor (whose first member is the text
// wrapper), binds them to the mark-up, its text source and its tab group, takes part in the
// layout with the size of its text and draws highlights, glyphs, inline images and sub-list
// arrows. Interface thread, except draw, which the render workers run for several sectors at
// once after prepareDraw brought the draw data and the wrapper up to date.
#include "Core/CMap.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "UI/CTextEditor.h"
#include "UI/CView.h"

namespace qen {

class CColor;
class CDynList;
class CGlobalSettings;
class CImageLayer;
class CValueList;

class CTextView : public CView, public CTextEditorOwner {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Colour indices of the view's colours.
  enum EColorIndex { ColorHover = 0, ColorSelect = 1, ColorSelectText = 2, ColorText = 3, ColorText1 = 4, ColorText2 = 5 };

  /// What draw reads: colours resolved once per frame by prepareDraw. Looked up without
  /// inserting while drawing (a missing entry reads as none).
  struct CDrawData {
    const CColor* hoverColor = nullptr;
    const CColor* selectColor = nullptr;
    const CColor* selectTextColor = nullptr;
    CMap<int, bool> arrowFlags;                  // paragraph → sub-list arrow drawn beside it
    CMap<int, const CColor*> slotColors;         // colour index (3, 4, 5) → colour
    CMap<CString, const CColor*> namedColors;    // colour name + layer suffix → palette colour
  };

  /// A new text view; null when the heap refuses it. The creator of "ui:textview".
  static CObject* create();
  /// CView's handlers, then the text view's attributes and events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered handlers: each calls the virtual of its name and adds a location line.
  static CErrorCode _attrFontName(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsParagraphHoverable(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsParagraphSelectable(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsTextWrapped(CObject* object, CAttribute& attribute);
  static CErrorCode _attrLineHeightModifier(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMaxTextHeight(CObject* object, CAttribute& attribute);
  static CErrorCode _attrParagraphHoverColor(CObject* object, CAttribute& attribute);
  static CErrorCode _attrParagraphSelectColor(CObject* object, CAttribute& attribute);
  static CErrorCode _attrParagraphSelectTextColor(CObject* object, CAttribute& attribute);
  static CErrorCode _attrParagraphSpacing(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTextAlignment(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTextAlignmentV(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTextColor(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTextColor1(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTextColor2(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTitle(CObject* object, CAttribute& attribute);
  static CErrorCode _onAutoClick(CObject* object, CEventParams& params);
  static CErrorCode _onCopy(CObject* object);
  static CErrorCode _onCursorTimer(CObject* object);
  static CErrorCode _onEditBoxTextChanged(CObject* object, CEventParams& params);
  static CErrorCode _onEditBoxTimer(CObject* object);
  static CErrorCode _onPaste(CObject* object);
  static CErrorCode _onTextSourceUpdate(CObject* object);
  static CErrorCode _onVirtualKeyboardPress(CObject* object, CEventParams& params);

  /// Defaults of every member: no editor, empty strings and draw data, nothing selected.
  CTextView();
  ~CTextView() override;

  /// After CView's: reads the flags, joins the tab group (creating its value list when
  /// needed), adds the six clip regions, creates the editor and binds the global settings.
  CErrorCode init() override;
  /// After CView's: the text colours, the paragraphs from the title, the text source or the
  /// mark-up children, "max-item-count", the first selection and the scroll target.
  CErrorCode initChilds() override;
  /// Leaves the tab group's list (a failure goes to the log), then CView's.
  void performRelease() override;
  /// A text view: the window gives it automatic clicks and keeps the focus on a right press.
  bool isTextView() const noexcept override { return true; }

  // ---- virtual operations of the text view, in slot order ----

  /// "font-name": the font object of that name for the wrapper; fails when empty or unknown.
  virtual CErrorCode attrFontName(CAttribute& attribute);
  /// "is-paragraph-hoverable", "is-paragraph-selectable": the editor's hover and selection.
  virtual CErrorCode attrIsParagraphHoverable(CAttribute& attribute);
  virtual CErrorCode attrIsParagraphSelectable(CAttribute& attribute);
  /// "is-text-wrapped": breaking at spaces; unwrapped text makes the compact width follow it.
  virtual CErrorCode attrIsTextWrapped(CAttribute& attribute);
  /// "line-height-modifier", "paragraph-spacing": wrapper settings times the interface scale.
  virtual CErrorCode attrLineHeightModifier(CAttribute& attribute);
  /// "max-text-height": the height limit in interface units (0: none); queues a layout update.
  virtual CErrorCode attrMaxTextHeight(CAttribute& attribute);
  /// The colour names of colour indices 0, 1, 2; redraw.
  virtual CErrorCode attrParagraphHoverColor(CAttribute& attribute);
  virtual CErrorCode attrParagraphSelectColor(CAttribute& attribute);
  virtual CErrorCode attrParagraphSelectTextColor(CAttribute& attribute);
  virtual CErrorCode attrParagraphSpacing(CAttribute& attribute);
  /// "text-alignment" ("left", "right", "justify", else centred), "text-alignment-v" ("top",
  /// else centred).
  virtual CErrorCode attrTextAlignment(CAttribute& attribute);
  virtual CErrorCode attrTextAlignmentV(CAttribute& attribute);
  /// The colour names of colour indices 3, 4, 5; redraw.
  virtual CErrorCode attrTextColor(CAttribute& attribute);
  virtual CErrorCode attrTextColor1(CAttribute& attribute);
  virtual CErrorCode attrTextColor2(CAttribute& attribute);
  /// "title": replaces the paragraphs by the value (ignored while focused unless
  /// "do-update-when-focused"; nothing when it equals the only paragraph).
  virtual CErrorCode attrTitle(CAttribute& attribute);
  /// "auto-click" ("x", "y"), "copy", "cursor-timer", "editbox-text-changed", "editbox-timer",
  /// "paste", "virtual-keyboard-press" ("key", "caps-button"): the interaction of the view.
  virtual CErrorCode onAutoClick(CEventParams& params);
  virtual CErrorCode onCopy();
  virtual CErrorCode onCursorTimer();
  virtual CErrorCode onEditBoxTextChanged(CEventParams& params);
  virtual CErrorCode onEditBoxTimer();
  virtual CErrorCode onPaste();
  /// "text-source-update": the paragraphs are generated again from the text source.
  virtual CErrorCode onTextSourceUpdate();
  virtual CErrorCode onVirtualKeyboardPress(CEventParams& params);
  /// Sends "text-changed".
  virtual CErrorCode handleTextChange();
  /// Reports the text's size as "compact-width" (unwrapped text only) and "compact-height",
  /// fits the scroll ratios, places the cursor again and, during the first second after
  /// construction, scrolls to the scroll target paragraph.
  CErrorCode updateCompactSize() override;

  // ---- input (control events of the view) ----
  CErrorCode onBlur() override;
  CErrorCode onFocus(CEventParams& params) override;
  CErrorCode onKeyPress(CEventParams& params) override;
  CErrorCode onMouseEnter() override;
  CErrorCode onMouseExit() override;
  CErrorCode onMouseTopExit() override;
  CErrorCode onMouseMove(CEventParams& params) override;
  CErrorCode onMousePress(CEventParams& params) override;
  CErrorCode onMouseRelease(CEventParams& params) override;
  CErrorCode onMouseReleaseR(CEventParams& params) override;
  CErrorCode onMouseWheel(CEventParams& params) override;
  /// Runs "change-key-focus" on the view's window ("key-focus-view", "is-tab"); the empty
  /// name removes the focus. Nothing without a window.
  CErrorCode changeFocus(const CString& viewName, bool isTab);
  /// Tab in a tab group: the focus (or an edit box) goes to the next visible, enabled member,
  /// or with isShift to the previous one, wrapping around.
  CErrorCode processTabKey(bool isShift);
  /// Closes a sub-list the view has open, then, when the chosen item of the dynamic list opens
  /// a sub-list, asks for it in a popup list beside the item (opened tells).
  virtual CErrorCode openDynamicSubList(int item, bool& opened);
  /// Closes the window's last virtual keyboard, asks for this field's keyboard below it and
  /// records its name in the window's "last-virtual-keyboard".
  CErrorCode openVirtualKeyboard();

  // ---- layout and drawing ----

  /// CView's, then the wrapper's insets, the height limit, the wrap width and available
  /// height, the clip regions and the pending edit box and keyboard.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// For a scrollable view: "ratio-x" and "ratio-y" from the text size, the offsets kept inside.
  CErrorCode updateRatio();
  /// The width the text asks room for: its whole lines' width, or none in a scrollable view that
  /// ends its lines in "…", which is never scrolled sideways but cut at the width it shows.
  double textWidthAskedFor(double textWidth) const;
  /// Centres the scroll target paragraph (or scrolls to the end when it lies beyond the text).
  CErrorCode doScrollToParagraph();
  /// Puts the hover, selected-paragraph, selection and cursor regions on the text's layout.
  void updateClipRegions();
  /// Resolves the colours draw uses and brings the wrapper up to date; always true.
  bool prepareDraw() override;
  /// The highlights, glyphs, inline images, sub-list arrows and inverted selection and cursor.
  void draw(CSector& sector) const override;

  // ---- operations for other objects ----

  /// Appends a paragraph; its index. With updateSize the compact size follows (a failure
  /// goes to the log).
  int addParagraph(const CString& text, bool updateSize);
  /// Keeps the selection inside the paragraphs after the owner changed them; with sendEvent
  /// a changed selection sends "selected-paragraph-changed" first.
  CErrorCode updateSelectedParagraph(bool sendEvent);
  /// Asks for an edit box over a paragraph (-1: the selected one) at the next layout update;
  /// with askRename and an "editbox-can-rename-event" the event goes to the rename target
  /// instead, which calls back with askRename false when it allows the rename.
  virtual CErrorCode showEditBox(int paragraph, bool askRename);
  /// Creates the box "temp-editbox" over the requested paragraph (closing an open one first),
  /// listens to its read-out and gives the read-out the focus as if by Tab.
  CErrorCode doShowEditBox();
  /// Stops listening to the open box and releases it; the edited paragraph is drawn again.
  void hideEditBox();
  /// Generates the paragraphs from the dynamic list or value list named by "text-source".
  CErrorCode updateFromTextSource();
  /// Keeps the selected paragraph in view: for the next second every layout pass scrolls it
  /// into the middle of the view, and a layout pass is queued now.
  void keepSelectedInView();

  // ---- the editor's owner ----
  void updateTextClipRegions() override { updateClipRegions(); }
  void redrawTextArea(const CRectangle& area) override;

  // ---- state ----

  CTextEditor* getEditor() const noexcept { return editor.get(); }
  /// The editor's wrapper; the view has none before init.
  CTextWrapper* getWrapper() const noexcept { return editor ? &editor->getWrapper() : nullptr; }
  bool getIsNoItemsTitleShown() const noexcept { return isNoItemsTitleShown; }
  bool getIsFocused() const noexcept { return isFocused; }
  const CString& getTabGroupListName() const noexcept { return tabGroupListName; }
  int getCurrentListId() const noexcept { return currentListId; }
  int getEditedParagraph() const noexcept { return editedParagraph; }
  /// The paragraph that layout passes scroll into view until the deadline; -1 for none.
  int getScrollTargetParagraph() const noexcept { return scrollTargetParagraph; }
  /// The full name of the open edit box; empty when none.
  const CString& getEditBoxName() const noexcept { return editBoxName; }
  /// The running delay timer of a re-click; null when none.
  CObject* getEditDelayTimer() const noexcept { return editDelayTimer; }
  const CDrawData& getDrawData() const noexcept { return drawData; }
  int getGlyphClipRegion() const noexcept { return glyphClipRegion; }
  int getHoverClipRegion() const noexcept { return hoverClipRegion; }
  int getSelectedClipRegion() const noexcept { return selectedClipRegion; }
  int getCursorClipRegion() const noexcept { return cursorClipRegion; }
  int getSelectionClipRegion(int part) const noexcept { return selectionClipRegions[part]; }
  /// The tab group's value-list name for a group name: every "." and "#" becomes "--".
  static CString tabGroupListNameOf(const CString& group);

 protected:
  // The view's area is queued for a compact-size update.
  void recompact();
  // The value list of the view's tab group, found through the root view; null when none.
  CValueList* findTabGroupList() const;
  CErrorCode joinTabGroup();
  // An attribute read at a given moment, or the view's default for it when the view has none.
  CString textAttribute(const char* name, const char* fallback) const;
  int intAttribute(const char* name, int fallback) const;
  double doubleAttribute(const char* name, double fallback) const;
  bool boolAttribute(const char* name, bool fallback) const;
  CErrorCode setColorName(int index, const CString& name);
  // The view's window: the object the root view's "window" names; null without one.
  CObject* findWindow() const;
  // The hovered paragraph, -1 for none or one beyond the paragraphs.
  int hoveredParagraph() const;
  // The release steps after the editor chose: result, sub-list, popup closing, edit delay.
  CErrorCode reportRelease(int before, int after, bool reClick);
  // The delay timer "editbox-timer" of a re-click, and its end (released through the event
  // bridge when it ends from its own tick).
  CErrorCode startEditDelay();
  void stopEditDelay(bool isFromTick);
  CString cursorTimerName;

  int glyphClipRegion = 0;
  CPtrKeeper<CTextEditor*> editor;
  int cursorClipRegion = 0;
  double disabledParagraphOpacity = 0.33;
  bool isSendSameResult = false;
  bool isUpdateWhenFocused = false;
  CDrawData drawData;
  CTarget<CDynList*> dynList;
  const CImageLayer* arrowLayer = nullptr;
  int currentListId = 0;
  int parentListId = -1;
  int parentItem = -1;
  CString editBoxName;
  int requestedEditParagraph = -1;
  CObject* editDelayTimer = nullptr;
  int editedParagraph = -1;
  CString fontName;
  CTarget<CGlobalSettings*> globalSettings;
  bool isSelectionHighlightUsed = false;
  int hoverClipRegion = 0;
  bool isAcceptEnter = false;
  bool isEditBoxOnClick = false;
  bool isClickConsumed = false;
  bool isEditBoxOnDblClick = false;
  bool isEditBoxOnSingleClick = false;
  bool isFocused = false;
  bool isNoItemsTitleShown = false;
  bool isMousePressed = false;
  bool isSelectAllOnFocus = false;
  bool isTextWrapped = false;
  bool isTextEllipsized = false;
  bool isVirtualKeyboardAllowed = false;
  double lastTextHeight = 0;
  int maxParagraphLength = 0;
  double maxTextHeight = 0;
  bool isEditBoxPending = false;
  bool isVirtualKeyboardPending = false;
  CString titleAtFocus;
  int scrollTargetParagraph = -1;
  double scrollDeadline = 0;
  const CRectangle* selectionRects = nullptr;
  int selectedClipRegion = 0;
  int selectionClipRegions[CTextEditor::SelectionPartCount] = {};
  CString separator;
  CString tabGroupListName;
  CTarget<CValueList*> valueList;
  CStructArray<CString, 32> itemTexts;
  CString lastTitle;
};

}  // namespace qen
