#pragma once
// Stable small integer ids for profiled names, kept in a text file that several programs may
// read and extend under a file lock. A development facility: nothing in the plug-in opens it.
#include <cstdint>

#include "Core/CErrorCode.h"
#include "Core/CFileReader.h"
#include "Core/CMap.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"

namespace qen {

/// The names and ids of the list file: one line per name, the id in decimal, ";" and the name,
/// UTF-8, in name order. Used by one thread; programs sharing the file are serialised by its lock.
class CProfilerList {
 public:
  /// Path of the list file; empty (the default) means there is no list: load gives an empty
  /// list and store writes nothing.
  static CString ListFileName;
  /// The file name of the list in the user's configuration folder.
  static constexpr char const* ListFileTitle = "profiler.lst";
  /// The list file in the user's configuration folder ($XDG_CONFIG_HOME, default ~/.config);
  /// empty when that folder is unknown. Assign it to ListFileName to use it.
  static CString getUserListFileName();

  CProfilerList() = default;
  CProfilerList(const CProfilerList&) = delete;
  CProfilerList& operator=(const CProfilerList&) = delete;

  /// Reads the list file (created when missing), waiting for its lock as timeoutMs says (0: one
  /// try, negative: without limit, positive: that many milliseconds). With a time-out of 0 or
  /// more the file stays open and locked for store; with a negative one it is closed again.
  CErrorCode load(int timeoutMs);
  /// Writes the list file: over the file kept open by load (its lock released at the end), or
  /// rewritten by name.
  CErrorCode store();
  /// The id of name; a new name gets the largest id plus 1 (the lowest free id 0 or above when
  /// the largest is the largest int).
  int getId(CString const& name);

  /// The largest id in the list; -1 when it is empty.
  int getMaximumId() const noexcept { return maximumId; }
  /// The number of names.
  int getCount() const noexcept { return idsByName.count; }
  /// The name of id, or null.
  CString const* getName(int id) const;

 private:
  void enter(CString const& name, int id);
  // The lowest id 0 or above that no name has.
  int lowestFreeId() const;

  std::int32_t maximumId = -1;
  CPtrKeeper<CFileReader*> file;
  CMap<int, CString const*> namesById;
  CMap<CString, int> idsByName;
};

}  // namespace qen
