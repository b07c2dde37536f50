// Object release: subscriptions and scheme links are given up, children are released youngest
// first, then the object leaves its parent and is deleted.
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CObjectTemplateData.h"

namespace qen {

void CObject::release() {
  releaseListeners();
  // A copy, since every released child removes itself from the array.
  const CInitArray<cptr<CObject*>, 32> copy(children);
  for (int i = copy.getItemCount() - 1; i >= 0; --i) copy[i]->release();
  performRelease();
  delete this;
}

void CObject::releaseListeners() {
  unlistenAll();
  for (auto it = schemes.begin(); it != schemes.end(); ++it) it.key()->schemeUsers.erase(cptr<CObject*>(this));
  for (auto it = schemeUsers.begin(); it != schemeUsers.end(); ++it) it.key()->schemes.erase(cptr<CObject*>(this));
}

void CObject::performRelease() {
  if (parent) parent->removeChild(this);
}

void CObject::removeChild(CObject* child) {
  const int index = children.find(cptr<CObject*>(child));
  if (index < 0) return;
  children.erase(index);
  removeNamedChild(child);
  if (child->templateData.get()) {
    const CString name = child->getName();
    auto it = templates.find(name);
    if (it != templates.end() && it.value().get() == child) templates.erase(name);
  }
}

void CObject::removeNamedChild(CObject* child) {
  namingChanged();
  const CString name = child->getName();
  const int hash = name.findChar('#');
  const CString base = hash < 0 ? name : name.substr(0, hash);
  const int key = hash < 0 ? 0 : name.substr(hash + 1).getInt(0);
  auto entry = namedChildren.find(base);
  if (entry != namedChildren.end()) {
    auto slot = entry.value().find(key);
    if (slot != entry.value().end() && slot.value().get() == child) {
      entry.value().eraseNode(slot.node());
      if (entry.value().count == 0) namedChildren.eraseNode(entry.node());
      return;
    }
  }
  // The last segment of the full name is not the name the child was entered under (for
  // instance, it was requested with a "." in it): find its entry by identity, so that no
  // sibling loses its entry and no entry is left pointing at a released object.
  for (auto names = namedChildren.begin(); names != namedChildren.end(); ++names) {
    for (auto slot = names.value().begin(); slot != names.value().end(); ++slot) {
      if (slot.value().get() != child) continue;
      names.value().eraseNode(slot.node());
      if (names.value().count == 0) namedChildren.eraseNode(names.node());
      return;
    }
  }
}

void CObject::releaseBridged() {
  if (!parent) return;
  CEventParams params;
  parent->runEventBridged(getFullName(), "release-child-bridged", params);
}

CErrorCode CObject::onReleaseChildBridged(CEventParams& params) {
  auto sender = params.find("sender");
  if (sender == params.end()) return {};
  const CString name = sender.value().getString();
  if (name.isEmpty()) return {};
  if (CObject* found = findObjectInternal(name)) found->release();
  return {};
}

}  // namespace qen
