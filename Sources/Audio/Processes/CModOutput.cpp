// The output process: the graph's latency for the audio environment.
#include "Audio/Processes/CModOutput.h"

#include <atomic>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessEnv.h"

namespace qen {

void CModOutput::update() {  // audio thread
  if (!inputChanged || !env || !env->audioEnv) return;
  env->audioEnv->latency.store(inputLatency, std::memory_order_relaxed);
}

}  // namespace qen
