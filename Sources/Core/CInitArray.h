#pragma once
// Growable array of items constructed in place that survive a byte-wise move.
#include "Core/CArrayBase.h"
#include "Core/CInitArrayAllocator.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Growable array (see CArrayBase) of items constructed in place that survive a byte-wise move
/// (cptr, CPtrKeeper, which makes the array the owner, points, small records).
template <class T, int N = 32>
class CInitArray : public CArrayBase<T, N, CInitArrayAllocator<T>, CQenMemAllocator> {
 public:
  /// An empty array with no storage yet.
  CInitArray() noexcept {}
  using CArrayBase<T, N, CInitArrayAllocator<T>, CQenMemAllocator>::CArrayBase;
};

}  // namespace qen
