#pragma once
// Writing a build tool's output: one compressed data block in a file of its own.
#include <string>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"

namespace qen::blockfile {

/// Writes payload as one compressed data block tagged tag to a new file beside path and
/// renames it over path once complete, so a failed run leaves no half-written output.
CErrorCode writeBlockFile(const CByteBuffer& payload, int tag, const std::string& path);
/// Writes err's lines to standard error after "tool: " and returns 1, a tool's exit status.
int reportFailure(const char* tool, CErrorCode err);

}  // namespace qen::blockfile
