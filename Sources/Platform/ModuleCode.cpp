#include "Platform/ModuleCode.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

// Set by the module's link (cmake/KadrinModuleLayout.ld and the linker's own script): the end of
// the code set apart as not run at load, which the module's .text follows, and the end of the
// code. Weak: a binary linked without that script leaves them null.
extern "C" {
extern const char __kadrin_late_code_end[] __attribute__((weak, visibility("hidden")));
extern const char __etext[] __attribute__((weak, visibility("hidden")));
}

namespace qen {

bool mapLoadCodeAhead() noexcept {
  if (!__kadrin_late_code_end || !__etext || __etext <= __kadrin_late_code_end) return false;
  const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = std::uintptr_t(__kadrin_late_code_end) & ~(pageSize - 1);
  const std::uintptr_t end = (std::uintptr_t(__etext) + pageSize - 1) & ~(pageSize - 1);
  // Read-only and backed by the module's file: populating only fills page tables from the page
  // cache (reading the file where it is not cached yet), as the faults it saves would.
  return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ) == 0;
}

}  // namespace qen
