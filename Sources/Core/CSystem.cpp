/*
 * Provides CSystem's process-wide services: a tick clock scaled to seconds through a timebase read
 * once, the module's name and path, file and folder operations that hand CString names to the
 * system as UTF-8 through CSystemPath, folder listing filtered by wildcard masks, the XDG
 * preferences folders, and messages sent to a replaceable notifier whose default writes to the
 * log. The static strings, clock and counter are built at the InitOrder::System priority, so their
 * construction is ordered by that priority rather than by file order. Error codes handed in by
 * value are reported and then reset.
 */
#include "Core/CSystem.h"

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Core/CConsole.h"
#include "Core/InitOrder.h"
#include "Core/ProductInfo.h"
#include "Platform/AbsoluteTime.h"
#include "Platform/ModulePath.h"

namespace qen {

// The timebase ratio numer/denom turns ticks into nanoseconds; it is read once and used by
// getClockDiffSec.
CSystem::CPerfCounter::CPerfCounter() noexcept {
  mach_timebase_info_data_t info{1, 1};
  mach_timebase_info(&info);
  numerator = info.numer;
  denominator = info.denom;
}

__attribute__((init_priority(InitOrder::System))) CString CSystem::AppModuleName;
__attribute__((init_priority(InitOrder::System))) CString CSystem::AppModulePath;
__attribute__((init_priority(InitOrder::System))) CString CSystem::AppAuthor(ProductInfo::Author);
__attribute__((init_priority(InitOrder::System))) CString CSystem::AppVendor(ProductInfo::Vendor);
__attribute__((init_priority(InitOrder::System))) CString CSystem::AppGroup(ProductInfo::Group);
__attribute__((init_priority(InitOrder::System))) CString CSystem::AppFormat(ProductInfo::Format);
__attribute__((init_priority(InitOrder::System))) CString CSystem::AppName(ProductInfo::Name);
// Read during static initialization, so getClockDiffSec(AppInitClock) measures the time since
// then.
__attribute__((init_priority(InitOrder::System))) TClock CSystem::AppInitClock = CSystem::getClock();
__attribute__((init_priority(InitOrder::System))) CSystem::CPerfCounter CSystem::PerfCounter;
bool CSystem::IsErrorWindowEnabled = true;

namespace {

/// The path as the system takes it: UTF-8, backslashes turned into slashes, zero-terminated.
struct CSystemPath {
  explicit CSystemPath(const CString& name) { name.convertToUTF8Path(bytes); }
  const char* get() const { return reinterpret_cast<const char*>(bytes.getData()); }
  CByteBuffer bytes;
};

/// Writes text to the log as one 8-bit line of at most 1023 bytes.
void logLine(const CString& text) {
  // Each character keeps only its low byte, so characters above 255 are logged as other bytes;
  // longer text is cut to its first 1023 characters, leaving room for the terminator.
  char line[1024];
  const int length = text.getLength() < 1023 ? text.getLength() : 1023;
  for (int i = 0; i < length; ++i) line[i] = static_cast<char>(text[i] & 0xFF);
  line[length] = 0;
  CConsole::writeToLog(line);
}

__attribute__((init_priority(InitOrder::System))) CSystem::CNotifier DefaultNotifier;
// setNotifier never stores null, so calls through Notifier need no null test.
CSystem::CNotifier* Notifier = &DefaultNotifier;

bool isSeparator(std::uint32_t c) { return c == '/' || c == '\\'; }

/// Whether text encodes to exactly the zero-terminated bytes of utf8.
bool isSameUTF8(const CString& text, const char* utf8) {
  // collectFiles uses this to find names that do not survive decoding and re-encoding.
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  return std::strcmp(reinterpret_cast<const char*>(bytes.getData()), utf8) == 0;
}

}  // namespace

// Clock and processors.

TClock CSystem::getClock() noexcept { return TClock{mach_absolute_time()}; }

// The unsigned tick difference times numer/denom gives nanoseconds, then 1e-9 gives seconds: with
// a 1/1 timebase, 2500000000 ticks give 2.5 seconds.
double CSystem::getClockDiffSec(const TClock& start) noexcept {
  const std::uint64_t elapsed = mach_absolute_time() - start.ticks;
  return double(elapsed) * PerfCounter.numerator / PerfCounter.denominator * 1e-9;
}

int CSystem::getProcessorCount() noexcept { return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)); }

// Module.

void CSystem::initModuleName() {
  // A path already set is kept; otherwise it is AppModuleName up to and including its last slash,
  // so /opt/q/bin/tool gives /opt/q/bin/, and a name with no slash leaves it empty.
  if (!AppModulePath.isEmpty()) return;
  const int slash = AppModuleName.rfindChar('/', -1);
  if (slash >= 0) AppModulePath = AppModuleName.substr(0, slash + 1);
}

CString CSystem::getModuleBundlePath() {
  // The module is found from the address of this function, then its bundle path is decoded from
  // UTF-8.
  const std::string bundle = getBundlePathOfModule(getModuleFilePath(reinterpret_cast<const void*>(&getModuleBundlePath)));
  CString path;
  path.assignUTF8(reinterpret_cast<const unsigned char*>(bundle.c_str()));
  return path;
}

// Files and folders.

CString CSystem::getCurrentFolder() {
  // glibc sizes the buffer itself, so a deep working folder is no problem.
  char* cwd = ::getcwd(nullptr, 0);
  // A folder that cannot be read falls back to "./"; a folder that is found gets a trailing slash
  // if it lacks one.
  if (!cwd) return CString("./");
  CString folder;
  folder.assignUTF8(reinterpret_cast<const unsigned char*>(cwd));
  std::free(cwd);
  if (folder.isEmpty() || folder[folder.getLength() - 1] != '/') folder += '/';
  return folder;
}

// Works on text alone, without the file system: a relative name gets the current folder in front,
// then "/./" pieces are removed and each "/../" drops the component before it.
CString CSystem::getFullFileName(const CString& name) {
  if (name.isEmpty()) return CString();
  CString path = isSeparator(name[0]) ? name : getCurrentFolder() + name;
  path.replace("\\", "/");
  for (int p; (p = path.find("/./", 0)) >= 0;) path.replace(p + 1, 2, "");
  // For /a/b/../c, p is 4 and q is 2, so /a/ is kept and c appended, giving /a/c; at the root,
  // /../x becomes /x.
  for (int p; (p = path.find("/../", 0)) >= 0;) {
    const int q = p > 0 ? path.rfindChar('/', p - 1) : -1;
    const CString rest = path.substr(p + 4, -1);
    path = path.substr(0, (q >= 0 ? q : p) + 1);
    path.append(rest);
  }
  return path;
}

bool CSystem::isFile1OlderThanFile2(const CString& first, const CString& second) {
  struct stat a, b;
  // A file that cannot be examined counts as older. Each CSystemPath temporary lives until the end
  // of the full expression, so its pointer stays valid for the stat call.
  if (::stat(CSystemPath(first).get(), &a) != 0 || ::stat(CSystemPath(second).get(), &b) != 0) return true;
  return a.st_mtime < b.st_mtime;
}

bool CSystem::isFileNameExists(const CString& name) {
  return name.isEmpty() || ::access(CSystemPath(name).get(), F_OK) == 0;
}

bool CSystem::isFolderExists(const CString& name) {
  // An empty name counts as an existing folder; otherwise only a folder that can be opened for
  // listing counts.
  if (name.isEmpty()) return true;
  DIR* dir = ::opendir(CSystemPath(name).get());
  if (!dir) return false;
  ::closedir(dir);
  return true;
}

// Makes every missing folder on the path, outermost first; runs of either separator collapse to
// one slash and a leading separator keeps the path absolute, so a//b\c makes a, a/b and a/b/c.
bool CSystem::createFolder(const CString& path) {
  if (path.isEmpty()) return false;
  CString prefix;
  const int length = path.getLength();
  bool atSeparatorRun = false;
  for (int i = 0; i < length;) {
    if (isSeparator(path[i])) {
      if (!atSeparatorRun) prefix += '/';
      atSeparatorRun = true;
      ++i;
      continue;
    }
    atSeparatorRun = false;
    int end = i;
    while (end < length && !isSeparator(path[end])) ++end;
    prefix.append(path.substr(i, end - i));
    // Another process may make the same folder between the test and mkdir: that is success.
    if (!isFolderExists(prefix) && ::mkdir(CSystemPath(prefix).get(), 0755) != 0 &&
        !(errno == EEXIST && isFolderExists(prefix)))
      return false;
    prefix += '/';
    // The separator after the component is stepped over here, so a run that follows it adds
    // no further slash.
    atSeparatorRun = true;
    i = end < length ? end + 1 : end;
  }
  return true;
}

// remove works on files and on empty folders alike, so deleteFolder fails for a folder with
// entries.
bool CSystem::deleteFolder(const CString& path) { return ::remove(CSystemPath(path).get()) == 0; }

bool CSystem::deleteFile(const CString& path) { return ::remove(CSystemPath(path).get()) == 0; }

bool CSystem::renameFile(const CString& from, const CString& to) {
  return ::rename(CSystemPath(from).get(), CSystemPath(to).get()) == 0;
}

bool CSystem::isFileNameMatching(const CString& name, const CStructArray<CString, 32>& masks,
                                 const CStructArray<CString, 32>& excludeMasks) {
  // An exclude match wins over every mask; with no masks, any name that is not excluded matches.
  for (int i = 0; i < excludeMasks.getItemCount(); ++i)
    if (name.doPatternMatch(excludeMasks[i], 0, 0)) return false;
  if (masks.getItemCount() == 0) return true;
  for (int i = 0; i < masks.getItemCount(); ++i)
    if (name.doPatternMatch(masks[i], 0, 0)) return true;
  return false;
}

CErrorCode CSystem::collectFiles(const CString& folder, bool recursive, bool includeFolders,
                                 CStructArray<CFolderElement, 32>& elements, const CStructArray<CString, 32>& masks,
                                 const CStructArray<CString, 32>& excludeMasks) {
  // An empty folder means the current one; a slash is added so entry names can be appended.
  CString base = folder.isEmpty() ? CString("./") : folder;
  if (!isSeparator(base[base.getLength() - 1])) base += '/';
  DIR* dir = ::opendir(CSystemPath(base).get());
  if (!dir)
    return QEN_ERR({}, getFullName(), "@qenstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", folder);
  while (const dirent* entry = ::readdir(dir)) {
    // Names starting with a dot are skipped, which covers . and .. as well as hidden entries.
    if (entry->d_name[0] == 0 || entry->d_name[0] == '.') continue;
    CString name;
    name.assignUTF8(reinterpret_cast<const unsigned char*>(entry->d_name));
    // Linux names are bytes: one that is no UTF-8 loses bytes in decoding, and the path built
    // from it would name another entry or none, so such an entry cannot be handed out.
    if (!isSameUTF8(name, entry->d_name)) continue;
    const CString path = base + name;
    unsigned type = entry->d_type;
    if (type == DT_UNKNOWN) {
      // Some file systems leave the type to a status call; the link itself is what counts.
      struct stat status;
      if (::lstat(CSystemPath(path).get(), &status) == 0)
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK
                                              : S_ISSOCK(status.st_mode) ? DT_SOCK
                                              : S_ISREG(status.st_mode)  ? DT_REG
                                                                         : DT_UNKNOWN;
    }
    if (type & DT_REG) {
      if (isFileNameMatching(name, masks, excludeMasks)) {
        CFolderElement& element = elements.add();
        element.path = path;
        element.name = name;
        element.isFolder = false;
      }
    } else if (recursive && (type & DT_DIR)) {
      // Without recursion folders are neither listed nor entered; with it, a folder is listed
      // before its contents.
      if (includeFolders) {
        CFolderElement& element = elements.add();
        element.path = path;
        element.name = name;
        element.isFolder = true;
      }
      // A failure below closes this level's handle before wrapping the error, so no handle stays
      // open on the way up; entries already collected remain in elements.
      if (auto err = collectFiles(path + "/", true, includeFolders, elements, masks, excludeMasks)) {
        ::closedir(dir);
        return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
  }
  ::closedir(dir);
  return {};
}

// Preferences folders.

bool CSystem::getUserPreferencesFolder(CString& path) {
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') {
    path.assignUTF8(reinterpret_cast<const unsigned char*>(config));
  } else {
    // Without it an absolute HOME is required; trailing slashes from either source are then
    // dropped except a lone root slash, so /home/u/.config// becomes /home/u/.config.
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      path.clear();
      return false;
    }
    path.assignUTF8(reinterpret_cast<const unsigned char*>(home));
    path.append("/.config");
  }
  while (path.getLength() > 1 && path[path.getLength() - 1] == '/') path = path.substr(0, path.getLength() - 1);
  return true;
}

bool CSystem::getComputerPreferencesFolder(CString& path) {
  // A system folder comes and goes with the system's set-up, not while a program runs.
  static const bool exists = isFolderExists(CString("/etc/xdg"));
  if (exists) {
    path = CString("/etc/xdg");
    return true;
  }
  path.clear();
  return false;
}

// Messages and errors.

void CSystem::CNotifier::showMessage(const CString& title, const CString& text, bool isWarning) {
  logLine(CString(isWarning ? "Warning: " : "Message: ") + title);
  logLine(text);
}

bool CSystem::CNotifier::showConfirmation(const CString& title, const CString& text, const CString& defaultButton,
                                          const CString& alternateButton) {
  logLine(CString("Confirmation: ") + title);
  logLine(text);
  // The default notifier has no one to ask, so it logs the alternate button as the answer and
  // returns false.
  logLine(CString("Answered '") + alternateButton + "': nobody to ask.");
  return false;
}

CSystem::CNotifier* CSystem::setNotifier(CNotifier* notifier) noexcept {
  CNotifier* previous = Notifier;
  // Null restores the default; the previous notifier is returned so a caller can put it back.
  Notifier = notifier ? notifier : &DefaultNotifier;
  return previous;
}

void CSystem::showMessage(const CString& title, const CString& text, bool isWarning) {
  Notifier->showMessage(title, text, isWarning);
}

bool CSystem::showConfirmation(const CString& title, const CString& text, const CString& defaultButton,
                               const CString& alternateButton) {
  return Notifier->showConfirmation(title, text, defaultButton, alternateButton);
}

void CSystem::showErrorMessage(const CString& title, const CString& text, const CString& details) {}

CString CSystem::getErrorAdvice() {
  return CString(
             "An issue has happened when executing Quenvar application.\n\nIf this issue persists please contact "
             "Quenvar support staff as soon as possible. Please copy the following information to the clipboard "
             "by selecting its text and pressing Ctrl+Insert, and send it via e-mail to ") +
         ProductInfo::SupportEmail + ". Use Shift+Insert to insert information from the clipboard into your e-mail message.";
}

void CSystem::echoErrorCodeInfo(CErrorCode code) {
  CString details;
  // The code's lines are echoed and, when the error window is enabled, also kept as details before
  // the code is reset; an empty code shows <no details>.
  if (code) {
    code.get()->echoLines();
    if (IsErrorWindowEnabled) details = code.get()->getLines();
    code.reset();
  } else if (IsErrorWindowEnabled) {
    details = CString("<no details>");
  }
  if (IsErrorWindowEnabled) showErrorMessage(CString("Quenvar Application Message"), getErrorAdvice(), details);
}

void CSystem::printErrorCodeInfo(CErrorCode code) {
  if (!code) return;
  const CErrorCodeInfo* info = code.get();
  // Nothing is printed when there are no lines or the first one is empty; the code is reset either
  // way.
  if (info->lines.getItemCount() > 0 && !info->lines[0].isEmpty()) info->printLines();
  code.reset();
}

CString CSystem::getErrorCodeInfo(CErrorCode code) {
  if (!code) return CString();
  CString text = code.get()->getLines();
  code.reset();
  return text;
}

// Conversions.

bool CSystem::convertStringToUUID(const CString& text, unsigned char* out) {
  // Character positions of the 32 digits; the dashes at 8, 13, 18 and 23 are not examined.
  static const int HexOffsets[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                     19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
  // out must hold 16 bytes; it is zeroed first because digits are ORed in, and a bad digit returns
  // false with the bytes read so far kept. Text past 36 characters is ignored.
  std::memset(out, 0, 16);
  if (text.getLength() < 36) return false;
  for (int i = 0; i < 32; ++i) {
    const std::uint32_t c = text[HexOffsets[i]];
    int digit;
    if (c >= '0' && c <= '9')
      digit = int(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = int(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = int(c - 'a' + 10);
    else
      return false;
    // Even-numbered digits form the high nibble, so 12 at the start gives out[0] = 0x12.
    out[i / 2] |= static_cast<unsigned char>(digit << (i % 2 == 0 ? 4 : 0));
  }
  return true;
}

}  // namespace qen
