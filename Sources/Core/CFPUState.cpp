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

// True when the arithmetic rounds to nearest: 1 + 3/4 ulp and -1 - 3/4 ulp both round away
// from 1, which no other mode does. Two additions cost a fraction of reading the control
// register, which every audio call would pay; the barriers keep the compiler from folding them
// in the mode it assumes.
#if defined(__x86_64__) || defined(__i386__)
#define QEN_OPAQUE_DOUBLES(a, b) asm volatile("" : "+x"(a), "+x"(b))
#else
#define QEN_OPAQUE_DOUBLES(a, b) asm volatile("" : "+m"(a), "+m"(b))
#endif
bool roundsToNearest() noexcept {
  double one = 1.0;
  double part = 0x1.8p-53;
  QEN_OPAQUE_DOUBLES(one, part);
  double above = one + part;
  double below = -one - part;
  QEN_OPAQUE_DOUBLES(above, below);
  return above - one == 0x1p-52 && below + one == -0x1p-52;
}
}  // namespace

// fesetround sets both the SSE and the x87 rounding control and touches nothing else
// (no exception masks, no flush-to-zero).
CFPUState::CFPUState() noexcept : savedMode(FE_TONEAREST), restore(false) {
  if (roundsToNearest()) return;
  savedMode = currentRounding();
  restore = savedMode != FE_TONEAREST;
  if (restore) std::fesetround(FE_TONEAREST);
}

CFPUState::~CFPUState() {
  if (restore) std::fesetround(savedMode);
}

__attribute__((init_priority(InitOrder::Foundation))) CFPUState FPUState;

}  // namespace qen
