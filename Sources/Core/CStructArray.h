#pragma once
// Growable array of items allocated one by one.
#include "Core/CArrayBase.h"
#include "Core/CStructArrayAllocator.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Growable array (see CArrayBase) of items allocated one by one (strings, records holding strings,
/// references, nested arrays, large records); every item keeps its address for its whole life.
template <class T, int N = 32>
class CStructArray : public CArrayBase<T, N, CStructArrayAllocator<T>, CQenMemAllocator> {
 public:
  /// An empty array with no storage yet.
  CStructArray() noexcept {}
  using CArrayBase<T, N, CStructArrayAllocator<T>, CQenMemAllocator>::CArrayBase;
};

}  // namespace qen
