// The functions the module exports, and nothing else: to VST3 hosts the plug-in factory and the
// entry and exit calls of Linux and macOS hosts, to LV2 hosts the plug-in's descriptor, to CLAP
// hosts the entry. The one module serves every form: the LV2 bundle and Kadrin.clap hold copies
// of it. The application has started
// before any of them is called (CStaticInit); none of them opens a floating-point guard.
#include "Formats/CLAP/CAudioWrapperCLAP.h"
#include "Formats/LV2/CAudioWrapperLV2.h"
#include "Formats/LV2/CAudioWrapperLV2Editor.h"
#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Formats/VST3/CPluginFactory.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace {

// The function the factory makes the plug-in's instances with.
constexpr qen::CPluginFactory::CreateFunction CreatePlugin = &qen::CAudioWrapperVST3::createInstance;

// The application has started at load (CStaticInit) and stays until unload: nothing to do.
bool clapInit(const char*) { return true; }
void clapDeinit() {}

}  // namespace

extern "C" {

/// The module's plug-in factory with one more reference for the caller, made from the shared
/// tree's "project" object on the first call after none existed; null when start-up left no
/// shared tree or the project's "plugin-uuid" is no class identifier.
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
  return qen::CPluginFactory::getProjectFactory(CreatePlugin);
}

/// What Linux hosts call after loading the module, with its handle: nothing to do, true.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return true; }

/// What Linux hosts call before unloading the module: nothing to do, true.
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }

/// What macOS hosts call after loading the bundle, with its reference: nothing to do, true.
SMTG_EXPORT_SYMBOL bool bundleEntry(void*) { return true; }

/// What macOS hosts call before unloading the bundle: nothing to do, true.
SMTG_EXPORT_SYMBOL bool bundleExit() { return true; }

/// What LV2 hosts call for the plug-ins of the module: the one descriptor at index 0 (its URI
/// from the project's "plugin-uri-lv2"), null for any other index or when start-up left no
/// shared tree.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return qen::CAudioWrapperLV2::getDescriptor(index);
}

/// What LV2 hosts call for the UIs of the module: the editor's X11 UI at index 0 (its URI the
/// plug-in's followed by "#ui"), null for any other index or when start-up left no shared tree.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return qen::CAudioWrapperLV2Editor::getDescriptor(index);
}

/// What CLAP hosts read after loading the module (declared exported by the CLAP headers): its
/// plug-in factory serves the one plug-in (its id the project's "bundle-id").
const clap_plugin_entry_t clap_entry{CLAP_VERSION_INIT, &clapInit, &clapDeinit,
                                     &qen::CAudioWrapperCLAP::getFactory};

}  // extern "C"
