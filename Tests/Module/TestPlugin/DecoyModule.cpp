// A shared object that stands in for a CLAP file of the same name found where no file was
// named (the library path): it has no clap_entry, and loading it creates the file named by the
// environment variable KADRIN_DECOY_MARKER, so a test can tell that a host loaded it.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded() {
  const char* const marker = std::getenv("KADRIN_DECOY_MARKER");
  if (!marker) return;
  if (std::FILE* file = std::fopen(marker, "w")) std::fclose(file);
}

}  // namespace
