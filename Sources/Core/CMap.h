#pragma once
// The ordered map as the framework uses it.
#include "Core/CMapBase.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

class CString;

/// Ordered map whose nodes come from the block-pool allocator (see CMapBase).
template <class K, class V>
class CMap : public CMapBase<K, V, CQenMemAllocator, CString> {
 public:
  using CMapBase<K, V, CQenMemAllocator, CString>::CMapBase;
};

}  // namespace qen
