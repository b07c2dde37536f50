#pragma once
// The test-signal terminal process.
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModKadrinModule.h"

namespace qen {

/// The process of "audio:modKadrin": one CModKadrinModule for all its input channels (the
/// plug-in's definition sets "is-terminal-whole"), rebuilt with a crossfade on every parameter
/// change (it sets "is-smooth-update").
class CModKadrin : public CAudioProcessTerminal<CModKadrinModule> {
 public:
  CModKadrin() = default;
  ~CModKadrin() override = default;
};

}  // namespace qen
