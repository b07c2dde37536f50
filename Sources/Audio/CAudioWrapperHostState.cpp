// The plug-in wrapper's host state block: the preset block of the master registry and, after
// it, the host's bypass switch, which presets, banks, A/B and undo leave out.
#include <cstdint>
#include <utility>

#include <zlib.h>

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CAudioWrapperHostRecords.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

namespace {

constexpr int BypassRecordVersion = 1;
constexpr int BypassRecordBytes = 12;
// The block's 12-byte head and the shortest zlib stream: 2-byte head, 1 byte of data, checksum.
constexpr int MinPresetBlockBytes = 12 + 2 + 1 + 4;
// Bytes asked from the host stream at a time.
constexpr int ReadStepBytes = 65536;

std::uint32_t readBE32(const unsigned char* bytes) noexcept {
  return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
         std::uint32_t(bytes[3]);
}

std::uint32_t readLE32(const unsigned char* bytes) noexcept {
  return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
         (std::uint32_t(bytes[3]) << 24);
}

// Reads in to its end into bytes[0, size); fails beyond maxBytes. owner names the reader in errors.
CErrorCode readToEnd(CInputStream& in, int maxBytes, const CString& owner, CByteBuffer& bytes, int& size) {
  size = 0;
  for (;;) {
    if (size > maxBytes - ReadStepBytes)
      return QEN_ERR({}, owner,
                     "@qenstr_CAudioWrapper_loadHostState_TooLong The state is longer than %1 bytes.",
                     CString::itos(maxBytes, 0, 10));
    if (!bytes.updateCapacity(size + ReadStepBytes))
      return QEN_ERR({}, owner, "@qenstr_CAudioWrapper_loadHostState_NoMemory Unable to allocate memory for the state.");
    int count = ReadStepBytes;
    if (auto err = in.readStreamed(bytes.getData() + size, count)) return QEN_ERR(std::move(err), owner, "");
    if (count <= 0) return {};
    size += count;
  }
}

}  // namespace

CErrorCode CAudioWrapper::storeHostState(COutputStream& out) {
  if (auto err = storePresetData(out)) return QEN_ERR(std::move(err), getFullName(), "");
  double bypass = 0.0;
  if (bypassEnableParam) {
    CAudioParamSync sync(bypassEnableParam, nullptr);
    bypass = sync.getStorage().getElementValue(0, 0, 0.0);
  }
  if (auto err = out.writeDWord32LE(HostStateBypassTag)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = out.writeDWord32LE(BypassRecordVersion)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = out.writeDWord32LE(bypass >= 0.5 ? 1 : 0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioWrapper::loadHostState(CInputStream& in) {
  if (auto err = checkRegistry()) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer bytes;
  int size = 0;
  if (auto err = readToEnd(in, MaxHostStateBytes, getFullName(), bytes, size)) return QEN_ERR(std::move(err), getFullName(), "");
  CMemoryReader reader(bytes.getData(), size);
  CByteBuffer payload;
  if (auto err = reader.readCompressedData(payload, CompressedDataTag::Preset, MaxHostStatePayloadBytes))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The preset block ends with its zlib stream, and that with the payload's Adler-32: so the
  // block's end is known, and with it whether the bypass record, and nothing else, follows.
  const std::uint32_t checksum =
      std::uint32_t(adler32(adler32(0, nullptr, 0), payload.getData(), uInt(payload.getCapacity())));
  const unsigned char* const data = bytes.getData();
  auto blockEndsAt = [&](int end) { return end >= MinPresetBlockBytes && readBE32(data + end - 4) == checksum; };
  bool bypass = false;
  const unsigned char* const record = data + size - BypassRecordBytes;
  if (size >= MinPresetBlockBytes + BypassRecordBytes && readLE32(record) == std::uint32_t(HostStateBypassTag) &&
      readLE32(record + 4) == BypassRecordVersion && readLE32(record + 8) <= 1 && blockEndsAt(size - BypassRecordBytes)) {
    bypass = readLE32(record + 8) == 1;
  } else if (!blockEndsAt(size)) {
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioWrapper_loadHostState_Trailing The state holds unknown data after its preset block.");
  }
  // else a state written before the bypass was stored: bypass off.
  // A state the host loads before the user changed anything here (a session opening, a new
  // instance) is where the user starts: nothing to undo before it. A later one (a host preset
  // the user chose) stays an undoable step.
  CAudioParamUndo* history = interfaceObject;
  const bool isStart = history && isHistoryUntouchedByUser(*history);
  // The host restores the state and reads its values back itself: a change reported to it
  // now would be an edit of the session it just opened (Qtractor marks such a session
  // modified). The parameters' changes reach the host bridge before the scope ends.
  const CHostChangeScope scope(*this);
  if (auto err = activateRegistryData(payload, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (isStart) restartHistory(*history);
  if (bypassEnableParam) {
    CAudioParamSync sync(bypassEnableParam, nullptr);
    bypassEnableParam->setSingleElement(bypass ? 1.0 : 0.0, nullptr, &sync);
  }
  return {};
}

bool CAudioWrapper::isChangeForHost() const noexcept {
  return hostStateThread.load(std::memory_order_acquire) != std::this_thread::get_id();
}

}  // namespace qen
