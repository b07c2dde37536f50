#pragma once
// The operating system as the framework sees it: the monotonic clock, the product's identity
// and module path, processors, file and folder helpers, user notifications, the error echo
// at the boundary to the host, and textual UUIDs.
#include <cstdint>

#include "Core/CStructArray.h"
#include "Core/CErrorCode.h"
#include "Core/CString.h"

namespace qen {

/// A point of the monotonic clock, in ticks of mach_absolute_time.
struct TClock {
  std::uint64_t ticks = 0;
};

/// Static services; nothing here is an object. The static data is written during start-up on
/// the loading thread and only read afterwards; the operations take no locks and may be called
/// from any thread.
class CSystem {
 public:
  /// The clock's timebase: seconds = ticks * numerator / denominator * 1e-9.
  struct CPerfCounter {
    /// Reads the timebase.
    CPerfCounter() noexcept;
    double numerator;
    double denominator;
  };

  /// One entry found by collectFiles.
  struct CFolderElement {
    /// The folder as passed (with its trailing slash) followed by the entry's name.
    CString path;
    /// The entry's name as the file system gives it, decoded from UTF-8.
    CString name;
    bool isFolder = false;
  };

  /// Answers the message and confirmation boxes that the interface asks for. The default
  /// writes them to the log and answers every confirmation "no"; tests and the editor install
  /// their own. Called on the thread that asks.
  class CNotifier {
   public:
    virtual ~CNotifier() = default;
    /// Shows a notice, a warning when isWarning is set.
    virtual void showMessage(const CString& title, const CString& text, bool isWarning);
    /// Asks a question; true exactly when the user chose the default button.
    virtual bool showConfirmation(const CString& title, const CString& text, const CString& defaultButton,
                                  const CString& alternateButton);
  };

  /// Path of the plug-in's bundle; empty until the application start sets it.
  static CString AppModuleName;
  /// The folder holding the bundle, with a trailing slash; filled by initModuleName.
  static CString AppModulePath;
  static CString AppAuthor;
  static CString AppVendor;
  static CString AppGroup;
  static CString AppFormat;
  static CString AppName;
  /// The clock when the program's static data was set up.
  static TClock AppInitClock;
  static CPerfCounter PerfCounter;
  /// Whether echoErrorCodeInfo prepares a message for the user (initially true).
  static bool IsErrorWindowEnabled;

  // Clock and processors.
  /// The monotonic clock now.
  static TClock getClock() noexcept;
  /// Seconds since start.
  static double getClockDiffSec(const TClock& start) noexcept;
  /// Number of online processors.
  static int getProcessorCount() noexcept;

  // Module.
  /// Sets AppModulePath from AppModuleName (up to and including its last slash) unless it is set.
  static void initModuleName();
  /// Path of the bundle of the module that holds this code: the folder three levels up from
  /// the shared object; empty when it cannot be told.
  static CString getModuleBundlePath();

  // Files and folders. Names go to the system as UTF-8 with backslashes turned into slashes.
  /// An absolute path with "/./" and "/../" resolved; relative names start at the working
  /// folder. Nothing checks that the path exists. An empty name gives an empty result.
  static CString getFullFileName(const CString& name);
  /// The working folder, ending in a slash; "./" when the system cannot tell it.
  static CString getCurrentFolder();
  /// True when either file's status cannot be read, else whether first's modification second
  /// is earlier than second's.
  static bool isFile1OlderThanFile2(const CString& first, const CString& second);
  /// True for an empty name or an existing path.
  static bool isFileNameExists(const CString& name);
  /// True for an empty name or a folder that can be opened.
  static bool isFolderExists(const CString& name);
  /// Creates the folder and every missing parent (mode 0755); false for an empty path or when
  /// a folder cannot be made.
  static bool createFolder(const CString& path);
  /// Removes an empty folder; true on success.
  static bool deleteFolder(const CString& path);
  /// Removes a file; true on success.
  static bool deleteFile(const CString& path);
  /// Renames a file or folder; true on success.
  static bool renameFile(const CString& from, const CString& to);
  /// Appends the entries of folder to elements, depth first in file-system order, skipping
  /// names that begin with a dot: files that pass isFileNameMatching, and, when recursive is
  /// set, folders (listed when includeFolders is set) and their contents. Fails when a folder
  /// cannot be opened; what was appended stays.
  static CErrorCode collectFiles(const CString& folder, bool recursive, bool includeFolders,
                                 CStructArray<CFolderElement, 32>& elements, const CStructArray<CString, 32>& masks,
                                 const CStructArray<CString, 32>& excludeMasks);
  /// False when an exclude mask matches; else true when masks is empty or one of them matches.
  /// Masks match the whole name: "*" any run, "?" one character, case-sensitive.
  static bool isFileNameMatching(const CString& name, const CStructArray<CString, 32>& masks,
                                 const CStructArray<CString, 32>& excludeMasks);

  // Preferences folders (no trailing slash).
  /// The user's settings folder: $XDG_CONFIG_HOME, or ~/.config; false when neither is known.
  static bool getUserPreferencesFolder(CString& path);
  /// The computer-wide settings folder /etc/xdg; false when it does not exist (looked at once
  /// per process).
  static bool getComputerPreferencesFolder(CString& path);

  // Messages and errors.
  /// Shows a notice through the installed notifier.
  static void showMessage(const CString& title, const CString& text, bool isWarning);
  /// Asks through the installed notifier; true when the default button was chosen.
  static bool showConfirmation(const CString& title, const CString& text, const CString& defaultButton,
                               const CString& alternateButton);
  /// Installs the notifier (not owned; null restores the default) and returns the previous one.
  static CNotifier* setNotifier(CNotifier* notifier) noexcept;
  /// Shows an error message with a title, a text and details. On this platform it shows nothing.
  static void showErrorMessage(const CString& title, const CString& text, const CString& details);
  /// The end point of an error at the boundary to the host: writes its lines to the log, frees
  /// it, and while IsErrorWindowEnabled is set hands title, advice and details to showErrorMessage.
  static void echoErrorCodeInfo(CErrorCode code);
  /// Writes the error's lines to standard output and frees it.
  static void printErrorCodeInfo(CErrorCode code);
  /// The error's lines, each followed by a line feed (empty for success); the error is freed.
  static CString getErrorCodeInfo(CErrorCode code);
  /// The advice text of error messages.
  static CString getErrorAdvice();

  // Conversions.
  /// Parses a textual UUID (8-4-4-4-12 hexadecimal digits; dashes not examined, characters
  /// after the 36th ignored) into 16 bytes in the order of the text. out is zeroed first;
  /// false on a short text or a bad digit (the bytes decoded so far stay).
  static bool convertStringToUUID(const CString& text, unsigned char* out);
};

}  // namespace qen
