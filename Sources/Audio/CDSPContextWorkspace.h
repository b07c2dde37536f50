#pragma once
// Base of per-instance scratch objects a DSP context can keep.
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Scratch state a DSP context owns under an integer key; deleted through this base when the
/// context goes. Nothing in this system derives from it yet.
class CDSPContextWorkspace : public CCheckedObject {
 public:
  virtual ~CDSPContextWorkspace() = default;
};

}  // namespace qen
