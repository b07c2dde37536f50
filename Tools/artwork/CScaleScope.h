#pragma once
// The interface scale for a while: sets load the variant of that scale.
#include "Core/Application.h"

namespace qen::artwork {

/// Sets the interface scale (LocalSettings) while it lives and puts the old one back.
class CScaleScope {
 public:
  explicit CScaleScope(double scale) : saved(LocalSettings) { LocalSettings = scale; }
  ~CScaleScope() { LocalSettings = saved; }
  CScaleScope(const CScaleScope&) = delete;
  CScaleScope& operator=(const CScaleScope&) = delete;

 private:
  const double saved;
};

}  // namespace qen::artwork
