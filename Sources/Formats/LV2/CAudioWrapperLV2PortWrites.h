#pragma once
// The editor's writes of the instance's control ports, as the instance's runs see them: the
// editor changes the instance at once and asks the host to put the value into the port; a host
// that takes the write changes the port, one that keeps its port (an automation lane playing)
// leaves it, and the instance then gives way to the port.
#include <atomic>
#include <cstdint>
#include <memory>

namespace qen {

/// Per control port, the value the editor wrote last and whether the runs since then settled
/// it. A write counts as settled once the port changes after it (to the written value or to any
/// other: the instance takes the port's value as ever). A write after which the port stays as it
/// was gives way, the instance taking the port's value again, once the host had its turn: the
/// port stayed for GiveWayRuns runs and GiveWaySeconds of samples, and the host's GUI loop called
/// the UI's idle interface GiveWayTurns times. The runs' bounds keep a host with large blocks
/// that puts the write into the port a run or two later (jalv: at its next cycle), or one with
/// small blocks that hands it over from another thread, from seeing its write undone before it
/// lands; the turns do the same for a host that puts the UI's writes into the port at its GUI
/// tick, where it calls idle too: the second call after the write comes after the tick that
/// delivers it. A write made while the editor holds its control waits for the touch's end and
/// GiveWayAfterReleaseSeconds after it (Qtractor keeps such writes until then). Every touch ends:
/// at the release, or when the editor can no longer see one (its window hidden, its pointer grab
/// lost, the editor closed), and the bound counts from that end whether or not a run saw the
/// touch begin. While no idle
/// calls are counted (a host that never made one, or the UI closed), the runs' bounds alone
/// decide; a write the idle calls have not passed after LongestTurnWaitSeconds of samples gives
/// way too (a host that stopped calling idle, its UI hidden). The editor notes writes and idle
/// calls on its thread; the runs look on the audio thread, lock-free.
class CAudioWrapperLV2PortWrites {
 public:
  /// The fewest runs, counted from the one that first saw a write, before it gives way.
  static constexpr int GiveWayRuns = 8;
  /// The fewest seconds of samples run since a write was first seen before it gives way.
  static constexpr double GiveWaySeconds = 0.25;
  /// The fewest idle calls of the UI, counted from the write's first sight, before it gives way.
  static constexpr std::uint32_t GiveWayTurns = 2;
  /// The seconds of samples after which a write gives way whatever the idle calls.
  static constexpr double LongestTurnWaitSeconds = 3.0;
  /// The fewest seconds of samples, counted from the touch's end, before a write made while the
  /// editor held the control (or followed by a touch) gives way: a host may put what the UI wrote
  /// during a touch into the port only after the touch ended, at a GUI tick of its own (Qtractor:
  /// 0.3-0.7 s after the mouse button, which comes before the touch ends). No signal of a host
  /// tells that manner apart from a host that keeps its port (Ardour with a lane in Play), so both
  /// wait: the second gets its port's value back this long, plus the runs' and turns' bounds,
  /// after the end (under a second). What this bound cannot serve: a host that delivers such
  /// writes later still (a GUI thread busy for longer) sees the write give way first and the
  /// instance follow its port again once the write lands; and a host that calls no idle while
  /// the editor's window is hidden leaves the editor blind to the hiding, its window's events
  /// being read on idle calls, so the touch ends only once it calls again.
  static constexpr double GiveWayAfterReleaseSeconds = 0.6;

  /// Room for count control ports, nothing written; before the first run. Main thread.
  void setPortCount(int count);
  /// The editor writes value into port index now (noted before the host is handed the write).
  /// Any thread but the audio thread; takes no lock.
  void noteWrite(int index, float value) noexcept;
  /// Every write not settled yet is settled by the next run: what the instance holds now stands
  /// (a state the host restored). Any thread but the audio thread; takes no lock.
  void settleAll() noexcept;
  /// The UI's host called its idle interface (on entry, before it does anything). The calls
  /// are counted from the first on. The UI's thread; takes no lock.
  void noteTurn() noexcept;
  /// No UI's idle calls are counted any more (the UI closed): open writes give way on the runs
  /// alone. The UI's thread; takes no lock.
  void endTurns() noexcept { turns.fetch_and(~TurnsCounted, std::memory_order_release); }
  /// The editor holds the control of port index (grabbed, the host told of the touch) or lets it
  /// go: while it holds it, its writes do not give way, and once it let go the last write waits
  /// GiveWayAfterReleaseSeconds besides, counted from the first run after the end, also when no
  /// run saw the touch begin. Any thread but the audio thread; takes no lock.
  void noteTouch(int index, bool grabbed) noexcept;
  /// Every control the editor held is let go (the editor closed), as noteTouch lets go of one.
  /// Any thread but the audio thread; takes no lock.
  void releaseTouches() noexcept;
  /// True when the coming run must look at the writes (givesWay of every port, then endLook):
  /// one was noted since the last look, or one is open. A run that finds none looks at no
  /// port's write and pays one load. // audio thread
  bool isWatching() noexcept {
    const std::uint32_t noted = notes.load(std::memory_order_acquire);
    if (noted == seenNotes) return false;
    seenNotes = noted;
    return true;
  }
  /// The run's look at the writes ends: while one is open, the next run looks again.
  /// // audio thread
  void endLook() noexcept {
    if (openCount > 0) --seenNotes;
  }
  /// A run of frames samples at rate starts: true when port index must give way now, after a
  /// write the host did not take; portChanged tells whether its value changed since the last
  /// run, portValue is that value. // audio thread
  bool givesWay(int index, bool portChanged, float portValue, std::uint32_t frames, double rate) noexcept;
  /// The writes that gave way so far. Any thread.
  std::uint64_t getGiveWayCount() const noexcept { return giveWays.load(std::memory_order_relaxed); }

 private:
  // What the audio thread keeps of port's last write.
  struct CRunSide {
    std::uint32_t serial = 0;  // of the last write seen
    float value = 0.0f;        // the value it wrote
    bool isOpen = false;       // seen, not settled
    std::int32_t runs = 0;     // runs begun since it was first seen
    double samples = 0.0;      // samples of those runs
    std::uint32_t turns = 0;   // the idle calls counted when it was first seen
    bool wasHeld = false;      // the editor held its control since the write (counts start at the release)
    bool touched = false;      // the touch bit of the word last seen
  };
  // The bit of turns that tells the idle calls are counted; the count is in the bits above it.
  static constexpr std::uint32_t TurnsCounted = 1;

  // True when the write of side, which the port kept, gives way now. // audio thread
  bool hadItsTurn(const CRunSide& side, double rate) const noexcept;

  int portCount = 0;
  // Per port: the serial of the editor's last write in the top 31 bits, below it a bit set when
  // the write was made while the editor held the control or a touch ended after it, the float's
  // bits in the low half.
  std::unique_ptr<std::atomic<std::uint64_t>[]> written;
  std::unique_ptr<CRunSide[]> runSide;
  // Per port: the editor holds its control.
  std::unique_ptr<std::atomic<bool>[]> held;
  // Notes made so far, counted after each is written; the count the runs looked at last (one
  // less while a write is open), and how many of the ports' writes they hold open (audio
  // thread's).
  std::atomic<std::uint32_t> notes{0};
  std::uint32_t seenNotes = 0;
  int openCount = 0;
  // The UI's idle calls, twice their count, TurnsCounted set while they are counted.
  std::atomic<std::uint32_t> turns{0};
  std::atomic<std::uint64_t> giveWays{0};
};

}  // namespace qen
