/*
 * Implements the selector base. Registration maps mark-up attribute and event names to static
 * trampolines; each casts the object, calls the matching virtual and wraps any error with the
 * object's full name. initChilds reads the separator, binds the title list so that its changes
 * arrive as "rebuild-buttons", builds the buttons and applies "active-button". A rebuild remembers
 * the active button's real title, makes new buttons from shared attributes, and then lets
 * rebuildButtonsFinal fall back to the first button when the value under the kept index changed.
 * The field activeButton is the shared selection state, and every change goes through the virtual
 * setActiveButton.
 */
#include "UI/Controls/CSelector.h"

#include "Core/CSharedAttribute.h"
#include "Core/CStructArray.h"
#include "UI/CValueList.h"
#include "UI/EventParams.h"

namespace qen {

using C = CSelector;

namespace {

// Shared by the event trampolines below. The pointer-to-member picks the virtual at compile time,
// so each _on… function is one line. A non-empty error gets the object's full name added as its
// location.
template <CErrorCode (C::*Method)(CEventParams&)>
CErrorCode callEvent(CObject* object, CEventParams& params) {
  if (auto err = (static_cast<C*>(object)->*Method)(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// The view commands of every button: name, the button's event, the selector's event.
struct CCommandRow {
  const char* name;
  const char* onEvent;
  const char* runEvent;
};
// createButton turns each row into one view-command child of every button, so each button gets
// seven commands. Every run event named here has a handler in registerHandlers. Only the
// "button-xbutton" row also forwards a parameter.
constexpr CCommandRow CommandRows[] = {
    {"cmd-release", "mouse-release", "button-released"},   {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},  {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},          {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};

// The text after the last separator (the whole text without one, or with no separator).
CString afterLastSeparator(const CString& text, const CString& separator) {
  // Example: for the text "a:b:c" and the separator ":", rfind gives 3 and the result is "c". A
  // negative position means the separator was not found, and the whole text is returned.
  if (separator.isEmpty()) return text;
  const int at = text.rfind(separator);
  return at < 0 ? text : text.substr(at + separator.getLength());
}

}  // namespace

void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  // "active-button" set from mark-up or by setAttribute reaches attrActiveButton, which selects
  // with isUserAction false.
  handlers.regAttr("active-button", &C::_attrActiveButton);
  handlers.regEvent("button-released", &C::_onButtonReleased);
  handlers.regEvent("button-enter", &C::_onButtonEnter);
  handlers.regEvent("button-exit", &C::_onButtonExit);
  handlers.regEvent("button-cancelled-r", &C::_onButtonCancelledR);
  handlers.regEvent("button-pressed-r", &C::_onButtonPressedR);
  handlers.regEvent("button-released-r", &C::_onButtonReleasedR);
  handlers.regEvent("button-xbutton", &C::_onButtonXButton);
  handlers.regEvent("rebuild-buttons", &C::_onRebuildButtons);
}

CErrorCode C::_attrActiveButton(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrActiveButton(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode C::_onButtonEnter(CObject* o, CEventParams& p) { return callEvent<&C::onButtonEnter>(o, p); }
CErrorCode C::_onButtonExit(CObject* o, CEventParams& p) { return callEvent<&C::onButtonExit>(o, p); }
CErrorCode C::_onButtonCancelledR(CObject* o, CEventParams& p) { return callEvent<&C::onButtonCancelledR>(o, p); }
CErrorCode C::_onButtonPressedR(CObject* o, CEventParams& p) { return callEvent<&C::onButtonPressedR>(o, p); }
CErrorCode C::_onButtonReleased(CObject* o, CEventParams& p) { return callEvent<&C::onButtonReleased>(o, p); }
CErrorCode C::_onButtonReleasedR(CObject* o, CEventParams& p) { return callEvent<&C::onButtonReleasedR>(o, p); }
CErrorCode C::_onButtonXButton(CObject* o, CEventParams& p) { return callEvent<&C::onButtonXButton>(o, p); }
CErrorCode C::_onRebuildButtons(CObject* object) {
  if (auto err = static_cast<C*>(object)->onRebuildButtons()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

C::CSelector() = default;

C::~CSelector() { titleList.reset(); }

CObject* C::getButton(int index) const noexcept {
  // Guards both the range and the empty entries that a rebuild which stopped part-way leaves
  // behind.
  if (index < 0 || index >= buttons.getItemCount()) return nullptr;
  return buttons[index];
}

CString C::activeRealTitle() const {
  const CObject* button = getButton(activeButton);
  // "real-title" keeps the whole list entry, including the part after the separator that "title"
  // drops. rebuildButtonsFinal compares that part.
  return button ? button->getStringAttribute("real-title") : CString();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::initChilds() {
  // The separator is read only after CView's children exist, and before rebuildButtons, because
  // createButton and rebuildButtonsFinal both cut titles with it.
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  separator = getStringAttribute("separator-char");
  titleList.bindByAttr(this, CString("button-title-list"), CString(), nullptr);
  // The title list's "values-changed" is delivered to this object as "rebuild-buttons", which
  // reaches onRebuildButtons.
  titleList.listen(CString("values-changed"), CString("rebuild-buttons"));
  if (auto err = rebuildButtons()) return QEN_ERR(std::move(err), getFullName(), "");
  // At this point activeButton is still -2. The rebuild's own selection steps return early for a
  // negative index, and -2 never equals the attribute's value, so the value here always takes
  // effect, even -1, which leaves every button inactive.
  if (auto err = setActiveButton(getIntAttribute("active-button"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::rebuildButtons() {
  // The title must be read before the old buttons are released; rebuildButtonsFinal compares the
  // new active button with it.
  const CString previous = activeRealTitle();
  for (int i = 0; i < buttons.getItemCount(); ++i)
    if (CObject* button = buttons[i]) button->releaseBridged();

  // "button-count" counts only without a title list. With a list, its values give both the count
  // and the titles; for example, three values make three buttons. Without a list, every button is
  // titled "?".
  int n = getIntAttribute("button-count");
  CStructArray<CString, 32> titles;
  if (CValueList* list = titleList.get()) {
    titles = list->getValues(false);
    n = titles.getItemCount();
  }
  // A negative count means no buttons.
  if (n < 0) n = 0;

  // Attributes shared by every button. The right-click flag is passed as 1 or 0, and
  // button-inner-border, button-height and button-color are passed as inner-border, height and
  // color only when they are not empty.
  CEventParams common;
  common[CString("placement")].assignOptimal(CString("left"));
  common[CString("width")].assignOptimal(getStringAttribute("button-width"));
  common[CString("is-right-click-allowed")] = getBoolAttribute("is-right-click-allowed") ? 1 : 0;
  for (const char* name : {"inner-border", "height", "color"}) {
    const CString value = getStringAttribute(CString("button-") + name);
    if (!value.isEmpty()) common[CString(name)].assignOptimal(value);
  }
  const CString buttonTag = getStringAttribute("button-tag");

  // All n entries are sized before any button is made. If createButton fails at button k, the
  // entries from k onward stay empty and the buttons made so far remain.
  buttons.clear();
  buttons.setItemCount(n);
  for (int k = 0; k < n; ++k) {
    const CString entry = k < titles.getItemCount() ? titles[k] : CString("?");
    if (auto err = createButton(k, entry, common, buttonTag)) return QEN_ERR(std::move(err), getFullName(), "");
  }

  if (auto err = updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = refreshActiveButton()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rebuildButtonsFinal(previous)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::createButton(int k, const CString& entry, const CEventParams& common, const CString& buttonTag) {
  CEventParams attrs(common);
  // The new button is active when its index equals the kept activeButton, so a rebuild keeps the
  // selection by position.
  attrs[CString("is-active")] = k == activeButton ? 1 : 0;
  attrs[CString("real-title")].assignOptimal(entry);
  // Example: with the separator "|", the entry "60|x" gets the title "60" and keeps "60|x" as its
  // real title. Without a separator, or when the entry has none, both are the whole entry.
  CString title = entry;
  if (!separator.isEmpty()) {
    const int at = entry.rfind(separator);
    if (at >= 0) title = entry.substr(0, at);
  }
  attrs[CString("title")].assignOptimal(title);
  CObject* button = nullptr;
  // Children are named button0, button1 and so on.
  const CString name = CString("button") + CString::itos(k);
  if (auto err = createChild(button, buttonTag, name, true, &attrs)) return QEN_ERR(std::move(err), getFullName(), "");
  buttons[k] = button;

  CObject* holder = nullptr;
  // Each button gets a holder named "run-event-params" with a single "param" child whose attr is
  // "index" and whose value is k. Every view command points its run-event-params at this holder,
  // so each event sent back carries "index" = k, which onButtonReleased reads.
  if (auto err = button->createChild(holder, getStringAttribute("run-event-params-tag"), CString("run-event-params"), true))
    return QEN_ERR(std::move(err), getFullName(), "");
  CEventParams paramAttrs;
  paramAttrs[CString("attr")].assignOptimal(CString("index"));
  paramAttrs[CString("value")] = k;
  CObject* param = nullptr;
  if (auto err = holder->createChild(param, getStringAttribute("param-data-tag"), CString("param"), true, &paramAttrs))
    return QEN_ERR(std::move(err), getFullName(), "");

  const CString commandTag = getStringAttribute("view-command-tag");
  for (const CCommandRow& row : CommandRows) {
    CEventParams commandAttrs;
    commandAttrs[CString("on-event")].assignOptimal(CString(row.onEvent));
    commandAttrs[CString("run-event")].assignOptimal(CString(row.runEvent));
    // Each command targets this selector by full name, so a button's mouse events come back here
    // as the row's run event.
    commandAttrs[CString("run-event-target")].assignOptimal(getFullName());
    commandAttrs[CString("run-event-params")].assignOptimal(holder->getFullName());
    if (CString(row.runEvent) == "button-xbutton")
      commandAttrs[CString("run-event-forward-params")].assignOptimal(CString("xbutton"));
    CObject* command = nullptr;
    if (auto err = button->createChild(command, commandTag, CString(row.name), true, &commandAttrs))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- selection --------------------------------------------------------------------------------------------

CErrorCode C::setActiveButton(int index, bool) {
  // A repeated selection writes nothing. Because the constructor starts activeButton at -2, the
  // first call with any index from -1 up is not skipped.
  if (index == activeButton) return {};
  // activeButton becomes i only where an existing button has the requested index. Example: with
  // three buttons, index 5 or -1 makes all three inactive and leaves activeButton at -1.
  activeButton = -1;
  for (int i = 0; i < buttons.getItemCount(); ++i) {
    CObject* button = buttons[i];
    if (!button) continue;
    if (i == index) activeButton = i;
    // "is-active" is rewritten on every existing button, not just on the old and new active ones.
    if (auto err = button->setAttributePlain<int>(CString("is-active"), i == index ? 1 : 0, true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::setActiveButtonAndStore(int index, bool isUserAction, CTarget<CSharedAttribute*>& setting,
                                      CString (*valueOf)(const CObject& button)) {
  // The index is kept so that the code can tell whether the call below really changed the
  // selection.
  const int before = activeButton;
  // The call is qualified so that it skips virtual dispatch. Subclass overrides of setActiveButton
  // call this method, and a virtual call here would come back into them.
  if (auto err = CSelector::setActiveButton(index, isUserAction)) return QEN_ERR(std::move(err), getFullName(), "");
  const CObject* button = getButton(index);
  // Example: clicking the already active button returns early inside setActiveButton, activeButton
  // still equals before, and nothing is stored. A programmatic selection (isUserAction false)
  // never stores.
  if (activeButton == before || !isUserAction || !button) return {};
  CSharedAttribute* shared = setting.get();
  if (!shared) return {};
  if (auto err = shared->setValue(valueOf(*button))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::refreshActiveButton() {
  if (auto err = setActiveButton(activeButton, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::rebuildButtonsFinal(const CString& previousRealTitle) {
  // Nothing happens when no button is active or the previous real title was empty, as on the first
  // build from initChilds, where activeButton is still -2.
  if (activeButton < 0 || previousRealTitle.isEmpty()) return {};
  // An active index without a button (a shorter list, a rebuild that failed part-way) counts
  // as a changed value.
  const CObject* button = getButton(activeButton);
  // Only the parts after the last separator are compared. Example: with "|", the previous "60|a"
  // and the new "60|b" compare "a" with "b" and differ. Without a separator, the whole real titles
  // are compared.
  const bool isSame = button && afterLastSeparator(button->getStringAttribute("real-title"), separator) ==
                                    afterLastSeparator(previousRealTitle, separator);
  if (isSame) return {};
  // Setting -2 first keeps setActiveButton(0) from returning early when index 0 was already
  // active, so "is-active" is rewritten. With no buttons, activeButton ends at -1.
  activeButton = -2;
  if (auto err = setActiveButton(0, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- handlers ---------------------------------------------------------------------------------------------

CErrorCode C::attrActiveButton(CAttribute& attribute) {
  if (auto err = setActiveButton(attribute.getInt(0), false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onButtonReleased(CEventParams& params) {
  bool ok = false;
  // An "index" that does not parse as an integer becomes -1, which leaves every button inactive.
  int index = getTextParam(params, "index").getInt(-1, &ok);
  if (!ok) index = -1;
  if (auto err = setActiveButton(index, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The base ignores these events; only the release of a button selects.
CErrorCode C::onButtonEnter(CEventParams&) { return {}; }
CErrorCode C::onButtonExit(CEventParams&) { return {}; }
CErrorCode C::onButtonCancelledR(CEventParams&) { return {}; }
CErrorCode C::onButtonPressedR(CEventParams&) { return {}; }
CErrorCode C::onButtonReleasedR(CEventParams&) { return {}; }
CErrorCode C::onButtonXButton(CEventParams&) { return {}; }

CErrorCode C::onRebuildButtons() {
  // Reached through the title list's "values-changed", mapped in initChilds.
  if (auto err = rebuildButtons()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
