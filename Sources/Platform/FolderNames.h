#pragma once
// The names a folder holds, read in one pass.
#include <string>
#include <vector>

namespace qen {

/// What reading a folder's names found.
enum class FolderNamesResult {
  Listed,      ///< the folder was read; the names are complete
  Missing,     ///< there is no folder at the path (nothing, or something else than a folder)
  Unreadable,  ///< the folder may exist but cannot be read (permissions, resources)
};

/// Reads the names of the entries of folder path into names, sorted bytewise, leaving out
/// every name that begins with "." (so "." and ".." too). names is emptied first. Costs one
/// open, as few reads as the entries need and one close. Any thread.
FolderNamesResult readFolderNames(const char* path, std::vector<std::string>& names);

/// Whether the sorted names hold name.
bool hasFolderName(const std::vector<std::string>& names, const std::string& name);

}  // namespace qen
