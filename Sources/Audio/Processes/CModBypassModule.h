#pragma once
// The bypass and group-solo module: forwards the main input, the second input or near-silence.
#include <cstdint>

#include "Audio/CAudioModule.h"
#include "Audio/Processes/CModuleParamSlot.h"

namespace qen {

/// The module of one channel of a bypass terminal. Its switch "enable" (slot 0) selects the
/// block of the same channel at input port 1 instead of port 0; its solo list "group-solo"
/// (slot 1, one value per channel group) silences the channel while another group is soloed
/// and its own is not. Both forwards pass blocks by reference; silence is near-silence of
/// ±1e-11 from a small generator, so that nothing downstream meets exact zeros. Used on the
/// graph's thread only; allocates nothing but pooled blocks.
class CModBypassModule : public CAudioModule {
 public:
  /// Parameter slots.
  enum ParamIndex { Enable, GroupSolo, ParamCount };
  /// A switch value of this or more selects the second input.
  static constexpr double EnableOn = 0.5;
  /// The near-silence generator: seed = seed·Multiplier + Increment (wrapping); the sample is
  /// +Level while bit 23 of the seed is set, else -Level.
  static constexpr std::uint32_t Multiplier = 30013;
  static constexpr std::uint32_t Increment = 30011;
  static constexpr std::uint32_t SignBit = 0x800000;
  static constexpr double Level = 1e-11;

  CModBypassModule() noexcept = default;
  ~CModBypassModule() override = default;

  /// Seeds the near-silence from CAudioEnv::rndinit.
  void init() override;  // audio thread
  /// Decides what the channel forwards, whatever changed; a full update first looks up the
  /// second input (the slot of port 1 with the channel's id and group, or else the last one of
  /// its group).
  void update() override;  // audio thread
  /// Binds the two parameter slots.
  void regParam0() override;

  /// Puts this block's output into the output record. Inline: the forward is all an idle
  /// block does here, for every channel.
  void process() noexcept {  // audio thread
    if (outputCount < 1) return;
    if (passMain)
      forwardBlock(0, inputCount > 0 ? *inputs[0] : nullptr);
    else if (silence)
      processSilence();
    else
      forwardBlock(0, secondInput ? *secondInput : nullptr);
  }
  /// The output of a silenced channel: a new block of near-silence.
  void processSilence() noexcept;  // audio thread
  /// Fills count samples with near-silence, carrying the seed on.
  void fillNearSilence(double* out, int count) noexcept;  // audio thread

  CModuleParamSlot params[ParamCount];
  /// Forward the main input.
  bool passMain = false;
  /// Forward near-silence (else, without passMain, the second input).
  bool silence = false;
  /// State of the near-silence generator.
  std::uint32_t ditherSeed = 0;
  /// The second input's slot for this channel; null when port 1 has none.
  CAudioModuleInput secondInput = nullptr;
};

}  // namespace qen
