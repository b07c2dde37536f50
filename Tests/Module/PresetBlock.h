#pragma once
// A preset as the plug-in stores it for hosts and in files: its payload in a compressed block.
#include <gtest/gtest.h>

#include <string>

#include "Audio/CAudioPreset.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"

namespace qen::test {

/// The preset's payload in a compressed block tagged as a preset; empty when writing failed.
inline std::string presetBlockOf(const CAudioPreset& preset) {
  CWriteSeqBuffer payload(65536), block(65536);
  CByteBuffer bytes;
  if (preset.exportData(payload) || payload.moveToBuffer(bytes) ||
      block.writeCompressedData(bytes, CompressedDataTag::Preset) || block.moveToBuffer(bytes)) {
    ADD_FAILURE() << "the preset block could not be written";
    return {};
  }
  return std::string(reinterpret_cast<const char*>(bytes.getData()), std::size_t(bytes.getCapacity()));
}

}  // namespace qen::test
