#pragma once
// What an interface object implements to follow one preset registry through the
// interface-side client.
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CAudioPreset;
class CAudioPresetBank;

/// Receives a registry's preset lists and the presets and banks it was asked for, on the
/// interface thread. Calls may arrive from inside the request that caused them.
class CParamInterfaceRegistryListener : public CCheckedObject {
 public:
  virtual ~CParamInterfaceRegistryListener() = default;

  /// Called once right after the subscription was sent (after the answers that ran at once).
  virtual void onRegistryAttach() = 0;
  /// The factory bank's (isFactory) or the session bank's preset names and the current index
  /// (-1 for the factory bank and for a registry that is not the master). Does nothing here.
  virtual void onRegistryChange(bool isFactory, const CString& registryId, const CStructArray<CString, 32>& presetNames,
                                int currentIndex) {
    (void)isFactory, (void)registryId, (void)presetNames, (void)currentIndex;
  }
  /// The preset asked for with the request tag; valid during the call. Success here.
  virtual CErrorCode onRegistryPresetData(int tag, const CAudioPreset& preset) {
    (void)tag, (void)preset;
    return {};
  }
  /// The bank asked for with the request tag; valid during the call. Success here.
  virtual CErrorCode onRegistryBankData(int tag, const CAudioPresetBank& bank) {
    (void)tag, (void)bank;
    return {};
  }
};

}  // namespace qen
