#include "UI/Resources/ReloadResources.h"

#include <utility>

#include "Core/CObject.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace qen {

namespace {

// Runs the object's "file" setter again, which reads its set anew.
template <class T>
CErrorCode reloadFile(T& object) {
  CAttribute* file = object.findAttribute(CString("file"));
  if (!file) return {};
  return object.attrFile(*file);
}

}  // namespace

CErrorCode reloadResourcesAtInterfaceScale(CObject& tree) {
  CErrorCode err;
  if (auto* images = dynamic_cast<CImageSetObject*>(&tree))
    err = reloadFile(*images);
  else if (auto* brushes = dynamic_cast<CBrushSetObject*>(&tree))
    err = reloadFile(*brushes);
  else if (auto* fonts = dynamic_cast<CFontObject*>(&tree))
    err = fonts->reloadFonts();
  if (err) return QEN_ERR(std::move(err), tree.getFullName(), "");
  const auto& childs = tree.getChilds();
  for (int i = 0; i < childs.getItemCount(); ++i) {
    if (CObject* child = childs[i].get()) {
      if (auto childErr = reloadResourcesAtInterfaceScale(*child)) return childErr;
    }
  }
  return {};
}

}  // namespace qen
