#include "Platform/ModuleLoadPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

// Set by the module's link (cmake/KadrinModuleLayout.ld and the linker's own script): the bounds
// of the code that loading runs, the end of the read-only data set apart as not used at load,
// which .rodata follows, and the end of that. Weak: a binary linked without that script leaves
// them null.
extern "C" {
extern const char __kadrin_load_code_start[] __attribute__((weak, visibility("hidden")));
extern const char __kadrin_load_code_end[] __attribute__((weak, visibility("hidden")));
extern const char __kadrin_late_data_end[] __attribute__((weak, visibility("hidden")));
extern const char __kadrin_rodata_end[] __attribute__((weak, visibility("hidden")));
}

namespace qen {

namespace {

// Read-only and backed by the module's file: populating only fills page tables from the page
// cache (reading the file where it is not cached yet), as the faults it saves would.
void mapAhead(const char* begin, const char* end) noexcept {
  if (!begin || !end || end <= begin) return;
  const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = std::uintptr_t(begin) & ~(pageSize - 1);
  const std::uintptr_t last = (std::uintptr_t(end) + pageSize - 1) & ~(pageSize - 1);
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_READ);
}

}  // namespace

// Kept with the start-up's other code, beside its caller, at the start of the code it maps.
__attribute__((section(".text.startup"))) void mapLoadPagesAhead() noexcept {
  mapAhead(__kadrin_load_code_start, __kadrin_load_code_end);
  mapAhead(__kadrin_late_data_end, __kadrin_rodata_end);
}

}  // namespace qen
