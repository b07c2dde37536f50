#pragma once
// The accumulator that combines the blocks of several feeds of one input slot.
#include <type_traits>

#include "Audio/CDSPBlockManager.h"
#include "Audio/CDSPVecSchedule.h"
#include "Audio/DSPVec.h"

namespace qen {

/// Element operation of sums and averages: a + b, chained from left to right.
struct CModUtilAddOp {
  /// r = a + b.
  static void combine2(const CDSPVecSchedule& s) noexcept { DSPVec_add2(s); }  // audio thread
  /// r = (a + b) + d.
  static void combine3(const CDSPVecSchedule& s) noexcept { DSPVec_add3(s); }  // audio thread
  /// r = ((a + b) + d) + e.
  static void combine4(const CDSPVecSchedule& s) noexcept { DSPVec_add4(s); }  // audio thread
};

/// Element operation of the maximum: a > b ? a : b, a being the value accumulated so far.
struct CModUtilMaxOp {
  /// r = m(a, b).
  static void combine2(const CDSPVecSchedule& s) noexcept { DSPVec_max2(s); }  // audio thread
  /// r = m(m(a, b), d).
  static void combine3(const CDSPVecSchedule& s) noexcept { DSPVec_max3(s); }  // audio thread
  /// r = m(m(m(a, b), d), e).
  static void combine4(const CDSPVecSchedule& s) noexcept { DSPVec_max4(s); }  // audio thread
};

/// Combines the blocks of one input slot, taken one after another, touching at most four
/// blocks per pass: up to three wait; a fourth folds all four into a block of its own. The
/// inputs stay their holders' (nothing here releases them); the result carries one reference
/// for the caller. Blocks it makes come from the given manager; when the manager cannot make
/// one, the result leaves out what could not be combined. Used on the graph's thread only.
template <class Op>
class CModUtilBuf {
 public:
  CModUtilBuf(CDSPBlockManager* manager, int blockLength) noexcept : manager(manager), blockLength(blockLength) {}
  /// Releases a block of its own that no result took.
  ~CModUtilBuf() {
    if (owned) CDSPBlockManager::release(pending[0]);
  }
  CModUtilBuf(const CModUtilBuf&) = delete;
  CModUtilBuf& operator=(const CModUtilBuf&) = delete;

  /// Takes the next input block.
  void add(dspblk input) noexcept {  // audio thread
    if (count < 3) {
      pending[count++] = input;
      return;
    }
    const dspblk folded = newBlock();
    if (!folded) return;
    Op::combine4(schedule(folded, pending[0], pending[1], pending[2], input));
    replaceFirst(folded);
  }

  /// The combination of every input taken (Op applied from the first input on), one reference
  /// for the caller: with one pending block that block itself, else a new block.
  dspblk finalize() noexcept {  // audio thread
    if (count == 1) return takeFirst();
    const dspblk result = newBlock();
    if (!result) return takeFirst();
    const CDSPVecSchedule s = schedule(result, pending[0], pending[1], pending[2], nullptr);
    if (count == 2)
      Op::combine2(s);
    else
      Op::combine3(s);
    replaceFirst(nullptr);
    return result;
  }

  /// The sum of every input taken times factor, always in a new block (the sum alone when no
  /// block can be made); one reference for the caller. Only for sums.
  dspblk finalizeScaled(double factor) noexcept {  // audio thread
    static_assert(std::is_same_v<Op, CModUtilAddOp>, "only a sum is scaled");
    const dspblk result = newBlock();
    if (!result) return finalize();
    CDSPVecSchedule s = schedule(result, pending[0], pending[1], pending[2], nullptr);
    s.c = factor;
    if (count == 1)
      DSPVec_mulc(s);
    else if (count == 2)
      DSPVec_add2mul(s);
    else
      DSPVec_add3mul(s);
    replaceFirst(nullptr);
    return result;
  }

 private:
  dspblk newBlock() noexcept { return manager->alloc(blockLength * int(sizeof(double))); }

  CDSPVecSchedule schedule(dspblk r, dspblk a, dspblk b, dspblk d, dspblk e) const noexcept {
    CDSPVecSchedule s;
    s.n = blockLength;
    s.r = r;
    s.a = a;
    s.b = b;
    s.d = d;
    s.e = e;
    return s;
  }

  // The first pending block as a result: the accumulator's own reference, or a new one.
  dspblk takeFirst() noexcept {
    const dspblk first = pending[0];
    if (owned)
      owned = false;
    else
      CDSPBlockManager::addReferences(first, 1);
    count = 0;
    return first;
  }

  // Drops the pending blocks (an own first block is released); block, when given, becomes the
  // only pending block, owned.
  void replaceFirst(dspblk block) noexcept {
    if (owned) CDSPBlockManager::release(pending[0]);
    pending[0] = block;
    count = block ? 1 : 0;
    owned = block != nullptr;
  }

  CDSPBlockManager* manager;
  int blockLength;
  dspblk pending[3] = {};
  int count = 0;
  bool owned = false;
};

}  // namespace qen
