#pragma once
// The preset manager window without an audio side: a manager root holding the bank and preset
// lists (text views over manual value lists), the eleven buttons under the interface's paths
// and the five error commands, the user banks in the local store's "shared-banks" item, and an
// interface client whose connector records what it sends and answers as the test says.
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CompressedDataBlock.h"
#include "TextViewTestSupport.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CMemoryReader.h"
#include "Core/FileSizeLimitSupport.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterface.h"
#include "UI/CPresetManager.h"
#include "UI/CViewCommand.h"

namespace qen::test {

/// A client connector without an audio side: it records every message it sends as a line
/// (name, then its integer arguments; "request-preset" and "request-bank" in full, a preset
/// record by its name) and reports the send as accepted or refused as the test says.
class CScriptedClientConnector : public CParamInterfaceClientConnector {
 public:
  static CObject* create() { return new CScriptedClientConnector; }
  bool sendDataToBase(CByteBuffer& data) override {
    CMemoryReader reader(data);
    CString name;
    std::string line = isError(reader.readString(name)) ? "<unreadable>" : CRecorder::text(name);
    auto number = [&] {
      int value = 0;
      line += isError(reader.readInt32(value)) ? " <unreadable>" : " " + std::to_string(value);
    };
    if (line == "request-preset") {
      for (int i = 0; i < 5; ++i) number();  // listener, tag, factory, index, group
    } else if (line == "request-bank") {
      for (int i = 0; i < 3; ++i) number();  // listener, tag, factory
    } else if (line == "set-current-program" || line == "activate-factory-preset") {
      for (int i = 0; i < 2; ++i) number();  // listener, index
    } else if (line == "rename-preset") {
      for (int i = 0; i < 2; ++i) number();
      CString text;
      line += isError(reader.readString(text)) ? " <unreadable>" : " " + CRecorder::text(text);
    } else if (line == "activate-preset") {
      for (int i = 0; i < 2; ++i) number();  // listener, group
      CAudioPreset preset;
      line += isError(preset.importData(reader)) ? " <unreadable>" : " " + CRecorder::text(preset.name);
    }
    sent.push_back(line);
    return accepts;
  }
  std::vector<std::string> sent;
  bool accepts = true;
};

/// The error commands the manager runs, as the window's mark-up binds them.
const char* const ErrorCommands[] = {"error-preset-load", "error-preset-type", "error-preset-save", "error-bank-load",
                                     "error-bank-save"};

/// Records the error commands that reach it, by name.
class CErrorCommandLog : public CObject {
 public:
  static CObject* create() { return new CErrorCommandLog; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("error-preset-load", &record<0>);
    handlers.regEvent("error-preset-type", &record<1>);
    handlers.regEvent("error-preset-save", &record<2>);
    handlers.regEvent("error-bank-load", &record<3>);
    handlers.regEvent("error-bank-save", &record<4>);
  }
  template <int N>
  static CErrorCode record(CObject* object) {
    static_cast<CErrorCommandLog*>(object)->runs.push_back(ErrorCommands[N]);
    return {};
  }
  std::vector<std::string> runs;
};

const char* const BankButtons[] = {"add", "delete", "load", "save"};
const char* const PresetButtons[] = {"add", "delete", "replace", "load", "save", "activate", "set-default"};

/// A bank of that name with presets "50d3:<name>" (the master registry's id) for each preset
/// name; a name that begins with "!" is taken as the full name without it.
struct CBankSpec {
  std::string name;
  std::vector<std::string> presets;
};

/// Empties the local store's items of the preset manager: the user banks, the remembered
/// selection and the default preset.
inline void clearPresetManagerItems() {
  for (const char* key : {"shared-banks", "preset-manager-selection", "default-preset"}) {
    CErrorCode err = AppDataLocal.setData(CString(key), CByteBuffer(), nullptr, CompressedDataTag::AppDataList);
    EXPECT_FALSE(err) << lines(err);
  }
}

/// The strings of a value list.
inline std::vector<std::string> valueStrings(const CValueList* list) {
  std::vector<std::string> out;
  const auto& v = list->getValues(true);
  for (int i = 0; i < v.getItemCount(); ++i) out.push_back(CRecorder::text(v[i]));
  return out;
}

/// Selects paragraph index of a list as a click does.
inline void selectParagraph(CTextView* view, int index) {
  view->getEditor()->selectParagraph(index);
  CErrorCode err = view->sendEvent("selected-paragraph-changed", false);
  EXPECT_FALSE(err) << lines(err);
}

/// Runs a manager event with parameters and expects success.
inline void runManagerEvent(CPresetManager* manager, const char* event, CEventParams& params) {
  CErrorCode err = manager->runEvent(CString(event), params);
  EXPECT_FALSE(err) << event << ": " << lines(err);
}

class PresetManager : public TextViewFixture {
 protected:
  void SetUp() override {
    TextViewFixture::SetUp();
    addCreator("ui:preset-manager", &CPresetManager::create, &CPresetManager::registerHandlers);
    addCreator("audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::registerHandlers);
    addCreator("test:scripted-connector", &CScriptedClientConnector::create,
               &CParamInterfaceClientConnector::registerHandlers);
    addCreator("test:error-log", &CErrorCommandLog::create, &CErrorCommandLog::registerHandlers);
    clearPresetManagerItems();
  }
  void TearDown() override {
    if (CObject* ui = root->findObject("ui")) ui->release();
    clearPresetManagerItems();
    TextViewFixture::TearDown();
  }
  /// The payload of a shared bank list of the banks.
  static void payload(const std::vector<CBankSpec>& banks, CByteBuffer& bytes) {
    CWriteSeqBuffer stream(256);
    EXPECT_FALSE(stream.writeDWord32LE(static_cast<long long>(banks.size())));
    for (const CBankSpec& spec : banks) {
      CAudioPresetBank bank;
      bank.setName(CString(spec.name.c_str()));
      for (const std::string& preset : spec.presets)
        bank.presets.add().name = CString((preset[0] == '!' ? preset.substr(1) : "50d3:" + preset).c_str());
      EXPECT_FALSE(bank.exportData(stream));
    }
    EXPECT_FALSE(stream.moveToBuffer(bytes));
  }
  static void storeBanks(const std::vector<CBankSpec>& banks) {
    CByteBuffer bytes;
    payload(banks, bytes);
    CErrorCode err = AppDataLocal.setData(CString("shared-banks"), bytes, nullptr, CompressedDataTag::AppDataList);
    ASSERT_FALSE(err) << lines(err);
  }
  static std::vector<int> storedBytes() {
    CByteBuffer bytes;
    AppDataLocal.getData(CString("shared-banks"), bytes, CompressedDataTag::AppDataList, true);
    std::vector<int> out;
    for (int i = 0; i < bytes.getCapacity(); ++i) out.push_back(bytes[i]);
    return out;
  }

  /// The manager window "ui.main" with the lists, the buttons and more attributes; the
  /// manager's tree can leave out the preset list.
  CErrorCode loadManager(Attributes more = {}, bool withPresetList = true) {
    // The manager is each list's rename gate, as in the product.
    auto list = [](const std::string& source, const char* renameEvent) {
      return textView("list", 0, 0, 100, 100, {{"text-source", source},
                                                 {"is-paragraph-selectable", "true"},
                                                 {"allow-no-paragraphs", "true"},
                                                 {"no-items-title", "<none>"},
                                                 {"editbox-can-rename-event", renameEvent},
                                                 {"editbox-can-rename-target", "ui.main"},
                                                 {"editbox-popup-tag", "ui:editbox-popup"},
                                                 {"editbox-placement", "match"},
                                                 {"editbox-readout-placement", "match"}});
    };
    auto buttonRow = [](const char* const* names, int count) {
      std::vector<markup::Node> row;
      for (int i = 0; i < count; ++i) row.push_back(node("ui:view", names[i], overlayAt(10 * i, 0, 10, 10)));
      return node("ui:view", "buttons", overlayAt(0, 110, 100, 10), row);
    };
    std::vector<markup::Node> commands;
    for (const char* name : ErrorCommands)
      commands.push_back(node("ui:view-command", std::string("cmd-") + name,
                              {{"on-event", name}, {"run-event", name}, {"run-event-target", "ui.errors"}}));
    std::vector<markup::Node> presetsFrame;
    if (withPresetList) presetsFrame.push_back(list("ui.preset-values", "preset-can-rename"));
    markup::Node window = windowNode(
        "main", 0, 0, 300, 200,
        with({{"interface-client", "ui.nobody"},
              {"bank-list-path", "c.banks.frame.list"},
              {"preset-list-path", "c.presets.frame.list"},
              {"bank-buttons-path", "c.banks.buttons"},
              {"preset-buttons-path", "c.presets.buttons"},
              {"store-name", "shared-banks"},
              {"defbankname", "Bank"},
              {"defpresetname", "Preset"}},
             more),
        {node("ui:view", "c", overlayAt(0, 0, 300, 200),
              {node("ui:view", "banks", overlayAt(0, 0, 140, 130),
                    {node("ui:view", "frame", overlayAt(0, 0, 100, 100), {list("ui.bank-values", "bank-can-rename")}),
                     buttonRow(BankButtons, 4)}),
               node("ui:view", "presets", overlayAt(150, 0, 140, 130),
                    {node("ui:view", "frame", overlayAt(0, 0, 100, 100), presetsFrame), buttonRow(PresetButtons, 7)})})});
    window.tag = "ui:preset-manager";
    window.children.insert(window.children.end(), commands.begin(), commands.end());
    // The rename box: a bare view is enough to tell that it opened.
    std::vector<markup::Node> all = {valueListTemplate(),
                                     runtimeTemplate("ui:editbox-popup", node("ui:view", "box")),
                                     node("ui:value-list-manual", "bank-values"),
                                     node("ui:value-list-manual", "preset-values"),
                                     node("core:object", "not-a-selector"),
                                     node("test:error-log", "errors"),
                                     node("test:scripted-connector", "interface-client-connector"),
                                     node("audio:interface-client", "interface-client",
                                          {{"client-connector", "^interface-client-connector"}}),
                                     window};
    return loadWindows(std::move(all));
  }
  void buildManager(Attributes more = {}) {
    CErrorCode err = loadManager(std::move(more));
    ASSERT_FALSE(err) << lines(err);
    loop.pump();
    log.clear();
  }

  CPresetManager* manager() const { return get<CPresetManager>("ui.main"); }
  CScriptedClientConnector* connector() const { return get<CScriptedClientConnector>("ui.interface-client-connector"); }
  /// The messages sent since the last call.
  std::vector<std::string> sent() const { return std::exchange(connector()->sent, {}); }
  /// The error commands run since the last call.
  std::vector<std::string> errors() const { return std::exchange(get<CErrorCommandLog>("ui.errors")->runs, {}); }
  CTextView* bankList() const { return manager()->getBankList(); }
  CTextView* presetList() const { return manager()->getPresetList(); }
  std::vector<std::string> strings(const std::string& list) const { return valueStrings(get<CValueList>("ui." + list)); }
  static void select(CTextView* view, int index) { selectParagraph(view, index); }
  static int selected(CTextView* view) { return view->getEditor()->getSelectedParagraph(); }
  /// The buttons' "is-disabled" in button order, as 0 and 1.
  std::string disabledFlags() const {
    std::string flags;
    for (int i = 0; i < CPresetManager::ButtonCount; ++i) {
      CView* button = manager()->getButton(i);
      flags += !button ? "?" : button->getIsDisabled() ? "1" : "0";
    }
    return flags;
  }
};

}  // namespace qen::test
