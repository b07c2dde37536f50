#pragma once
// Scope guard that computes in round-to-nearest and gives the caller its rounding mode back.
// Every entry from the host or the system opens one; the mode is per thread.

namespace qen {

class CFPUState {
 public:
  /// Forces round-to-nearest when another mode is in force.
  CFPUState() noexcept;
  /// Restores the mode found at construction, if it had to be changed.
  ~CFPUState();
  CFPUState(const CFPUState&) = delete;
  CFPUState& operator=(const CFPUState&) = delete;

 private:
  int savedMode;
  bool restore;
};

/// The framework's guard for the thread that loads the executable: built first, destroyed last.
extern CFPUState FPUState;

}  // namespace qen
