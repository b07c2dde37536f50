#pragma once
// The interface's open and save file dialogs, run for its views by one manager. So far the
// manager holds what start-up needs of it: it exists from load on and is started once.
#include "Core/CErrorCode.h"
#include "Core/CSyncObject.h"

namespace qen {

class CString;

/// The manager of the interface's file dialogs. Its one instance is FileDialog, built when
/// the module is loaded.
class CFileDialog {
 public:
  /// A manager with no dialogs; the first dialog will get the id 1.
  CFileDialog() noexcept = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  /// Called once by start-up with the title of the dialogs. The title is not kept: the
  /// dialogs show the system's own. Always succeeds.
  CErrorCode init(const CString& title);

 private:
  /// Guards the dialogs and nextId.
  CSyncObject recordsMutex;
  /// The id of the next dialog; ids are never reused.
  int nextId = 1;
};

/// The file-dialog manager of the module.
extern CFileDialog FileDialog;

}  // namespace qen
