#pragma once
// The audio environment ("audio:audio-env"), one per plug-in instance: the values the host's
// audio thread, its main thread and the interface side share, and the spin lock under which
// they and the parameter collector's pending events change hands.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "Core/CObject.h"
#include "Platform/SpinLock.h"

namespace qen {

/// Shared values of one instance. The fields have no accessors: each user reads and writes
/// them directly, under lock where noted; the atomic fields, which each have one writer, with
/// std::memory_order_relaxed. lock is a leaf: nothing but the block-pool allocator
/// is used while it is held, and every section under it is a few copies long; the audio thread
/// never waits for it.
class CAudioEnv : public CObject {
 public:
  /// Rates and values of a new environment.
  static constexpr double DefaultSampleRate = 44100.0;
  static constexpr double DefaultVizRate = 30.0;

  /// An environment with the initial values (creator of "audio:audio-env"; reads no attribute).
  static CObject* create();

  CAudioEnv() = default;
  ~CAudioEnv() override = default;

  /// Takes the current value of rndinit as a seed and advances the counter by one (wrapping);
  /// safe on every thread.
  static std::int32_t takeSeed() noexcept { return rndinit.fetch_add(1, std::memory_order_relaxed); }
  /// Counts one more change for the audio thread's next block; the caller holds lock, which
  /// makes it the only writer.
  void noteLockedChange() noexcept {
    lockedChanges.store(lockedChanges.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  /// Guards the visualisation rates, the stores of sampleRate and the collector's pending
  /// event list. The audio thread only ever tries it, and leaves what it guards for a later
  /// block when another thread holds it.
  OSSpinLock lock;
  /// True between the host wrapper's start and end of processing, which the host may call on
  /// its processing thread: switched without a lock.
  std::atomic<bool> isProcessing{false};
  /// The host's sample rate in Hz: stored under lock; the audio thread also reads it without.
  std::atomic<double> sampleRate{DefaultSampleRate};
  /// Latency in samples of the signal reaching the graph's output process; one writer (the
  /// output process), read by the host wrapper on another thread.
  std::atomic<std::int32_t> latency{0};
  /// Seconds of audio processed so far; written by the audio thread, read by the
  /// visualisation collector.
  std::atomic<double> timePosition{0.0};
  /// timePosition at the end of the first sub-block of the current host block; written by the
  /// audio thread, read by the visualisation collector.
  std::atomic<double> blockEndTime{0.0};
  /// Counts the changes the audio thread takes under lock at its next block: a pending event
  /// list, a visualisation rate request or attachment. Whoever makes one increments it while
  /// holding lock (noteLockedChange); a block that finds the count it saw last leaves the lock
  /// alone.
  std::atomic<std::uint32_t> lockedChanges{0};
  /// Set by the audio thread when a host value it handed to a parameter found the parameter
  /// busy and waits in the parameter's slot; the next block's start applies what waits and
  /// clears it, so that blocks without a waiting value look at no slot.
  std::atomic<bool> handOffsWaiting{false};
  /// The thread that processed the latest host block (none before the first); written by that
  /// thread as each block starts. Who must not make that thread wait asks for it.
  std::atomic<pthread_t> processingThread{pthread_t()};
  /// The thread inside a host block (none between blocks); written by that thread as the block
  /// starts and ends. A change it makes reaches the processes at its next sub-block, in order;
  /// any other thread's change may wait for a block nobody promises.
  std::atomic<pthread_t> blockThread{pthread_t()};
  /// The thread inside an audio call of the host (a block, a flush, a reset) or a start or end
  /// of processing, which hosts never run beside one (none outside them); see CCallScope. Its
  /// changes wait for the next block without a lock, merged as another thread's are.
  std::atomic<pthread_t> callThread{pthread_t()};

  /// True on the thread that processed the latest host block and on one inside an audio call
  /// or a start or end of processing, which a host may make on any of its process threads:
  /// there a change may wait for nobody and takes nothing from the heap. Such a call on the
  /// main thread (an activation) is the main thread's, which may. Any thread.
  bool isAudioThread() const noexcept {
    const pthread_t self = pthread_self();
    return pthread_equal(processingThread.load(std::memory_order_relaxed), self) || isCallThreadOffMain(self);
  }

  /// While it lives, the calling thread is callThread; the one before comes back at its end.
  class CCallScope {
   public:
    explicit CCallScope(CAudioEnv* env) noexcept
        : env(env), previous(env ? env->callThread.load(std::memory_order_relaxed) : pthread_t()) {
      if (env) env->callThread.store(pthread_self(), std::memory_order_relaxed);
    }
    ~CCallScope() {
      if (env) env->callThread.store(previous, std::memory_order_relaxed);
    }
    CCallScope(const CCallScope&) = delete;
    CCallScope& operator=(const CCallScope&) = delete;

   private:
    CAudioEnv* env;
    pthread_t previous;
  };
  /// True when self is inside an audio call or a start or end of processing and is not the main
  /// thread. Any thread.
  bool isCallThreadOffMain(pthread_t self) const noexcept;
  /// Visualisation frame rate in force for the current host block; locked.
  double vizRate = DefaultVizRate;
  /// Frame rate of the interface's latest visualisation request; locked.
  double vizRateRequested = DefaultVizRate;

  /// Seed source of the random generators of the signal modules, one per loaded program: set
  /// from the clock and a stack address at load, then advanced by takeSeed.
  static std::atomic<std::int32_t> rndinit;
};

}  // namespace qen
