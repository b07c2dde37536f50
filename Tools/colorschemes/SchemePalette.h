#pragma once
// The interface's palette built from its mark-up with the framework's own classes, so that the
// build computes the colours, the scheme records and the palette cache exactly as the
// interface does.
#include <memory>
#include <string>
#include <vector>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "colorschemes/SchemeTable.h"
#include "markup/MarkupWriter.h"

namespace qen {
class CDynamicPalette;
class CObject;
}  // namespace qen

namespace qen::colorschemes {

/// A palette "ui.palette" and its colours, loaded from the first "ui:dynamic-palette" of an
/// interface document (without its parameter, which needs the audio side). One per process:
/// it registers the creators of its tags. The palette's settings store must point at a
/// folder of the tool's own (see main.cpp), since the palette reads and writes its cache there.
class CSchemePalette {
 public:
  CSchemePalette();
  /// Releases the palette.
  ~CSchemePalette();
  CSchemePalette(const CSchemePalette&) = delete;
  CSchemePalette& operator=(const CSchemePalette&) = delete;

  /// Builds the palette of the document; fails when it has none or the palette cannot be built.
  CErrorCode load(const markup::Node& document);

  /// The names of the editable colours, in ascending order.
  std::vector<std::string> getEditableNames() const;
  /// Fails, naming the colour and setting, when the editable colours' own settings differ
  /// from scheme's.
  CErrorCode checkSettings(const CScheme& scheme) const;
  /// Loads scheme's record into the palette and recomputes every colour.
  CErrorCode apply(const CScheme& scheme);
  /// The palette's scheme record of its editable colours.
  CErrorCode writeScheme(CByteBuffer& bytes) const;
  /// The palette cache of every computed colour.
  CErrorCode writeCache(CByteBuffer& bytes) const;

 private:
  std::vector<unsigned char> compiled;
  CObject* root = nullptr;
  CDynamicPalette* palette = nullptr;
};

}  // namespace qen::colorschemes
