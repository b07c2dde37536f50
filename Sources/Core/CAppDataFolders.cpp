#include "Core/CAppDataFolders.h"

#include <algorithm>

#include "Core/CBuffer.h"
#include "Platform/FolderNames.h"

namespace qen {

std::string CAppDataFolders::systemPath(CString const& path) {
  // The bytes a file reader opens: backslashes count as slashes.
  CString name = path;
  if (name.findChar('\\') >= 0) name.replace("\\", "/");
  CByteBuffer utf8;
  name.convertToUTF8(utf8);
  return std::string(reinterpret_cast<const char*>(utf8.getData()));
}

CAppDataFolders::CFolder* CAppDataFolders::find(std::string const& path) noexcept {
  for (CFolder& folder : folders)
    if (folder.path == path) return &folder;
  return nullptr;
}

CAppDataFolders::CFolder* CAppDataFolders::find(CString const& folder, std::string& path) {
  // A store asks about the same few folders under the same names: those are known without
  // making their system paths again.
  for (CFolder& known : folders)
    if (known.asked == folder) return &known;
  path = systemPath(folder);
  return find(path);
}

bool CAppDataFolders::mayHold(CString const& folder, CString const& name, std::uint64_t now) {
  std::string path;
  CFolder* known = find(folder, path);
  if (known && now - known->readAt > MaxAge) {
    path = std::move(known->path);
    folders.erase(folders.begin() + (known - folders.data()));
    known = nullptr;
  }
  if (!known) {
    CFolder read;
    read.asked = folder;
    read.path = path;
    read.readAt = now;
    switch (readFolderNames(path.c_str(), read.names)) {
      case FolderNamesResult::Listed:
        read.exists = true;
        break;
      case FolderNamesResult::Missing:
        break;
      case FolderNamesResult::Unreadable:
        return true;  // its files may still open
    }
    folders.push_back(std::move(read));
    known = &folders.back();
  }
  return known->exists && hasFolderName(known->names, systemPath(name));
}

void CAppDataFolders::noteWritten(CString const& folder, CString const& name) {
  std::string path;
  CFolder* known = find(folder, path);
  if (!known) return;
  if (!known->exists) {
    // Just made: others may have put files in it at the same time, so it is read again.
    folders.erase(folders.begin() + (known - folders.data()));
    return;
  }
  const std::string file = systemPath(name);
  auto at = std::lower_bound(known->names.begin(), known->names.end(), file);
  if (at == known->names.end() || *at != file) known->names.insert(at, file);
}

void CAppDataFolders::forget() noexcept { folders.clear(); }

}  // namespace qen
