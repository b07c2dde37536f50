/*
 * Gathers the LV2 bundle's description from the started application. The "project" object of the
 * shared tree gives the identity strings. A fresh LV2 instance of the plug-in gives the control
 * ports, and then, program by program, the preset values. utf8Of turns each framework string into
 * the std::string form the Turtle writers use.
 */
#include "lv2bundle/BundleDescription.h"

#include <memory>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Formats/LV2/CAudioWrapperLV2.h"
#include "Core/CBuffer.h"
#include "Core/CObject.h"

namespace qen::lv2bundle {

std::string utf8Of(const CString& text) {
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  // The result stops at the first zero byte of the converted text; a buffer with no data gives an
  // empty string.
  return bytes.getData() ? std::string(reinterpret_cast<const char*>(bytes.getData())) : std::string();
}

CErrorCode readBundleDescription(CBundleDescription& description) {
  const CObject* shared = CObject::SharedObject.get();
  const CObject* project = shared ? shared->findObject("shared::project") : nullptr;
  if (!project) return QEN_ERR({}, getFullName(), "The shared tree holds no \"project\".");
  description.uri = utf8Of(project->getStringAttribute("plugin-uri-lv2"));
  if (description.uri.empty()) return QEN_ERR({}, getFullName(), "The project names no \"plugin-uri-lv2\".");
  // Only the URI is required; the other attributes may come back empty and are kept as they are.
  description.name = utf8Of(project->getStringAttribute("app-name"));
  description.category = utf8Of(project->getStringAttribute("plugin-category-lv2"));
  description.vendor = utf8Of(project->getStringAttribute("app-vendor"));
  description.vendorUrl = utf8Of(project->getStringAttribute("app-vendor-url"));
  description.vendorEmail = utf8Of(project->getStringAttribute("app-vendor-email"));

  // The unique_ptr frees the instance on every return, the error returns included.
  std::unique_ptr<CAudioWrapperLV2> instance(new CAudioWrapperLV2(48000.0, nullptr));
  if (CErrorCode err = instance->initialise()) return QEN_ERR(std::move(err), getFullName(), "");
  CAudioExtParamList* list = instance->getExtParamList();
  const int count = list ? list->getCount() : 0;
  for (int i = 0; i < count; ++i) description.controls.push_back(CAudioWrapperLV2Ports::describe(*(*list)[i]));

  CAudioParamRegistry* registry = instance->getMasterRegistry();
  const int programs = registry ? registry->getProgramCount() : 0;
  for (int p = 0; p < programs; ++p) {
    // Activating program p changes the instance's parameters, so the port values read below are
    // that program's.
    registry->setCurrentProgram(p, nullptr);
    CString id, name;
    // Only the name part of the program's name is kept.
    CAudioParamRegistry::separateIdAndName(registry->getProgramName(p), id, name);
    CPresetDescription preset;
    preset.name = utf8Of(name);
    // Entry i of controls matches entry i of the list, since controls was filled from the list in
    // the same order.
    for (int i = 0; i < count; ++i) {
      // Presets never carry the host's bypass switch.
      if (description.controls[i].isEnable) continue;
      preset.values.emplace_back(utf8Of(description.controls[i].symbol),
                                 CAudioWrapperLV2Ports::currentPortValue(*(*list)[i]));
    }
    description.presets.push_back(std::move(preset));
  }
  return {};
}

}  // namespace qen::lv2bundle
