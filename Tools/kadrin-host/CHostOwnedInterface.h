#pragma once
// The FUnknown part of the small objects a host owns and lends to a plug-in for one call (the
// parameter changes, their queues, the event lists).
#include "pluginterfaces/base/funknown.h"

namespace qen {

/// Implements FUnknown for a host-owned object of interface I: queryInterface answers FUnknown
/// and I; the reference count is nominal, so a plug-in's addRef/release never deletes the
/// object, whose owner decides its life. Any thread.
template <class I>
class CHostOwnedInterface : public I {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override {
    QUERY_INTERFACE(iid, object, Steinberg::FUnknown::iid, I)
    QUERY_INTERFACE(iid, object, I::iid, I)
    *object = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 protected:
  CHostOwnedInterface() = default;
  virtual ~CHostOwnedInterface() = default;
};

}  // namespace qen
