#pragma once
// Pictures of the generated sets for people to look at (PNG). Nothing depends on them.
#include <string>

#include "Core/CErrorCode.h"
#include "artwork/ArtworkTables.h"

namespace qen::artwork {

/// Draws the stored font at every variant scale, loaded as the interface would load it: every
/// glyph in a table, and a sample line over guides at the scaled ascent, baseline and descent.
CErrorCode previewFont(const CFontRecipe& recipe, const std::string& fontFile, const std::string& pngFile);
/// Draws the stored brush set at every variant scale: a circle, a wave and a slanted line per
/// brush, stamped as the line drawer stamps (the larger coverage wins).
CErrorCode previewBrushes(const std::string& brushFile, const std::string& pngFile);
/// Draws the stored image set at every variant scale with the renderer, tinted by sample view
/// colours, its frame looks also put together; labelled with the stored font.
CErrorCode previewImageSet(const std::string& name, const std::string& setFile, const std::string& fontFile,
                           const std::string& pngFile);

}  // namespace qen::artwork
