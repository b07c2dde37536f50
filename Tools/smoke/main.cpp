// Smoke program: exercises the built foundation until the plug-in and its host exist.
#include <cstdio>

#include "Core/CMemoryBlockPoolAllocator.h"
#include "pluginterfaces/base/funknown.h"

int main() {
  using qen::CMemoryBlockPoolAllocator;
  void* small = CMemoryBlockPoolAllocator::allocmem(100);
  void* large = CMemoryBlockPoolAllocator::allocmem(10000);
  const bool ok = small && large;
  CMemoryBlockPoolAllocator::freemem(small);
  CMemoryBlockPoolAllocator::freemem(large);
  Steinberg::FUID id;
  id.generate();
  std::printf("kadrin smoke: allocator %s, VST3 SDK linked (%s)\n", ok ? "ok" : "FAILED",
              id.isValid() ? "uid ok" : "uid FAILED");
  return ok && id.isValid() ? 0 : 1;
}
