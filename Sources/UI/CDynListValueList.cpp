/*
 * Wraps a value list as a dynamic list. init binds the "value-list" target and relays its
 * "values-changed" into onValuesChanged, which resends it as "dynamic-list-updated". generateList
 * reads the values afresh on every call. The static assignValueList lets an owner name either a
 * dynamic list or a value list in one attribute and creates this wrapper as its child in the
 * second case.
 */
#include "UI/CDynListValueList.h"

namespace qen {

using C = CDynListValueList;

CObject* C::create() { return new CDynListValueList; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("values-changed", &C::_onValuesChanged);
}

CErrorCode C::_onValuesChanged(CObject* object) {
  if (auto err = static_cast<C*>(object)->onValuesChanged()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  valueList.bindRequired(this, CString::EmptyString, "values-changed", this, "value-list");
  valueList.listen("values-changed", "values-changed");
  return {};
}

CErrorCode C::onValuesChanged() {
  if (auto err = notifyDynListChange()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::generateList(int listId, CStructArray<CString, 32>& items) {
  CValueList* list = valueList.get();
  if (!list) return;
  const CString& separator = list->getSeparator();
  const CStructArray<CString, 32>& values = list->getValues(true);
  for (int i = 0; i < values.getItemCount(); ++i) {
    const CString& full = values[i];
    // rfind takes the last occurrence: "Low|High|3" with separator "|" gives the text "Low|High"
    // and the value 3.
    const int at = separator.isEmpty() ? -1 : full.rfind(separator);
    // Without a separator, or when the tail does not parse, the item's value falls back to its
    // index.
    int value = i;
    CString text;
    if (at < 0) {
      text = full;
    } else {
      text = full.substr(0, at);
      // The value is read after the separator's first character, as a one-character separator.
      bool ok = false;
      const int parsed = full.substr(at + 1).getInt(0, &ok);
      if (ok) value = parsed;
    }
    // Values are recorded per list id and item index, in step with the texts.
    recordListItem(listId, i).value = value;
    items.add(text);
  }
}

CErrorCode C::assignValueList(CObject* owner, CTarget<CDynListObject*>& target, const CString& attrName,
                              const CString& handlerName, bool isRequired) {
  const CString& name = owner->getStringAttribute(attrName);
  // Anything that is not a value list, including no object at all, goes to the direct binding
  // through the attribute below.
  CValueList* list = dynamic_cast<CValueList*>(owner->findObjectInternal(name));
  if (list) {
    CEventParams attrs;
    // The child's "value-list" attribute gets the found list's full name, so the child's init
    // binds that very list.
    attrs[CString("value-list")].assignOptimal(list->getFullName());
    CObject* child = nullptr;
    if (auto err = owner->createChild(child, owner->getStringAttribute("dynlist-value-list-tag"),
                                      "dynlist-value-list", true, &attrs))
      return QEN_ERR(std::move(err), owner->getFullName(), "");
    if (isRequired)
      target.bindRequired(owner, child->getFullName(), handlerName, owner, CString::EmptyString);
    else
      target.bind(owner, child->getFullName(), handlerName, owner, CString::EmptyString);
  } else if (isRequired) {
    target.bindRequired(owner, CString::EmptyString, handlerName, owner, attrName);
  } else {
    target.bind(owner, CString::EmptyString, handlerName, owner, attrName);
  }
  // Checked after either binding, so an unresolved wrapper child fails here as well.
  if (isRequired && !target.get())
    return QEN_ERR({}, owner->getFullName(),
                   "@qenstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list '%2' (in "
                   "'%3').",
                   attrName, name, owner->getFullName());
  if (!handlerName.isEmpty()) target.listen("dynamic-list-updated", handlerName);
  return {};
}

}  // namespace qen
