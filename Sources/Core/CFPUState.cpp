#include "Core/CFPUState.h"

#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "Core/InitOrder.h"

namespace qen {

namespace {
// The mode the arithmetic really runs in. On x86 that is the SSE rounding control, while
// fegetround reads the x87 control word, which a host may have left different.
int currentRounding() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  // The SSE rounding bits (13 and 14) in fegetround's encoding (the x87 bits 10 and 11).
  return int((_mm_getcsr() >> 3) & 0xC00);
#else
  return std::fegetround();
#endif
}
}  // namespace

// fesetround sets both the SSE and the x87 rounding control and touches nothing else
// (no exception masks, no flush-to-zero).
CFPUState::CFPUState() noexcept : savedMode(currentRounding()), restore(savedMode != FE_TONEAREST) {
  if (restore) std::fesetround(FE_TONEAREST);
}

CFPUState::~CFPUState() {
  if (restore) std::fesetround(savedMode);
}

__attribute__((init_priority(InitOrder::Foundation))) CFPUState FPUState;

}  // namespace qen
