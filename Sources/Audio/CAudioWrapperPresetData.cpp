// The plug-in wrapper's state and preset data: the host's state block and the buffer forms of
// a preset or of the session bank, all made from and given to the master registry.
#include <utility>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

namespace {

// The optional header of the buffer forms: four 32-bit zeros.
constexpr int BufferHeaderSize = 16;

}  // namespace

// Every store and load entry calls this before it touches masterRegistry, so a missing registry
// comes back as an error naming the instance.
CErrorCode CAudioWrapper::checkRegistry() const {
  if (!masterRegistry)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioWrapper_checkRegistry_NoRegistry The plug-in has no parameter registry.");
  return {};
}

// The payload is written into a stream whose first block is blockSize bytes: 256 for the host's
// state block, 16384 for the buffer forms. The stream's bytes are then moved into payload.
CErrorCode CAudioWrapper::acquireRegistryData(CByteBuffer& payload, bool preset, int blockSize) {
  CWriteSeqBuffer stream(blockSize);
  if (preset) {
    if (auto err = masterRegistry->acquirePreset(false, -1, -1, stream)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (auto err = masterRegistry->acquireBank(false, stream)) {
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = stream.moveToBuffer(payload)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The host's state block holds the preset payload written compressed under the Preset tag.
// loadPresetData(CInputStream&) reads back the same form.
CErrorCode CAudioWrapper::storePresetData(COutputStream& out) {
  if (auto err = checkRegistry()) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer payload;
  if (auto err = acquireRegistryData(payload, true, 256)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = out.writeCompressedData(payload, CompressedDataTag::Preset)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioWrapper::loadPresetData(CInputStream& in) {
  if (auto err = checkRegistry()) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer payload;
  // The whole block is read (tag, size checksum, payload checksum) before anything is applied.
  if (auto err = in.readCompressedData(payload, CompressedDataTag::Preset, CAudioPreset::MaxPayloadBytes))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The registry is only touched once the block has been read in full, so a bad block leaves the
  // current state as it was.
  return activateRegistryData(payload, true);
}

CErrorCode CAudioWrapper::activateRegistryData(const CByteBuffer& payload, bool preset) {
  CByteBuffer fitted;
  // When fitToUsedElements returns true, it has filled fitted, and the reader reads fitted in
  // place of the payload as given.
  CMemoryReader reader(fitToUsedElements(payload, preset, fitted) ? fitted : payload);
  if (preset) {
    if (auto err = masterRegistry->activatePreset(reader, true, -1)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (auto err = masterRegistry->activateBank(reader, true)) {
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// The buffer form is an optional 16-byte header of zeros (when header is nonzero), followed by the
// compressed payload tagged Preset or Bank. loadPresetData(const void*, ...) reads this back when
// given the same preset and header choice.
CErrorCode CAudioWrapper::storePresetData(CByteBuffer& out, bool preset, int header) {
  if (auto err = checkRegistry()) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer payload;
  if (auto err = acquireRegistryData(payload, preset, 16384)) return QEN_ERR(std::move(err), getFullName(), "");
  CWriteSeqBuffer stream(16384);
  if (header != 0)
    for (int i = 0; i < BufferHeaderSize / 4; ++i)
      if (auto err = stream.writeDWord32LE(0)) return QEN_ERR(std::move(err), getFullName(), "");
  const int tag = preset ? CompressedDataTag::Preset : CompressedDataTag::Bank;
  if (auto err = stream.writeCompressedData(payload, tag)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.moveToBuffer(out)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioWrapper::loadPresetData(const void* data, int size, bool preset, bool header) {
  // With a header, a buffer of 16 bytes or less holds no payload. It returns success and changes
  // nothing, even when there is no registry.
  if (header && size <= BufferHeaderSize) return {};
  if (auto err = checkRegistry()) return QEN_ERR(std::move(err), getFullName(), "");
  if (!data || size < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioWrapper_loadPresetData_NoData No preset data given.");
  // For example, 100 bytes with a header gives a reader over the 84 bytes that start at byte 16.
  const int skipped = header ? BufferHeaderSize : 0;
  CMemoryReader reader(static_cast<const unsigned char*>(data) + skipped, size - skipped);
  CByteBuffer payload;
  const int tag = preset ? CompressedDataTag::Preset : CompressedDataTag::Bank;
  // The payload cap follows the form: a bank may be larger than a single preset.
  const int maxSize = preset ? CAudioPreset::MaxPayloadBytes : CAudioPresetBank::MaxPayloadBytes;
  if (auto err = reader.readCompressedData(payload, tag, maxSize)) return QEN_ERR(std::move(err), getFullName(), "");
  return activateRegistryData(payload, preset);
}

}  // namespace qen
