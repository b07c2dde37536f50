#pragma once
// The user's configuration folder, where the macOS build kept its Preferences.
#include <string>

namespace qen {

/// The user's configuration folder as a UTF-8 path with a trailing slash: $XDG_CONFIG_HOME
/// when it holds an absolute path, otherwise $HOME/.config; empty when neither is known.
/// The folder is not created.
std::string userConfigFolder();

}  // namespace qen
