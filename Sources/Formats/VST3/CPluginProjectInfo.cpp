/*
 * Fills the factory and class records from the project's shared description. readShared finds the
 * object in the shared tree, and read converts the class identifier first. Each attribute then
 * goes into its fixed-size field through copyField.
 */
#include "Formats/VST3/CPluginProjectInfo.h"

#include <cstring>

#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

using namespace Steinberg;

namespace qen {

bool CPluginProjectInfo::readShared() {
  const CObject* shared = CObject::SharedObject.get();
  if (!shared) return false;
  const CObject* project = shared->findObject("shared::project");
  return project && read(*project);
}

bool CPluginProjectInfo::read(const CObject& project) {
  // Both records are zeroed before anything else. Fields not set below stay zero, and a failing
  // identifier leaves no earlier values behind.
  factory = PFactoryInfo();
  plugin = PClassInfo2();
  if (!CSystem::convertStringToUUID(project.getStringAttribute("plugin-uuid"), reinterpret_cast<unsigned char*>(plugin.cid)))
    return false;

  copyField(factory.vendor, PFactoryInfo::kNameSize, project.getStringAttribute("app-vendor"));
  copyField(factory.url, PFactoryInfo::kURLSize, project.getStringAttribute("app-vendor-url"));
  copyField(factory.email, PFactoryInfo::kEmailSize, project.getStringAttribute("app-vendor-email"));
  factory.flags = PFactoryInfo::kUnicode;

  plugin.cardinality = PClassInfo::kManyInstances;
  copyField(plugin.category, PClassInfo::kCategorySize, CString(kVstAudioEffectClass));
  copyField(plugin.name, PClassInfo::kNameSize, project.getStringAttribute("app-name"));
  plugin.classFlags = 0;
  copyField(plugin.subCategories, PClassInfo2::kSubCategoriesSize, project.getStringAttribute("plugin-category-vst3"));
  copyField(plugin.version, PClassInfo2::kVersionSize, project.getStringAttribute("app-version"));
  copyField(plugin.sdkVersion, PClassInfo2::kVersionSize, CString(SdkVersion));
  return true;
}

void CPluginProjectInfo::copyField(char8* field, int size, const CString& value) noexcept {
  if (size < 1) return;
  std::memset(field, 0, std::size_t(size));
  // Clamped to size - 1 so the closing zero survives: size 4 and "Hello" give "Hel" and a
  // terminator.
  const int length = value.getLength() < size - 1 ? value.getLength() : size - 1;
  // The low 8 bits of each code point: what CString::convertToASCII gives, without a copy.
  for (int i = 0; i < length; ++i) field[i] = static_cast<char8>(value[i] & 0xFF);
}

}  // namespace qen
