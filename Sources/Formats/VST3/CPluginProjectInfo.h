#pragma once
// What the plug-in factory tells hosts about the plug-in, taken from the "project" object of
// the shared mark-up: the vendor record and the record of the one class.
#include "pluginterfaces/base/ipluginbase.h"

namespace qen {

class CObject;
class CString;

/// The factory's vendor record and the plug-in's class record. Filled from "project":
/// vendor, web address and e-mail from "app-vendor", "app-vendor-url" and "app-vendor-email"
/// (flags: Unicode); the class identifier from "plugin-uuid" (its bytes in text order), name
/// "app-name", sub-categories "plugin-category-vst3", version "app-version", category
/// "Audio Module Class", any number of instances, no class flags, no class vendor, SDK
/// version "VST 3.5.1". A missing attribute gives an empty text.
class CPluginProjectInfo {
 public:
  /// The SDK version the class record names.
  static constexpr const char* SdkVersion = "VST 3.5.1";

  /// Both records zeroed.
  CPluginProjectInfo() noexcept = default;

  /// Fills both records from the shared tree's "project" object. False, leaving the records
  /// unspecified, when there is no shared tree or no "project", or when "plugin-uuid" is not
  /// a class identifier (CSystem::convertStringToUUID).
  bool readShared();
  /// Fills both records from project; false as for readShared.
  bool read(const CObject& project);

  /// Copies value into a text field of size bytes: at most size - 1 characters, always
  /// terminated, the rest zero; code points above 255 keep their low 8 bits, as
  /// CString::convertToASCII gives them. A size below 1 writes nothing.
  static void copyField(Steinberg::char8* field, int size, const CString& value) noexcept;

  Steinberg::PFactoryInfo factory;
  Steinberg::PClassInfo2 plugin;
};

}  // namespace qen
