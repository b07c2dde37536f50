#pragma once
// The base of the per-instance signal modules that terminal processes run.
#include <cstdint>

#include "Audio/CAudioBlock.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

class CAudioProcessTerminalBase;
class CDSPContext;

/// One input of a module: the address of an input port's blockPtrs entry, which holds the
/// record consumers read for that slot in the current block.
using CAudioModuleInput = const CAudioBlock* const*;

/// A per-instance DSP object of a terminal process. The terminal owns it, fills every field
/// below (configuration, inputs, parameter changes) and calls the virtual operations; the
/// concrete module type adds its own block processing, which reads the inputs through the input
/// slots and puts a fresh or forwarded block into every output record's data each block, never
/// leaving one empty. Used on the graph's thread only.
class CAudioModule : public CCheckedObject {
 public:
  /// The most inputs of one module: the slots of one input port.
  static constexpr int MaxInputs = 16;
  /// The most outputs of one module.
  static constexpr int MaxOutputs = 32;

  CAudioModule() noexcept = default;
  virtual ~CAudioModule() = default;
  CAudioModule(const CAudioModule&) = delete;
  CAudioModule& operator=(const CAudioModule&) = delete;

  /// Resets the module's state for the configuration it was given; runs each time the module
  /// is put into service. The base does nothing.
  virtual void init();
  /// Resets the audio state when the graph is cleared. The base does nothing.
  virtual void clear();
  /// Resets the audio state when the graph is cleared for the host's reset, where the sound
  /// goes on: what the module sounds may end with a fade of its own. The base clears.
  virtual void reset();
  /// Re-reads the parameters whose changed flags are set, or all of them while isFullUpdate
  /// is set. The base does nothing.
  virtual void update();
  /// Runs once, right after the module was made: registers a changed flag for every parameter
  /// index of the terminal (regParamFlag). The base does nothing.
  virtual void regParam0();

  /// Entry index of the changed-flag table: the terminal sets *flag while parameter index has
  /// changed. An index outside the table is ignored. flag must live as long as the module.
  void regParamFlag(int index, bool* flag) noexcept;
  /// Sizes the changed-flag table to count entries, each pointing at a flag of the module's
  /// own that nobody reads until regParamFlag replaces it. False when memory is exhausted
  /// (the table is then empty).
  bool initChangedFlags(int count) noexcept;
  /// Sets or clears the changed flag of every parameter index.
  void setChangedFlags(bool value) noexcept;  // audio thread
  /// Sets or clears the changed flag of one parameter index; an index outside the table is
  /// ignored.
  void setChangedFlag(int index, bool value) noexcept;  // audio thread
  /// Entries of the changed-flag table: the terminal's highest parameter index + 1.
  int getChangedFlagCount() const noexcept { return changedFlagCount; }
  /// Output k takes the block of the input record by reference (one more reference); nothing
  /// when the record or its block is missing.
  void forwardBlock(int k, const CAudioBlock* record) noexcept {  // audio thread
    dspblk block = record ? record->data : nullptr;
    if (block) CDSPBlockManager::addReferences(block, 1);
    outputs[k].data = block;
  }
  /// Asked by the terminal before a block, after blockLength is set, while isAskedPerBlock
  /// holds: true when the block would do nothing but forward each input k to output k
  /// (forwardBlock) and advance the module's own state, which the answer then advances as
  /// the block would have; the module is not run for that block. The concrete module type
  /// hides this with an inline one of its own; the base never skips.
  bool skipForwardedBlock() noexcept { return false; }  // audio thread
  /// skipForwardedBlock's answer for the same block, without advancing anything; hidden the
  /// same way.
  bool wouldSkipForwardedBlock() const noexcept { return false; }  // audio thread

  /// The terminal process that owns the module.
  CAudioProcessTerminalBase* terminal = nullptr;
  /// The terminal's block context and the pool every block of the module comes from.
  CDSPContext* dspContext = nullptr;
  CDSPBlockManager* blockManager = nullptr;
  /// The channel group whose parameter values the module uses.
  std::int32_t groupIndex = 0;
  /// The slot number (0 to 15) of the terminal's port-0 slot the module serves; -1 for a
  /// module that takes the whole input.
  std::int32_t channelKey = -1;
  /// The element its parameter values come from (the terminal's element index).
  std::int32_t elementIndex = 0;
  /// Set while the module is updated for a new configuration or as a new instance.
  bool isFullUpdate = false;
  /// Set by the terminal when one of the module's parameters changed.
  bool isUpdatePending = false;
  /// Set by the module's update while its block processing would do nothing but forward each
  /// input k, unchanged and by reference, to output k (forwardBlock) and change no state of
  /// its own: its terminal then hands the input blocks on itself, without running it.
  bool isForwardingInputs = false;
  /// Set by a module type whose skipForwardedBlock answers for itself: while the module is the
  /// only one its terminal runs and the inputs can be handed on as for isForwardingInputs, the
  /// terminal asks it before each block and hands the input blocks on itself on a yes.
  bool isAskedPerBlock = false;
  /// Set by a module type asked block by block whose blocks that it does not skip only read
  /// the samples of its input blocks (no reference taken, nothing forwarded) and put a fresh
  /// block into every output: such a block may run on input records that hold samples from
  /// outside the block pool (CAudioProcessTerminalBase::processDirect).
  bool isReadingInputsOnly = false;
  /// The input slots, in slot order.
  CAudioModuleInput inputs[MaxInputs] = {};
  std::int32_t inputCount = 0;
  /// The output records: channel id, group and latency of each output, and the block the
  /// module put there for the current block.
  CAudioBlock outputs[MaxOutputs];
  std::int32_t outputCount = 0;
  /// The terminal's input sample rate.
  double sampleRate = 1.0;
  /// The terminal's input latency in samples.
  std::int32_t latency = 0;
  /// Samples of the current block, set before every run.
  std::int32_t blockLength = 0;

 private:
  // For each parameter index, the bool of the module's own that the terminal sets.
  CBuffer<bool*, 48> changedFlags;
  std::int32_t changedFlagCount = 0;
  // Where the entries point that no parameter registered.
  bool unregisteredFlag = false;
};

}  // namespace qen
