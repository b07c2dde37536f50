// Modules that fail to load in one way each, chosen by a definition:
//   BROKEN_NO_ENTRY       exports no ModuleEntry
//   BROKEN_ENTRY_REFUSES  ModuleEntry returns false
//   BROKEN_NO_FACTORY     GetPluginFactory returns null
//   BROKEN_EXIT_FAILS     loads, but ModuleExit returns false
// BrokenModuleExitCount counts ModuleExit calls in the host's environment ("BROKEN_EXITS").
#include <cstdio>
#include <cstdlib>

#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

namespace {

// The host can tell whether ModuleExit ran although the module is gone: each call adds one
// to the environment variable BROKEN_EXITS.
void countExit() {
  const char* const old = std::getenv("BROKEN_EXITS");
  char text[16];
  std::snprintf(text, sizeof(text), "%d", (old ? std::atoi(old) : 0) + 1);
  setenv("BROKEN_EXITS", text, 1);
}

class CEmptyFactory final : public IPluginFactory {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
    QUERY_INTERFACE(iid, object, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE(iid, object, IPluginFactory::iid, IPluginFactory)
    *object = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override { return kResultFalse; }
  int32 PLUGIN_API countClasses() override { return 0; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override { return kInvalidArgument; }
  tresult PLUGIN_API createInstance(FIDString classId, FIDString interfaceId, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
};

CEmptyFactory EmptyFactory;

}  // namespace

extern "C" {

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() {
#if defined(BROKEN_NO_FACTORY)
  return nullptr;
#else
  return &EmptyFactory;
#endif
}

#if !defined(BROKEN_NO_ENTRY)
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) {
#if defined(BROKEN_ENTRY_REFUSES)
  return false;
#else
  return true;
#endif
}
#endif

SMTG_EXPORT_SYMBOL bool ModuleExit() {
  countExit();
#if defined(BROKEN_EXIT_FAILS)
  return false;
#else
  return true;
#endif
}

}  // extern "C"
