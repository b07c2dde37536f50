#include "UI/CUIEventBridge.h"

#include <cstdint>

#include "Core/CFPUState.h"
#include "Core/InitOrder.h"
#include "Platform/CMainLoop.h"

namespace qen {

__attribute__((init_priority(InitOrder::Subsystems))) CSyncObject CUIEventBridge::ParamsSync;
__attribute__((init_priority(InitOrder::Subsystems)))
CMap<CUIEventBridge*, CUIEventBridge::CParamsTable> CUIEventBridge::BridgeParams;
int CUIEventBridge::NextParamsIndex = 1;

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler) : handler(handler) {
  CSyncKeeper keeper(ParamsSync);
  BridgeParams[this];
}

CUIEventBridge::~CUIEventBridge() { disableBridge(); }

CErrorCode CUIEventBridge::bridgeEvent(const CEventParams& params) {
  CPtrKeeper<CEventParams*> copy(new CEventParams(params));
  CSyncKeeper keeper(ParamsSync);
  auto entry = BridgeParams.find(this);
  if (entry == BridgeParams.end()) return {};
  const int number = NextParamsIndex;
  // Wraps like a 32-bit register: after the largest number comes the smallest.
  NextParamsIndex = static_cast<int>(static_cast<std::uint32_t>(NextParamsIndex) + 1u);
  entry.value()[number] = copy.detach();
  // Posted under the lock, so the loop runs the posts in the order their numbers were given.
  CUIEventBridge* const bridge = this;
  CMainLoop::getMain().post([bridge, number] {
    CFPUState guard;
    if (auto err = handleEvent(bridge, number)) err->echoLines();
  });
  return {};
}

CErrorCode CUIEventBridge::handleEvent(CUIEventBridge* bridge, int number) {
  CPtrKeeper<CEventParams*> params;
  {
    // The bridge may be gone: it is only used as a key until it is found registered.
    CSyncKeeper keeper(ParamsSync);
    auto entry = BridgeParams.find(bridge);
    if (entry == BridgeParams.end()) return {};
    auto post = entry.value().find(number);
    if (post == entry.value().end()) return {};
    params = post.value().detach();
    entry.value().erase(number);
  }
  if (auto err = bridge->handler->processBridgeEvent(*params.get()))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CUIEventBridge::disableBridge() {
  CParamsTable dropped;
  {
    CSyncKeeper keeper(ParamsSync);
    auto entry = BridgeParams.find(this);
    if (entry == BridgeParams.end()) return;
    dropped = std::move(entry.value());
    BridgeParams.erase(this);
  }
  // The maps are freed outside the lock: their destruction needs nobody else's table.
}

}  // namespace qen
