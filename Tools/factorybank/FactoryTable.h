#pragma once
// The readable table of the factory bank (Sources/plugins/Kadrin/FactoryPresets.txt; its form
// is described at the top of that file) read into a bank of presets.
#include <string>

#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorCode.h"

namespace qen::factorybank {

/// Reads the table text into bank: its name and one preset per row, in row order, each item
/// written as a parameter exports it. On failure the error names the line and bank is
/// undefined.
CErrorCode readFactoryTable(const std::string& text, CAudioPresetBank& bank);

}  // namespace qen::factorybank
