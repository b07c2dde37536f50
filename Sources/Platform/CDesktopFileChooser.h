#pragma once
// The file chooser of the desktop: the program "zenity", else "kdialog", started without a
// shell; the path it prints is read through the main loop, so nobody waits for the user.
#include <sys/types.h>

#include <string>
#include <vector>

#include "Platform/CFileChooser.h"

namespace qen {

class CMainLoop;

/// Runs a desktop chooser program for one choice. Main thread only.
class CDesktopFileChooser final : public CFileChooser {
 public:
  /// The chooser programs, in the order they are tried.
  static const std::vector<std::string>& getPrograms();
  /// The arguments for program ("zenity" or "kdialog") for request, the program's name first;
  /// the proposed name, the filters and the title are single arguments whatever they hold; a
  /// chooser tied to a window is modal for it.
  static std::vector<std::string> makeCommandLine(const std::string& program, const CRequest& request);

  CDesktopFileChooser() = default;
  /// Ends a chooser program still running (killed with what it started, and reaped) and stops
  /// reading from it; the main loop it was started on must still exist.
  ~CDesktopFileChooser() override;

  /// Starts the first chooser program found on PATH, its output read into a pipe watched by
  /// the main loop. Done: Chosen with the printed path (one line end dropped) when the
  /// program printed one and did not report failure; Cancelled otherwise; Unavailable, inside
  /// this call, when no program could be started.
  void choose(const CRequest& request, CDone done) override;

 private:
  // Starts program, found at file, with the request; true when it runs.
  bool start(const std::string& file, const std::string& program, const CRequest& request);
  // Reads what the program printed so far; at its end finishes the choice.
  void readOutput();
  // Stops reading, reaps the program and tells done; touches nothing of this chooser after done.
  void finish(bool readFailed);
  // Stops reading and closes the pipe.
  void closePipe();

  CDone done;
  std::string output;
  CMainLoop* loop = nullptr;
  pid_t child = -1;
  int pipeFd = -1;
};

}  // namespace qen
