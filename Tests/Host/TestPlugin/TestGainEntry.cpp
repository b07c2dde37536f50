// The test plug-in module's factory and entry points. ModuleEntry checks that the host passes
// the module's own handle; ModuleExit succeeds only when the host released the factory and
// every object created from it.
#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "CTestGainController.h"
#include "CTestGainProcessor.h"
#include "TestGainIds.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vsttypes.h"

using namespace Steinberg;

namespace qen::test {
namespace {

// Index 0 is the processor and any other index is the controller. Callers check the range before
// calling.
PClassInfo2 classInfo(int32 index) {
  if (index == 0)
    return PClassInfo2(TestGainProcessorId.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                       TestGainProcessorName, 0, "Fx", TestGainVendor, "1.0.0", kVstVersionString);
  return PClassInfo2(TestGainControllerId.toTUID(), PClassInfo::kManyInstances, kVstComponentControllerClass,
                     TestGainControllerName, 0, "", TestGainVendor, "1.0.0", kVstVersionString);
}

class CTestGainFactory;
// The one live factory, or null when none exists. Final release clears it, and ModuleExit requires
// it to be null.
CTestGainFactory* Factory = nullptr;
// Set by a successful ModuleEntry and cleared by every ModuleExit. A second entry without an exit
// in between is refused.
bool Entered = false;

class CTestGainFactory final : public IPluginFactory2 {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
    QUERY_INTERFACE(iid, object, FUnknown::iid, IPluginFactory2)
    QUERY_INTERFACE(iid, object, IPluginFactory::iid, IPluginFactory2)
    QUERY_INTERFACE(iid, object, IPluginFactory2::iid, IPluginFactory2)
    *object = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++references; }
  uint32 PLUGIN_API release() override {
    // Clearing Factory before deleting lets GetPluginFactory make a new factory and lets
    // ModuleExit see the release.
    const uint32 left = --references;
    if (left == 0) {
      Factory = nullptr;
      delete this;
    }
    return left;
  }

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    if (!info) return kInvalidArgument;
    *info = PFactoryInfo(TestGainVendor, "", "", PFactoryInfo::kNoFlags);
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return 2; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    // Indexes outside 0..1 and a null info pointer answer kInvalidArgument.
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2 full = classInfo(index);
    *info = PClassInfo(full.cid, full.cardinality, full.category, full.name);
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classInfo(index);
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(FIDString classId, FIDString interfaceId, void** object) override {
    *object = nullptr;
    FUnknown* made = nullptr;
    // The casts pick one path to FUnknown through the classes' multiple bases.
    if (FUnknownPrivate::iidEqual(classId, TestGainProcessorId.toTUID()))
      made = static_cast<Vst::IAudioProcessor*>(new CTestGainProcessor);
    else if (FUnknownPrivate::iidEqual(classId, TestGainControllerId.toTUID()))
      made = static_cast<Vst::IEditController*>(new CTestGainController);
    if (!made) return kNoInterface;
    // queryInterface adds a reference on success, and release drops the creation reference. The
    // caller then holds the only reference, and on failure the new object is destroyed.
    const tresult result = made->queryInterface(interfaceId, object);
    made->release();
    return result;
  }

 private:
  // Starts at 1 for the reference handed out by GetPluginFactory.
  std::atomic<uint32> references{1};
};

}  // namespace
}  // namespace qen::test

extern "C" {

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() {
  using namespace qen::test;
  // Later calls return the same factory with one more reference, each of which the host must
  // release.
  if (Factory)
    Factory->addRef();
  else
    Factory = new CTestGainFactory;
  return Factory;
}

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* handle) {
  using namespace qen::test;
  // Refuses a second entry, a null handle, and a handle whose ModuleEntry symbol is not this
  // function, which means the handle of some other library.
  if (Entered || !handle || dlsym(handle, "ModuleEntry") != reinterpret_cast<void*>(&ModuleEntry)) return false;
  Entered = true;
  return true;
}

SMTG_EXPORT_SYMBOL bool ModuleExit() {
  using namespace qen::test;
  // A clean exit needs an earlier entry, a released factory, and no live processor or controller.
  const bool clean = Entered && !Factory && CTestGainProcessor::LiveCount == 0 && CTestGainController::LiveCount == 0;
  // Cleared even on an unclean exit, so a later load can enter again.
  Entered = false;
  return clean;
}

}  // extern "C"
