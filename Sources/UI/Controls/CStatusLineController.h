#pragma once
// A status line that keeps out of the mouse's way ("ui:status-line-controller"): each time the
// mouse enters it, it moves from the bottom edge of its parent to the top edge, or back.
#include "UI/Controls/CFrame.h"

namespace qen {

/// See the file comment. Draws as a frame; its only state is its "placement".
class CStatusLineController : public CFrame {
 public:
  /// Creator of "ui:status-line-controller".
  static CObject* create();

  CStatusLineController() = default;
  ~CStatusLineController() override = default;

  /// Sets "placement" to "top" when it is "bottom", else to "bottom".
  CErrorCode onMouseEnter() override;
};

}  // namespace qen
