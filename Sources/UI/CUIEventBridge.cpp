#include "UI/CUIEventBridge.h"

#include <cstdint>

#include "Core/CFPUState.h"
#include "Core/CLifeToken.h"
#include "Core/InitOrder.h"
#include "Platform/CMainLoop.h"

namespace qen {

__attribute__((init_priority(InitOrder::Subsystems))) CStaticKeptWhileHostHeld<CSyncObject> CUIEventBridge::ParamsSync;
__attribute__((init_priority(InitOrder::Subsystems)))
CStaticKeptWhileHostHeld<CMap<CUIEventBridge*, CUIEventBridge::CParamsTable>> CUIEventBridge::BridgeParams;
int CUIEventBridge::NextParamsIndex = 1;

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler) : handler(handler) {
  CSyncKeeper keeper(*ParamsSync);
  (*BridgeParams)[this];
}

CUIEventBridge::~CUIEventBridge() { disableBridge(); }

CErrorCode CUIEventBridge::bridgeEvent(const CEventParams& params) {
  CPtrKeeper<CEventParams*> copy(new CEventParams(params));
  CSyncKeeper keeper(*ParamsSync);
  auto entry = BridgeParams->find(this);
  if (entry == BridgeParams->end()) return {};
  const int number = drawNumber();
  entry.value()[number] = copy.detach();
  postNumber(number);
  return {};
}

int CUIEventBridge::drawNumber() noexcept {
  const int number = NextParamsIndex;
  // Wraps like a 32-bit register: after the largest number comes the smallest.
  NextParamsIndex = static_cast<int>(static_cast<std::uint32_t>(NextParamsIndex) + 1u);
  return number;
}

void CUIEventBridge::postNumber(int number) {
  // Posted under the lock, so the loop runs the posts in the order their numbers were given.
  CUIEventBridge* const bridge = this;
  CMainLoop::getMain().post([bridge, number] {
    CFPUState guard;
    if (auto err = handleEvent(bridge, number)) err->echoLines();
  });
}

bool CUIEventBridge::bridgeCall(CLifeToken* listener, int listenerId, const CEventHandler& call) {
  CSyncKeeper keeper(*ParamsSync);
  auto entry = BridgeParams->find(this);
  if (entry == BridgeParams->end()) return true;
  CPostedCall* slot = nullptr;
  for (CPostedCall& candidate : calls) {
    if (candidate.number != 0) continue;
    slot = &candidate;
    break;
  }
  if (!slot) return false;
  int number = drawNumber();
  if (number == 0) number = drawNumber();  // 0 marks a free slot
  listener->retain();
  *slot = CPostedCall{number, listener, listenerId, call};
  postNumber(number);
  return true;
}

CErrorCode CUIEventBridge::runCall(CPostedCall& call) {
  CErrorCode err;
  // Deleted objects cleared their token; one that lives under another id is not the listener.
  CObject* target = call.listener->get();
  if (target && target->getListenerId() == call.listenerId) {
    CEventParams none;
    err = call.handler.call(target, none);
  }
  call.listener->release();
  if (err) return QEN_ERR(std::move(err), handler->getFullName(), "");
  return {};
}

CErrorCode CUIEventBridge::handleEvent(CUIEventBridge* bridge, int number) {
  CPtrKeeper<CEventParams*> params;
  CPostedCall call;
  {
    // The bridge may be gone: it is only used as a key until it is found registered.
    CSyncKeeper keeper(*ParamsSync);
    auto entry = BridgeParams->find(bridge);
    if (entry == BridgeParams->end()) return {};
    for (CPostedCall& slot : bridge->calls) {
      if (number == 0 || slot.number != number) continue;
      call = slot;
      slot = CPostedCall{};
      break;
    }
    if (call.number == 0) {
      auto post = entry.value().find(number);
      if (post == entry.value().end()) return {};
      params = post.value().detach();
      entry.value().erase(number);
    }
  }
  if (call.number != 0) {
    if (auto err = bridge->runCall(call)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (auto err = bridge->handler->processBridgeEvent(*params.get()))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CUIEventBridge::disableBridge() {
  CParamsTable dropped;
  CPostedCall droppedCalls[CallSlots];
  {
    CSyncKeeper keeper(*ParamsSync);
    auto entry = BridgeParams->find(this);
    if (entry == BridgeParams->end()) return;
    dropped = std::move(entry.value());
    BridgeParams->erase(this);
    for (int i = 0; i < CallSlots; ++i) {
      droppedCalls[i] = calls[i];
      calls[i] = CPostedCall{};
    }
  }
  // The maps and tokens are freed outside the lock: their destruction needs nobody else's table.
  for (CPostedCall& call : droppedCalls)
    if (call.number != 0) call.listener->release();
}

}  // namespace qen
