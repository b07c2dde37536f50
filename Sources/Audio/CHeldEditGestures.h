#pragma once
// Edit gestures held open for changes made in one step, so that a host which records touch
// automation block by block sees the control touched while the new value is processed.
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/CMainLoop.h"

namespace qen {

class CAudioBlockCounter;

/// The host's edit gestures of parameters that changed in one step (a reset, A/B, undo, redo,
/// a preset, a wheel step, a choice from a list) rather than by a drag. A gesture opened by
/// change (or handed over by hold) stays open at least MinHoldSeconds and until the audio side
/// has finished a block that began after the change, and at most MaxHoldSeconds when no block
/// comes (a host that is not processing); a further change of the parameter meanwhile holds it
/// from then on. Hosts that write touch automation on a tick of their own (Ardour: about every
/// 32 ms) see a gesture only when it is open across such a tick. The host's calls are the two callbacks; the holds end on a timer of the main
/// loop, which must be driven (inside a host: by its run loop). Main thread only.
class CHeldEditGestures {
 public:
  /// Opens or closes the host's edit gesture of parameter id.
  using GestureCall = std::function<void(int id)>;

  /// The longest a gesture is held while no block is processed.
  static constexpr double MaxHoldSeconds = 0.25;
  /// The shortest a gesture is held, blocks or not.
  static constexpr double MinHoldSeconds = 0.1;
  /// How often the held gestures are looked at.
  static constexpr double CheckSeconds = 0.01;

  /// Gestures of the audio side counted by blocks (borrowed; it outlives this object), opened
  /// with begin and closed with end.
  CHeldEditGestures(const CAudioBlockCounter& blocks, GestureCall begin, GestureCall end);
  /// Stops the timer; gestures still held are left to the host (call releaseAll before, while
  /// the host can still be called).
  ~CHeldEditGestures();
  CHeldEditGestures(const CHeldEditGestures&) = delete;
  CHeldEditGestures& operator=(const CHeldEditGestures&) = delete;

  /// Parameter id changed in one step, after the change was handed to the audio side: closes
  /// the holds that are over, opens the gesture of id (begin) unless it is held already, and
  /// holds it from now. The caller then tells the host the value (inside the gesture).
  void change(int id);
  /// The gesture of id, opened by the caller (begin already told), ends now after its change:
  /// it is held from now as if change had opened it, and end is called when the hold is over.
  void hold(int id);
  /// True while the gesture of id is held.
  bool isHeld(int id) const noexcept;
  /// Closes the held gesture of id now (end), if there is one: a gesture of the interface's own
  /// (a drag) takes over.
  void release(int id);
  /// Closes every held gesture now.
  void releaseAll();
  /// Closes the gestures whose hold is over. The timer calls it; callers may too.
  void closeDue();

 private:
  struct CHold {
    int id;
    std::uint64_t mark;  // the block count when it last changed
    double earliest;     // on the main loop's clock: no end before
    double deadline;     // on the main loop's clock: the end at the latest
  };

  static void onTimer(CMainLoop::TimerId timer, void* self);
  void startTimer();
  void stopTimer();
  // Removes hold i and calls end for it.
  void close(std::size_t i);
  // Holds id from now; true when it was not held before.
  bool holdFromNow(int id);

  const CAudioBlockCounter& blocks;
  GestureCall begin;
  GestureCall end;
  std::vector<CHold> holds;
  CMainLoop* timerLoop = nullptr;  // the loop the timer runs on; null while none is installed
  CMainLoop::TimerId timer = 0;
};

}  // namespace qen
