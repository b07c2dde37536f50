// The file-dialog manager: start-up, registering requests (save names, default extension,
// stored folders), the open step through a scripted chooser, the published result and the
// stored folder, cancels, refused modes, missing choosers and undecodable paths, and closing.
#include "UI/CFileDialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../Core/CEventTestSupport.h"
#include "Core/CAppData.h"
#include "Core/CConsoleCapture.h"
#include "Core/CMemoryReader.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "Platform/CFileChooser.h"
#include "Platform/CMainLoop.h"
#include "ScriptFolder.h"
#include "ScriptedChooserSupport.h"
#include "UI/CFileDialogHost.h"

namespace qen::test {
namespace {

using Outcome = CFileChooser::COutcome;

TEST(CFileDialog, StartsWithAnyTitleAndSucceeds) {
  // init returns an error code, so false means success; a non-empty title and an empty one both
  // succeed, on the fixture's manager and on a fresh one.
  for (const char* title : {"Quenvar Kadrin VST3 ", ""}) EXPECT_FALSE(FileDialog->init(title)) << title;
  CFileDialog another;
  EXPECT_FALSE(another.init("Quenvar Kadrin VST3 "));
  // A fresh manager holds no dialogs, so asking for id 1 gives back a record whose hostWindow is
  // unset.
  EXPECT_FALSE(another.getParams(1).hostWindow) << "unknown ids answer the empty record";
}

/// Records the messages shown.
struct CMessageRecorder final : CSystem::CNotifier {
  // Folds title, text and the warning flag into one string, so a test can check count and content
  // with plain string comparisons.
  void showMessage(const CString& title, const CString& text, bool isWarning) override {
    messages.push_back(CRecorder::text(title) + ": " + CRecorder::text(text) + (isWarning ? " (warning)" : ""));
  }
  std::vector<std::string> messages;
};

class FileDialog : public EventFixture {
 protected:
  void SetUp() override {
    EventFixture::SetUp();
    // The old value is kept so TearDown can restore it; the optional tells "was unset" apart from
    // "was set to empty".
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig = old;
    // Points the configuration folder at the scratch folder, so both app-data stores below read
    // and write there and not in the user's settings.
    setenv("XDG_CONFIG_HOME", settings.folder.c_str(), 1);
    local = std::make_unique<CAppDataLocal>("Quenvar", "Audio Plug-Ins", "DialogTest");
    global = std::make_unique<CAppDataGlobal>("Quenvar", "Audio Plug-Ins");
    manager = std::make_unique<CFileDialog>(*local, *global);
    // setFactory returns the factory it replaces; TearDown puts it back, so other tests see the
    // chooser they expect.
    previousFactory = CFileChooser::setFactory(&CScriptedChooser::make);
    // Started is static and counts chooser starts across instances, so it is zeroed for each test.
    CScriptedChooser::Started = 0;
    bridge = make<CQueueBridgeHost>(root, "test:bridge", "ui");
    requester = probe(bridge, "requester");
    listener = probe(bridge, "listener");
    // The listener subscribes to these two event names from "ui.requester", the probe's full name,
    // so results published for the requester reach it.
    listener->listenObject("ui.requester", "on-preset-load", "on-params");
  }
  void TearDown() override {
    // The manager was built over *local and *global and may still own live choosers, so it goes
    // first, while the scripted factory and both stores still exist.
    manager.reset();
    CFileChooser::setFactory(previousFactory);
    global.reset();
    local.reset();
    // Restores the variable, or removes it if SetUp found it unset.
    if (previousConfig)
      setenv("XDG_CONFIG_HOME", previousConfig->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    EventFixture::TearDown();
  }

  /// A preset load request: one filter "cpf", the event "on-preset-load", the key "defpath-preset".
  static CFileDialog::CCreateDialogParams presetLoad() {
    CFileDialog::CCreateDialogParams request;
    request.filters[CString("cpf")] = CString("Preset");
    request.eventName = "on-preset-load";
    request.folderKey = "defpath-preset";
    return request;
  }
  /// Registers request for the requester and runs the open step; returns the id.
  int open(const CFileDialog::CCreateDialogParams& request) {
    // Stays 0 if addDialog fails, since the failing call takes no id.
    int id = 0;
    CErrorCode err = manager->addDialog(requester, request, &id);
    EXPECT_FALSE(err) << lines(err);
    // addDialog only registers the request; the chooser starts in a step the main loop runs, so
    // the pump is needed before answering.
    loop.pump();
    return id;
  }
  /// The events published to the listener so far, as their parameter maps.
  std::vector<CEventParams>& published() { return bridge->queue().posts; }
  static std::string param(CEventParams& params, const char* name) {
    auto found = params.find(name);
    return found == params.end() ? std::string("<none>") : str(found.value().getString());
  }
  /// The folder stored under key in store, or "<none>".
  static std::string storedFolder(CAppData& store, const char* key) {
    CByteBuffer payload;
    // Reads with the same raw tag storeFolder writes; an empty payload means nothing was stored
    // under key.
    store.getData(key, payload, CompressedDataTag::AppDataRaw, true);
    if (payload.getCapacity() <= 0) return "<none>";
    CMemoryReader reader(payload);
    CString folder;
    if (isError(reader.readString(folder))) return "<unreadable>";
    return str(folder);
  }
  static void storeFolder(CAppData& store, const char* key, const char* folder) {
    CWriteSeqBuffer writer(64);
    CByteBuffer payload;
    ASSERT_FALSE(writer.writeString(folder));
    ASSERT_FALSE(writer.moveToBuffer(payload));
    // The folder is stored as one written string; storedFolder reads it back with readString.
    ASSERT_FALSE(store.setData(key, payload, nullptr, CompressedDataTag::AppDataRaw));
  }

  CMainLoop loop;
  CMainLoop::CScopedMain scoped{loop};
  ScriptFolder settings{"kadrin-dialog-settings"};
  std::optional<std::string> previousConfig;
  std::unique_ptr<CAppDataLocal> local;
  std::unique_ptr<CAppDataGlobal> global;
  std::unique_ptr<CFileDialog> manager;
  CFileChooser::CFactory previousFactory = nullptr;
  CQueueBridgeHost* bridge = nullptr;
  CProbe* requester = nullptr;
  CProbe* listener = nullptr;
};

TEST_F(FileDialog, ASaveNameLosesSlashesQuestionMarksAndTheOtherUnsafeCharactersButKeepsColons) {
  CFileDialog::CCreateDialogParams request = presetLoad();
  request.mode = CFileDialog::Save;
  request.fileName = "Lead/Pad: v2?|\\*\"<>";
  const int id = open(request);
  EXPECT_EQ(str(manager->getParams(id).request.fileName), "Lead Pad: v2       ");
  // Live holds the choosers that are running; the request they received carries the cleaned name
  // and the filters split into extension and description lists.
  ASSERT_EQ(CScriptedChooser::Live.size(), 1u);
  const CFileChooser::CRequest& asked = CScriptedChooser::Live[0]->request;
  EXPECT_TRUE(asked.isSave);
  EXPECT_EQ(asked.proposedName, "Lead Pad: v2       ");
  EXPECT_EQ(asked.extensions, std::vector<std::string>{"cpf"});
  EXPECT_EQ(asked.descriptions, std::vector<std::string>{"Preset"});
}

// Open mode skips the cleaning: the slash and question mark stay.
TEST_F(FileDialog, AnOpenNameIsLeftAsItIs) {
  CFileDialog::CCreateDialogParams request = presetLoad();
  request.fileName = "a/b?";
  EXPECT_EQ(str(manager->getParams(open(request)).request.fileName), "a/b?");
}

TEST_F(FileDialog, TheOpenStepRunsFromTheMainLoopAfterTheCurrentEvent) {
  int id = 0;
  // Registration alone starts nothing; the record already exists with its requester, notify
  // server, defaults and folder.
  ASSERT_FALSE(manager->addDialog(requester, presetLoad(), &id));
  EXPECT_EQ(CScriptedChooser::Started, 0);
  const CFileDialog::CFileDialogParams record = manager->getParams(id);
  EXPECT_TRUE(record.hostWindow);
  EXPECT_EQ(str(record.requesterName), "ui.requester");
  EXPECT_EQ(record.notifyServerId, root->getNotifyServer()->getId());
  // With no defaultExtension given, the key of the first filter is taken.
  EXPECT_EQ(str(record.request.defaultExtension), "cpf") << "the first filter's";
  // With no folder stored under the key, the dialog starts in ".".
  EXPECT_EQ(str(record.request.folder), ".");
  loop.pump();
  EXPECT_EQ(CScriptedChooser::Started, 1);
}

TEST_F(FileDialog, AChosenPresetPublishesNameExtensionAndFolderAndStoresTheFolder) {
  CFileDialog::CCreateDialogParams request = presetLoad();
  // Extra event parameters are copied into the published event, the integer 3 reading back as "3".
  request.eventParams["slot"] = 3;
  const int id = open(request);
  // "Bright" has no extension, so the default "cpf" is appended; the folder keeps its trailing
  // slash and is stored under the request's key.
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, "/Users/x/Presets/Bright"));
  ASSERT_EQ(published().size(), 1u);
  CEventParams& event = published()[0];
  EXPECT_EQ(param(event, "filename"), "Bright.cpf");
  EXPECT_EQ(param(event, "extension"), "cpf");
  EXPECT_EQ(param(event, "path"), "/Users/x/Presets/");
  EXPECT_EQ(param(event, "slot"), "3");
  EXPECT_EQ(param(event, "sender"), "ui.requester");
  EXPECT_EQ(param(event, "event-name"), "on-preset-load");
  EXPECT_EQ(storedFolder(*local, "defpath-preset"), "/Users/x/Presets/");
  EXPECT_EQ(bridge->queue().runPosts(), "");
  EXPECT_EQ(listener->calls, 1);
  // The close step follows from the main loop.
  EXPECT_TRUE(manager->getParams(id).hostWindow);
  loop.pump();
  EXPECT_FALSE(manager->getParams(id).hostWindow);
  EXPECT_TRUE(CScriptedChooser::Live.empty());
}

TEST_F(FileDialog, NamesTakeTheDefaultExtensionWhenTheirsIsEmpty) {
  struct Row {
    const char* chosen;
    const char* defaultExtension;
    const char* filename;
    const char* extension;
    const char* path;
  };
  // Traces: "take." ends in an empty extension, so ".cpf" follows the dot; the dot in "a.b" lies
  // in the folder, so "c" counts as extensionless; "plain" has no slash, so path is empty; an
  // empty default leaves "none" bare.
  const Row rows[] = {
      {"/p/take.", "cpf", "take..cpf", "cpf", "/p/"},
      {"/p/take.cbf", "cpf", "take.cbf", "cbf", "/p/"},
      {"/p/a.b/c", "cpf", "c.cpf", "cpf", "/p/a.b/"},
      {"plain", "cpf", "plain.cpf", "cpf", ""},
      {"/p/none", "", "none", "", "/p/"},
  };
  for (const Row& row : rows) {
    CFileDialog::CCreateDialogParams request;
    request.eventName = "on-preset-load";
    request.defaultExtension = row.defaultExtension;
    // Cleared so each row counts only its own post.
    published().clear();
    open(request);
    ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, row.chosen));
    ASSERT_EQ(published().size(), 1u) << row.chosen;
    EXPECT_EQ(param(published()[0], "filename"), row.filename) << row.chosen;
    EXPECT_EQ(param(published()[0], "extension"), row.extension) << row.chosen;
    EXPECT_EQ(param(published()[0], "path"), row.path) << row.chosen;
    // Runs the close step so each row starts with no live chooser and answer reaches the new one.
    loop.pump();
  }
}

TEST_F(FileDialog, ANumberedResultNamesEvenOneFileWithNumbers) {
  CFileDialog::CCreateDialogParams request = presetLoad();
  // With isNumberedResult a single file still gets "filecount", an Int, and
  // "filename1"/"extension1", and no plain "filename".
  request.isNumberedResult = true;
  open(request);
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, "/d/one.cpf"));
  ASSERT_EQ(published().size(), 1u);
  CEventParams& event = published()[0];
  EXPECT_EQ(param(event, "filecount"), "1");
  EXPECT_EQ(event["filecount"].getType(), CAttribute::Int);
  EXPECT_EQ(param(event, "filename1"), "one.cpf");
  EXPECT_EQ(param(event, "extension1"), "cpf");
  EXPECT_EQ(param(event, "filename"), "<none>");
  EXPECT_EQ(param(event, "path"), "/d/");
}

TEST_F(FileDialog, SeveralFilesArriveAsTheFolderAndNumberedNames) {
  const int id = open(presetLoad());
  CStructArray<CString, 32> files;
  // The first entry is the folder, given the trailing slash; the empty entry is skipped, so the
  // count is 2, and "b" takes the default extension.
  for (const char* entry : {"/d", "a.cpf", "", "b"}) files.add(CString(entry));
  // Feeds the result straight to the manager, without a chooser; several names come back numbered
  // even without isNumberedResult.
  manager->handleResult(id, files);
  ASSERT_EQ(published().size(), 1u);
  CEventParams& event = published()[0];
  EXPECT_EQ(param(event, "path"), "/d/");
  EXPECT_EQ(param(event, "filecount"), "2");
  EXPECT_EQ(param(event, "filename1"), "a.cpf");
  EXPECT_EQ(param(event, "filename2"), "b.cpf");
  EXPECT_EQ(param(event, "extension2"), "cpf");
}

TEST_F(FileDialog, ACancelPublishesNothingAndRemovesTheRecord) {
  const int id = open(presetLoad());
  // A cancel publishes nothing and stores no folder; the close step still removes the record.
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Cancelled));
  loop.pump();
  EXPECT_TRUE(published().empty());
  EXPECT_FALSE(manager->getParams(id).hostWindow);
  EXPECT_EQ(storedFolder(*local, "defpath-preset"), "<none>");
}

TEST_F(FileDialog, ARequestWithoutFolderKeyTouchesNoSettings) {
  CFileDialog::CCreateDialogParams request = presetLoad();
  // An empty key means no store is consulted, neither for the start folder nor after the choice.
  request.folderKey = CString();
  open(request);
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, "/a/b.cpf"));
  EXPECT_EQ(published().size(), 1u);
  EXPECT_TRUE(local->getUserPath().isEmpty()) << "never read or written";
  EXPECT_TRUE(global->getUserPath().isEmpty());
}

TEST_F(FileDialog, TheStoredFolderStartsTheNextDialog) {
  // A folder stored earlier replaces the "." default.
  storeFolder(*local, "defpath-preset", "/Users/x/Presets/");
  const int id = open(presetLoad());
  EXPECT_EQ(str(manager->getParams(id).request.folder), "/Users/x/Presets/");
}

TEST_F(FileDialog, ALeadingSlashInTheKeyUsesTheGlobalStore) {
  storeFolder(*global, "defpath-colors", "/shared/colors/");
  CFileDialog::CCreateDialogParams request = presetLoad();
  // The leading slash selects the global store and is dropped from the key: reads and writes use
  // "defpath-colors" there and leave the local store untouched.
  request.folderKey = "/defpath-colors";
  const int id = open(request);
  EXPECT_EQ(str(manager->getParams(id).request.folder), "/shared/colors/");
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, "/new/colors/dark.cpf"));
  EXPECT_EQ(storedFolder(*global, "defpath-colors"), "/new/colors/");
  EXPECT_EQ(storedFolder(*local, "defpath-colors"), "<none>");
}

TEST_F(FileDialog, AnUnreadableStoredFolderRegistersNothing) {
  // A string that claims more bytes than the item holds.
  const unsigned char bytes[] = {0x40, 0, 0, 0, 'a', 'b'};
  CWriteSeqBuffer writer(64);
  CByteBuffer payload;
  ASSERT_FALSE(writer.write(bytes, 6));
  ASSERT_FALSE(writer.moveToBuffer(payload));
  ASSERT_FALSE(local->setData("defpath-preset", payload, nullptr, CompressedDataTag::AppDataRaw));
  int id = 0;
  // A stored folder that cannot be read fails the registration, and no open step is queued, so the
  // pump starts no chooser.
  EXPECT_TRUE(isError(manager->addDialog(requester, presetLoad(), &id)));
  loop.pump();
  EXPECT_EQ(CScriptedChooser::Started, 0);
  int next = 0;
  // Overwrites the bad item with an empty one; the returned error is discarded.
  local->setData("defpath-preset", CByteBuffer(), nullptr, CompressedDataTag::AppDataRaw).reset();
  ASSERT_FALSE(manager->addDialog(requester, presetLoad(), &next));
  // Ids come from a counter that only successful registrations advance.
  EXPECT_EQ(next, 1) << "the failed registration took no id";
}

TEST_F(FileDialog, DialogsAreNumberedFromOneAndClosingOneLeavesTheOther) {
  const int first = open(presetLoad());
  const int second = open(presetLoad());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  // handleClose ends that dialog's chooser at once; the other dialog keeps its record and can
  // still answer.
  manager->handleClose(first);
  EXPECT_FALSE(manager->getParams(first).hostWindow);
  EXPECT_TRUE(manager->getParams(second).hostWindow);
  EXPECT_EQ(CScriptedChooser::Live.size(), 1u) << "the first dialog's chooser ended";
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, "/two/x.cpf"));
  EXPECT_EQ(published().size(), 1u);
}

TEST_F(FileDialog, TheChooseModeAndInvalidModesStayRegisteredAndSendNothing) {
  struct Row {
    int mode;
    const char* message;
  };
  // Choose and any unknown mode, such as 7, leave the record in place and start no chooser; the
  // open step only logs the message.
  const Row rows[] = {{CFileDialog::Choose, "Choose file dialog not implemented."}, {7, "Invalid file dialog mode."}};
  for (const Row& row : rows) {
    CConsoleCapture log;
    CFileDialog::CCreateDialogParams request = presetLoad();
    request.mode = row.mode;
    const int id = open(request);
    loop.pump();
    EXPECT_EQ(CScriptedChooser::Started, 0);
    EXPECT_TRUE(manager->getParams(id).hostWindow) << row.mode;
    EXPECT_TRUE(published().empty());
    ASSERT_GE(log.getLineCount(), 1);
    EXPECT_EQ(str(log.getLine(0)), row.message);
    // Running the step again by hand returns an error whose first line is the same message.
    CErrorCode err = manager->handleEvent(id);
    ASSERT_TRUE(err);
    EXPECT_EQ(str(err->lines[0]), row.message);
  }
}

TEST_F(FileDialog, WithoutAChooserTheMessageIsShownAndNothingPublished) {
  // A factory that yields no chooser stands for a desktop without one.
  CFileChooser::setFactory([] { return std::unique_ptr<CFileChooser>(); });
  CMessageRecorder messages;
  CSystem::CNotifier* previous = CSystem::setNotifier(&messages);
  const int id = open(presetLoad());
  loop.pump();
  // Restored before the assertions, so a failing ASSERT does not leave the notifier pointing at a
  // destroyed recorder.
  CSystem::setNotifier(previous);
  ASSERT_EQ(messages.messages.size(), 1u);
  // The one message names the chooser program to install; the record is removed as after a cancel.
  EXPECT_NE(messages.messages[0].find("zenity"), std::string::npos) << messages.messages[0];
  EXPECT_TRUE(published().empty());
  EXPECT_FALSE(manager->getParams(id).hostWindow);
}

TEST_F(FileDialog, APathThatIsNotUTF8EndsAsCancelledWithALogLine) {
  CConsoleCapture log;
  const int id = open(presetLoad());
  // A path that does not decode as UTF-8 is logged once and handled like a cancel: nothing
  // published, no folder stored.
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, "/p/caf\xE9.cpf"));
  loop.pump();
  EXPECT_TRUE(published().empty());
  EXPECT_FALSE(manager->getParams(id).hostWindow);
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_NE(str(log.getLine(0)).find("not valid UTF-8"), std::string::npos);
  EXPECT_EQ(storedFolder(*local, "defpath-preset"), "<none>");
}

TEST_F(FileDialog, APathBeyondLatin1ArrivesWhole) {
  open(presetLoad());
  // The name must decode whole: length 7 shows each multibyte sequence became one character,
  // including one above 0xFFFF at index 2.
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, "/p/\xE2\x82\xAC \xF0\x9F\x8E\xB5.cpf"));
  ASSERT_EQ(published().size(), 1u);
  const CString name = published()[0]["filename"].getString();
  ASSERT_EQ(name.getLength(), 7);
  EXPECT_EQ(name[0], 0x20ACu);
  EXPECT_EQ(name[2], 0x1F3B5u);
}

TEST_F(FileDialog, AResultForARequesterWhoseServerIsGoneIsDroppedButTheFolderStored) {
  CObject* other = new CObject;
  // The requester lives under a second root with its own notify server, released below while its
  // dialog is still open.
  other->initRoot(new CNotifyServer);
  CProbe* gone = probe(other, "gone");
  int id = 0;
  ASSERT_FALSE(manager->addDialog(gone, presetLoad(), &id));
  loop.pump();
  other->release();
  // The post is dropped because the requester's server is gone, but the folder is still stored
  // under the key.
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, "/late/x.cpf"));
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(storedFolder(*local, "defpath-preset"), "/late/");
}

TEST_F(FileDialog, UnknownIdsAreLeftAlone) {
  CStructArray<CString, 32> files;
  files.add(CString("/a/b.cpf"));
  // An unknown id is no error, publishes nothing and starts nothing.
  EXPECT_FALSE(manager->handleEvent(42));
  manager->handleResult(42, files);
  manager->handleClose(42);
  loop.pump();
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(CScriptedChooser::Started, 0);
}

TEST_F(FileDialog, AManagerDestroyedWithADialogOpenEndsItsChooserAndRunsNoStep) {
  open(presetLoad());
  CFileDialog::CCreateDialogParams second = presetLoad();
  // Registered without an id pointer; its open step is still pending when the manager goes.
  ASSERT_FALSE(manager->addDialog(requester, second));
  // Destroying the manager ends the live chooser at once.
  manager.reset();
  EXPECT_TRUE(CScriptedChooser::Live.empty());
  loop.pump();
  // Still 1: the second dialog's pending step does not start a chooser once its manager is gone.
  EXPECT_EQ(CScriptedChooser::Started, 1);
}

/// The manager over the desktop's chooser, with stand-in programs on PATH.
class DesktopFileDialog : public FileDialog {
 protected:
  void SetUp() override {
    FileDialog::SetUp();
    // A null factory makes the manager use the desktop's chooser program, found through PATH.
    CFileChooser::setFactory(nullptr);
  }
  /// Pumps the loop until something is published (or, failing, for a long while).
  void pumpUntilPublished() {
    // Up to 20000 rounds with a 1 ms sleep gives the script at least about 20 seconds before the
    // test gives up.
    for (int i = 0; i < 20000 && published().empty(); ++i) {
      loop.pump();
      if (published().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ScriptFolder programs{"kadrin-dialog-programs"};
};

TEST_F(DesktopFileDialog, AStandInZenityGetsTheNameAsOneArgumentAndItsPathIsPublishedWhileTheLoopRuns) {
  // Writes its arguments one a line, waits for "go", then prints the chosen path.
  programs.script("zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + programs.path("args") +
                                "'\nwhile [ ! -e '" + programs.path("go") +
                                "' ]; do /bin/sleep 0.01; done\nprintf '%s\\n' '/home/u/My Presets/Warm \"Pad\".cpf'\n");
  // Puts the scripts folder on PATH, so the script written above is run as the chooser.
  ScopedPath path(programs.folder);
  CFileDialog::CCreateDialogParams request = presetLoad();
  request.mode = CFileDialog::Save;
  // In save names double quotes become blanks, giving "Warm  Pad  'two'", while single quotes and
  // blanks stay in one argument.
  request.fileName = "Warm \"Pad\" 'two'";
  open(request);
  bool ran = false;
  // The script is waiting for "go", so this task only runs if the loop is not blocked by the
  // chooser.
  loop.post([&] { ran = true; });
  loop.pump();
  EXPECT_TRUE(ran) << "the main loop runs on while the chooser waits";
  EXPECT_TRUE(published().empty());
  // Creating "go" lets the script print the chosen path, whose double quotes do reach the
  // published name.
  std::ofstream(programs.path("go")).put('x');
  pumpUntilPublished();
  ASSERT_EQ(published().size(), 1u);
  EXPECT_EQ(param(published()[0], "filename"), "Warm \"Pad\".cpf");
  EXPECT_EQ(param(published()[0], "path"), "/home/u/My Presets/");
  std::vector<std::string> args;
  std::ifstream in(programs.path("args"));
  for (std::string line; std::getline(in, line);) args.push_back(line);
  EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                            "--filename=Warm  Pad  'two'", "--file-filter=Preset | *.cpf"}))
      << "double quotes are blanked in save names; blanks and single quotes stay in the one argument";
}

TEST_F(DesktopFileDialog, WithNoChooserOnThePathTheMessageIsShownAndNothingPublished) {
  // The folder holds no chooser script here, so the start fails, one message is shown and the
  // record is removed.
  ScopedPath path(programs.folder);
  CMessageRecorder messages;
  CSystem::CNotifier* previous = CSystem::setNotifier(&messages);
  const int id = open(presetLoad());
  loop.pump();
  CSystem::setNotifier(previous);
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(published().empty());
  EXPECT_FALSE(manager->getParams(id).hostWindow);
}

}  // namespace
}  // namespace qen::test
