#pragma once
// File paths of the artwork tool, given as UTF-8 on the command line, as framework strings.
#include <string>

#include "Core/CString.h"

namespace qen::artwork {

/// The UTF-8 path as a framework string.
inline CString pathString(const std::string& path) {
  CString text;
  text.assignUTF8(reinterpret_cast<const unsigned char*>(path.c_str()));
  return text;
}

}  // namespace qen::artwork
