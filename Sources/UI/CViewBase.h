#pragma once
// The last abstract layer of every view: placement, states, commands and input together, still
// without a reaction to visibility changes (handleVisibilityUpdate stays pure).
#include "UI/CViewBaseCtlEvents.h"

namespace qen {

class CViewBase : public CViewBaseCtlEvents {
 public:
  /// The input layer's initial flags; nothing of its own.
  CViewBase();
  ~CViewBase() override;
};

}  // namespace qen
