// Lock scopes of parameters and the delivery of host updates after the lock is released.
#include "Audio/CAudioParamSync.h"

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParam.h"

namespace qen {

void CAudioParamSync::assign(CAudioParam* bound, CAudioParamSync* outerSync) noexcept {
  param = bound;
  if (outerSync) {
    outer = outerSync->outer ? outerSync->outer : outerSync;
    return;
  }
  outer = nullptr;
  if (param) {
    param->mutex.acquirePolling();
    locked = true;
  }
}

bool CAudioParamSync::tryAssign(CAudioParam* bound) noexcept {
  if (!bound || !bound->mutex.tryAcquire()) return false;
  param = bound;
  outer = nullptr;
  locked = true;
  return true;
}

CAudioParamSync::~CAudioParamSync() {
  if (outer) return;  // a joined scope queues nothing of its own
  if (locked) param->mutex.release();
  // The host is called only once no parameter lock of this scope is held.
  for (int i = 0; i < automationItems.getItemCount(); ++i) {
    const CAutomationItem& item = automationItems[i];
    item.bridge->setAutomationValue(item.index, item.value);
  }
}

CAudioParamStorage& CAudioParamSync::getStorage() const noexcept { return param->values; }

void CAudioParamSync::addAutomationItem(CAudioExtParamHostBridge* bridge, int index, double value) {
  CArray<CAutomationItem, 32>& items = getRoot()->automationItems;
  for (int i = items.getItemCount() - 1; i >= 0; --i) {
    if (items[i].bridge == bridge && items[i].index == index) {
      items[i].value = value;
      return;
    }
  }
  items.add(CAutomationItem{bridge, std::int32_t(index), value});
}

void CAudioParamSync::passAutomationItems(CAudioParamSync& root) {
  CAudioParamSync* const target = root.getRoot();
  if (target == this) return;
  for (int i = 0; i < automationItems.getItemCount(); ++i) {
    const CAutomationItem& item = automationItems[i];
    target->addAutomationItem(item.bridge, item.index, item.value);
  }
  automationItems.clear();
}

}  // namespace qen
