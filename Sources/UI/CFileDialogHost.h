#pragma once
// The invisible helper of one file dialog: it runs the dialog's open and close steps from the
// main loop, after the event that asked for them, and keeps the dialog's chooser while it runs.
#include <memory>

#include "Platform/CFileChooser.h"

namespace qen {

class CFileDialog;

/// Runs the steps of one dialog of a manager. Main thread only.
class CFileDialogHost : public std::enable_shared_from_this<CFileDialogHost> {
 public:
  /// A host for a dialog of manager (not owned; the manager outlives its hosts).
  static std::shared_ptr<CFileDialogHost> create(CFileDialog& manager);
  explicit CFileDialogHost(CFileDialog& manager) noexcept : manager(manager) {}
  /// Ends a chooser still running.
  ~CFileDialogHost();
  CFileDialogHost(const CFileDialogHost&) = delete;
  CFileDialogHost& operator=(const CFileDialogHost&) = delete;

  /// Posts the manager's handleEvent(id) to the main loop; it runs under the floating-point
  /// guard, its error written to the log. Nothing runs once the host is gone or destroyed.
  void postQenEventOpen(int id);
  /// The same for handleClose(id).
  void postQenEventClose(int id);
  /// Starts a chooser (CFileChooser::create) with request; done as CFileChooser::choose says.
  /// Without a chooser, done is told Unavailable at once.
  void choose(const CFileChooser::CRequest& request, CFileChooser::CDone done);
  /// Ends a chooser still running (its done is not called); later steps do nothing.
  void destroyQenFileDialog();

 private:
  // Posts step to the main loop, run while the host lives and is not destroyed.
  void post(void (*step)(CFileDialogHost& host, int id), int id);

  CFileDialog& manager;
  std::unique_ptr<CFileChooser> chooser;
  bool destroyed = false;
};

}  // namespace qen
