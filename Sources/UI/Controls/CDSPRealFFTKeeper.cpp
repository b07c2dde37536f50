#include "UI/Controls/CDSPRealFFTKeeper.h"

#include "Core/InitOrder.h"

namespace qen {

// Built before the start-up object and destroyed after it; the lists go before their mutex,
// list 30 first, and each takes its chain with it.
__attribute__((init_priority(InitOrder::Subsystems))) CStaticKeptWhileHostHeld<CSyncObject> CDSPRealFFTKeeper::StateSync;
__attribute__((init_priority(InitOrder::Subsystems)))
CPtrKeeper<CDSPRealFFT*> CDSPRealFFTKeeper::FFTObjects[CDSPRealFFTKeeper::OrderCount];

CDSPRealFFT* CDSPRealFFTKeeper::acquire(int order) noexcept {
  if (order < 0 || order >= OrderCount) return nullptr;
  CSyncKeeper lock(*StateSync);
  CPtrKeeper<CDSPRealFFT*>& head = FFTObjects[order];
  if (CDSPRealFFT* pooled = head.detach()) {
    head = pooled->next.detach();
    return pooled;
  }
  return CDSPRealFFT::create(order);
}

CDSPRealFFTKeeper::~CDSPRealFFTKeeper() {
  if (!fft) return;
  CSyncKeeper lock(*StateSync);
  CPtrKeeper<CDSPRealFFT*>& head = FFTObjects[fft->order];
  fft->next = head.detach();
  head = fft;
}

}  // namespace qen
