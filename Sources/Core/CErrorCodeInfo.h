#pragma once
// The record behind a failed operation: text lines that read like a stack trace with
// messages. A message line is always followed by the location line of the code that made it;
// every level that passes the error up adds its own location line.
#include "Core/CStructArray.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"

namespace qen {

/// One error record. Owned by exactly one CErrorCode at a time; comes from the block pool.
class CErrorCodeInfo : public CCheckedObject {
 public:
  /// Longest log line echoLines writes, in bytes; longer lines are cut (the stored line is not).
  static constexpr int MaxLogLineBytes = 1023;

  /// Writes each line, first to last, as one log line (CConsole::writeToLog): 8-bit text,
  /// code points above 255 cut to their low 8 bits, at most MaxLogLineBytes bytes.
  void echoLines() const;
  /// Writes an empty line and then each line as UTF-8 to standard output.
  void printLines() const;
  /// All lines, each followed by a line feed.
  CString getLines() const;

  /// The lines in the order they were added; never empty once createErrorCode returned it.
  CStructArray<CString, 32> lines;
};

}  // namespace qen
