// The bypass and group-solo module: the decision and the forwarded block.
#include "Audio/Processes/CModBypassModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/CAudioProcessTerminalBase.h"

namespace qen {

void CModBypassModule::regParam0() { CModuleParamSlot::bindAll(*this, params, ParamCount); }

void CModBypassModule::init() {  // audio thread
  ditherSeed = std::uint32_t(CAudioEnv::takeSeed());
}

void CModBypassModule::update() {  // audio thread
  // Partial updates skip this look-up, so secondInput keeps the slot found at the last full
  // update.
  if (isFullUpdate && terminal) terminal->findBlockPtrs(&secondInput, inputs, 1, 1);
  // A missing switch value reads as 0.0, below EnableOn, so the main input is the default; for
  // example, 0.7 selects port 1.
  passMain = params[Enable].read(*this, 0.0) < EnableOn;
  silence = false;
  // When port 1 is selected but has no block for this channel, there is nothing to forward, so the
  // channel emits near-silence.
  if (!passMain && !secondInput) {
    silence = true;
  } else {
    const CAudioParamStorage* solo = params[GroupSolo].storage;
    silence = solo && CAudioParamFilterBypassGroupSolo::isAnyGroupSoloed(*solo) &&
              !CAudioParamFilterBypassGroupSolo::isGroupSoloed(*solo, groupIndex);
    // process() tests passMain before silence, so passMain must be cleared here or the solo
    // silencing would never take effect.
    if (silence) passMain = false;
  }
  // The main input forwarded is all process then does.
  isForwardingInputs = passMain && inputCount == 1 && outputCount == 1;
}

void CModBypassModule::fillNearSilence(double* out, int count) noexcept {  // audio thread
  // The masked seed is either 0 or SignBit, so each sample comes out as exactly -Level or +Level.
  constexpr double Step = 2 * Level / double(SignBit);
  std::uint32_t seed = ditherSeed;
  for (int i = 0; i < count; ++i) {
    seed = seed * Multiplier + Increment;
    out[i] = double(seed & SignBit) * Step - Level;
  }
  // Storing the seed back lets the next block continue the sequence instead of repeating it.
  ditherSeed = seed;
}

void CModBypassModule::processSilence() noexcept {  // audio thread
  dspblk block = blockManager->alloc(blockLength * int(sizeof(double)));
  // If the pool is exhausted, the output record gets a null block and nothing is written.
  if (block) fillNearSilence(block, blockLength);
  outputs[0].data = block;
}

}  // namespace qen
