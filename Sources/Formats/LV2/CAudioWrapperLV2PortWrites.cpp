#include "Formats/LV2/CAudioWrapperLV2PortWrites.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qen {

namespace {

// A word of written: the serial in the top 31 bits, then the touch bit, then the float's bits.
constexpr std::uint64_t TouchBit = std::uint64_t(1) << 32;

constexpr std::uint64_t packed(std::uint32_t serial, bool touched, std::uint32_t bits) noexcept {
  return std::uint64_t(serial) << 33 | (touched ? TouchBit : 0) | bits;
}

constexpr std::uint32_t serialOf(std::uint64_t word) noexcept { return std::uint32_t(word >> 33); }

std::uint32_t bitsOf(float value) noexcept {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float valueOf(std::uint64_t word) noexcept {
  const auto bits = std::uint32_t(word);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

void CAudioWrapperLV2PortWrites::setPortCount(int count) {
  portCount = count > 0 ? count : 0;
  written = std::make_unique<std::atomic<std::uint64_t>[]>(std::size_t(portCount));
  runSide = std::make_unique<CRunSide[]>(std::size_t(portCount));
  held = std::make_unique<std::atomic<bool>[]>(std::size_t(portCount));
  for (int i = 0; i < portCount; ++i) {
    written[i].store(0, std::memory_order_relaxed);
    held[i].store(false, std::memory_order_relaxed);
  }
  seenNotes = notes.load(std::memory_order_relaxed);
  openCount = 0;
}

void CAudioWrapperLV2PortWrites::noteWrite(int index, float value) noexcept {
  if (index < 0 || index >= portCount) return;
  // The editor's thread and a thread restoring a state may both note: each note takes a serial
  // of its own, which only has to differ from the one the runs saw last.
  const bool touched = held[index].load(std::memory_order_acquire);
  std::uint64_t before = written[index].load(std::memory_order_relaxed);
  while (!written[index].compare_exchange_weak(before, packed(serialOf(before) + 1, touched, bitsOf(value)),
                                               std::memory_order_release, std::memory_order_relaxed)) {
  }
  notes.fetch_add(1, std::memory_order_release);
}

void CAudioWrapperLV2PortWrites::noteTurn() noexcept {
  std::uint32_t before = turns.load(std::memory_order_relaxed);
  while (!turns.compare_exchange_weak(before, (before | TurnsCounted) + 2, std::memory_order_release,
                                      std::memory_order_relaxed)) {
  }
}

void CAudioWrapperLV2PortWrites::noteTouch(int index, bool grabbed) noexcept {
  if (index < 0 || index >= portCount) return;
  if (grabbed) {
    held[index].store(true, std::memory_order_release);
    return;
  }
  if (!held[index].load(std::memory_order_relaxed)) return;
  // The last write learns of the end before the control reads as let go: a run that sees it let
  // go sees the end too, also when no run saw the touch at all (it began and ended between two
  // runs, or no run came meanwhile), and counts from there.
  written[index].fetch_or(TouchBit, std::memory_order_release);
  held[index].store(false, std::memory_order_release);
}

void CAudioWrapperLV2PortWrites::releaseTouches() noexcept {
  for (int i = 0; i < portCount; ++i) noteTouch(i, false);
}

void CAudioWrapperLV2PortWrites::settleAll() noexcept {
  // A write of no value: the runs see a new write and close it at once.
  for (int i = 0; i < portCount; ++i) noteWrite(i, std::numeric_limits<float>::quiet_NaN());
}

bool CAudioWrapperLV2PortWrites::givesWay(int index, bool portChanged, float portValue, std::uint32_t frames,
                                          double rate) noexcept {  // audio thread
  if (index < 0 || index >= portCount) return false;
  CRunSide& side = runSide[index];
  const std::uint64_t word = written[index].load(std::memory_order_acquire);
  const std::uint32_t serial = serialOf(word);
  const bool touched = (word & TouchBit) != 0;
  if (serial != side.serial) {
    side.serial = serial;
    side.value = valueOf(word);
    openCount -= side.isOpen ? 1 : 0;
    side.isOpen = !std::isnan(side.value);
    openCount += side.isOpen ? 1 : 0;
    side.runs = 0;
    side.samples = 0.0;
    side.turns = turns.load(std::memory_order_acquire) >> 1;
    side.wasHeld = touched;
    side.touched = touched;
  } else if (touched && !side.touched) {
    // A touch ended since the last look: the counts start again from its end.
    side.touched = true;
    side.runs = 0;
    side.samples = 0.0;
    side.turns = turns.load(std::memory_order_acquire) >> 1;
    side.wasHeld = true;
  }
  if (!side.isOpen) return false;
  // The host put a value into the port after the write, or the port holds the written one: the
  // instance follows its port as ever. A host that delivers older writes of a drag late changes
  // the port again with each of them, the last with the last write.
  if (portChanged || portValue == side.value) {
    side.isOpen = false;
    --openCount;
    return false;
  }
  // While the editor holds the control, the host may keep the UI's writes for the touch's end:
  // the counts start once it let go.
  if (held[index].load(std::memory_order_acquire)) {
    side.runs = 0;
    side.samples = 0.0;
    side.turns = turns.load(std::memory_order_acquire) >> 1;
    side.wasHeld = true;
    return false;
  }
  if (hadItsTurn(side, rate)) {
    side.isOpen = false;
    --openCount;
    giveWays.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  ++side.runs;
  side.samples += double(frames);
  return false;
}

bool CAudioWrapperLV2PortWrites::hadItsTurn(const CRunSide& side, double rate) const noexcept {  // audio thread
  if (side.runs < GiveWayRuns || side.samples < GiveWaySeconds * rate) return false;
  if (side.wasHeld && side.samples < GiveWayAfterReleaseSeconds * rate) return false;
  const std::uint32_t word = turns.load(std::memory_order_acquire);
  if (!(word & TurnsCounted) || side.samples >= LongestTurnWaitSeconds * rate) return true;
  // The host's GUI loop delivers what it took at its tick, before or after the idle call there:
  // the second call since the write comes after that tick.
  return (((word >> 1) - side.turns) & (~0u >> 1)) >= GiveWayTurns;
}

}  // namespace qen
