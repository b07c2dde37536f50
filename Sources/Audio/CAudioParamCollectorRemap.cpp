// The collector's parameter name remaps: old full names that stand for other parameters.
#include <cstdio>

#include "Audio/CAudioParamCollector.h"
#include "Core/CStructArray.h"

namespace qen {

void CAudioParamCollector::addParamNameRemap(const CString& oldName, const CString& newName) {
  auto* node = nameRemaps.findNode(oldName);
  if (node) {
    node->value.newName = newName;
    ++node->value.useCount;
    return;
  }
  CParamNameRemap& entry = nameRemaps[oldName];
  entry.newName = newName;
  entry.useCount = 1;
}

void CAudioParamCollector::removeParamNameRemap(const CString& oldName) {
  auto* node = nameRemaps.findNode(oldName);
  if (!node) return;
  if (node->value.useCount <= 1)
    nameRemaps.eraseNode(node);
  else
    --node->value.useCount;
}

bool CAudioParamCollector::isParamRemapped(const CString& fullName) const {
  const auto* node = nameRemaps.findNode(fullName);
  return node && node->value.newName != fullName;
}

CAudioParam* CAudioParamCollector::getParamRemapped(const CString& fullName) {
  // The names passed so far: an entry that leads back to one of them (itself included) would
  // never end the chain.
  CStructArray<CString, 32> passed;
  const CString* name = &fullName;
  for (;;) {
    const auto* node = nameRemaps.findNode(*name);
    if (!node) break;
    passed.add(*name);
    const CString& next = node->value.newName;
    if (passed.find(next) >= 0) {
      char line[1024];
      std::snprintf(line, sizeof line, "Parameter name remapping of '%s' comes back to '%s'; it ends there.",
                    reinterpret_cast<const char*>(fullName.convertToASCII().narrowData()),
                    reinterpret_cast<const char*>(next.convertToASCII().narrowData()));
      logLine(CString(line));
      name = &next;
      break;
    }
    name = &next;
  }
  return getParam(*name);
}

}  // namespace qen
