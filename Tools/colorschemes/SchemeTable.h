#pragma once
// The readable table of the built-in colour schemes (Sources/plugins/Kadrin/ColorSchemes.txt; its
// form is described at the top of that file) and the scheme records made from it.
#include <string>
#include <vector>

#include "Core/COutputStream.h"
#include "Core/CErrorCode.h"

namespace qen::colorschemes {

/// One colour of a scheme: its settings as the palette's scheme record holds them.
struct CSchemeColor {
  std::string name;
  double brightness = 0.0;
  double contrast = 0.5;
  double opacity = 1.0;
  int tone = -1;  // 0xRRGGBB, -1 for none
  int tone2 = -1;
  int tone3 = -1;
};

/// One scheme: its name and its colours in ascending name order.
struct CScheme {
  std::string name;
  std::vector<CSchemeColor> colors;
};

/// The whole table.
struct CSchemeTable {
  std::string registryId;
  std::string itemPrefix;
  std::vector<CScheme> schemes;
};

/// Reads the table text. Fails, naming the line, on a malformed line, a number or tone that
/// cannot be read, a colour set twice in a scheme, a colour before any scheme, schemes that
/// do not all set the same colours, or a table without schemes or without a registry id.
CErrorCode readSchemeTable(const std::string& text, CSchemeTable& table);

/// Writes scheme as a scheme record: version 1, then name, brightness, contrast, opacity
/// (doubles) and tone, tone2, tone3 (32-bit) of each colour in ascending name order, then an
/// empty name.
CErrorCode writeSchemeRecord(const CScheme& scheme, COutputStream& stream);

}  // namespace qen::colorschemes
