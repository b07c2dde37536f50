#pragma once
// Writes 8-bit grey and colour pictures as PNG files, for the artwork previews.
#include <string>
#include <vector>

#include "Core/CErrorCode.h"

namespace qen::artwork {

/// Writes width × height grey bytes (rows top to bottom) to path as a PNG file; fails when the
/// file cannot be written.
CErrorCode writeGreyPng(const std::string& path, int width, int height, const std::vector<unsigned char>& pixels);
/// Writes width × height pixels of red, green and blue bytes (rows top to bottom) to path as a
/// PNG file; fails when the file cannot be written.
CErrorCode writeRgbPng(const std::string& path, int width, int height, const std::vector<unsigned char>& pixels);

}  // namespace qen::artwork
