#pragma once
// The interface's open and save file dialogs, run for its views by one manager. A view fills in
// a request and registers it; the chooser runs from the main loop after the current event, and
// its answer is split into folder, name and extension, the folder remembered as a setting, and
// the result published as an event of the requesting view.
#include <memory>

#include "Core/CErrorCode.h"
#include "Core/CHostHeldCount.h"
#include "Core/CMap.h"
#include "Core/CObjectHandlers.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"

namespace qen {

class CAppData;
class CFileDialogHost;
class CObject;
class CView;

/// The manager of the interface's file dialogs. Its one instance is FileDialog, built when
/// the module is loaded. The steps run on the main thread; the records are guarded by a
/// recursive mutex, so registration and look-ups are safe from any thread.
class CFileDialog {
 public:
  /// Dialog modes.
  enum EMode { Open = 0, Save = 1, Choose = 2 };

  /// What a view asks for. Copied by value.
  struct CCreateDialogParams {
    /// Open, Save or Choose (refused when run); any other value is invalid.
    int mode = Open;
    /// Replaced at registration by the last folder stored under folderKey, when there is one.
    CString folder = ".";
    /// The name proposed by a save dialog.
    CString fileName;
    /// Added to a chosen name without extension; at registration, when empty, the first
    /// extension of filters.
    CString defaultExtension;
    /// The allowed file types: extension without dot -> description, shown in key order.
    CMap<CString, CString> filters;
    /// Report even one file with numbered parameter names ("filename1", ...).
    bool isNumberedResult = false;
    /// The event published with the result.
    CString eventName;
    /// Extra parameters copied into the result event.
    CEventParams eventParams;
    /// The application-data key of the last folder; empty for none. A leading "/" selects the
    /// global store (the rest is the key), otherwise the local one.
    CString folderKey;
    /// The chooser's title: what it does ("Save Bank"); empty for the chooser's own.
    CString title;
  };

  /// One registered dialog.
  struct CFileDialogParams {
    /// Runs the dialog's steps; null for the record answered for unknown ids.
    std::shared_ptr<CFileDialogHost> hostWindow;
    CCreateDialogParams request;
    /// The requesting view's "full-name".
    CString requesterName;
    /// The requesting view's notify server.
    int notifyServerId = 0;
    /// The full name of the window renderer the running chooser holds; empty when none.
    CString heldWindow;
  };

  /// A manager with no dialogs over the module's settings stores; the first dialog gets id 1.
  CFileDialog() noexcept;
  /// A manager over the given stores (not owned; they outlive the manager).
  CFileDialog(CAppData& localStore, CAppData& globalStore) noexcept;
  /// Frees every record; a chooser still running is ended.
  ~CFileDialog();
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  /// Called once by start-up with the title of the dialogs. The title is not kept: the
  /// dialogs show the chooser's own. Always succeeds.
  CErrorCode init(const CString& title);

  /// Registers the request of view with FileDialog (see addDialog).
  static CErrorCode createDialog(CObject* view, const CCreateDialogParams& request);
  /// The file a result event names ("path", which ends with "/", then "filename"); empty when
  /// no file name was chosen.
  static CString chosenFile(CEventParams& params);
  /// The title of a chooser that saves or loads what (a view's attribute, "Preset" when it is
  /// empty): "Save Preset", "Load Color Scheme Bank" ...
  static CString titleFor(bool isSave, const CString& what);
  /// Registers the request of view under a new id (written to id when given) and posts the
  /// open step to the main loop. A save name loses the characters | \ / * " > < ? (each
  /// becomes a blank); an empty default extension becomes the first filter's; the folder
  /// becomes the stored last folder. An unreadable stored folder fails, registering nothing.
  CErrorCode addDialog(CObject* view, const CCreateDialogParams& request, int* id = nullptr);
  /// A copy of the dialog's record, or of the empty record for an id not registered.
  CFileDialogParams getParams(int id);
  /// The open step: starts the chooser of the dialog; its answer comes to handleResult. The
  /// choose mode and invalid modes fail and leave the record registered. Nothing for an id
  /// without host.
  CErrorCode handleEvent(int id);
  /// Publishes the chooser's answer (files empty or with an empty first entry: cancelled;
  /// one entry: the full path; several: the folder and then the names), stores the folder,
  /// and posts the close step. Nothing at all for an id without host. Errors are logged.
  void handleResult(int id, const CStructArray<CString, 32>& files);
  /// The close step: the host ends and the record goes.
  void handleClose(int id);
  /// Ends every dialog the interface of the notify server asked for (0: none), as its interface
  /// goes: each chooser is ended (a chooser program killed and reaped, its output no longer
  /// watched by the main loop) and each record goes, so no answer reaches the interface. Main
  /// thread.
  void endDialogsOf(int notifyServerId);
  /// Ends, as endDialogsOf does, every dialog that a view of the window whose root view has the
  /// full name asked for, as that window closes. Main thread.
  void endDialogsOfWindow(int notifyServerId, const CString& rootViewName);

 private:
  // The store a folder key names, and the key within it.
  CAppData& storeOf(const CString& folderKey, CString& key) const;
  // Ends the hosts of records taken out of the manager.
  static void endHosts(CMap<int, CFileDialogParams>& ending);
  // The chooser's answer for the dialog id.
  void takeChoice(int id, int outcome, const std::string& path);
  // Tells the user text in the window of the view that asked for the dialog, or through the
  // system when that view is gone.
  void tellRequester(int id, const CString& title, const CString& text);
  // The view that asked for the dialog of the record, when its interface is still open.
  static CView* findRequester(const CFileDialogParams& record);
  // Frees the window the record's chooser holds, when it is still there.
  static void freeHeldWindow(const CFileDialogParams& record);
  // Takes the records that match out of the manager and ends them.
  template <class Match>
  void endMatching(const Match& isEnding);

  CAppData& localStore;
  CAppData& globalStore;
  /// Answered for ids that are not registered.
  CFileDialogParams defaultRecord;
  /// Guards records and nextId.
  CSyncObject recordsMutex;
  CMap<int, CFileDialogParams> records;
  /// The id of the next dialog; ids are never reused.
  int nextId = 1;
};

/// The file-dialog manager of the module.
extern CStaticKeptWhileHostHeld<CFileDialog> FileDialog;

}  // namespace qen
