/*
 * Turns an error record's stored lines into output in three ways: 8-bit text cut to a fixed length
 * for the log, UTF-8 text on standard output, or one string with the lines joined by line feeds.
 */
#include "Core/CErrorCodeInfo.h"

#include <cstdio>

#include "Core/CConsole.h"

namespace qen {

void CErrorCodeInfo::echoLines() const {
  // One byte more than the longest line, for the terminating zero.
  char buffer[MaxLogLineBytes + 1];
  for (int i = 0; i < lines.getItemCount(); ++i) {
    CString const& line = lines[i];
    const int length = line.getLength() < MaxLogLineBytes ? line.getLength() : MaxLogLineBytes;
    // A line of 1500 characters yields bytes 0 to 1022; then buffer[1023] ends it.
    for (int c = 0; c < length; ++c) buffer[c] = static_cast<char>(line[c] & 0xFF);
    buffer[length] = 0;
    CConsole::writeToLog(buffer);
  }
}

void CErrorCodeInfo::printLines() const {
  std::puts("");
  for (int i = 0; i < lines.getItemCount(); ++i) {
    CByteBuffer utf8;
    lines[i].convertToUTF8(utf8);
    std::puts(reinterpret_cast<char const*>(utf8.getData()));
  }
}

CString CErrorCodeInfo::getLines() const {
  CString text;
  for (int i = 0; i < lines.getItemCount(); ++i) {
    text.append(lines[i]);
    text += '\n';
  }
  return text;
}

}  // namespace qen
