#pragma once
// What the check of a preset item read, kept for its import.
#include "Audio/CAudioParamStorage.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"

namespace qen {

class CAudioParamInfo;

/// What CAudioParam::checkImport read of an item, kept so that the importStorage with the same
/// toDefaults and group need not read the item again. It serves only while the description,
/// the raw-data check and the layout it was read by are still the parameter's; otherwise the
/// import reads anew. Not shared between threads.
struct CAudioParamImportRead {
  /// The values read; taken by the import.
  CAudioParamStorage loaded;
  /// loaded holds a complete read.
  bool isRead = false;
  /// The description, raw-data check and layout (of the values or group defaults read over)
  /// of the read.
  const CAudioParamInfo* description = nullptr;
  CErrorCode (*check)(const CByteBuffer& bytes) = nullptr;
  CAudioParamStorageInfo layout;
  bool isLayoutDefined = false;
  int defElementCount = 0;
};

}  // namespace qen
