#pragma once
// The Turtle texts of the LV2 bundle: the manifest, the plug-in's description and its presets.
#include <string>

#include "lv2bundle/BundleDescription.h"

namespace qen::lv2bundle {

/// The file names the bundle's texts are written under.
constexpr const char* ManifestFile = "manifest.ttl";
constexpr const char* PluginFile = "plugin.ttl";
constexpr const char* PresetsFile = "presets.ttl";

/// manifest.ttl: the plug-in with its binary binaryName and description, and each preset.
std::string manifestText(const CBundleDescription& description, const std::string& binaryName);
/// The plug-in's description: its class, name, licence, version, maker, features, options,
/// state and ports.
std::string pluginText(const CBundleDescription& description);
/// The factory presets with their port values.
std::string presetsText(const CBundleDescription& description);

/// The URI of preset index of the description (from its name, unique in the bundle).
std::string presetUri(const CBundleDescription& description, int index);
/// A number as a Turtle literal that reads back as the same float.
std::string numberLiteral(double value);
/// text as a Turtle string literal, quoted and escaped.
std::string stringLiteral(const std::string& text);

}  // namespace qen::lv2bundle
