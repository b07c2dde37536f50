#include "artwork/PngFile.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>

namespace qen::artwork {

namespace {

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

/// Appends a chunk: length, type, data and the CRC of type and data.
void putChunk(std::vector<unsigned char>& out, const char (&type)[5], const std::vector<unsigned char>& data) {
  put32(out, std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

/// Writes width × height pixels of channels bytes each (1 grey, 3 red, green, blue), rows top
/// to bottom, as a PNG file of 8 bits per channel.
CErrorCode writePng(const std::string& path, int width, int height, int channels,
                    const std::vector<unsigned char>& pixels) {
  std::vector<unsigned char> header;
  put32(header, std::uint32_t(width));
  put32(header, std::uint32_t(height));
  const unsigned char colorType = channels == 3 ? 2 : 0;  // truecolour or grey
  header.insert(header.end(), {8, colorType, 0, 0, 0});    // 8 bits, deflate, no filter method, no interlace

  const std::ptrdiff_t row = std::ptrdiff_t(width) * channels;
  std::vector<unsigned char> rows;
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);  // filter: none
    rows.insert(rows.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
  }
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9) != Z_OK)
    return QEN_ERR({}, getFullName(), "@qenstr_writePng_Compress Cannot compress the picture '%1'.",
                   CString(path.c_str()));
  packed.resize(packedSize);

  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(file, "IHDR", header);
  putChunk(file, "IDAT", packed);
  putChunk(file, "IEND", {});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out)
    return QEN_ERR({}, getFullName(), "@qenstr_writePng_Write Cannot write the picture '%1'.", CString(path.c_str()));
  return {};
}

}  // namespace

CErrorCode writeGreyPng(const std::string& path, int width, int height, const std::vector<unsigned char>& pixels) {
  return writePng(path, width, height, 1, pixels);
}

CErrorCode writeRgbPng(const std::string& path, int width, int height, const std::vector<unsigned char>& pixels) {
  return writePng(path, width, height, 3, pixels);
}

}  // namespace qen::artwork
