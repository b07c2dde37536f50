// The audio environment and the load-time seed of the signal modules' random generators.
#include "Audio/CAudioEnv.h"

#include "Core/CLoadSeed.h"
#include "Platform/CMainLoop.h"

namespace qen {

// Defined beside create(), which the creators table references, so the linker keeps the
// initialiser whatever else of this file a program uses.
std::atomic<std::int32_t> CAudioEnv::rndinit{makeLoadSeed()};

CObject* CAudioEnv::create() { return new CAudioEnv; }

bool CAudioEnv::isCallThreadOffMain(pthread_t self) const noexcept {
  return pthread_equal(callThread.load(std::memory_order_relaxed), self) && !CMainLoop::getMain().isMainThread();
}

}  // namespace qen
