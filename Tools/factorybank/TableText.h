#pragma once
// The pieces of the build tools' readable tables: trimmed lines, cells between "|", decimal
// numbers in the C form, and UTF-8 text as framework strings.
#include <sstream>
#include <string>
#include <vector>

#include "Core/CString.h"

namespace qen::tabletext {

/// The lines of a table text that mean something, in order: trimmed, without empty lines and
/// "#" comment lines, each with its line number.
class CTableLines {
 public:
  explicit CTableLines(const std::string& text) : in(text) {}
  /// Moves to the next such line; false at the end of the text.
  bool next();
  /// The current line, trimmed.
  const std::string& line() const noexcept { return current; }
  /// The current line's number (from 1); at the end, the number of lines of the text.
  int number() const noexcept { return lineNumber; }

 private:
  std::istringstream in;
  std::string current;
  int lineNumber = 0;
};

/// s without leading and trailing blanks, tabs and carriage returns.
std::string trim(const std::string& s);
/// The trimmed cells of a line split at "|" (a trailing "|" gives a last empty cell).
std::vector<std::string> cells(const std::string& line);
/// The whole cell as a finite decimal number in the C form (sign, digits, one point, exponent);
/// false when it is none ("nan", "inf" and hexadecimal are none either).
bool parseNumber(const std::string& cell, double& value);
/// The UTF-8 text as a framework string.
CString utf8(const std::string& text);

}  // namespace qen::tabletext
