/*
 * Builds the list anew on each call from the shared object tree. Releases are walked in child
 * order, and every grandchild of a release becomes one note, so one level of grouping under each
 * release is flattened.
 */
#include "UI/CDynListWhatsNew.h"

#include "UI/CTextWrapper.h"

namespace qen {

CObject* CDynListWhatsNew::create() { return new CDynListWhatsNew; }

void CDynListWhatsNew::generateList(int, CStructArray<CString, 32>& items) {
  // Clearing first discards anything the caller passed in, so repeated calls do not stack copies.
  items.clear();
  const CObject* shared = CObject::SharedObject.get();
  if (!shared) return;
  const CString releasePattern("whatsnew*");
  const auto& releases = shared->getChilds();
  for (int i = 0; i < releases.getItemCount(); ++i) {
    const CObject* release = releases[i];
    if (!release || !release->getName().doPatternMatch(releasePattern)) continue;
    // The separator goes by position among all children, not by releases found so far.
    if (i > 0) items.add(CTextWrapper::SeparatorLine);
    CString heading("[B]Version ");
    heading += release->getStringAttribute("version");
    heading += ", ";
    heading += release->getStringAttribute("date");
    heading += "[/B]";
    items.add(heading);
    const auto& groups = release->getChilds();
    for (int g = 0; g < groups.getItemCount(); ++g) {
      if (!groups[g]) continue;
      const auto& notes = groups[g]->getChilds();
      for (int n = 0; n < notes.getItemCount(); ++n) {
        if (!notes[n]) continue;
        CString item("[IMG=is.button#DynListCircle:ListItemMarker] ");
        item += notes[n]->getStringAttribute("value");
        items.add(item);
      }
    }
  }
}

}  // namespace qen
