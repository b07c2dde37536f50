#pragma once
// The paths of the plug-in files and folders the user names, as the host's loaders open them.
#include <string>

#include "Core/CString.h"

namespace qen {

/// Where a named plug-in file or folder is looked for: in the working folder, never on a
/// loader's search path.
class CHostPath {
 public:
  /// The UTF-8 path of what named names: an absolute path as it is, any other (a bare name
  /// too) taken in the working folder, so that no loader searches its own paths for it (the
  /// dynamic linker searches the library path for a name without "/"). Empty stays empty.
  static std::string inWorkingFolder(const CString& named);
};

}  // namespace qen
