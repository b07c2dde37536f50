#pragma once
// The preset manager window on the scripted client, listening to the master registry ("50d3"),
// whose reports and answers the tests give, and file dialogs answered by a scripted chooser.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Platform/CFileChooser.h"
#include "PresetManagerTestSupport.h"
#include "ScriptedChooserSupport.h"

namespace qen::test {

class PresetManagerCommands : public PresetManager {
 protected:
  void SetUp() override {
    PresetManager::SetUp();
    previousFactory = CFileChooser::setFactory(&CScriptedChooser::make);
    CScriptedChooser::LastRequest = {};
  }
  void TearDown() override {
    CFileChooser::setFactory(previousFactory);
    PresetManager::TearDown();
  }

  /// The manager on the scripted client, listening to "param-registry", which has reported
  /// the session presets "Default" and "Lead" (the first current) and the factory presets
  /// "Warm", "Bright" and "Dark". The messages so far are forgotten.
  void buildListening(Attributes more = {}) {
    buildManager(with({{"interface-client", "ui.interface-client"}, {"param-registry", "param-registry"}}, more));
    report(false, {"Default", "Lead"}, 0);
    report(true, {"Warm", "Bright", "Dark"}, -1);
    sent();
  }
  /// The registry reports its session (or factory) preset names, each with the id "50d3".
  void report(bool isFactory, const std::vector<std::string>& names, int current) {
    CStructArray<CString, 32> full;
    for (const std::string& name : names) full.add(CString(("50d3:" + name).c_str()));
    manager()->onRegistryChange(isFactory, CString("50d3"), full, current);
  }
  /// The manager's registry listener id as the messages carry it.
  std::string id() const { return std::to_string(manager()->getRegistryListenerId()); }
  /// Runs a manager event with parameters and expects success.
  void run(const char* event, const Attributes& params = {}) {
    CEventParams map;
    for (const auto& [key, value] : params) map[CString(key.c_str())].assignOptimal(CString(value.c_str()));
    runManagerEvent(manager(), event, map);
  }
  /// A preset of that full name with the one item "k" holding the byte value.
  static CAudioPreset preset(const char* fullName, int value) {
    CAudioPreset made;
    made.name = CString(fullName);
    CAudioPresetItem& item = made.items[CString("k")];
    item.allocinit(1);
    item[0] = static_cast<unsigned char>(value);
    return made;
  }
  /// The audio side answers the request of tag with a preset; the store's update is let run.
  void answer(int tag, const CAudioPreset& answered) {
    CErrorCode err = manager()->onRegistryPresetData(tag, answered);
    EXPECT_FALSE(err) << lines(err);
    loop.pump();
  }
  /// The byte of item "k" of preset p of user bank b; 0 when it has none.
  int storedValue(int b, int p) {
    const CAudioPreset& stored = manager()->getSharedBanks()[b][p];
    auto* item = stored.items.findNode(CString("k"));
    return item && item->value.getCapacity() > 0 ? item->value[0] : 0;
  }
  /// The full names of the presets of user bank b.
  std::vector<std::string> fullNames(int b) {
    std::vector<std::string> names;
    const CAudioPresetBank& bank = manager()->getSharedBanks()[b];
    for (int i = 0; i < bank.getItemCount(); ++i) names.push_back(text(bank[i].name));
    return names;
  }
  /// The names of the user banks.
  std::vector<std::string> bankNames() {
    std::vector<std::string> names;
    for (int i = 0; i < manager()->getSharedBanks().getItemCount(); ++i) names.push_back(text(manager()->getSharedBanks()[i].getName()));
    return names;
  }
  /// Lets a frame pass; true when the list then has its edit box open over paragraph p.
  bool boxOpenOn(CTextView* list, int p) {
    ok(mainWindow()->render());
    loop.pump();
    return list->getEditBoxName().getLength() > 0 && list->getEditedParagraph() == p;
  }
  /// The list's edit box reports typed text for paragraph p, as when the user renames it.
  void typeInto(CTextView* list, int p, const char* typed) {
    CEventParams params;
    params["text"].assignOptimal(CString(typed));
    params["paragraph-index"] = p;
    params["is-cancelled"] = 0;
    ok(list->runEvent(CString("editbox-text-changed"), params));
    loop.pump();
  }
  /// The full name of the stored default preset; empty when none can be read.
  static std::string defaultPresetName() {
    CByteBuffer bytes;
    AppDataLocal.getData(CString(CAudioParamRegistry::DefPresetItemName), bytes, CompressedDataTag::Preset, true);
    CMemoryReader reader(bytes);
    CAudioPreset stored;
    return bytes.getCapacity() > 0 && !isError(stored.importData(reader)) ? text(stored.name) : std::string();
  }

  CFileChooser::CFactory previousFactory = nullptr;
};

}  // namespace qen::test
