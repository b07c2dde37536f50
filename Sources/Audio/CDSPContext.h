#pragma once
// The per-instance owner of the sample-block managers.
#include "Audio/CDSPBlockManager.h"
#include "Audio/CDSPContextWorkspace.h"
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CPtrKeeper.h"

namespace qen {

/// Owns the block managers (numbered from 0, made on first use) and workspaces of one plug-in
/// instance. Made and destroyed while no processing runs; it must outlive every holder of a
/// block of its managers.
class CDSPContext : public CCheckedObject {
 public:
  /// An empty context: no managers, no workspaces.
  CDSPContext() noexcept = default;
  /// Deletes every workspace, then every manager from the last to the first, which gives
  /// their listed blocks back to the pool allocator.
  ~CDSPContext();
  CDSPContext(const CDSPContext&) = delete;
  CDSPContext& operator=(const CDSPContext&) = delete;

  /// Manager number n (n >= 0), made on first use; the same pointer for the life of the
  /// context. Null for a negative n or when the system heap is exhausted.
  CDSPBlockManager* getBlockManager(int n) noexcept;
  /// The number of manager slots, empty ones included.
  int getBlockManagerSlotCount() const noexcept { return managers.getItemCount(); }
  /// Manager number n when it was made already, else null; makes nothing.
  CDSPBlockManager* findBlockManager(int n) const noexcept {
    return n >= 0 && n < managers.getItemCount() ? managers[n].get() : nullptr;
  }

 private:
  CInitArray<CPtrKeeper<CDSPBlockManager*>> managers;
  CMap<int, CPtrKeeper<CDSPContextWorkspace*>> workspaces;
};

}  // namespace qen
