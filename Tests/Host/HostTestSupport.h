#pragma once
// Helpers shared by the hosting library's tests: where the test modules are, and errors as text.
#include <string>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"

namespace qen::test {

/// The bundle folder of test module name ("HostTestGain" gives ".../HostTestGain.vst3").
inline std::string testBundle(const std::string& name) {
  return std::string(KADRIN_HOST_TEST_BUNDLES) + "/" + name + ".vst3";
}

/// UTF-8 of a string.
inline std::string utf8(const CString& text) {
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  return reinterpret_cast<const char*>(bytes.getData());
}

/// Consumes err: its first line without the line feed, or "" on success.
inline std::string firstLine(CErrorCode&& err) {
  CString text;
  if (!isError(std::move(err), text, false)) return {};
  std::string line = utf8(text);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace qen::test
