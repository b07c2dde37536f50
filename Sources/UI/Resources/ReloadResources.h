#pragma once
// Loads the resource objects of a tree (image sets, brush sets, fonts) again from their files,
// so that each keeps the variant nearest the interface scale set now: what an editor needs
// before it opens at another scale than the one the shared tree was built at.
#include "Core/CErrorCode.h"

namespace qen {

class CObject;

/// Reloads every image-set, brush-set and font object at or below tree at LocalSettings.
/// Only while no interface draws with them: the old images and fonts are freed. The first
/// failure is returned; the objects reloaded before it keep their new variant.
CErrorCode reloadResourcesAtInterfaceScale(CObject& tree);

}  // namespace qen
