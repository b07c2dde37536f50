// The COM glue of the tests' component handlers: a handler of the test's own lifetime that answers
// only as IComponentHandler.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace qen::test {

class CTestComponentHandler : public Steinberg::Vst::IComponentHandler {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      *object = static_cast<IComponentHandler*>(this);
      return Steinberg::kResultOk;
    }
    *object = nullptr;
    return Steinberg::kNoInterface;
  }
  // Owned by the test, not counted.
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

}  // namespace qen::test
