#pragma once
// What the resource objects that own one set do with their attribute "file": the palette
// object loads at once; the brush-set and image-set objects name the resource and load it at
// the set's first use (CSetOnFirstUse).
#include <utility>

#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CFirstUseLoad.h"

namespace qen {

/// Loads a new TSet from the resource called name and, on success, puts it in place of the set
/// held before; an empty name does nothing. On failure the new set is freed, the old one kept,
/// and the load's error returned for the owner to extend with its location line.
template <class TSet>
CErrorCode replaceSet(const CObject& owner, const CString& name, CPtrKeeper<TSet*>& set) {
  if (name.isEmpty()) return {};
  CPtrKeeper<TSet*> loaded(new TSet);
  if (!loaded)
    return QEN_ERR({}, owner.getFullName(), "@qenstr_CObject_attrFile_OutOfMemory Unable to allocate the set for '%1'.",
                   name);
  if (auto err = loaded->loadSet(name)) return err;
  set = loaded.detach();
  return {};
}

/// replaceSet with the attribute's text, on an owner that is not read-only (the shared tree's
/// objects once built); on a read-only owner nothing happens.
template <class TSet>
CErrorCode replaceSetFromFile(const CObject& owner, CAttribute& attribute, CPtrKeeper<TSet*>& set) {
  if (owner.isReadOnly()) return {};
  return replaceSet(owner, attribute.getString(), set);
}

/// The set of a brush-set or image-set object: the resource "file" names, and the set loaded
/// from it when it is first asked for. The outcome is kept until "file" names another resource
/// or the set is to be reloaded; a failure keeps the set held before.
template <class TSet>
class CSetOnFirstUse {
 public:
  /// What "file" does: names the resource the next use loads. Nothing happens on a read-only
  /// owner or for an empty text (the set held stays).
  void setFile(const CObject& owner, CAttribute& attribute) {
    if (owner.isReadOnly()) return;
    const CString name = attribute.getString();
    if (name.isEmpty()) return;
    file = name;
    firstUse.forget();
  }
  /// Has the next use load the named resource again (at the interface scale set then); the set
  /// held stays until then. Only while nothing draws with the set.
  void reloadOnNextUse() noexcept {
    if (!file.isEmpty()) firstUse.forget();
  }

  /// The set, loaded first when this is the first use since the resource was named; null when
  /// there is none. A failed load's error is extended by locate (the owner's location line),
  /// written to the log once and kept (getLoadError).
  template <class TLocate>
  TSet* get(const CObject& owner, TLocate&& locate) const {
    firstUse.ensure([&]() -> CErrorCode {
      if (auto err = replaceSet(owner, file, set)) return locate(std::move(err));
      return {};
    });
    return set.get();
  }
  /// The set without loading it: null until the first use has loaded one.
  TSet* getLoaded() const noexcept { return set.get(); }
  /// The kept failure of the last load, or null.
  const CErrorCodeInfo* getLoadError() const noexcept { return firstUse.getError(); }

 private:
  CString file;
  CFirstUseLoad firstUse;
  mutable CPtrKeeper<TSet*> set;
};

}  // namespace qen
