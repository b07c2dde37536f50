/*
 * Gives the module base empty lifecycle hooks and keeps its changed-flag table. initChangedFlags
 * sizes the table with every entry on a private flag, regParamFlag points entries at the module's
 * own bools, and the audio-thread setters write through the entries.
 */
#include "Audio/CAudioModule.h"

namespace qen {

void CAudioModule::init() {}

void CAudioModule::clear() {}

void CAudioModule::reset() { clear(); }

void CAudioModule::update() {}

void CAudioModule::regParam0() {}

void CAudioModule::regParamFlag(int index, bool* flag) noexcept {
  if (index >= 0 && index < changedFlagCount && flag) changedFlags[index] = flag;
}

bool CAudioModule::initChangedFlags(int count) noexcept {
  // The table is emptied and the count zeroed first, so a failed allocinit returns false with an
  // empty table.
  changedFlags.adopt(nullptr, 0);
  changedFlagCount = 0;
  if (count <= 0) return true;
  if (!changedFlags.allocinit(count)) return false;
  // Every entry starts on unregisteredFlag, so the setters can write through any entry without a
  // null check.
  for (int i = 0; i < count; ++i) changedFlags[i] = &unregisteredFlag;
  changedFlagCount = count;
  return true;
}

void CAudioModule::setChangedFlags(bool value) noexcept {  // audio thread
  for (int i = 0; i < changedFlagCount; ++i) *changedFlags[i] = value;
}

void CAudioModule::setChangedFlag(int index, bool value) noexcept {  // audio thread
  if (index >= 0 && index < changedFlagCount) *changedFlags[index] = value;
}

}  // namespace qen
