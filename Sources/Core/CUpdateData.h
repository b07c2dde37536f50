#pragma once
// The record every update carries from a notifier to its listeners.

namespace qen {

/// What a notifier passes to its listeners: who caused the update and which listeners it is
/// for. A sender may pass a longer record that begins with these fields; the notifier reads
/// only the filter, and listeners of that filter know the longer form.
struct CUpdateData {
  /// Identity of whoever caused the update; opaque to the notifier.
  void const* sender = nullptr;
  /// Selects the listeners that receive the update.
  long filter = 0;
};

}  // namespace qen
