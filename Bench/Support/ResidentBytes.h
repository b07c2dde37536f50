#pragma once
// The resident memory of the benchmark's own process.
#include <unistd.h>

#include <cstdio>

namespace qen {

/// Resident bytes of this process now.
inline double residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* file = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(file);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

}  // namespace qen
