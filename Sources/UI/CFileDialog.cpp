// The file-dialog manager: registering a request, running the chooser, publishing its answer
// and closing the dialog.
#include "UI/CFileDialog.h"

#include <string>
#include <utility>

#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "Core/InitOrder.h"
#include "Platform/CPlatformWindow.h"
#include "UI/CFileDialogHost.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/EventParams.h"

namespace qen {

// The one manager that createDialog reaches through FileDialog->. It is built at the Subsystems
// initialization priority.
__attribute__((init_priority(InitOrder::Subsystems))) CStaticKeptWhileHostHeld<CFileDialog> FileDialog;

namespace {

// The characters a proposed save name may not hold.
constexpr const char* UnsafeNameCharacters = "|\\/*\"><?";

// Splits name at its last "." into the extension; a name with an empty extension gets the
// default one, after a dot.
void completeName(CString& name, CString& extension, const CString& defaultExtension) {
  // A negative dot means the name has no "."; the extension is then empty. Example: "report.txt"
  // gives extension "txt", while "report" with default "csv" becomes "report.csv" with extension
  // "csv".
  const int dot = name.rfindChar('.');
  extension = dot < 0 ? CString() : name.substr(dot + 1);
  if (extension.isEmpty() && !defaultExtension.isEmpty()) {
    name += ".";
    name += defaultExtension;
    extension = defaultExtension;
  }
}

// The chooser's request for a registered dialog.
CFileChooser::CRequest chooserRequest(const CFileDialog::CCreateDialogParams& request) {
  CFileChooser::CRequest chooser;
  chooser.isSave = request.mode == CFileDialog::Save;
  // Each filter's key is its extension and its value is its description. The two lists grow
  // together, so the entry at index i of one matches the entry at index i of the other.
  for (auto it = request.filters.begin(); it != request.filters.end(); ++it) {
    CByteBuffer extension, description;
    it.key().convertToUTF8(extension);
    it.value().convertToUTF8(description);
    chooser.extensions.emplace_back(reinterpret_cast<const char*>(extension.getData()));
    chooser.descriptions.emplace_back(reinterpret_cast<const char*>(description.getData()));
  }
  // An empty proposed name or title leaves the chooser's field at its default.
  if (!request.fileName.isEmpty()) {
    CByteBuffer name;
    request.fileName.convertToUTF8(name);
    chooser.proposedName = reinterpret_cast<const char*>(name.getData());
  }
  if (!request.title.isEmpty()) {
    CByteBuffer title;
    request.title.convertToUTF8(title);
    chooser.title = reinterpret_cast<const char*>(title.getData());
  }
  return chooser;
}

}  // namespace

// Uses the application-wide local and global stores.
CFileDialog::CFileDialog() noexcept : CFileDialog(AppDataLocal, AppDataGlobal) {}

CFileDialog::CFileDialog(CAppData& localStore, CAppData& globalStore) noexcept
    : localStore(localStore), globalStore(globalStore) {}

CFileDialog::~CFileDialog() {
  CMap<int, CFileDialogParams> ending;
  {
    CSyncKeeper keeper(recordsMutex);
    // Moving the map out empties records while the lock is held. The hosts are then ended after
    // the lock is released.
    ending = std::move(records);
  }
  endHosts(ending);
}

void CFileDialog::endHosts(CMap<int, CFileDialogParams>& ending) {
  // Outside the records' lock: ending a chooser waits for its program to be reaped.
  for (auto it = ending.begin(); it != ending.end(); ++it)
    if (it.value().hostWindow) it.value().hostWindow->destroyQenFileDialog();
}

CErrorCode CFileDialog::init(const CString&) {
  // getParams falls back to defaultRecord. Its null host makes handleEvent, handleResult and
  // handleClose treat an unknown id as nothing to do.
  defaultRecord.hostWindow.reset();
  return {};
}

// Joins the path and filename params that handleResult publishes. The path keeps its trailing "/",
// so "/home/u/" and "a.txt" give "/home/u/a.txt". An empty filename yields an empty string.
CString CFileDialog::chosenFile(CEventParams& params) {
  const CString& name = getTextParam(params, "filename");
  if (name.isEmpty()) return CString();
  return getTextParam(params, "path") + name;
}

CString CFileDialog::titleFor(bool isSave, const CString& what) {
  // titleFor(true, "") gives "Save Preset", and titleFor(false, "Theme") gives "Load Theme".
  return CString(isSave ? "Save " : "Load ") + (what.isEmpty() ? CString("Preset") : what);
}

CErrorCode CFileDialog::createDialog(CObject* view, const CCreateDialogParams& request) {
  // Any error from the shared manager is wrapped with this object's full name.
  if (auto err = FileDialog->addDialog(view, request)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CAppData& CFileDialog::storeOf(const CString& folderKey, CString& key) const {
  // A leading "/" selects the global store and is stripped. "/presets" reads key "presets" from
  // globalStore, while "presets" reads the same key from localStore.
  if (folderKey.isBeginningEqual("/")) {
    key = folderKey.substr(1);
    return globalStore;
  }
  key = folderKey;
  return localStore;
}

CErrorCode CFileDialog::addDialog(CObject* view, const CCreateDialogParams& request, int* id) {
  CFileDialogParams record;
  record.hostWindow = CFileDialogHost::create(*this);
  record.request = request;
  // Without a view, the requester name and notify server id keep their defaults, so findRequester
  // cannot find a requester.
  if (view) {
    record.requesterName = view->getStringAttribute("full-name");
    record.notifyServerId = view->getNotifyServerId();
  }
  CCreateDialogParams& params = record.request;
  if (params.mode == Save) {
    // Each unsafe character in a save name becomes a space, so "a/b?.txt" is proposed as "a b
    // .txt".
    for (const char* c = UnsafeNameCharacters; *c; ++c) {
      const char unsafe[2] = {*c, 0};
      params.fileName.replace(unsafe, " ");
    }
  }
  // Without an explicit default, the first filter's extension in map order becomes the default.
  if (params.defaultExtension.isEmpty() && params.filters.count > 0) params.defaultExtension = params.filters.begin().key();
  if (!params.folderKey.isEmpty()) {
    CString key;
    CByteBuffer stored;
    storeOf(params.folderKey, key).getData(key, stored, CompressedDataTag::AppDataRaw, false);
    // A nonzero capacity means a folder was stored earlier by handleResult. If reading it fails,
    // the request ends here: no record is kept and no open event is posted.
    if (stored.getCapacity() > 0) {
      CMemoryReader reader(stored);
      if (auto err = reader.readString(params.folder)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // The host is copied before the record is moved into the map, so the open event can still be
  // posted after the lock is released.
  std::shared_ptr<CFileDialogHost> host = record.hostWindow;
  int dialogId;
  {
    CSyncKeeper keeper(recordsMutex);
    // Ids are handed out under the lock, so each dialog gets a distinct, increasing id.
    dialogId = nextId++;
    records[dialogId] = std::move(record);
  }
  if (id) *id = dialogId;
  host->postQenEventOpen(dialogId);
  return {};
}

CFileDialog::CFileDialogParams CFileDialog::getParams(int id) {
  CSyncKeeper keeper(recordsMutex);
  auto found = records.find(id);
  // Returns a copy, so callers can work on it without holding the lock.
  return found == records.end() ? defaultRecord : found.value();
}

CErrorCode CFileDialog::handleEvent(int id) {
  // A null host means the id is unknown or already closed.
  const CFileDialogParams record = getParams(id);
  if (!record.hostWindow) return {};
  switch (record.request.mode) {
    case Open:
    case Save:
      break;
    case Choose:
      return QEN_ERR({}, getFullName(), "@qenstr_CFileDialog_handleEvent_NotImplemented Choose file dialog not implemented.");
    default:
      return QEN_ERR({}, getFullName(), "@qenstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
  }
  CFileChooser::CRequest request = chooserRequest(record.request);
  // The chooser is tied to the window that asked, which takes no input until it ends.
  CWindowRenderer* window = nullptr;
  if (CView* requester = findRequester(record)) window = requester->getWindow();
  // Attaching to the desktop window ties the chooser to the requester's window.
  if (window && window->getPlatformWindow()) request.attachTo = window->getPlatformWindow()->getDesktopWindowId();
  CWindowSharedData* shared = window ? window->getSharedData() : nullptr;
  if (shared) {
    const CString windowName = window->getFullName();
    {
      // heldWindow is stored in the map, not in the local copy, because handleResult re-reads the
      // record to release the window. If the dialog was ended meanwhile, nothing is stored.
      CSyncKeeper keeper(recordsMutex);
      auto found = records.find(id);
      if (found != records.end()) found.value().heldWindow = windowName;
    }
    if (auto err = shared->holdWindowForChooser(windowName, true)) err->echoLines();
  }
  // The callback carries only the id. takeChoice looks the record up again, since the dialog may
  // have been ended before the chooser answers.
  record.hostWindow->choose(request, [this, id](CFileChooser::COutcome outcome, const std::string& path) {
    takeChoice(id, int(outcome), path);
  });
  return {};
}

CView* CFileDialog::findRequester(const CFileDialogParams& record) {
  // Scans every window's shared data under the global lock. It returns the first view named
  // requesterName under the matching notify server; an object that is not a view is skipped.
  if (record.notifyServerId == 0) return nullptr;
  CSyncKeeper keeper(*CWindowSharedData::WinSharedDatasSync);
  for (int i = 0; i < CWindowSharedData::WinSharedDatas->getItemCount(); ++i) {
    CWindowSharedData* shared = (*CWindowSharedData::WinSharedDatas)[i];
    if (shared->getNotifyServerId() != record.notifyServerId) continue;
    if (auto* requester = dynamic_cast<CView*>(shared->findObjectInternal(record.requesterName))) return requester;
  }
  return nullptr;
}

void CFileDialog::freeHeldWindow(const CFileDialogParams& record) {
  // Nothing to release when the window was never held or the requester has gone.
  if (record.heldWindow.isEmpty()) return;
  CView* requester = findRequester(record);
  CWindowSharedData* shared = requester ? requester->getWindowSharedData() : nullptr;
  if (!shared) return;
  if (auto err = shared->holdWindowForChooser(record.heldWindow, false)) err->echoLines();
}

void CFileDialog::takeChoice(int id, int outcome, const std::string& path) {
  CStructArray<CString, 32> files;
  // Any other outcome, such as a cancel, leaves files empty. handleResult then sends no event and
  // only closes the dialog.
  if (outcome == int(CFileChooser::COutcome::Unavailable)) {
    tellRequester(id, CString("File dialog"),
                  CString("No file chooser was found: install zenity or kdialog to choose files."));
  } else if (outcome == int(CFileChooser::COutcome::Chosen)) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(path.data());
    if (isValidUTF8(bytes, int(path.size()))) {
      CString chosen;
      chosen.assignUTF8(bytes, int(path.size()));
      files.add(chosen);
    } else {
      // Decoding would name another file than the one chosen.
      CConsole::writeToLog("The chosen file's path is not valid UTF-8; the file dialog ends as cancelled.");
    }
  }
  handleResult(id, files);
}

void CFileDialog::handleResult(int id, const CStructArray<CString, 32>& files) {
  const CFileDialogParams record = getParams(id);
  // Clearing heldWindow in the map stops a later result for the same id from releasing the window
  // a second time.
  if (!record.hostWindow) return;
  freeHeldWindow(record);
  {
    CSyncKeeper keeper(recordsMutex);
    auto found = records.find(id);
    if (found != records.end()) found.value().heldWindow = CString();
  }
  const CCreateDialogParams& request = record.request;
  // An empty first entry counts as no choice: only the close is posted.
  if (files.getItemCount() > 0 && !files[0].isEmpty()) {
    CEventParams params = request.eventParams;
    CString path = files[0];
    // In the multi-file form, the first entry is a folder and the rest are names. Empty names are
    // skipped, so numbering stays dense. Example: {"/d", "a.txt", "", "b"} with default "txt"
    // gives path "/d/", filename1 "a.txt", filename2 "b.txt" and filecount 2.
    if (files.getItemCount() > 1) {
      path += "/";
      int names = 0;
      for (int i = 1; i < files.getItemCount(); ++i) {
        if (files[i].isEmpty()) continue;
        CString name = files[i], extension;
        completeName(name, extension, request.defaultExtension);
        ++names;
        const CString number = CString::itos(names, 0, 10);
        params[CString("filename") + number].assignOptimal(name);
        params[CString("extension") + number].assignOptimal(extension);
      }
      params["filecount"] = names;
    } else {
      CString name;
      if (request.mode == Open || request.mode == Save) {
        // Splits at the last slash, keeping the slash in the path. "/home/u/a.txt" gives path
        // "/home/u/" and name "a.txt"; a path without a slash becomes the name, with an empty
        // path.
        const int slash = path.rfindChar('/');
        name = path.substr(slash + 1);
        path = slash < 0 ? CString() : path.substr(0, slash + 1);
      }
      CString extension;
      completeName(name, extension, request.defaultExtension);
      // Numbered results use the same keys as the multi-file form, with a count of 1.
      if (request.isNumberedResult) {
        params["filecount"] = 1;
        params["filename1"].assignOptimal(name);
        params["extension1"].assignOptimal(extension);
      } else {
        params["filename"].assignOptimal(name);
        params["extension"].assignOptimal(extension);
      }
    }
    params["path"].assignOptimal(path);

    // The published path is saved under the folder key, and the next addDialog with that key reads
    // it back as the starting folder. A failure is only echoed.
    if (!request.folderKey.isEmpty()) {
      CWriteSeqBuffer writer(256);
      CByteBuffer payload;
      CErrorCode err = writer.writeString(path);
      if (!err) err = writer.moveToBuffer(payload);
      if (!err) {
        CString key;
        err = storeOf(request.folderKey, key).setData(key, payload, this, CompressedDataTag::AppDataRaw);
      }
      if (err) err->echoLines();
    }

    // The notify server lock is held from the lookup through the send.
    CSyncKeeper keeper(*CNotifyServer::IdSync);
    auto server = CNotifyServer::NotifyServers->find(record.notifyServerId);
    if (server != CNotifyServer::NotifyServers->end() && server.value()) {
      if (auto err = server.value()->sendEvent(record.requesterName, request.eventName, params, true)) err->echoLines();
    }
  }
  // The close is posted in every case, whether or not an event was sent.
  record.hostWindow->postQenEventClose(id);
}

void CFileDialog::tellRequester(int id, const CString& title, const CString& text) {
  // When the requester can no longer be found, the message is shown by the system instead.
  CView* requester = findRequester(getParams(id));
  // Main thread: the interface that was found stays while the message is shown.
  if (requester)
    requester->showMessage(title, text);
  else
    CSystem::showMessage(title, text, true);
}

template <class Match>
void CFileDialog::endMatching(const Match& isEnding) {
  // Matching records are collected and erased under the lock. Their hosts are ended only after it
  // is released.
  CMap<int, CFileDialogParams> ending;
  {
    CSyncKeeper keeper(recordsMutex);
    for (auto it = records.begin(); it != records.end(); ++it)
      if (isEnding(it.value())) ending[it.key()] = it.value();
    for (auto it = ending.begin(); it != ending.end(); ++it) records.erase(it.key());
  }
  endHosts(ending);
}

void CFileDialog::endDialogsOf(int notifyServerId) {
  // An id of 0 names no interface, so nothing matches.
  if (notifyServerId == 0) return;
  // The interface goes: its windows are not freed.
  endMatching([notifyServerId](const CFileDialogParams& record) { return record.notifyServerId == notifyServerId; });
}

void CFileDialog::endDialogsOfWindow(int notifyServerId, const CString& rootViewName) {
  if (notifyServerId == 0 || rootViewName.isEmpty()) return;
  CString inside = rootViewName;
  inside.append(CString("."));
  // Matches the root view itself and any view whose name begins with the root name and a ".". With
  // root "win", this matches "win" and "win.panel" but not "window".
  endMatching([&](const CFileDialogParams& record) {
    return record.notifyServerId == notifyServerId &&
           (record.requesterName == rootViewName ||
            record.requesterName.substr(0, inside.getLength()).compare(inside) == 0);
  });
}

void CFileDialog::handleClose(int id) {
  // The host is destroyed before the record is erased. For an unknown id, the null default host
  // and the erase both do nothing.
  const CFileDialogParams record = getParams(id);
  if (record.hostWindow) record.hostWindow->destroyQenFileDialog();
  CSyncKeeper keeper(recordsMutex);
  records.erase(id);
}

}  // namespace qen
