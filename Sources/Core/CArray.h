#pragma once
// Growable array of plain values.
#include "Core/CArrayBase.h"
#include "Core/CArrayAllocator.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Growable array (see CArrayBase) of plain values (numbers, enumerations, raw pointers that own
/// nothing, small plain records); a reference to an item may be invalid after the next growth.
template <class T, int N = 32>
class CArray : public CArrayBase<T, N, CArrayAllocator<T>, CQenMemAllocator> {
 public:
  /// An empty array with no storage yet.
  CArray() noexcept {}
  using CArrayBase<T, N, CArrayAllocator<T>, CQenMemAllocator>::CArrayBase;
};

}  // namespace qen
