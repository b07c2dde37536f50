#pragma once
// The builders of the 23 embedded image sets, one per set (the frame sets share one). Each fills
// an empty set with its images, layers and ranges, every layer drawn anew at each variant scale.
// What the interface draws from each set decides its shapes: see the comments of each builder.
#include <string>
#include <vector>

#include "Core/CErrorCode.h"
#include "Other/CImageSet.h"
#include "artwork/ArtShapes.h"

namespace qen::artwork {

/// Sources a builder may draw from besides its own code: the folder of the DejaVu faces.
struct CArtworkSources {
  std::string faceFolder;
};

/// Fills the set of the given name (one of ImageSetNames); fails for another name.
CErrorCode buildImageSet(const std::string& name, const CArtworkSources& sources, CImageSet& set);

/// Each of the following fills an empty set: the set of its name, or for buildFrameSet the set
/// named. They fail only when memory runs out, or when a face cannot be read (the logo).
CErrorCode buildButtonSet(CImageSet& set);
CErrorCode buildButtonAbSet(CImageSet& set);
CErrorCode buildCheckboxSet(CImageSet& set);
CErrorCode buildCloseSet(CImageSet& set);
CErrorCode buildColorPickerSet(CImageSet& set);
CErrorCode buildSurfaceSet(CImageSet& set);
/// The sets of one frame look each: editbox, frame, groupcaption, popup, popup2, shadow,
/// shadowhard and statusbar; another name fails.
CErrorCode buildFrameSet(const std::string& name, CImageSet& set);
CErrorCode buildHistorySet(CImageSet& set);
CErrorCode buildKnobSet(CImageSet& set);
CErrorCode buildShadowKnobSet(CImageSet& set);
CErrorCode buildListOutlineSet(CImageSet& set);
CErrorCode buildRulerSet(CImageSet& set);
CErrorCode buildScrollerSet(CImageSet& set);
CErrorCode buildTextureSet(CImageSet& set);
CErrorCode buildLogoSet(const CArtworkSources& sources, CImageSet& set);
CErrorCode buildScreenshotSet(CImageSet& set);

/// The vertices, given at scale 1.0, at scale.
std::vector<shape::CVertex> scaledVertices(const std::vector<shape::CVertex>& vertices, double scale);

}  // namespace qen::artwork
