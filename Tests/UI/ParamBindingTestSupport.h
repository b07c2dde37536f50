#pragma once
// Shared pieces of the interface-parameter tests: an interface tree whose audio client is
// joined to a test audio side through the in-process connectors, test parameters of every
// kind, recording hosts, and a reader that turns the client's messages into short lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/ParamInterfaceTestSupport.h"
#include "Core/CApplication.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"
#include "ViewTestSupport.h"

namespace qen::test {

/// The attributes as an event parameter map.
inline CEventParams paramsOf(const Attrs& attrs) {
  CEventParams params;
  for (const auto& [key, value] : attrs) params[CString(key)] = value;
  return params;
}

/// A message the interface client sent, as a line: "create-undo-data <id> <name>",
/// "change-param <undo> <group> <first> <count> [values or texts]", "submit-undo-data <id>
/// '<name>'", "remove-undo-data <id>", "reset-param <group> <element> <undo> <first-flag>";
/// any other message is its name.
inline std::string messageLine(const Bytes& message) {
  CMemoryReader reader = readerOf(message);
  CString name;
  if (isError(reader.readString(name))) return "<unreadable>";
  std::string line = narrow(name);
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  CString text;
  if (line == "create-undo-data") {
    if (isError(reader.readInt32(a)) || isError(reader.readString(text))) return line + " <unreadable>";
    return line + " " + std::to_string(a) + " " + narrow(text);
  }
  if (line == "submit-undo-data") {
    if (isError(reader.readInt32(a)) || isError(reader.readString(text))) return line + " <unreadable>";
    return line + " " + std::to_string(a) + " '" + narrow(text) + "'";
  }
  if (line == "remove-undo-data") {
    if (isError(reader.readInt32(a))) return line + " <unreadable>";
    return line + " " + std::to_string(a);
  }
  if (line == "reset-param") {
    if (isError(reader.readInt32(a)) || isError(reader.readInt32(b)) || isError(reader.readInt32(c)) ||
        isError(reader.readInt32(d)) || isError(reader.readInt32(e)))
      return line + " <unreadable>";
    return line + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + " " + std::to_string(e);
  }
  if (line == "change-param") {
    CAudioParamChangeData change;
    CAudioParamChangeData::CLoader loader;
    if (isError(reader.readInt32(a)) || isError(reader.readInt32(b)) || isError(loader.load(reader, change, nullptr)))
      return line + " <unreadable>";
    line += " " + std::to_string(b) + " " + std::to_string(change.group) + " " + std::to_string(change.first) + " " +
            std::to_string(change.count);
    if (change.storageInfo.hasItems() && change.storageInfo.dtype == CAudioParamStorageInfo::String) {
      for (const std::string& item : textsOf(change)) line += " " + item;
    } else {
      for (double value : valuesOf(change)) line += " " + CRecorder::text(CString::ftos(value, 2));
    }
    return line;
  }
  return line;
}

/// A host that records what its interface parameters report, as lines: "register <name>",
/// "activate <name>", "deactivate <name>", "update <name> <offset> <count>", "handle <slot>
/// <offset> <count>", "activity 0|1". Slots are registered from "slots" (blank-separated
/// relative names) in init; "ignore-unbound" and "keep-enabled-unbound" set the options.
template <class Base>
class CRecordingParamHost : public Base, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  static CObject* create() { return new CRecordingParamHost; }
  CErrorCode init() override {
    if (auto err = Base::init()) return err;
    ignoreUnboundSlots = this->getBoolAttribute("ignore-unbound");
    if (this->getBoolAttribute("keep-enabled-unbound")) disableWhenUnbound = false;
    CStructArray<CString, 32> names;
    this->getStringAttribute("slots").split(names, ' ', true);
    for (int i = 0; i < names.getItemCount(); ++i) registerUIParam(names[i], true);
    return {};
  }
  void registerParam(CUIParam* p) override { trace.push_back("register " + nameOf(p)); }
  void activateParam(CUIParam* p) override { trace.push_back("activate " + nameOf(p)); }
  void deactivateParam(CUIParam* p) override { trace.push_back("deactivate " + nameOf(p)); }
  CErrorCode updateParamState(CUIParam* p, int offset, int count) override {
    trace.push_back("update " + nameOf(p) + " " + std::to_string(offset) + " " + std::to_string(count));
    return {};
  }
  CErrorCode handleUIParam(const CUIParamChangeData& change) override {
    trace.push_back("handle " + std::to_string(change.slot) + " " + std::to_string(change.elementOffset) + " " +
                    std::to_string(change.elementCount));
    return {};
  }
  CErrorCode handleUIParamActivity(bool isNowActive) override {
    trace.push_back(std::string("activity ") + (isNowActive ? "1" : "0"));
    return {};
  }
  /// The trace so far, emptied.
  std::vector<std::string> take() { return std::exchange(trace, {}); }

  std::vector<std::string> trace;

 private:
  static std::string nameOf(CUIParam* p) { return narrow(p->getName()); }
};

using CObjectParamHost = CRecordingParamHost<CObject>;
using CViewParamHost = CRecordingParamHost<CTestView>;

/// Counts the events it is subscribed to with its handler "count".
class CEventTally : public CObject {
 public:
  static CObject* create() { return new CEventTally; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("count", &_onCount);
  }
  static CErrorCode _onCount(CObject* object, CEventParams& params) {
    auto* self = static_cast<CEventTally*>(object);
    std::string line;
    for (auto it = params.begin(); it != params.end(); ++it)
      if (it.key() != "event-name" && it.key() != "sender") line += (line.empty() ? "" : " ") + narrow(it.key()) + "=" + narrow(it.value().getString());
    self->seen.push_back(line);
    return {};
  }
  std::vector<std::string> seen;
};

/// The parameter interface fixture with an interface tree "ui" holding a tapped connector and
/// the audio client "ui.interface-client", and test parameters: "plugin.multi" (floats 0..100,
/// defaults 10, 20, 30, so group 0 holds three elements), "plugin.single" (one group),
/// "plugin.text" (texts) and "plugin.raw" (raw bytes). Bridges, parameters and hosts are made
/// on demand.
class ParamBindingFixture : public ParamInterfaceFixture {
 protected:
  void SetUp() override {
    ParamInterfaceFixture::SetUp();
    addCreator("audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::registerHandlers);
    addCreator("ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers);
    addCreator("ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers);
    addCreator("core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers);
    addCreator("test:host", &CObjectParamHost::create, &CObject::registerHandlers);
    addCreator("test:view-host", &CViewParamHost::create, &CTestView::registerHandlers);
    addCreator("test:tally", &CEventTally::create, &CEventTally::registerHandlers);
    addCreator("test:recorder", &CRecorder::create, &CRecorder::registerHandlers);
    ui = make<CStdEventBridge>(root, "ui:ui-event-bridge", "ui");
    CEventParams connectorAttrs;
    connectorAttrs[CString("base-connector")] = "interface-base-connector";
    CErrorCode err =
        ui->createChild(connector, "test:client-connector", "interface-client-connector", false, &connectorAttrs);
    ASSERT_FALSE(err) << lines(err);
    CEventParams clientAttrs;
    clientAttrs[CString("client-connector")] = "^interface-client-connector";
    err = ui->createChild(client, "audio:interface-client", "interface-client", false, &clientAttrs);
    ASSERT_FALSE(err) << lines(err);
    multi = define("plugin.multi", named(floatInfo("plugin.multi", "10,20,30"), "Multi"));
    CAudioParamInfo& singleInfo = named(floatInfo("plugin.single", "5"), "Single");
    singleInfo.storageInfo.isSingleGroup = true;
    singleInfo.defaultStorage.setInfo(singleInfo.storageInfo);
    singleInfo.defaultStorage.setElements(Change(CAudioParamStorage::NewLayoutGroup, 0, {5}, true, singleInfo.storageInfo));
    single = define("plugin.single", singleInfo);
    addCreator("audio:cvt-text", &CAudioParamConverterText::create, &CObject::registerHandlers);
    make(CObject::SharedObject.get(), "audio:cvt-text", "cvt-text");
    CAudioParamInfo& textual = named(textInfo("plugin.text", {"alpha"}), "Text");
    textual.converterNames.clear();
    textual.converterNames.add(CString("shared::cvt-text"));
    textual.converters.clear();
    err = textual.parseConverterNames();
    ASSERT_FALSE(err) << lines(err);
    text = define("plugin.text", textual);
    CAudioParamInfo& rawInfo = named(textInfo("plugin.raw", {}), "Raw");
    rawInfo.storageInfo = layoutOf(1, CAudioParamStorageInfo::Raw);
    rawInfo.defaultStorage.setInfo(rawInfo.storageInfo);
    raw = define("plugin.raw", rawInfo);
    connector->clearTaps();
  }

  /// Gives a description its visual name.
  static CAudioParamInfo& named(CAudioParamInfo& info, const char* visualName) {
    info.visualName = visualName;
    return info;
  }

  /// A bridge "ui.<name>" subscribed to param (may be empty).
  CParamBridge* bridge(const char* name, const char* param) {
    CEventParams attrs;
    attrs[CString("interface-client")] = "^interface-client";
    attrs[CString("param")] = param;
    CParamBridge* made = nullptr;
    CErrorCode err = ui->createChild(made, "ui:param-bridge", name, false, &attrs);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  /// A host of tag "test:host" or "test:view-host" under the tree with the given attributes.
  template <class T = CObjectParamHost>
  T* host(const char* name, const Attrs& attrs = {}, const char* tag = "test:host") {
    CEventParams params = paramsOf(attrs);
    T* made = nullptr;
    CErrorCode err = ui->createChild(made, tag, name, false, &params);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  /// An interface parameter under parent with the given attributes; the building error goes to
  /// err when given.
  CUIParam* param(CObject* parent, const char* name, const Attrs& attrs, CErrorCode* err = nullptr) {
    CEventParams params = paramsOf(attrs);
    CUIParam* made = nullptr;
    CErrorCode result = parent->createChild(made, "ui:ui-param", name, false, &params);
    if (err)
      *err = std::move(result);
    else
      EXPECT_FALSE(result) << lines(result);
    return made;
  }
  /// A tally of an event of an object.
  CEventTally* tally(CObject* sender, const char* event) {
    CEventTally* made = make<CEventTally>(ui, "test:tally", "tally");
    made->listenObject(sender->getFullName(), event, "count");
    return made;
  }
  /// The client's messages since the last call, as lines.
  std::vector<std::string> sent() {
    std::vector<std::string> result;
    for (const Bytes& message : connector->sent) result.push_back(messageLine(message));
    connector->clearTaps();
    return result;
  }
  /// Raises "group-change" with that index on p.
  static void groupChange(CUIParam* p, const char* index) {
    CEventParams params;
    params[CString("index")] = index;
    CErrorCode err = p->runEvent("group-change", params);
    EXPECT_FALSE(err) << lines(err);
  }
  /// The undo history's names.
  std::vector<std::string> historyNames() { return history().first; }

  CStdEventBridge* ui = nullptr;
  CTapClientConnector* connector = nullptr;
  CAudioInterfaceClient* client = nullptr;
  CAudioParam* multi = nullptr;
  CAudioParam* single = nullptr;
  CAudioParam* text = nullptr;
  CAudioParam* raw = nullptr;
};

}  // namespace qen::test
