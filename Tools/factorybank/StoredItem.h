#pragma once
// Preset items as a parameter exports them (its full name, then its stored values), made for
// the build tools without the parameter: one group of one element.
#include <string>

#include "Audio/CAudioPreset.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"

namespace qen::storeditem {

/// The item of a float parameter named fullName holding value.
CErrorCode storedNumber(const std::string& fullName, double value, CAudioPresetItem& item);
/// The item of a string parameter named fullName holding text.
CErrorCode storedText(const std::string& fullName, const CString& text, CAudioPresetItem& item);
/// The item of a raw-data parameter named fullName holding bytes.
CErrorCode storedRaw(const std::string& fullName, const CByteBuffer& bytes, CAudioPresetItem& item);

}  // namespace qen::storeditem
