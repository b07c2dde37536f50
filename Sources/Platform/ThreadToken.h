#pragma once
// A cheap name of the calling thread, for an audio thread to leave where it ran.
#include <pthread.h>

#include <cstdint>

namespace qen {

/// A value that names the calling thread while it lives (its pthread_t) and is never 0; one
/// instruction on x86-64, so that a block can note its thread at no cost worth counting. Any
/// thread. // audio thread
inline std::uintptr_t currentThreadToken() noexcept {
#if defined(__x86_64__) && defined(__linux__)
  // The thread's control block begins with a pointer to itself, which is its pthread_t.
  std::uintptr_t self;
  asm("mov %%fs:0, %0" : "=r"(self));
  return self;
#else
  return static_cast<std::uintptr_t>(pthread_self());
#endif
}

}  // namespace qen
