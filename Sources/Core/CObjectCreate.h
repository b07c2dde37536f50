#pragma once
// Typed creation of children at run time, mostly from run-time templates. Included by
// CObject.h.
//
// What child holds when createChild returns: the new object on success; unchanged when the
// template does not exist; null when addChild failed or the object was not a T (it has been
// released again); the new object, still attached, when presetAttrs or a building step failed.
#include <type_traits>

#include "Core/CObject.h"

namespace qen {

template <typename T>
CErrorCode CObject::createChild(T*& child, const CString& tag, const CString& name, bool isTemplate,
                                const CEventParams* attrs, const CEventParams* presetAttrs) {
  if (isTemplate && !isTemplateAvailable(tag))
    return QEN_ERR({}, getFullName(), "@qenstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.",
                   tag);
  child = nullptr;
  CObject* created = nullptr;
  if (auto err = addChild(created, tag, name, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if constexpr (std::is_same_v<T, CObject>) {
    child = created;
  } else {
    child = dynamic_cast<T*>(created);
    if (!child) {
      created->release();
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag '%1', "
                     "child name '%2').",
                     tag, name);
    }
  }
  if (presetAttrs) {
    if (auto err = created->setAttributes(*presetAttrs, false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The base init applies the map and clears the pointer; an init that never reaches the base
  // must not leave the child pointing at a map its caller may destroy.
  created->creationAttrs = attrs;
  CErrorCode initError = created->init();
  created->creationAttrs = nullptr;
  if (initError) return QEN_ERR(std::move(initError), getFullName(), "");
  if (auto err = created->initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = created->initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

template <typename T>
CErrorCode CObject::createChild(cptr<T*>& child, const CString& tag, const CString& name, bool isTemplate,
                                const CEventParams* attrs, const CEventParams* presetAttrs) {
  // The plain form's location line is the one this call adds to a failure.
  T* created = child;
  CErrorCode err = createChild(created, tag, name, isTemplate, attrs, presetAttrs);
  child = created;
  return err;
}

}  // namespace qen
