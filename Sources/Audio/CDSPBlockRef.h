#pragma once
// One owned reference to a pooled sample block.
#include "Audio/CDSPBlockManager.h"

namespace qen {

/// Holds one reference to a sample block, or nothing, and releases it when destroyed
/// (CDSPBlockManager::release). Not copyable; a move hands the reference on.
class CDSPBlockRef {
 public:
  CDSPBlockRef() noexcept = default;
  /// Takes over one reference the caller holds on block (null gives an empty holder).
  explicit CDSPBlockRef(dspblk block) noexcept : m_block(block) {}
  CDSPBlockRef(const CDSPBlockRef&) = delete;
  CDSPBlockRef& operator=(const CDSPBlockRef&) = delete;
  CDSPBlockRef(CDSPBlockRef&& other) noexcept : m_block(other.detach()) {}
  CDSPBlockRef& operator=(CDSPBlockRef&& other) noexcept {
    if (this != &other) reset(other.detach());
    return *this;
  }
  ~CDSPBlockRef() { reset(); }  // audio thread

  /// Releases the reference held, if any, and takes over one on block instead.
  void reset(dspblk block = nullptr) noexcept {  // audio thread
    dspblk old = m_block;
    m_block = block;
    if (old) CDSPBlockManager::release(old);
  }
  /// Gives the reference to the caller without releasing it; the holder is left empty.
  dspblk detach() noexcept {
    dspblk held = m_block;
    m_block = nullptr;
    return held;
  }
  /// The block's data, or null.
  dspblk get() const noexcept { return m_block; }

 private:
  dspblk m_block = nullptr;
};

}  // namespace qen
