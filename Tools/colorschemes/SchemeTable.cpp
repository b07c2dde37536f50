// Reading the colour-scheme table.
#include "colorschemes/SchemeTable.h"

#include <algorithm>

#include "Other/CSetStream.h"
#include "factorybank/TableText.h"

namespace qen::colorschemes {
namespace {

using tabletext::cells;
using tabletext::parseNumber;
using tabletext::trim;
using tabletext::utf8;

CErrorCode lineError(int line, const char* what, const std::string& detail) {
  return QEN_ERR({}, getFullName(), "@qenstr_readSchemeTable_Line Line %1: %2 '%3'.",
                 CString(std::to_string(line).c_str()), CString(what), utf8(detail));
}

// Six hexadecimal digits as 0xRRGGBB, "-" as -1; false for anything else.
bool parseTone(const std::string& cell, int& tone) {
  // "FF8000" gives 0xFF8000 = 16744448; both letter cases pass. Six hex digits always fit in an
  // int, so the conversion cannot overflow.
  if (cell == "-") {
    tone = -1;
    return true;
  }
  if (cell.size() != 6 || cell.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  tone = int(std::stoul(cell, nullptr, 16));
  return true;
}

// Names in the scheme's current order; readSchemeTable compares them only after sorting.
std::vector<std::string> colorNames(const CScheme& scheme) {
  std::vector<std::string> names;
  for (const CSchemeColor& color : scheme.colors) names.push_back(color.name);
  return names;
}

}  // namespace

// The table is reset first, so a failed read leaves only what was read before the bad line.
CErrorCode readSchemeTable(const std::string& text, CSchemeTable& table) {
  table = CSchemeTable();
  tabletext::CTableLines lines(text);
  while (lines.next()) {
    const std::string& line = lines.line();
    const int lineNumber = lines.number();
    // A line without '|' must be a setting "key = value"; any line with '|' is a colour row.
    if (line.find('|') == std::string::npos) {
      const auto equals = line.find('=');
      if (equals == std::string::npos) return lineError(lineNumber, "Neither a setting nor a colour", line);
      const std::string key = trim(line.substr(0, equals));
      const std::string value = trim(line.substr(equals + 1));
      if (key == "registry-id") {
        table.registryId = value;
      } else if (key == "item-prefix") {
        table.itemPrefix = value;
      } else if (key == "scheme") {
        if (value.empty()) return lineError(lineNumber, "Scheme without a name", line);
        for (const CScheme& scheme : table.schemes)
          if (scheme.name == value) return lineError(lineNumber, "Scheme named twice", value);
        // A scheme line opens a new scheme; the colour rows after it belong to it until the next
        // scheme line.
        table.schemes.push_back(CScheme{value, {}});
      } else {
        return lineError(lineNumber, "Unknown setting", key);
      }
      continue;
    }
    const std::vector<std::string> row = cells(line);
    // Seven cells: name, tone, tone2, tone3, brightness, contrast, opacity, e.g. "accent | ff8000
    // | - | - | 0 | 0.5 | 1".
    if (row.size() != 7) return lineError(lineNumber, "Wrong number of cells in", line);
    if (table.schemes.empty()) return lineError(lineNumber, "Colour before the first scheme", line);
    CSchemeColor color;
    color.name = row[0];
    if (color.name.empty()) return lineError(lineNumber, "Colour without a name", line);
    if (!parseTone(row[1], color.tone) || !parseTone(row[2], color.tone2) || !parseTone(row[3], color.tone3))
      return lineError(lineNumber, "Not a tone RRGGBB or '-' in", line);
    if (!parseNumber(row[4], color.brightness) || !parseNumber(row[5], color.contrast) ||
        !parseNumber(row[6], color.opacity))
      return lineError(lineNumber, "Not a finite decimal number in", line);
    // Duplicates are checked within the current scheme only; each scheme sets its own colours.
    std::vector<CSchemeColor>& colors = table.schemes.back().colors;
    for (const CSchemeColor& other : colors)
      if (other.name == color.name) return lineError(lineNumber, "Colour set twice", color.name);
    colors.push_back(color);
  }
  if (table.registryId.empty()) return lineError(lines.number(), "Missing setting", "registry-id");
  if (table.schemes.empty()) return lineError(lines.number(), "No scheme in the table", "scheme = ...");
  // UTF-8 byte order is code point order, the order of the palette's names.
  for (CScheme& scheme : table.schemes)
    std::sort(scheme.colors.begin(), scheme.colors.end(),
              [](const CSchemeColor& a, const CSchemeColor& b) { return a.name < b.name; });
  // Every scheme, the first included, must set exactly the first scheme's sorted names.
  const std::vector<std::string> first = colorNames(table.schemes.front());
  for (const CScheme& scheme : table.schemes)
    if (colorNames(scheme) != first)
      return lineError(lines.number(), "Scheme does not set the colours of the first scheme", scheme.name);
  return {};
}

// Colours go out in the order of scheme.colors, ascending by name once readSchemeTable has sorted
// them.
CErrorCode writeSchemeRecord(const CScheme& scheme, COutputStream& stream) {
  if (auto err = stream.writeDWord32LE(1)) return QEN_ERR(std::move(err), getFullName(), "");
  for (const CSchemeColor& color : scheme.colors) {
    if (auto err = stream.writeString(utf8(color.name))) return QEN_ERR(std::move(err), getFullName(), "");
    // Each setting is written in the same fixed order, doubles through CSetStream, tones as
    // little-endian 32-bit words with -1 written as it stands.
    for (double value : {color.brightness, color.contrast, color.opacity})
      if (auto err = CSetStream::writeDouble(stream, value)) return QEN_ERR(std::move(err), getFullName(), "");
    for (int tone : {color.tone, color.tone2, color.tone3})
      if (auto err = stream.writeDWord32LE(tone)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The empty name marks the end of the colours.
  if (auto err = stream.writeString(CString())) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen::colorschemes
