// Parameter filter definitions: the source and destination names.
#include "Audio/CAudioParamFilterDef.h"

namespace qen {

CErrorCode CAudioParamFilterDef::init() {
  // The name lists are cleared before splitting, so a repeated init replaces them rather than
  // appending.
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  sourceNames.clear();
  destinationNames.clear();
  // Splitting drops empty pieces, so "a,,b" gives two names and "," gives none, which fails.
  getStringAttribute("src").split(sourceNames, ',', true);
  if (sourceNames.getItemCount() == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
  getStringAttribute("dst").split(destinationNames, ',', true);
  if (destinationNames.getItemCount() == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
  return {};
}

}  // namespace qen
