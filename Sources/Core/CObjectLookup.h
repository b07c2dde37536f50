/*
 * Each look-up resolves a name through findObjectInternal, narrows it with dynamic_cast and
 * returns an empty CErrorCode on success. The attribute forms first read the name from a string
 * attribute, and both of their overloads run the single body findObjectByAttrFrom, with Self as
 * CObject or const CObject.
 */
#pragma once
// Typed look-ups of CObject: find another object by name, once, and check its class. Included
// by CObject.h; nothing is kept between calls, and only a failure builds message texts.
#include <type_traits>

#include "Core/CObject.h"

namespace qen {

template <typename T>
CErrorCode CObject::findObjectChecked(cptr<T>& result, const CString& name) {
  static_assert(std::is_pointer_v<T>, "findObjectChecked takes cptr<Class*>");
  CObject* const found = findObjectInternal(name);
  if (!found)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')", name,
                   buildObjectName(name));
  // A found object of the wrong class leaves result null when the error returns, but a name that
  // finds nothing leaves result as it was.
  result = dynamic_cast<T>(found);
  if (!result)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2')", name,
                   buildObjectName(name));
  return {};
}

template <typename Self, typename T>
CErrorCode CObject::findObjectByAttrFrom(Self* self, cptr<T>& result, const CString& attrName, bool isRequired) {
  static_assert(std::is_pointer_v<T>, "findObjectByAttr takes cptr<Class*>");
  const CString& value = self->getStringAttribute(attrName);
  // An empty attribute always clears result first, so an optional link that is not set gives null
  // together with success.
  if (value.isEmpty()) {
    result = nullptr;
    if (!isRequired) return {};
    return QEN_ERR({}, self->getFullName(),
                   "@qenstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty.", attrName);
  }
  Self* const found = self->findObjectInternal(value);
  if (!found)
    return QEN_ERR({}, self->getFullName(),
                   "@qenstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent object "
                   "'%2' ('%3')",
                   attrName, value, self->buildObjectName(value));
  result = dynamic_cast<T>(found);
  if (!result)
    return QEN_ERR({}, self->getFullName(),
                   "@qenstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') of "
                   "incompatible type.",
                   attrName, value, self->buildObjectName(value));
  return {};
}

template <typename T>
CErrorCode CObject::findObjectByAttr(cptr<T>& result, const CString& attrName, bool isRequired) {
  return findObjectByAttrFrom(this, result, attrName, isRequired);
}

template <typename T>
CErrorCode CObject::findObjectByAttr(cptr<T>& result, const CString& attrName, bool isRequired) const {
  // Here Self is const CObject, so found is a pointer to const and dynamic_cast can only yield a
  // const target; this assert gives the clear message.
  static_assert(std::is_const_v<std::remove_pointer_t<T>>, "the const look-up gives pointers to const");
  return findObjectByAttrFrom(this, result, attrName, isRequired);
}

}  // namespace qen
