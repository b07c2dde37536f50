/*
 * Walks an object tree depth first and marks each image-set, brush-set and font object to load
 * again at its next use.
 */
#include "UI/Resources/ReloadResources.h"

#include "Core/CObject.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace qen {

void reloadResourcesOnNextUse(CObject& tree) noexcept {
  // An object matches at most one kind. The walk descends into children whatever the node is, so
  // resource objects nested under plain objects are marked too.
  if (auto* images = dynamic_cast<CImageSetObject*>(&tree))
    images->reloadOnNextUse();
  else if (auto* brushes = dynamic_cast<CBrushSetObject*>(&tree))
    brushes->reloadOnNextUse();
  else if (auto* fonts = dynamic_cast<CFontObject*>(&tree))
    fonts->reloadOnNextUse();
  const auto& childs = tree.getChilds();
  for (int i = 0; i < childs.getItemCount(); ++i)
    if (CObject* child = childs[i].get()) reloadResourcesOnNextUse(*child);
}

}  // namespace qen
