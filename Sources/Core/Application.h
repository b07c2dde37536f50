#pragma once
// The settings that start-up reads once for the whole module.

namespace qen {

/// The interface scale, by which the interface is enlarged (1.0 until start-up sets it; tests set it directly).
extern double LocalSettings;

}  // namespace qen
