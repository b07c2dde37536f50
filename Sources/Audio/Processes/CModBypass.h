#pragma once
// The bypass and group-solo terminal process.
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModBypassModule.h"

namespace qen {

/// The process of "audio:modBypass": one CModBypassModule per input channel, rebuilt with a
/// crossfade when its switch or solo list changes (the plug-in's definitions set
/// "is-smooth-update"). Port 0 is the main input, port 1 the second input.
class CModBypass : public CAudioProcessTerminal<CModBypassModule> {
 public:
  CModBypass() = default;
  ~CModBypass() override = default;
};

}  // namespace qen
