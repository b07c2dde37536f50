// Parameter slots of the signal modules: binding and reading.
#include "Audio/Processes/CModuleParamSlot.h"

#include <cmath>
#include <cstdio>

#include "Audio/CAudioModule.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Core/CConsole.h"

namespace qen {

double CModuleParamSlot::read(const CAudioModule& module, double fallback) const noexcept {  // audio thread
  if (!storage) return fallback;
  const CAudioParamStorageInfo& layout = storage->getInfo();
  const int group = layout.isSingleGroup ? 0 : module.groupIndex;
  const int element = layout.isSingleElement ? 0 : module.elementIndex;
  const double value = storage->getElementValue(group, element, fallback);
  // A stored preset or host state can carry a NaN past clamping; it counts as no value.
  return std::isnan(value) ? fallback : value;
}

void CModuleParamSlot::bindAll(CAudioModule& module, CModuleParamSlot* slots, int count) {
  for (int i = 0; i < count; ++i) {
    module.regParamFlag(i, &slots[i].changed);
    slots[i].storage = module.terminal ? module.terminal->findModuleParamStorage(i) : nullptr;
    if (slots[i].storage) continue;
    char line[64];
    std::snprintf(line, sizeof line, "regModuleParam error %i", i);
    if (module.terminal)
      module.terminal->logLine(line);
    else
      CConsole::writeToLog(line);
  }
}

}  // namespace qen
