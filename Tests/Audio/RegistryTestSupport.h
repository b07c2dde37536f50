#pragma once
// Shared pieces of the registry tests: a fixture whose shared tree holds the test-signal module's
// definitions (under "audio", reached through the remap "plugin=audio"), with an undo object,
// the preset-name and instance-name parameters, a settings store of its own, and helpers that
// make registries, presets and banks and read values back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CAppData.h"
#include "Core/CUpdateListener.h"
#include "Core/CompressedDataBlock.h"
#include "ParamRuntimeTestSupport.h"
#include "PresetTestSupport.h"

namespace qen::test {

using Attrs = std::vector<std::pair<const char*, const char*>>;
using ModuleValues = std::map<std::string, double>;
/// Names and current position of an undo history, or names and current index of a preset list.
using History = std::pair<std::vector<std::string>, int>;

/// Records the senders of the updates a registry sends.
class CRegistryUpdates : public CUpdateListener {
 public:
  explicit CRegistryUpdates(CAudioParamRegistry* registry) { setUpdateNotifier(registry, nullptr); }
  ~CRegistryUpdates() override { setUpdateNotifier(nullptr, nullptr); }
  void onUpdate(const CUpdateData* data) override { senders.push_back(data->sender); }
  std::vector<const void*> senders;
};

/// A preset of the test-signal module's float parameters: name and values by short key.
inline CAudioPreset modulePreset(const char* name, const ModuleValues& values) {
  CAudioPreset preset;
  preset.name = name;
  for (const auto& [key, value] : values)
    preset.items[CString(("modKadrinModule." + key).c_str())] =
        storedValue("audio.modMain.modKadrinModule." + key, value);
  return preset;
}

class RegistryFixture : public ParamRuntimeFixture {
 protected:
  /// The module's definitions and their defaults.
  static inline const ModuleValues Defaults = {{"period", 30},   {"duration", 0.5}, {"freq", 440},
                                               {"gain", 0.25}, {"variation", 0.2}, {"signal", 0}};

  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    addCreator("audio:param", &CAudioParamDef::create, &CObject::registerHandlers);
    addCreator("audio:param-registry", &CAudioParamRegistry::create, &CObject::registerHandlers);
    addCreator("test:undo", [] { return static_cast<CObject*>(new CAudioParamUndo); }, &CObject::registerHandlers);
    CObject* audio = make(CObject::SharedObject.get(), "test:plain", "audio");
    CObject* modMain = make(audio, "test:plain", "modMain");
    module = make(modMain, "test:plain", "modKadrinModule");
    for (const auto& [key, value] : Defaults) definition(key.c_str(), value);
    // The graph makes its parameters before the registries are enabled.
    for (const auto& [key, value] : Defaults) moduleParam(key);

    CEventParams attrs;
    attrs[CString("undo-count-max")] = "10";
    CErrorCode err = root->createChild(undo, "test:undo", "interface-base", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    undo->setCollector(collector);

    CAudioParamInfo& nameInfo = textInfo("plugin.modMain.preset-name", {"Default"}, false);
    nameInfo.isPersistent = true;
    presetName = define("plugin.modMain.preset-name", nameInfo);
    CAudioParamInfo& instanceInfo = textInfo("plugin.modMain.instance-name", {"Kadrin"}, false);
    instanceInfo.isPersistent = true;
    instanceName = define("plugin.modMain.instance-name", instanceInfo);

    static int counter = 0;
    const std::string product = "registry-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    store = std::make_unique<CAppDataLocal>("Quenvar", "Tests", product.c_str());
  }
  void TearDown() override {
    const std::string folder = narrow(store->getUserPath());
    ParamRuntimeFixture::TearDown();
    store.reset();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  /// A float definition audio.modMain.modKadrinModule.key in 0..100000, storable.
  CAudioParamDef* definition(const char* key, double def, bool storable = true) {
    CEventParams attrs;
    const std::string defText = CRecorder::text(CString::ftos(def, 6));
    attrs[CString("element-size")] = "1";
    attrs[CString("converter")] = "shared::cvt";
    attrs[CString("min-values")] = "0";
    attrs[CString("max-values")] = "100000";
    attrs[CString("def-values")] = defText.c_str();
    if (storable) attrs[CString("is-storable")] = "true";
    CAudioParamDef* made = nullptr;
    CErrorCode err = module->createChild(made, "audio:param", key, false, &attrs);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }

  /// A registry built from attrs over the fixture's store (init, initAttrs, initChilds); the
  /// first building error goes to err when given (the registry then stays, unfinished).
  CAudioParamRegistry* registry(const char* name, const Attrs& attrs, CErrorCode* err = nullptr) {
    CObject* child = nullptr;
    CErrorCode result = root->addChild(child, "audio:param-registry", name, false);
    EXPECT_FALSE(result) << lines(result);
    auto* made = static_cast<CAudioParamRegistry*>(child);
    made->setStores(store.get(), store.get());
    CEventParams params;
    for (const auto& [key, value] : attrs) params[CString(key)] = value;
    result = made->setAttributes(params, false);
    if (!result) result = made->init();
    if (!result) result = made->initAttrs();
    if (!result) result = made->initChilds();
    if (err)
      *err = std::move(result);
    else
      EXPECT_FALSE(result) << lines(result);
    return made;
  }
  /// The master registry's attributes; file names the factory bank when not empty.
  static Attrs masterAttrs(const std::string& file = "") {
    static std::vector<std::unique_ptr<std::string>> kept;
    kept.push_back(std::make_unique<std::string>(file));
    Attrs attrs = {{"id", "50d3"},
                   {"hierarchy", "plugin.modMain"},
                   {"is-master", "true"},
                   {"preset-name-param", "plugin.modMain.preset-name"},
                   {"preset-naming", "Master preset"},
                   {"def-name-remap", "plugin=audio"},
                   {"param-undo", "^interface-base"},
                   {"param-collector", "^param-collector"}};
    if (!file.empty()) attrs.emplace_back("file", kept.back()->c_str());
    return attrs;
  }
  /// The seven factory presets as an embedded "abnk" resource (made once).
  static const std::string& factoryFile() {
    static const std::string name = [] {
      CAudioPresetBank bank;
      factoryBank(bank);
      return embed(compressed(exported(bank), CompressedDataTag::Bank));
    }();
    return name;
  }
  /// The master registry with the factory bank (or none), enabled with the collector.
  CAudioParamRegistry* master(bool withFactory = true) {
    CAudioParamRegistry* made = registry("param-registry", masterAttrs(withFactory ? factoryFile() : ""));
    collector->enableRegistries();
    settle();
    return made;
  }

  /// The module parameter of that short key.
  CAudioParam* moduleParam(const std::string& key) {
    return collector->getParam(CString(("plugin.modMain.modKadrinModule." + key).c_str()));
  }
  /// Element 0 of group 0 of the module parameter of that key (-1 when it holds none).
  double value(const std::string& key) {
    const Values values = current(moduleParam(key), 0);
    return values.empty() ? -1.0 : values[0];
  }
  /// Every module value, by key.
  ModuleValues moduleValues() {
    ModuleValues result;
    for (const auto& [key, def] : Defaults) result[key] = value(key);
    return result;
  }
  /// The module values factory preset k sets: its items, the defaults for the others.
  static ModuleValues factoryValues(int k) {
    CAudioPresetBank bank;
    factoryBank(bank);
    ModuleValues values = Defaults;
    for (auto& [key, value] : values)
      if (bank[k].items.findNode(CString(("modKadrinModule." + key).c_str())))
        value = storedOf(bank[k], "modKadrinModule." + key);
    return values;
  }
  /// Sets the module parameter of that key like an interface edit (its group 0, element 0).
  void edit(const std::string& key, double to, CAudioParamUndoData* record = nullptr) {
    Change change(0, 0, {to}, true);
    apply(moduleParam(key), change, CAudioParamDist(record, nullptr, false));
  }
  /// An edit of the module parameter key as its own undo entry named name.
  void undoableEdit(const std::string& key, double to, const char* name) {
    auto* record = new CAudioParamUndoData;
    record->name = name;
    edit(key, to, record);
    undo->addUndoData(record, nullptr);
  }
  /// Element 0 of group g of a text parameter.
  static std::string textOf(CAudioParam* param, int g = 0) {
    CAudioParamSync sync(param, nullptr);
    return narrow(param->getStringElement(g, 0, sync));
  }
  /// The undo history's names and position.
  History history() {
    CStructArray<CString, 32> names;
    int position = 0;
    undo->getUndoHistory(names, position);
    std::vector<std::string> result;
    for (int i = 0; i < names.getItemCount(); ++i) result.push_back(narrow(names[i]));
    return {result, position};
  }
  /// The session (or factory) preset names and the current index.
  static History presetNames(CAudioParamRegistry* registry, bool factory) {
    CStructArray<CString, 32> names;
    int current = 0;
    registry->getPresetNames(factory, names, current);
    std::vector<std::string> result;
    for (int i = 0; i < names.getItemCount(); ++i) result.push_back(narrow(names[i]));
    return {result, current};
  }
  /// Activates a preset payload from a stream.
  static CErrorCode activate(CAudioParamRegistry* registry, const Bytes& payload, bool withPersistent = false,
                             int group = -1) {
    CMemoryReader reader = readerOf(payload);
    return registry->activatePreset(reader, withPersistent, group);
  }
  /// Makes the preset's values the default preset.
  static void setDefault(CAudioParamRegistry* registry, const CAudioPreset& preset) {
    const Bytes payload = exported(preset);
    CMemoryReader reader = readerOf(payload);
    registry->setDefaultPreset(reader);
  }
  /// The payload of a preset the registry writes.
  static Bytes acquired(CAudioParamRegistry* registry, bool factory, int index, int group = -1) {
    CVectorOutput out;
    CErrorCode err = registry->acquirePreset(factory, index, group, out);
    EXPECT_FALSE(err) << linesOf(std::move(err));
    return out.bytes;
  }
  /// Reads a preset payload back.
  static CAudioPreset presetOf(const Bytes& payload) {
    CAudioPreset preset;
    CMemoryReader reader = readerOf(payload);
    EXPECT_FALSE(isError(preset.importData(reader)));
    return preset;
  }
  /// The float value stored in an item of a preset (-1 when missing).
  static double storedOf(const CAudioPreset& preset, const std::string& key) {
    auto* node = preset.items.findNode(CString(key.c_str()));
    if (!node) return -1.0;
    CMemoryReader reader(node->value);
    CString name;
    CAudioParamStorage storage;
    storage.setInfo(CAudioParamStorageInfo());
    if (isError(reader.readString(name)) || isError(storage.load(reader))) return -1.0;
    const Values values = valuesOf(storage, 0);
    return values.empty() ? -1.0 : values[0];
  }

  CObject* module = nullptr;
  CAudioParamUndo* undo = nullptr;
  CAudioParam* presetName = nullptr;
  CAudioParam* instanceName = nullptr;
  std::unique_ptr<CAppDataLocal> store;
};

}  // namespace qen::test
