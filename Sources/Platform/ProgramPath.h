#pragma once
// Where a program the layer starts lives on the PATH.
#include <string>

namespace qen {

/// The executable file that starting program would run: a name with a slash as it is, any
/// other the first executable regular file of that name on PATH (the system's default path
/// when PATH is unset; folders are passed over). Empty when there is none. Any thread.
std::string findProgramOnPath(const char* program);

}  // namespace qen
