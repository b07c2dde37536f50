#include "Core/CFPUState.h"

#include <cfenv>

namespace qen {

// fesetround sets both the SSE and the x87 rounding control and touches nothing else
// (no exception masks, no flush-to-zero).
CFPUState::CFPUState() noexcept : savedMode(std::fegetround()), restore(savedMode != FE_TONEAREST) {
  if (restore) std::fesetround(FE_TONEAREST);
}

CFPUState::~CFPUState() {
  if (restore) std::fesetround(savedMode);
}

__attribute__((init_priority(101))) CFPUState FPUState;

}  // namespace qen
