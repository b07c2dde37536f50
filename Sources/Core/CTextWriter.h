#pragma once
// Writes a text file line by line as UTF-8 through a buffered stream.
#include "Core/COutputBufStream.h"
#include "Core/CErrorCode.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"

namespace qen {

class CFileBase;

/// Text file writer: every line is followed by the line separator, a single line feed.
/// Written from open to close; close cuts off whatever an older, longer content left behind.
/// One thread.
class CTextWriter {
 public:
  /// Size of the blocks handed to the file.
  static constexpr int BlockSize = 16384;

  /// A writer with no file open.
  CTextWriter();
  /// Flushes what is still buffered; an error goes to the log. The file is closed.
  ~CTextWriter();
  CTextWriter(const CTextWriter&) = delete;
  CTextWriter& operator=(const CTextWriter&) = delete;

  /// Opens fileName for rewriting (created when missing, emptied when present).
  CErrorCode open(CString const& fileName);
  /// Closes the file open so far and continues on the open, writable file of other, which is
  /// left closed; its lock moves along, and writing starts at offset 0.
  CErrorCode open(CFileBase& other);
  /// Writes text as UTF-8 (up to a zero character), then the line separator.
  CErrorCode writeLine(CString const& text);
  /// Flushes, cuts the file at the current position and closes it (releasing a lock).
  CErrorCode close();
  /// Hands the buffered bytes to the file.
  CErrorCode flush();

 private:
  CErrorCode writeText(CString const& text);

  CString lineSeparator;
  CFileWriter file;
  COutputBufStream stream;
};

}  // namespace qen
