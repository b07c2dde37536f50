#pragma once
// The paths of the plug-in files and folders the user names, as the host's loaders open them.
#include <string>

#include "Core/CErrorCode.h"
#include "Core/CString.h"

namespace qen {

/// Where a named plug-in file or folder is looked for: in the working folder, never on a
/// loader's search path.
class CHostPath {
 public:
  /// The plug-in forms the host loads.
  enum class Form { VST3, LV2, CLAP };

  /// The UTF-8 path of what named names: an absolute path as it is, any other (a bare name
  /// too) taken in the working folder, so that no loader searches its own paths for it (the
  /// dynamic linker searches the library path for a name without "/"), without the slashes
  /// that end it, so a file named "Kadrin.clap/" is that file. Empty stays empty.
  static std::string inWorkingFolder(const CString& named);

  /// The form of what named names (as inWorkingFolder finds it): an LV2 bundle folder (holding
  /// manifest.ttl), a CLAP file (*.clap), or a VST3 bundle folder (*.vst3, or holding
  /// Contents). Fails, naming named as typed, when nothing of that name exists, when it cannot
  /// be reached, and when it is none of the three.
  static CErrorCode formOf(const CString& named, Form& form);
};

}  // namespace qen
