/*
 * Writes text through a buffered stream over one file writer: writeLine puts the text and then the
 * line separator into the stream, which hands blocks of BlockSize to the file. Each open first
 * flushes what the previous file still has buffered, and close flushes, truncates and closes in
 * that order.
 */
#include "Core/CTextWriter.h"

#include <utility>

#include "Core/CFileBase.h"

namespace qen {

CTextWriter::CTextWriter() : lineSeparator("\n") {}

// A destructor cannot return an error, so a failed flush is only logged.
CTextWriter::~CTextWriter() {
  if (auto err = flush()) err->echoLines();
}

CErrorCode CTextWriter::open(CString const& fileName) {
  // Buffered bytes reach the old file before the stream is opened on the new one.
  if (auto err = flush()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = file.open(fileName, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.open(file, BlockSize)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CTextWriter::open(CFileBase& other) {
  if (auto err = flush()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = file.inherit(other)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.open(file, BlockSize)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CTextWriter::writeText(CString const& text) {
  if (text.isWideChar()) return stream.writeTextInner(text.wideData(), false);
  return stream.writeTextInner(text.narrowData(), false);
}

CErrorCode CTextWriter::writeLine(CString const& text) {
  if (auto err = writeText(text)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writeText(lineSeparator)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CTextWriter::close() {
  if (auto err = flush()) return QEN_ERR(std::move(err), getFullName(), "");
  // Truncation follows the flush so the cut falls after the last written byte.
  if (auto err = file.truncate()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = file.close()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CTextWriter::flush() {
  if (auto err = stream.flush()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
