#pragma once
// Has the resource objects of a tree (image sets, brush sets, fonts) load their sets again at
// their next use, so that each then takes the variant nearest the interface scale set now:
// what an editor needs before it opens at another scale than the one the sets were read at.
namespace qen {

class CObject;

/// Marks every image-set, brush-set and font object at or below tree to be loaded again at its
/// next use, at LocalSettings; what they hold stays until then. Only while no interface draws
/// with them. Reads nothing, so nothing fails here: a failed reload is kept by its object.
void reloadResourcesOnNextUse(CObject& tree) noexcept;

}  // namespace qen
