#pragma once
// The panel of the file dialogs: something that lets the user pick one file to open or a name
// to save under, and reports the full path later. Which kind is made is installed here: the
// desktop's chooser program until tests install a scripted one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qen {

/// One choice of a file. Main thread only.
class CFileChooser {
 public:
  /// What to ask the user.
  struct CRequest {
    /// A name to save under rather than an existing file to open.
    bool isSave = false;
    /// The file types allowed, without dot, in the order to show them; every other type is
    /// refused. Empty: any file.
    std::vector<std::string> extensions;
    /// The description of each extension, in the same order (may be shorter).
    std::vector<std::string> descriptions;
    /// The name proposed at the start, UTF-8; empty for none.
    std::string proposedName;
    /// The chooser window's title, UTF-8 (what it does: "Save Bank"); empty for the program's own.
    std::string title;
    /// The desktop's id of the window that asked (an X window id), which the chooser is tied to
    /// and kept above of; 0 for none.
    unsigned long attachTo = 0;
  };
  /// How a choice ended.
  enum class COutcome {
    /// path holds the full path (the chooser's bytes, not checked for UTF-8).
    Chosen,
    /// The user cancelled, or the chooser failed.
    Cancelled,
    /// No chooser could be started at all.
    Unavailable,
  };
  /// Told once how a choice ended.
  using CDone = std::function<void(COutcome outcome, const std::string& path)>;
  /// Makes a chooser; null when none can be made.
  using CFactory = std::unique_ptr<CFileChooser> (*)();

  CFileChooser() = default;
  /// A choice still running ends without its done being called.
  virtual ~CFileChooser() = default;
  CFileChooser(const CFileChooser&) = delete;
  CFileChooser& operator=(const CFileChooser&) = delete;

  /// Starts the choice and returns without waiting for the user: done is called once, from
  /// the main loop, when it ends (at once, inside this call, when it cannot start). One choice
  /// per chooser. The caller may destroy the chooser from inside done.
  virtual void choose(const CRequest& request, CDone done) = 0;

  /// Makes a chooser with the installed factory (the desktop one when none is installed).
  static std::unique_ptr<CFileChooser> create();
  /// Installs the factory of later choosers (null: the desktop one) and returns the one
  /// installed before (null for the desktop one). Any thread.
  static CFactory setFactory(CFactory factory) noexcept;
};

}  // namespace qen
