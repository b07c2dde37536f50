#pragma once
// The attribute setters and event handlers that a class registers by name, shared by every
// object of its tag, and the creators registry row that pairs a tag's create function with them.
#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CFirstUseLoad.h"
#include "Core/CMap.h"
#include "Core/CString.h"

namespace qen {

class CObject;

/// Parameters of an event: name to typed value. The caller owns the map.
using CEventParams = CMap<CString, CAttribute>;

/// A class's setter of one attribute: applies the attribute's new value to the object.
using CAttributeSetter = CErrorCode (*)(CObject* object, CAttribute& attribute);
/// An event handler without and with the event's parameter map.
using CEventProc = CErrorCode (*)(CObject* object);
using CEventProcParams = CErrorCode (*)(CObject* object, CEventParams& params);

/// One registered event handler: exactly one of the two functions is set.
struct CEventHandler {
  CEventProc handler = nullptr;
  CEventProcParams handlerParams = nullptr;
  bool takesParams = false;

  /// Runs the handler on the object, passing the map when the handler takes one.
  CErrorCode call(CObject* object, CEventParams& params) const {
    return takesParams ? handlerParams(object, params) : handler(object);
  }
  /// Same kind and same function.
  bool operator==(const CEventHandler& other) const noexcept {
    return takesParams == other.takesParams &&
           (takesParams ? handlerParams == other.handlerParams : handler == other.handler);
  }
  bool operator!=(const CEventHandler& other) const noexcept { return !(*this == other); }
};

/// The handler tables of one creatable tag: the class's own entries and those of its bases
/// (a name registered by a derived class replaces the base's entry).
class CObjectHandlers : public CCheckedObject {
 public:
  void regAttr(const CString& name, CAttributeSetter setter) { setters[name] = setter; }
  void regEvent(const CString& name, CEventProc proc) {
    CEventHandler& entry = events[name];
    entry = CEventHandler{proc, nullptr, false};
  }
  void regEvent(const CString& name, CEventProcParams proc) {
    CEventHandler& entry = events[name];
    entry = CEventHandler{nullptr, proc, true};
  }

  CMap<CString, CAttributeSetter> setters;
  CMap<CString, CEventHandler> events;
};

/// The handler tables of a creatable tag that its class's registration fills when the first
/// object of the tag is made: a module whose editor never opens never runs the registrations of
/// the interface classes (nor pages in their code). Lives as long as the registry points at it.
struct CHandlersOnFirstUse {
  CObjectHandlers handlers;
  void (*registerHandlers)(CObjectHandlers& handlers) = nullptr;
  CFirstUseLoad registration;
};

/// A row of the creators registry: the create function and the handler tables, either filled
/// already (handlers) or filled at their first use (deferred, whose tables handlers then names).
struct CObjectCreator {
  CObject* (*create)() = nullptr;
  CObjectHandlers* handlers = nullptr;
  CHandlersOnFirstUse* deferred = nullptr;

  /// The tables for a new object of the tag, filled first when this is the first. Any thread.
  CObjectHandlers* getHandlers() const {
    if (deferred)
      deferred->registration.ensure([this] {
        if (deferred->registerHandlers) deferred->registerHandlers(deferred->handlers);
        return CErrorCode();
      });
    return handlers;
  }
};

}  // namespace qen
