#pragma once
// What a settings store knows of the folders it reads its items from.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/CString.h"

namespace qen {

/// The names each of a store's read folders held when the store last looked, so that the first
/// reads of a burst of keys (a module's start, an editor's opening) open only the files that are
/// there instead of trying every folder in turn. A folder is read on the first question about
/// it; a missing one costs one failed open. What was read is used for MaxAge only: a file that
/// another process adds in the meantime is a write at the same moment, whose order was never
/// fixed, and one added before a later question is found as before. A folder that cannot be
/// read is not remembered: every question about it answers "try the file". Not thread-safe:
/// the store asks under its lock.
class CAppDataFolders {
 public:
  /// How long, in nanoseconds of the monotonic clock, a folder's names are used.
  static constexpr std::uint64_t MaxAge = 2000000000;

  /// False only when folder (absolute, ending in "/") had no entry named name when it was
  /// read; reads the folder's names when it is first asked about and when they are older than
  /// MaxAge at now (monotonic nanoseconds).
  bool mayHold(CString const& folder, CString const& name, std::uint64_t now);
  /// The store has just written the file name into folder: a folder already read holds it
  /// from now on; one that was missing is read again on the next question.
  void noteWritten(CString const& folder, CString const& name);
  /// Drops everything known, so the next questions read the folders again.
  void forget() noexcept;

 private:
  struct CFolder {
    CString asked;  // the folder as a store names it
    std::string path;
    std::uint64_t readAt = 0;
    bool exists = false;
    std::vector<std::string> names;
  };
  static std::string systemPath(CString const& path);
  CFolder* find(std::string const& path) noexcept;
  // The folder known under folder; path is set to its system path when that had to be made.
  CFolder* find(CString const& folder, std::string& path);

  std::vector<CFolder> folders;
};

}  // namespace qen
