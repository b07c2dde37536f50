#include "Core/CErrorCode.h"

#include <cstring>

#include "Core/CArray.h"

namespace qen {
namespace {

// The text a message line shows: "@key text" loses its key and the one blank after it;
// an at-sign without any blank, and a message without an at-sign, are taken whole.
CString messageText(CString const& message) {
  if (message[0] != '@') return message;
  const int blank = message.findChar(' ', 0);
  if (blank < 0) return message;
  return message.substr(blank + 1, -1);
}

// "Sources/Core/CObject.cpp" gives "Sources/Core/CObject": the location names the file
// without its extension. A compiler launched from the build folder (a cache with a base
// folder rewrites our absolute paths so) sees "../Sources/Core/CObject.cpp": the leading
// steps up are not part of the repository path.
CString fileWithoutExtension(char const* file) {
  if (!file) return CString();
  while (std::strncmp(file, "../", 3) == 0) file += 3;
  const char* const slash = std::strrchr(file, '/');
  const char* const dot = std::strrchr(slash ? slash : file, '.');
  CString path;
  path.assign(file, dot ? int(dot - file) : int(std::strlen(file)));
  return path;
}

}  // namespace

CErrorCode createErrorCode(CErrorCode previous, char const* file, int line, CString const& context,
                           CString const& message, CString const& a1, CString const& a2, CString const& a3,
                           CString const& a4, CString const& a5) {
  CErrorCode code(std::move(previous));
  if (!code) code = CErrorCode(new CErrorCodeInfo);
  CStructArray<CString, 32>& lines = code->lines;

  if (!message.isEmpty()) {
    CArray<CString const*, 32> args;
    args.add(&a1);
    args.add(&a2);
    args.add(&a3);
    args.add(&a4);
    args.add(&a5);
    lines.add(messageText(message).substArgs(args));
  } else if (lines.getItemCount() == 0) {
    lines.add();  // the first line of every record is a message line
  }

  CString location = fileWithoutExtension(file);
  location.append("( ");
  location.append(CString::itos(line, 0, 10));
  if (context.isEmpty()) {
    location.append(" )");
  } else {
    location.append(" ) // ");
    location.append(context);
  }
  lines.add(location);
  return code;
}

bool isError(CErrorCode&& code) noexcept {
  const CErrorCode consumed(std::move(code));
  return bool(consumed);
}

bool isError(CErrorCode&& code, CString& text, bool allLines) {
  const CErrorCode consumed(std::move(code));
  text.setLength(0, false);
  if (!consumed) return false;
  const CStructArray<CString, 32>& lines = consumed->lines;
  const int count = allLines ? lines.getItemCount() : (lines.getItemCount() > 0 ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    text.append(lines[i]);
    text += '\n';
  }
  return true;
}

}  // namespace qen
