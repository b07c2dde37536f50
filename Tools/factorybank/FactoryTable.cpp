// Reading the factory bank's table.
#include "factorybank/FactoryTable.h"

#include <cmath>
#include <string>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "factorybank/StoredItem.h"
#include "factorybank/TableText.h"

namespace qen::factorybank {
namespace {

using tabletext::cells;
using tabletext::parseNumber;
using tabletext::trim;
using tabletext::utf8;

/// One column of the table: the item key and whether its cells hold decibels.
struct CColumn {
  // The item key, with a trailing " dB" already cut off.
  std::string key;
  // Set when the header cell ended in " dB"; the column's cells are then converted from decibels
  // to a gain factor.
  bool isDecibels = false;
};

CErrorCode lineError(int line, const char* what, const std::string& detail) {
  return QEN_ERR({}, getFullName(), "@qenstr_readFactoryTable_Line Line %1: %2 '%3'.", CString(std::to_string(line).c_str()),
                 CString(what), utf8(detail));
}

// isGain picks the message for a decibel cell that parsed as a number but converted to a
// non-finite factor; otherwise the cell was no number at all.
CErrorCode cellError(int line, const std::string& preset, const std::string& column, const std::string& cell,
                     bool isGain) {
  const CString lineText(std::to_string(line).c_str());
  if (isGain)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_readFactoryTable_GainOverflow Line %1, preset '%2', column '%3': '%4' dB is no finite gain "
                   "factor.",
                   lineText, utf8(preset), utf8(column), utf8(cell));
  return QEN_ERR({}, getFullName(),
                 "@qenstr_readFactoryTable_NotDecimal Line %1, preset '%2', column '%3': not a finite decimal number "
                 "'%4'.",
                 lineText, utf8(preset), utf8(column), utf8(cell));
}

}  // namespace

CErrorCode readFactoryTable(const std::string& text, CAudioPresetBank& bank) {
  // The gain converter turns decibel text into a factor; noInfo is the empty parameter info it is
  // given.
  const CAudioParamConverterGain gain;
  const CAudioParamInfo noInfo{};
  std::string registryId, itemPrefix;
  bool hasName = false;
  std::vector<CColumn> columns;
  tabletext::CTableLines lines(text);
  while (lines.next()) {
    const std::string& line = lines.line();
    const int lineNumber = lines.number();
    // Before the column line, each line is either that line or a setting; after it, every line is
    // a preset row, so settings must come first.
    if (columns.empty()) {
      const std::vector<std::string> header = cells(line);
      // The column line starts with the cell "preset" and has at least one column.
      if (header.size() > 1 && header[0] == "preset") {
        for (std::size_t i = 1; i < header.size(); ++i) {
          CColumn column;
          column.key = header[i];
          const std::string unit = " dB";
          // "Drive dB" becomes key "Drive" with isDecibels set; a header exactly " dB" long is
          // kept as it stands.
          if (column.key.size() > unit.size() && column.key.compare(column.key.size() - unit.size(), unit.size(), unit) == 0) {
            column.isDecibels = true;
            column.key = trim(column.key.substr(0, column.key.size() - unit.size()));
          }
          if (column.key.empty()) return lineError(lineNumber, "Empty column key", header[i]);
          columns.push_back(column);
        }
        continue;
      }
      const auto equals = line.find('=');
      if (equals == std::string::npos) return lineError(lineNumber, "Neither a setting nor the column line", line);
      const std::string key = trim(line.substr(0, equals));
      const std::string value = trim(line.substr(equals + 1));
      if (key == "bank-name") {
        bank.setName(utf8(value));
        hasName = true;
      } else if (key == "registry-id") {
        registryId = value;
      } else if (key == "item-prefix") {
        itemPrefix = value;
      } else {
        return lineError(lineNumber, "Unknown setting", key);
      }
      continue;
    }
    const std::vector<std::string> row = cells(line);
    // One name cell plus one cell per column.
    if (row.size() != columns.size() + 1) return lineError(lineNumber, "Wrong number of cells in", line);
    if (row[0].empty()) return lineError(lineNumber, "Preset without a name", line);
    // The bank grows by one preset, which is cleared before it is filled.
    const int index = bank.getItemCount();
    bank.presets.setItemCount(index + 1);
    CAudioPreset& preset = bank[index];
    preset.clear();
    // With registry-id "x" and preset "Warm" the name is "x:Warm"; without a registry id it is
    // just "Warm".
    preset.name = utf8(registryId.empty() ? row[0] : registryId + ":" + row[0]);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string& cell = row[i + 1];
      // "-" leaves the item out of this preset.
      if (cell == "-") continue;
      double value = 0.0;
      // Every cell must parse as a number first, decibel cells too; the gain is then computed from
      // the cell's text, not from value.
      if (!parseNumber(cell, value)) return cellError(lineNumber, row[0], columns[i].key, cell, false);
      if (columns[i].isDecibels) {
        value = gain.convertStringToRealInit(noInfo, 0, utf8(cell), nullptr);
        // A factor of e^(dB / 8.69) passes the largest double from about 6165 dB on.
        if (!std::isfinite(value)) return cellError(lineNumber, row[0], columns[i].key, cell, true);
      }
      // The map key is the column key without the prefix, while the stored item's own key carries
      // itemPrefix.
      CAudioPresetItem& item = preset.items[utf8(columns[i].key)];
      if (auto err = storeditem::storedNumber(itemPrefix + columns[i].key, value, item))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // A table without a bank name or without the column line fails even when every row was valid.
  if (!hasName) return lineError(lines.number(), "Missing setting", "bank-name");
  if (columns.empty()) return lineError(lines.number(), "Missing the column line", "preset | ...");
  return {};
}

}  // namespace qen::factorybank
