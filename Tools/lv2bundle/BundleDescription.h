#pragma once
// What the LV2 bundle's Turtle files say, read from one instance of the plug-in: the project's
// identity, the control ports of the host-automation list and the factory presets' values.
#include <string>
#include <vector>

#include "Formats/LV2/CAudioWrapperLV2Ports.h"
#include "Core/CErrorCode.h"

namespace qen::lv2bundle {

/// One factory preset: its name and the value of every control port it sets.
struct CPresetDescription {
  std::string name;
  std::vector<std::pair<std::string, double>> values;  ///< port symbol, port value
};

/// The whole description.
struct CBundleDescription {
  std::string uri;
  std::string name;
  std::string category;  ///< an LV2 plug-in class name ("UtilityPlugin"), may be empty
  std::string vendor;
  std::string vendorUrl;
  std::string vendorEmail;
  std::vector<CAudioWrapperLV2Ports::CControlInfo> controls;
  std::vector<CPresetDescription> presets;
};

/// Reads the description from a new instance made from the started application's shared
/// tree (the factory bank's programs are activated one by one on it). Fails when the instance
/// cannot be made or the project names no LV2 URI.
CErrorCode readBundleDescription(CBundleDescription& description);

/// The text of a CString as UTF-8.
std::string utf8Of(const CString& text);

}  // namespace qen::lv2bundle
