/*
 * Implements the text view's handler registration, its two-step build, its attribute handlers and
 * the rebuilding of paragraphs from a text source. Each static handler casts the object to the
 * view, calls the virtual of the same name and wraps any error with the view's full name. init
 * reads the flags, joins the tab group's value list under the root view, adds clip regions and
 * creates the editor. initChilds must run after it, because it needs the editor: it fills the
 * paragraphs from the title, a dynamic list, a value list or the mark-up children.
 * updateFromTextSource rebuilds the paragraphs from whichever source is bound, then refreshes the
 * compact size, the clip regions and the redraw.
 */
#include "UI/CTextView.h"

#include <cfloat>
#include <cmath>

#include "Core/Application.h"
#include "UI/CDynList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "Other/CImage.h"

namespace qen {

using C = CTextView;

// Each registered handler calls the virtual of its name and adds a location line.
#define QEN_TEXTVIEW_ATTR(name)                                                   \
  CErrorCode C::_##name(CObject* object, CAttribute& attribute) {                 \
    if (auto err = static_cast<C*>(object)->name(attribute))                      \
      return QEN_ERR(std::move(err), object->getFullName(), "");                  \
    return {};                                                                    \
  }
// Same wrapping for events that carry no parameters; the handler name must match a declaration in
// the header and a regEvent call below.
#define QEN_TEXTVIEW_EVENT(name)                                                  \
  CErrorCode C::_##name(CObject* object) {                                        \
    if (auto err = static_cast<C*>(object)->name()) return QEN_ERR(std::move(err), object->getFullName(), ""); \
    return {};                                                                    \
  }
// Same wrapping for events that carry parameters, which are passed through unchanged.
#define QEN_TEXTVIEW_EVENT_PARAMS(name)                                           \
  CErrorCode C::_##name(CObject* object, CEventParams& params) {                  \
    if (auto err = static_cast<C*>(object)->name(params))                         \
      return QEN_ERR(std::move(err), object->getFullName(), "");                  \
    return {};                                                                    \
  }

// Each expansion defines one static _name handler; registerHandlers maps a mark-up name to it.
QEN_TEXTVIEW_ATTR(attrFontName)
QEN_TEXTVIEW_ATTR(attrIsParagraphHoverable)
QEN_TEXTVIEW_ATTR(attrIsParagraphSelectable)
QEN_TEXTVIEW_ATTR(attrIsTextWrapped)
QEN_TEXTVIEW_ATTR(attrLineHeightModifier)
QEN_TEXTVIEW_ATTR(attrMaxTextHeight)
QEN_TEXTVIEW_ATTR(attrParagraphHoverColor)
QEN_TEXTVIEW_ATTR(attrParagraphSelectColor)
QEN_TEXTVIEW_ATTR(attrParagraphSelectTextColor)
QEN_TEXTVIEW_ATTR(attrParagraphSpacing)
QEN_TEXTVIEW_ATTR(attrTextAlignment)
QEN_TEXTVIEW_ATTR(attrTextAlignmentV)
QEN_TEXTVIEW_ATTR(attrTextColor)
QEN_TEXTVIEW_ATTR(attrTextColor1)
QEN_TEXTVIEW_ATTR(attrTextColor2)
QEN_TEXTVIEW_ATTR(attrTitle)
QEN_TEXTVIEW_EVENT_PARAMS(onAutoClick)
QEN_TEXTVIEW_EVENT(onCopy)
QEN_TEXTVIEW_EVENT(onCursorTimer)
QEN_TEXTVIEW_EVENT_PARAMS(onEditBoxTextChanged)
QEN_TEXTVIEW_EVENT(onEditBoxTimer)
QEN_TEXTVIEW_EVENT(onPaste)
QEN_TEXTVIEW_EVENT(onTextSourceUpdate)
QEN_TEXTVIEW_EVENT_PARAMS(onVirtualKeyboardPress)

#undef QEN_TEXTVIEW_ATTR
#undef QEN_TEXTVIEW_EVENT
#undef QEN_TEXTVIEW_EVENT_PARAMS

namespace {

// The attribute's text, empty when it holds none.
CString textOf(CAttribute& attribute) {
  CString text;
  // The empty string is the fallback, so an attribute with no string yields an empty result and
  // not an error.
  attribute.getStringConst(text, CString::EmptyString);
  return text;
}

// text cut before the last occurrence of separator (unchanged without one).
CString cutAtSeparator(const CString& text, const CString& separator) {
  if (separator.isEmpty()) return text;
  // A negative index means the separator is absent. Because the last occurrence is used, "a|b|c"
  // with separator "|" becomes "a|b".
  const int at = text.rfind(separator);
  return at >= 0 ? text.substr(0, at) : text;
}

}  // namespace

CObject* C::create() { return new CTextView; }

void C::registerHandlers(CObjectHandlers& handlers) {
  // The base view's attributes and events are registered first; the names below are the mark-up
  // names that reach the view's virtuals.
  CView::registerHandlers(handlers);
  handlers.regAttr("font-name", &_attrFontName);
  handlers.regAttr("is-paragraph-hoverable", &_attrIsParagraphHoverable);
  handlers.regAttr("is-paragraph-selectable", &_attrIsParagraphSelectable);
  handlers.regAttr("is-text-wrapped", &_attrIsTextWrapped);
  handlers.regAttr("line-height-modifier", &_attrLineHeightModifier);
  handlers.regAttr("max-text-height", &_attrMaxTextHeight);
  handlers.regAttr("paragraph-hover-color", &_attrParagraphHoverColor);
  handlers.regAttr("paragraph-select-color", &_attrParagraphSelectColor);
  handlers.regAttr("paragraph-select-text-color", &_attrParagraphSelectTextColor);
  handlers.regAttr("paragraph-spacing", &_attrParagraphSpacing);
  handlers.regAttr("text-alignment", &_attrTextAlignment);
  handlers.regAttr("text-alignment-v", &_attrTextAlignmentV);
  handlers.regAttr("text-color", &_attrTextColor);
  handlers.regAttr("text-color1", &_attrTextColor1);
  handlers.regAttr("text-color2", &_attrTextColor2);
  handlers.regAttr("title", &_attrTitle);
  handlers.regEvent("auto-click", &_onAutoClick);
  handlers.regEvent("copy", &_onCopy);
  handlers.regEvent("cursor-timer", &_onCursorTimer);
  handlers.regEvent("editbox-text-changed", &_onEditBoxTextChanged);
  handlers.regEvent("editbox-timer", &_onEditBoxTimer);
  handlers.regEvent("paste", &_onPaste);
  handlers.regEvent("text-source-update", &_onTextSourceUpdate);
  handlers.regEvent("virtual-keyboard-press", &_onVirtualKeyboardPress);
}

C::CTextView() = default;

C::~CTextView() {
  itemTexts.clear();
  valueList.reset();
  globalSettings.reset();
  dynList.reset();
  editor.reset();
}

// The result starts with "."; joinTabGroup strips that first character when it creates the list as
// a child of the root view.
CString C::tabGroupListNameOf(const CString& group) {
  CString name(".tab-group-value-list-");
  for (int i = 0; i < group.getLength(); ++i) {
    const std::uint32_t c = group[i];
    if (c == '.' || c == '#')
      name += "--";
    else
      name += int(c);
  }
  return name;
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // The glyph region is the default clip region, taken before the extra regions below are added.
  glyphClipRegion = getDefaultClipRegion();
  // Without the attribute, disabled paragraphs are drawn at 0.33 opacity.
  disabledParagraphOpacity = doubleAttribute("disabled-paragraph-opacity", 0.33);
  separator = getStringAttribute("separator-char");
  isAcceptEnter = getBoolAttribute("is-accept-enter");
  isEditBoxOnDblClick = getBoolAttribute("is-editbox-on-dblclick");
  // When "is-editbox-on-dblclick" is set, both click flags are forced false whatever the mark-up
  // says, so a double click takes precedence.
  isEditBoxOnSingleClick = !isEditBoxOnDblClick && getBoolAttribute("is-editbox-on-singleclick");
  isEditBoxOnClick = !isEditBoxOnDblClick && getBoolAttribute("is-editbox-on-click");
  isMousePressed = false;
  isSelectAllOnFocus = getBoolAttribute("is-select-all-on-focus");
  isVirtualKeyboardAllowed = getBoolAttribute("is-virtual-keyboard-allowed");
  isSendSameResult = getBoolAttribute("do-send-same-result");
  isUpdateWhenFocused = getBoolAttribute("do-update-when-focused");
  maxParagraphLength = getIntAttribute("max-paragraph-length");

  // The group is joined before the editor exists; a failure aborts init, so initChilds then finds
  // no editor.
  if (auto err = joinTabGroup()) return QEN_ERR(std::move(err), getFullName(), "");

  cursorClipRegion = addClipRegion();
  hoverClipRegion = addClipRegion();
  selectedClipRegion = addClipRegion();
  // One region is added for each selection part of the editor, after the cursor, hover and
  // selected regions.
  for (int& region : selectionClipRegions) region = addClipRegion();

  editor = new CTextEditor(this, this);
  CTextWrapper& wrapper = editor->getWrapper();
  wrapper.setPassword(getBoolAttribute("is-password"));
  editor->setReadOnly(getBoolAttribute("is-read-only"));
  // An input field (the mark-up says it is not read only) holds what was typed: nothing in it
  // is mark-up.
  wrapper.setIsPlainText(findAttribute("is-read-only") && !editor->getIsReadOnly());
  editor->setAcceptChars(getStringAttribute("accept-chars"));
  wrapper.setActivePrefix(getStringAttribute("active-paragraph-prefix"));
  // Changing the prefix marks the current active paragraph stale so that it is laid out again.
  if (wrapper.getActiveParagraph() >= 0) wrapper.markParagraphStale(wrapper.getActiveParagraph());
  wrapper.setAllowNoParagraphs(getBoolAttribute("allow-no-paragraphs"));
  isTextWrapped = getBoolAttribute("is-text-wrapped");
  wrapper.setIsWrapped(isTextWrapped);
  // A list whose names may be wider than it can be ends them in "…" ("is-text-ellipsized").
  isTextEllipsized = getBoolAttribute("is-text-ellipsized");
  wrapper.setIsEllipsized(isTextEllipsized);
  wrapper.setMaxParagraphLength(maxParagraphLength);
  // This points into storage owned by the editor, so it is only valid while the editor lives.
  selectionRects = &editor->getSelectionArea(0);

  globalSettings.bindRequired(this, CString("ui.global-settings"), CString(), nullptr, CString());
  return {};
}

// The fallback applies only when the attribute is absent; an attribute that is present but empty
// still goes through the getter.
CString C::textAttribute(const char* name, const char* fallback) const {
  return findAttribute(name) ? getStringAttribute(name) : CString(fallback);
}

int C::intAttribute(const char* name, int fallback) const {
  return findAttribute(name) ? getIntAttribute(name) : fallback;
}

double C::doubleAttribute(const char* name, double fallback) const {
  return findAttribute(name) ? getDoubleAttribute(name) : fallback;
}

bool C::boolAttribute(const char* name, bool fallback) const {
  return findAttribute(name) ? getBoolAttribute(name) : fallback;
}

CErrorCode C::joinTabGroup() {
  const CString& group = getStringAttribute("tab-group");
  // An empty "tab-group" means the view joins no group, and tabGroupListName stays empty.
  if (group.isEmpty()) return {};
  tabGroupListName = tabGroupListNameOf(group);
  CView* root = getRootCView();
  // Without a root view init still succeeds, but the view is added to no list.
  if (!root) return {};
  CObject* found = root->findObject(tabGroupListName);
  if (!found) {
    // A missing list is created as a child of the root view. Its tag comes from
    // "value-list-manual-tag", with "ui:value-list-manual" as the default.
    if (auto err = root->createChild(found, textAttribute("value-list-manual-tag", "ui:value-list-manual"),
                                     tabGroupListName.substr(1), true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  auto* list = dynamic_cast<CValueList*>(found);
  // If an object of that name exists but is not a value list, init fails.
  if (!list)
    return QEN_ERR({}, getFullName(), "@qenstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
  CStructArray<CString, 32> members = list->getValues(false);
  // The view's full name is appended to the members already present, then written back.
  members.add(getFullName());
  if (auto err = list->setValues(members)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CValueList* C::findTabGroupList() const {
  if (tabGroupListName.isEmpty() || !getRootCView()) return nullptr;
  return dynamic_cast<CValueList*>(getRootCView()->findObject(tabGroupListName));
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // If init did not create the editor, nothing past the base children is built.
  if (!editor) return {};
  if (auto err = setColorName(ColorText, getStringAttribute("text-color"))) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setColorName(ColorText1, getStringAttribute("text-color1"))) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setColorName(ColorText2, getStringAttribute("text-color2"))) return QEN_ERR(std::move(err), getFullName(), "");
  CTextWrapper& wrapper = editor->getWrapper();

  // A non-empty title skips the text sources and the mark-up children entirely.
  if (getStringAttribute("title").isEmpty()) {
    wrapper.clearParagraphs();
    // The same "text-source" attribute is tried first as a dynamic list; a plain bind leaves the
    // target null when it does not resolve.
    dynList.bind(this, CString(), CString(), nullptr, CString("text-source"));
    if (dynList.get()) {
      // Both ids default to -1 and later choose the sub-list in updateFromTextSource through
      // getSubListId.
      parentListId = intAttribute("dynamic-list-parent-id", -1);
      parentItem = intAttribute("dynamic-list-parent-item", -1);
      // List updates are routed to "text-source-update", which calls onTextSourceUpdate and so
      // updateFromTextSource.
      dynList.listen(CString("dynamic-list-updated"), CString("text-source-update"));
      CImage* arrow = CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false);
      // If the arrow image is not found, the layer stays null.
      arrowLayer = arrow ? arrow->getFirstLayer() : nullptr;
      if (auto err = updateFromTextSource()) return QEN_ERR(std::move(err), getFullName(), "");
    } else {
      dynList.reset();
      // With "is-text-source-forced", the value list is bound as required rather than optionally.
      if (getBoolAttribute("is-text-source-forced"))
        valueList.bindRequired(this, CString(), CString(), nullptr, CString("text-source"));
      else
        valueList.bind(this, CString(), CString(), nullptr, CString("text-source"));
      valueList.listen(CString("values-changed"), CString("text-source-update"));
      if (valueList.get()) {
        if (auto err = updateFromTextSource()) return QEN_ERR(std::move(err), getFullName(), "");
      } else {
        // With no source at all, the paragraphs come from the view's mark-up children converted to
        // strings.
        CStructArray<CString, 32> texts;
        CValueList::convertObjectToStrings(this, texts);
        for (int i = 0; i < texts.getItemCount(); ++i) addParagraph(texts[i], false);
        if (auto err = updateCompactSize()) return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
  }

  const int maxItems = getIntAttribute("max-item-count");
  if (maxItems > 0) {
    const double line = wrapper.getAscent() + wrapper.getDescent();
    // The result has room for one line more than the item count. For example, 3 items, 20 for
    // ascent plus descent, a spacing of 4 and LocalSettings 2 give (4·20 + 3·4) / 2 = 46. Dividing
    // by LocalSettings turns the wrapper's scaled sizes back into interface units.
    const double height = ((maxItems + 1) * line + maxItems * wrapper.getParagraphSpacing()) / LocalSettings;
    if (auto err = setAttribute("max-text-height", height, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Without "selected-paragraph", -1 is passed, meaning nothing is selected.
  editor->selectParagraph(intAttribute("selected-paragraph", -1));
  keepSelectedInView();
  return {};
}

void C::performRelease() {
  if (CValueList* list = findTabGroupList()) {
    CStructArray<CString, 32> members = list->getValues(false);
    for (int i = 0; i < members.getItemCount(); ++i) {
      // Only the first entry matching the full name is removed.
      if (members[i] == getFullName()) {
        members.erase(i);
        break;
      }
    }
    // A failure to rewrite the list is logged, and release goes on to the base view.
    if (auto err = list->setValues(members)) err->echoLines();
  }
  CView::performRelease();
}

void C::recompact() {
  CViewArea* area = getViewArea();
  // Nothing is queued unless the area and its expression system both exist.
  if (area && area->getExpressionSystem()) area->getExpressionSystem()->recompactObject(area);
}

CErrorCode C::setColorName(int index, const CString& name) {
  // Without view colours the name is dropped, but the view is still redrawn and success is
  // returned.
  if (CViewColors* colors = getViewColors()) colors->setColor(index, name);
  redrawAll();
  return {};
}

// --- attributes -------------------------------------------------------------------------------------------

CErrorCode C::attrFontName(CAttribute& attribute) {
  const CString value = textOf(attribute);
  if (value.isEmpty()) return QEN_ERR({}, getFullName(), "@qenstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
  // Setting the same name again does not look the font up again.
  if (value == fontName) return {};
  fontName = value;
  if (!editor) return {};
  CObject* found = findObject(value);
  // The view's own subtree is searched first, then the shared object if there is one.
  if (!found && CObject::SharedObject) found = CObject::SharedObject->findObject(value);
  auto* font = dynamic_cast<CFontObject*>(found);
  if (!font) return QEN_ERR({}, getFullName(), "@qenstr_CTextView_attrFontName_NoFont Font '%1' not found.", value);
  if (auto err = editor->getWrapper().setFontObject(font)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateCompactSize()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrIsParagraphHoverable(CAttribute& attribute) {
  // An attribute with no boolean value reads as false.
  if (editor) editor->setHoverEnabled(attribute.getBool(false));
  return {};
}

CErrorCode C::attrIsParagraphSelectable(CAttribute& attribute) {
  if (editor) editor->setSelectionEnabled(attribute.getBool(false));
  return {};
}

CErrorCode C::attrIsTextWrapped(CAttribute& attribute) {
  const bool value = attribute.getBool(false);
  // An unchanged value returns early without touching the wrapper.
  if (value == isTextWrapped) return {};
  isTextWrapped = value;
  if (editor) editor->getWrapper().setIsWrapped(value);
  return {};
}

CErrorCode C::attrLineHeightModifier(CAttribute& attribute) {
  // The value is scaled by LocalSettings before it reaches the wrapper. attrParagraphSpacing does
  // the same.
  if (editor) editor->getWrapper().setLineHeightModifier(attribute.getDouble(0) * LocalSettings);
  return {};
}

CErrorCode C::attrMaxTextHeight(CAttribute& attribute) {
  // The height limit is kept in interface units; the layout update that the area queues applies
  // it.
  maxTextHeight = attribute.getDouble(0);
  if (CViewArea* area = getViewArea()) area->requestUpdate();
  return {};
}

CErrorCode C::attrParagraphHoverColor(CAttribute& attribute) { return setColorName(ColorHover, textOf(attribute)); }
CErrorCode C::attrParagraphSelectColor(CAttribute& attribute) { return setColorName(ColorSelect, textOf(attribute)); }
CErrorCode C::attrParagraphSelectTextColor(CAttribute& attribute) {
  return setColorName(ColorSelectText, textOf(attribute));
}

CErrorCode C::attrParagraphSpacing(CAttribute& attribute) {
  if (editor) editor->getWrapper().setParagraphSpacing(attribute.getDouble(0) * LocalSettings);
  return {};
}

CErrorCode C::attrTextAlignment(CAttribute& attribute) {
  if (!editor) return {};
  const CString value = textOf(attribute);
  // Any other value, including an empty one, centres the text.
  const CTextWrapper::ETextAlignment alignment = value == "left"      ? CTextWrapper::AlignLeft
                                                 : value == "right"   ? CTextWrapper::AlignRight
                                                 : value == "justify" ? CTextWrapper::AlignJustified
                                                                      : CTextWrapper::AlignCenter;
  if (alignment == editor->getWrapper().getTextAlignment()) return {};
  editor->getWrapper().setTextAlignment(alignment);
  redrawAll();
  return {};
}

CErrorCode C::attrTextAlignmentV(CAttribute& attribute) {
  if (!editor) return {};
  const CTextWrapper::ETextAlignmentV alignment =
      textOf(attribute) == "top" ? CTextWrapper::AlignVTop : CTextWrapper::AlignVCenter;
  if (alignment == editor->getWrapper().getTextAlignmentV()) return {};
  editor->getWrapper().setTextAlignmentV(alignment);
  redrawAll();
  return {};
}

CErrorCode C::attrTextColor(CAttribute& attribute) { return setColorName(ColorText, textOf(attribute)); }
CErrorCode C::attrTextColor1(CAttribute& attribute) { return setColorName(ColorText1, textOf(attribute)); }
CErrorCode C::attrTextColor2(CAttribute& attribute) { return setColorName(ColorText2, textOf(attribute)); }

CErrorCode C::attrTitle(CAttribute& attribute) {
  if (!editor) return {};
  // While focused, titles are ignored unless "do-update-when-focused" is set.
  if (isFocused && !isUpdateWhenFocused) return {};
  const CString value = textOf(attribute);
  CTextWrapper& wrapper = editor->getWrapper();
  const int count = wrapper.getParagraphCount();
  const CString first = count > 0 ? wrapper.getParagraph(0)->text : CString();
  // With one paragraph "Hi" and the value "Hi", nothing happens. With two paragraphs whose first
  // is "Hi", the paragraphs are still replaced by one.
  if (value == first && count <= 1) return {};
  lastTitle = value;
  wrapper.clearParagraphs();
  addParagraph(value, false);
  if (auto err = updateCompactSize()) return QEN_ERR(std::move(err), getFullName(), "");
  redrawAll();
  // This is only reached while focused with "do-update-when-focused", so the new text arrives all
  // selected.
  if (isFocused) editor->selectAll(true);
  return {};
}

// --- interaction hooks ------------------------------------------------------------------------------------


CErrorCode C::handleTextChange() {
  if (auto err = sendEvent("text-changed", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- text sources and paragraphs --------------------------------------------------------------------------

CErrorCode C::onTextSourceUpdate() {
  if (auto err = updateFromTextSource()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

int C::addParagraph(const CString& text, bool updateSize) {
  // Before init there is no editor, and -1 is returned.
  if (!editor) return -1;
  const int index = editor->getWrapper().addParagraph(text);
  if (updateSize) {
    // A size failure is logged, and the index is still returned.
    if (auto err = updateCompactSize()) err->echoLines();
  }
  return index;
}

CErrorCode C::updateFromTextSource() {
  if (!editor) return {};
  CTextWrapper& wrapper = editor->getWrapper();
  isNoItemsTitleShown = false;
  // A bound dynamic list takes precedence over a bound value list.
  if (CDynList* list = dynList.get()) {
    currentListId = list->getSubListId(parentListId, parentItem);
    // Generating may announce a change of the list (a source binding its own values late), which
    // updates this view from within this call: the items are gathered before any paragraph is
    // touched, so that inner update is replaced rather than added to.
    CStructArray<CString, 32> items;
    list->getListItems(currentListId, items, false);
    wrapper.clearParagraphs();
    itemTexts = items;
    for (int i = 0; i < itemTexts.getItemCount(); ++i) {
      CString text = cutAtSeparator(itemTexts[i], separator);
      // The list's cache is filled when missing before the item's disabled flag is read.
      if (!list->hasListCache(currentListId)) list->updateListValues(currentListId);
      // The disabled prefix is added only to a text that does not already read as disabled, so it
      // is never doubled.
      if (list->findListItem(currentListId, i).isDisabled && CTextWrapper::getItemEnabled(text))
        text = CTextWrapper::DisabledPrefix + text;
      addParagraph(text, false);
    }
    wrapper.setActiveParagraph(list->getActiveItem(currentListId));
  } else if (CValueList* values = valueList.get()) {
    wrapper.clearParagraphs();
    itemTexts = values->getValues(false);
    // With "text-source-single-value" at 0 or more, only that value is shown. With values {a, b}
    // and 5, one empty paragraph is shown.
    const int single = intAttribute("text-source-single-value", -1);
    if (single < 0) {
      for (int i = 0; i < itemTexts.getItemCount(); ++i) addParagraph(cutAtSeparator(itemTexts[i], separator), false);
    } else {
      addParagraph(single < itemTexts.getItemCount() ? cutAtSeparator(itemTexts[single], separator) : CString(), false);
    }
  } else {
    wrapper.clearParagraphs();
  }
  // The wrapper is updated before the paragraphs are counted.
  wrapper.update();
  if (wrapper.getParagraphCount() > 0) {
    if (auto err = setAttribute("is-disabled", 0, true)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    // An empty source disables the view. The "no-items-title" paragraph is added after the count,
    // so it never counts as an item, and the flag marks it as the placeholder.
    if (auto err = setAttribute("is-disabled", 1, true)) return QEN_ERR(std::move(err), getFullName(), "");
    addParagraph(getStringAttribute("no-items-title"), false);
    isNoItemsTitleShown = true;
  }
  if (auto err = updateCompactSize()) return QEN_ERR(std::move(err), getFullName(), "");
  updateClipRegions();
  redrawAll();
  return {};
}

CErrorCode C::updateSelectedParagraph(bool sendEvent) {
  if (!editor) return {};
  CTextWrapper& wrapper = editor->getWrapper();
  wrapper.update();
  const int n = wrapper.getParagraphCount();
  const int s = editor->getSelectedParagraph();
  // The selection is clamped into the paragraphs: with n = 0 it becomes -1; with s = -1 and n = 3
  // it becomes 0; with s = 5 and n = 3 it becomes 2.
  const int k = n == 0 ? -1 : s < 0 ? 0 : s >= n ? n - 1 : s;
  // An in-range selection on a disabled paragraph does not return here, so the event is sent and
  // the same paragraph is selected again.
  if (k == s && (k < 0 || !wrapper.getParagraph(k)->disabled)) return {};
  if (sendEvent) {
    // The event is sent before the selection changes, so listeners still see the old selected
    // paragraph.
    if (auto err = this->sendEvent("selected-paragraph-changed", false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  editor->selectParagraph(k);
  return {};
}

void C::redrawTextArea(const CRectangle& area) {
  // The editor's redraw requests are passed straight to the view's own area redraw.
  redrawArea(area);
}

}  // namespace qen
