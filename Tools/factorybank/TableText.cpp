// The pieces of the build tools' readable tables.
#include "factorybank/TableText.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qen::tabletext {
namespace {

// True for a plain decimal number: a sign, digits with at most one point (at least one digit),
// and an exponent of a sign and digits. strtod alone would also take "nan", "inf" and hex.
bool isDecimal(const std::string& cell) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
    return i - from;
  };
  if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < cell.size() && cell[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < cell.size() && (cell[i] == 'e' || cell[i] == 'E')) {
    ++i;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == cell.size();
}

}  // namespace

bool CTableLines::next() {
  std::string raw;
  while (std::getline(in, raw)) {
    ++lineNumber;
    current = trim(raw);
    if (!current.empty() && current[0] != '#') return true;
  }
  return false;
}

std::string trim(const std::string& s) {
  const char* ws = " \t\r";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> result;
  std::istringstream in(line);
  std::string cell;
  while (std::getline(in, cell, '|')) result.push_back(trim(cell));
  if (!line.empty() && line.back() == '|') result.emplace_back();
  return result;
}

bool parseNumber(const std::string& cell, double& value) {
  if (!isDecimal(cell)) return false;
  // strtod reads the decimal point of the current locale; the tables are written in the C form.
  std::setlocale(LC_NUMERIC, "C");
  char* end = nullptr;
  errno = 0;
  value = std::strtod(cell.c_str(), &end);
  return errno == 0 && end == cell.c_str() + cell.size() && std::isfinite(value);
}

CString utf8(const std::string& text) {
  CString result;
  result.assignUTF8(reinterpret_cast<const unsigned char*>(text.c_str()));
  return result;
}

}  // namespace qen::tabletext
