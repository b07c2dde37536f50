/*
 * Fills closed standard descriptors with /dev/null and later checks that a descriptor a path names
 * is open and was not one of those filled. takeStandard records in closed which of 0 to 2 it
 * filled, and checkNamed reads that record, so it reports a closed standard descriptor only after
 * takeStandard has run.
 */
#include "kadrin-host/CHostOwnDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include "Core/CReplaceFileWriter.h"

namespace qen {

namespace {

// F_GETFD fails for a number that is not open.
bool isOpen(int number) { return ::fcntl(number, F_GETFD) != -1; }

}  // namespace

void CHostOwnDescriptors::takeStandard() noexcept {
  if (taken) return;
  taken = true;
  // open takes the lowest free number, and lower numbers were filled in earlier rounds, so held is
  // normally number itself; if open fails the number stays closed but is still marked.
  for (int number = 0; number < StandardCount; ++number) {
    if (isOpen(number)) continue;
    closed[number] = true;
    // Not closed on exec: a program started later finds its standard descriptors as usual.
    const int held = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (held == -1 || held == number) continue;
    ::dup2(held, number);
    ::close(held);
  }
}

CErrorCode CHostOwnDescriptors::checkNamed(const CString& path) const {
  const int number = CReplaceFileWriter::descriptorNamedBy(path);
  // A negative number means the path names no descriptor, so it passes.
  if (number < 0) return {};
  // A standard number is judged by the record, because after takeStandard it may be open on
  // /dev/null.
  if (number < StandardCount && (closed[number] || !isOpen(number))) {
    static const char* const Names[StandardCount] = {"standard input", "standard output", "standard error"};
    return QEN_ERR({}, getFullName(), "@qenstr_CHostOwnDescriptors_checkNamed_StandardClosed Unable to use '%1': %2 is closed.",
                   path, CString(Names[number]));
  }
  if (!isOpen(number))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostOwnDescriptors_checkNamed_NotOpen Unable to use '%1': descriptor %2 is not open.", path,
                   CString::itos(number, 0, 10));
  return {};
}

}  // namespace qen
