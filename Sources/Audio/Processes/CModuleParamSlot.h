#pragma once
// A parameter slot of a signal module: where its values come from and whether they changed.
#include "Audio/CAudioParamStorage.h"

namespace qen {

class CAudioModule;

/// One numbered parameter of a signal module: the terminal's private copy of the parameter
/// of that slot index and the flag the terminal sets while the parameter has changed. Read on
/// the graph's thread only.
struct CModuleParamSlot {
  /// The parameter's values; null when the terminal has no slot of that index.
  const CAudioParamStorageP* storage = nullptr;
  /// Set by the terminal while the parameter has changed.
  bool changed = false;

  /// The value for the module: group 0 of a single-group parameter, else the module's group;
  /// element 0 of a single-element one, else the module's element; a missing element gives the
  /// default of that element, or the first default. fallback when the slot is empty, the
  /// storage holds no values, or the value is not a number.
  double read(const CAudioModule& module, double fallback) const noexcept;  // audio thread

  /// For i = 0 to count - 1: slot i's flag becomes entry i of the module's changed-flag table
  /// and slot i takes the storage of the terminal's parameter slot i. A missing one leaves the
  /// slot empty and writes "regModuleParam error i" to the log, with the process's name.
  static void bindAll(CAudioModule& module, CModuleParamSlot* slots, int count);
};

}  // namespace qen
