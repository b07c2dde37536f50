#pragma once
// The terminal process of one module type.
#include <cstring>

#include "Audio/CAudioProcessTerminalBase.h"

namespace qen {

/// A terminal process whose modules are of type Module, a CAudioModule with a non-virtual
/// `void process() noexcept` that fills every output record for the block length it is given.
/// Each block: acquire the inputs, run every module of the process sequence (the one in
/// service and, while it replaces another, the outgoing one too), mix the crossfades, hand the
/// outputs to the consumers and release the inputs; while every module only forwards its
/// inputs, and in each block a module asked block by block skips (skipForwardedBlock), the
/// inputs are handed on without running the modules.
template <class Module>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
 public:
  CAudioProcessTerminal() = default;
  ~CAudioProcessTerminal() override = default;

  /// A new module with every field at its initial value; null when memory is exhausted.
  CAudioModule* allocateModule() const override { return new Module; }

  /// Asks the one module in service (getIsAskingToPass), and the one it replaces while they
  /// crossfade, without advancing them; no when an internal event is due at the block's start.
  bool isSkippingBlock(int length) noexcept override {  // audio thread
    if (!wouldSkip(askedModule(), length)) return false;
    if (isAskingCrossfade && !wouldSkip(outgoingModule(), length)) return false;
    return !isInternalEventDue();
  }
  /// Advances the one module in service, and the one it replaces while they crossfade, over a
  /// block they skip, and counts the block down in the crossfade and the internal events.
  void skipBlock(int length) noexcept override {  // audio thread
    skipAsked(length);
    countDownPassedSubBlock(length);
  }

  /// Runs the one module in service on the given samples (see the base).
  void processDirect(const double* const* in, double* const* out, int length) noexcept override {  // audio thread
    Module& module = askedModule();
    module.blockLength = length;
    for (int k = 0; k < module.inputCount; ++k) {
      // The records are the port's own; only their samples come from outside the pool here.
      CAudioBlock* record = const_cast<CAudioBlock*>(*module.inputs[k]);
      record->data = const_cast<double*>(in[record->channelId]);
    }
    module.process();
    for (int k = 0; k < module.outputCount; ++k) {
      CAudioBlock& output = module.outputs[k];
      double* target = out[output.channelId];
      if (!output.data) {
        std::memset(target, 0, std::size_t(length) * sizeof(double));
        continue;
      }
      std::memcpy(target, output.data, std::size_t(length) * sizeof(double));
      CDSPBlockManager::release(output.data);
      output.data = nullptr;
    }
    for (int k = 0; k < module.inputCount; ++k) const_cast<CAudioBlock*>(*module.inputs[k])->data = nullptr;
  }

  /// One block of the graph. Allocates only pooled blocks.
  void process() override {  // audio thread
    acquireInputData();
    if (isPassingInputs || (isAskingToPass && skipsBlock())) {
      passInputs();
      closeInputData();
      return;
    }
    CAudioModule* const* sequence = getProcessSeq();
    for (int i = 0; i < getProcessSeqLength(); ++i) {
      Module& module = *static_cast<Module*>(sequence[i]);
      module.blockLength = blockLength;
      module.process();
    }
    processCrossfades();
    sendModuleOutputs();
    closeInputData();
  }

 private:
  // The one module in service while isAskingToPass.
  Module& askedModule() const noexcept { return *static_cast<Module*>(getProcessSeq()[0]); }
  // The module the one in service replaces, while isAskingCrossfade.
  Module& outgoingModule() const noexcept { return *static_cast<Module*>(getModule(0).outgoing.get()); }
  // Whether module skips a block of length samples, without advancing it.
  static bool wouldSkip(Module& module, int length) noexcept {  // audio thread
    module.blockLength = length;
    return module.wouldSkipForwardedBlock();
  }
  // Advances the asked modules over a block of length samples that they skip.
  void skipAsked(int length) noexcept {  // audio thread
    Module& module = askedModule();
    module.blockLength = length;
    module.skipForwardedBlock();
    if (!isAskingCrossfade) return;
    Module& old = outgoingModule();
    old.blockLength = length;
    old.skipForwardedBlock();
    countSameOutputs(modules[0], length);
  }
  // Asks the one module in service, and while they crossfade the one it replaces, whether they
  // skip this block (isAskingToPass); a yes advances them. The block's events are taken.
  bool skipsBlock() noexcept {  // audio thread
    if (!isAskingCrossfade) {
      Module& module = askedModule();
      module.blockLength = blockLength;
      return module.skipForwardedBlock();
    }
    if (!wouldSkip(askedModule(), blockLength) || !wouldSkip(outgoingModule(), blockLength)) return false;
    skipAsked(blockLength);
    return true;
  }
};

}  // namespace qen
