#include "UI/CValueList.h"

namespace qen {

using C = CValueList;

CObject* C::create() { return new CValueList; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("max-capacity", &C::_attrMaxCapacity);
  handlers.regEvent("update-values", &C::_onUpdateValues);
}

CErrorCode C::_attrMaxCapacity(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrMaxCapacity(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onUpdateValues(CObject* object) {
  if (auto err = static_cast<C*>(object)->onUpdateValues()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  addEmptyValue = getBoolAttribute("add-empty-value");
  addManualItems = getBoolAttribute("is-add-manual-items");
  separator = getStringAttribute("separator-char");
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = doUpdateValues()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = sendEvent("value-list-ready", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrMaxCapacity(CAttribute& attribute) {
  const int capacity = attribute.getInt(0);
  if (capacity == maxCapacity) return {};
  maxCapacity = capacity;
  if (auto err = doUpdateValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onUpdateValues() {
  if (auto err = doUpdateValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updateValues(CStructArray<CString, 32>& values) {
  if (!addManualItems) convertObjectToStrings(this, values);
  return {};
}

CErrorCode C::setValues(const CStructArray<CString, 32>& values) {
  titles = values;
  fullValues = titles;
  if (auto err = sendEvent("values-changed", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

namespace {

bool sameStrings(const CStructArray<CString, 32>& a, const CStructArray<CString, 32>& b) {
  if (a.getItemCount() != b.getItemCount()) return false;
  for (int i = 0; i < a.getItemCount(); ++i)
    if (a[i].compare(b[i]) != 0) return false;
  return true;
}

}  // namespace

CErrorCode C::doUpdateValues() {
  CStructArray<CString, 32> list;
  if (addEmptyValue) list.add(CString("---"));
  if (addManualItems) convertObjectToStrings(this, list);
  fixedItemCount = list.getItemCount();
  if (auto err = updateValues(list)) return QEN_ERR(std::move(err), getFullName(), "");
  if (maxCapacity > 0)
    while (list.getItemCount() > fixedItemCount + maxCapacity) list.erase(list.getItemCount() - 1);
  CStructArray<CString, 32> full = list;
  if (!separator.isEmpty()) {
    for (int i = 0; i < list.getItemCount(); ++i) {
      const int at = list[i].rfind(separator);
      if (at >= 0) list[i] = list[i].substr(0, at);
    }
  }
  if (sameStrings(list, titles) && sameStrings(full, fullValues)) return {};
  titles = list;
  fullValues = full;
  if (auto err = sendEvent("values-changed", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::convertObjectToStrings(const CObject* object, CStructArray<CString, 32>& out) {
  CString current;
  const auto& children = object->getChilds();
  for (int i = 0; i < children.getItemCount(); ++i) {
    const CObject* child = children[i];
    if (!child) continue;
    const CString& tag = child->getTag();
    if (tag == "content") {
      current += child->getStringAttribute("value");
    } else if (tag == "ui:textview-br") {
      current += "[BR]";
    } else if (tag == "ui:textview-p") {
      const CString& content = child->getStringAttribute("content");
      if (!content.isEmpty()) current += content;
      if (!current.isEmpty()) {
        out.add(current);
        current.clear();
      }
      convertObjectToStrings(child, out);
    }
  }
  if (!current.isEmpty()) out.add(current);
}

}  // namespace qen
