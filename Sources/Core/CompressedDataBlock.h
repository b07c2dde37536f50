#pragma once
// The compressed data block: the one container in which the system stores and exchanges
// compressed data (plug-in state, presets, banks, settings items). Layout, little-endian:
//   tag (4 bytes: four ASCII characters in reading order)
//   payload size before compression (signed 32-bit)
//   Adler-32 of the four size bytes (unsigned 32-bit)
//   the payload as one zlib stream (RFC 1950, default level), which ends the block.
// Written by COutputStream::writeCompressedData, read by CInputStream::readCompressedData.
#include <cstdint>

namespace qen {

/// The tag integer of four characters: their bytes in reading order, read as a little-endian
/// 32-bit integer ("aprs" is 0x73727061).
constexpr int makeCompressedDataTag(const char (&text)[5]) noexcept {
  return int(std::uint32_t(std::uint8_t(text[0])) | (std::uint32_t(std::uint8_t(text[1])) << 8) |
             (std::uint32_t(std::uint8_t(text[2])) << 16) | (std::uint32_t(std::uint8_t(text[3])) << 24));
}

/// The tags in use; what a payload means is the business of the code that chose the tag.
namespace CompressedDataTag {
/// One preset: the plug-in state the host keeps, preset files, presets passed to the registry.
constexpr int Preset = makeCompressedDataTag("aprs");
/// A bank of presets: bank files and the embedded factory bank.
constexpr int Bank = makeCompressedDataTag("abnk");
/// An application-data item holding a list (shared user banks, colour-scheme presets).
constexpr int AppDataList = makeCompressedDataTag("alst");
/// An application-data item holding raw data (palette cache, colour palette).
constexpr int AppDataRaw = makeCompressedDataTag("adat");
/// An application-data item holding a text.
constexpr int AppDataString = makeCompressedDataTag("dstr");
/// A spectrum display file.
constexpr int Spectrum = makeCompressedDataTag("aspc");
}  // namespace CompressedDataTag

}  // namespace qen
