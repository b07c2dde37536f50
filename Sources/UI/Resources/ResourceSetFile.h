#pragma once
// What the resource objects that own one set do with their attribute "file".
#include <utility>

#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"

namespace qen {

/// Loads a new TSet from the resource named by the attribute's text and, on success, puts it in
/// place of the set held before. Nothing happens on a read-only owner (the shared tree's objects
/// once built) or for an empty text. On failure the new set is freed, the old one kept, and the
/// load's error returned for the owner to extend with its location line.
template <class TSet>
CErrorCode replaceSetFromFile(const CObject& owner, CAttribute& attribute, CPtrKeeper<TSet*>& set) {
  if (owner.isReadOnly()) return {};
  const CString name = attribute.getString();
  if (name.isEmpty()) return {};
  CPtrKeeper<TSet*> loaded(new TSet);
  if (!loaded)
    return QEN_ERR({}, owner.getFullName(), "@qenstr_CObject_attrFile_OutOfMemory Unable to allocate the set for '%1'.",
                   name);
  if (auto err = loaded->loadSet(name)) return err;
  set = loaded.detach();
  return {};
}

}  // namespace qen
