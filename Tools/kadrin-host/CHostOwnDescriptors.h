#pragma once
// The descriptors of the host's own process that its file options may name (/dev/stdout,
// /dev/fd/N), taken before any plug-in is loaded.
#include "Core/CErrorCode.h"
#include "Core/CString.h"

namespace qen {

/// What the process's standard descriptors were when the host started, and whether a path that
/// names a descriptor of the process (CReplaceFileWriter::descriptorNamedBy) still names what
/// the host was given. A plug-in that opens a descriptor gets the lowest free number: without
/// this, /dev/stdout with a closed standard output would lead into the plug-in's descriptor,
/// and so would every message printed to it. One thread.
class CHostOwnDescriptors {
 public:
  /// Holds each closed standard descriptor (input, output, error) on /dev/null, so that no
  /// descriptor opened later gets its number and what is printed to it goes nowhere, and
  /// remembers which were closed. Call it before anything is loaded; calling it again changes
  /// nothing.
  void takeStandard() noexcept;

  /// Fails, naming path as typed, when path names a descriptor of the process that is not open
  /// ("descriptor 7 is not open") or a standard one that was closed when takeStandard held it
  /// ("standard output is closed"); any other path passes. Call it before anything is loaded:
  /// later the number of a closed descriptor may be one that a plug-in opened.
  CErrorCode checkNamed(const CString& path) const;

 private:
  static constexpr int StandardCount = 3;
  bool closed[StandardCount] = {};
  bool taken = false;
};

}  // namespace qen
