#pragma once
// Shared pieces of the parameter-interface tests: the audio side of a registry fixture served by
// an interface object that records the host's edit gestures, interface trees whose client
// connector taps every message in both directions, recording listeners, and readers of the
// tapped messages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Core/CConsoleCapture.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "Other/CParamInterfaceUni.h"
#include "Platform/CMainLoop.h"
#include "RegistryTestSupport.h"
#include "UI/CStdEventBridge.h"

namespace qen::test {

/// The bytes of a byte buffer.
inline Bytes bytesOf(const CByteBuffer& buffer) {
  const unsigned char* data = buffer.getData();
  return data ? Bytes(data, data + buffer.getCapacity()) : Bytes();
}

/// Every line a capture holds, each followed by a line feed.
inline std::string logText(const CConsoleCapture& capture) {
  std::string text;
  for (int i = 0; i < capture.getLineCount(); ++i) text += narrow(capture.getLine(i)) + "\n";
  return text;
}

/// The event name at the start of a message ("<unreadable>" when it cannot be read).
inline std::string eventOf(const Bytes& message) {
  CMemoryReader reader = readerOf(message);
  CString name;
  if (isError(reader.readString(name))) return "<unreadable>";
  return narrow(name);
}

/// The audio-side interface object of the tests: records the host edit gestures as
/// "begin|end <parameter> <group> <element>".
class CTestInterfaceBase : public CParamInterfaceBase {
 public:
  static CObject* create() { return new CTestInterfaceBase; }
  void beginParamEdit(CAudioParam* param, int group, int element) override { record("begin", param, group, element); }
  void endParamEdit(CAudioParam* param, int group, int element) override { record("end", param, group, element); }
  /// Makes this object the connector's base object, as the audio interface does.
  void attach() { getConnector()->setBaseObject(this); }

  std::vector<std::string> edits;

 private:
  void record(const char* what, CAudioParam* param, int group, int element) {
    edits.push_back(std::string(what) + " " + narrow(param->getName()) + " " + std::to_string(group) + " " +
                    std::to_string(element));
  }
};

/// A client connector that keeps a copy of every message it sends and of every message it
/// delivers (in delivery order).
class CTapClientConnector : public CParamInterfaceClientConnectorUni {
 public:
  static CObject* create() { return new CTapClientConnector; }
  bool sendDataToBase(CByteBuffer& data) override {
    sent.push_back(bytesOf(data));
    return CParamInterfaceClientConnectorUni::sendDataToBase(data);
  }
  CErrorCode onProcessBaseData() override {
    {
      CSyncKeeper keeper(queueSync);
      for (int i = 0; queue && i < queue->getItemCount(); ++i) delivered.push_back(bytesOf((*queue)[i]));
    }
    return CParamInterfaceClientConnectorUni::onProcessBaseData();
  }
  /// The data addresses of the messages waiting for delivery.
  std::vector<const unsigned char*> queuedData() {
    CSyncKeeper keeper(queueSync);
    std::vector<const unsigned char*> data;
    for (int i = 0; queue && i < queue->getItemCount(); ++i) data.push_back((*queue)[i].getData());
    return data;
  }
  /// The event names of the delivered messages.
  std::vector<std::string> deliveredEvents() const {
    std::vector<std::string> names;
    for (const Bytes& message : delivered) names.push_back(eventOf(message));
    return names;
  }
  /// Forgets what was tapped so far.
  void clearTaps() {
    sent.clear();
    delivered.clear();
  }

  std::vector<Bytes> sent;
  std::vector<Bytes> delivered;
};

/// An interface-side client that counts its "undo-history-changed" events.
class CTestClient : public CParamInterfaceClient {
 public:
  static CObject* create() { return new CTestClient; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CParamInterfaceClient::registerHandlers(handlers);
    handlers.regEvent("on-history-changed", &_onHistoryChanged);
  }
  static CErrorCode _onHistoryChanged(CObject* object) {
    ++static_cast<CTestClient*>(object)->historyEvents;
    return {};
  }
  /// Listens to its own history event first, since the history comes back inside init.
  CErrorCode init() override {
    listenObject(getFullName(), "undo-history-changed", "on-history-changed");
    return CParamInterfaceClient::init();
  }
  /// The history as received: names and position.
  History history() const {
    std::vector<std::string> names;
    for (int i = 0; i < getUndoHistoryNames().getItemCount(); ++i) names.push_back(narrow(getUndoHistoryNames()[i]));
    return {names, getUndoHistoryPos()};
  }

  int historyEvents = 0;
};

/// Records, in one trace, what a parameter subscription receives: "info <name>" or "info none",
/// and "change <group> <first> <count> [values]".
class CRecordingParamListener : public CParamInterfaceParamListener {
 public:
  explicit CRecordingParamListener(std::vector<std::string>* shared = nullptr) : trace(shared ? shared : &own) {}
  CErrorCode onParamInfoChange(CInputStream& stream) override {
    int has = 0;
    if (auto err = stream.readInt32(has)) return err;
    if (!has) {
      trace->push_back("info none");
      return {};
    }
    info = std::make_unique<CAudioParamInfo>();
    if (auto err = info->load(stream)) return err;
    trace->push_back("info " + narrow(info->name));
    return {};
  }
  void onParamChange(const CAudioParamChangeData& change) override {
    std::string line = "change " + std::to_string(change.group) + " " + std::to_string(change.first) + " " +
                       std::to_string(change.count);
    if (change.storageInfo.hasItems()) {
      for (const std::string& text : textsOf(change)) line += " " + text;
    } else {
      for (double value : valuesOf(change)) line += " " + CRecorder::text(CString::ftos(value, 2));
    }
    trace->push_back(line);
    if (onChange) onChange();
  }
  std::vector<std::string>& lines() { return *trace; }

  std::unique_ptr<CAudioParamInfo> info;
  std::function<void()> onChange;

 private:
  std::vector<std::string> own;
  std::vector<std::string>* trace;
};

/// Records what a registry subscription receives: "attach", "change <factory> <id> <current>
/// <names...>", "preset <tag> <name>", "bank <tag> <name> <count>".
class CRecordingRegistryListener : public CParamInterfaceRegistryListener {
 public:
  void onRegistryAttach() override { lines.push_back("attach"); }
  void onRegistryChange(bool isFactory, const CString& registryId, const CStructArray<CString, 32>& presetNames,
                        int currentIndex) override {
    std::string line =
        std::string("change ") + (isFactory ? "1 " : "0 ") + narrow(registryId) + " " + std::to_string(currentIndex);
    for (int i = 0; i < presetNames.getItemCount(); ++i) line += " " + narrow(presetNames[i]);
    lines.push_back(line);
  }
  CErrorCode onRegistryPresetData(int tag, const CAudioPreset& preset) override {
    lines.push_back("preset " + std::to_string(tag) + " " + narrow(preset.name));
    lastPreset = preset;
    return {};
  }
  CErrorCode onRegistryBankData(int tag, const CAudioPresetBank& bank) override {
    lines.push_back("bank " + std::to_string(tag) + " " + narrow(bank.getName()) + " " +
                    std::to_string(bank.getItemCount()));
    return {};
  }
  std::vector<std::string> lines;
  CAudioPreset lastPreset;
};

/// The registry fixture with the interface object "interface-base" (undo-count-max 10) beside
/// the base connector "interface-base-connector", attached, and interface trees made on demand.
class ParamInterfaceFixture : public RegistryFixture {
 protected:
  /// One interface tree: its event bridge object, client connector and client.
  struct Side {
    CStdEventBridge* ui = nullptr;
    CTapClientConnector* connector = nullptr;
    CTestClient* client = nullptr;
  };

  void SetUp() override {
    RegistryFixture::SetUp();
    addCreator("other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
               &CObject::registerHandlers);
    addCreator("test:interface-base", &CTestInterfaceBase::create, &CParamInterfaceBase::registerHandlers);
    addCreator("test:client-connector", &CTapClientConnector::create,
               &CParamInterfaceClientConnector::registerHandlers);
    addCreator("test:client", &CTestClient::create, &CTestClient::registerHandlers);
    addCreator("ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::registerHandlers);
    // The registry fixture's plain undo history makes way for the interface object.
    undo->release();
    baseConnector = make<CParamInterfaceBaseConnectorUni>(root, "other:param-interface-base-connector-uni",
                                                          "interface-base-connector");
    base = makeBase("interface-base", "10");
    undo = base;
    base->attach();
  }

  /// An interface object under the root with that name and "undo-count-max".
  CTestInterfaceBase* makeBase(const char* name, const char* maxCount) {
    CEventParams attrs;
    attrs[CString("base-connector")] = "^interface-base-connector";
    attrs[CString("param-collector")] = "^param-collector";
    attrs[CString("undo-count-max")] = maxCount;
    CTestInterfaceBase* made = nullptr;
    CErrorCode err = root->createChild(made, "test:interface-base", name, false, &attrs);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }

  /// A new interface tree "uiN" under the root: an event bridge object, made on another thread
  /// when asked (its messages then wait for the main loop), holding "interface-client-connector"
  /// and "interface-client".
  Side& addSide(bool onOtherThread = false) {
    const std::string name = "ui" + std::to_string(sides.size());
    auto side = std::make_unique<Side>();
    if (onOtherThread) {
      std::thread maker([&] { side->ui = make<CStdEventBridge>(root, "ui:ui-event-bridge", name.c_str()); });
      maker.join();
    } else {
      side->ui = make<CStdEventBridge>(root, "ui:ui-event-bridge", name.c_str());
    }
    CEventParams connectorAttrs;
    connectorAttrs[CString("base-connector")] = "interface-base-connector";
    CErrorCode err = side->ui->createChild(side->connector, "test:client-connector", "interface-client-connector",
                                           false, &connectorAttrs);
    EXPECT_FALSE(err) << lines(err);
    CEventParams clientAttrs;
    clientAttrs[CString("client-connector")] = "^interface-client-connector";
    err = side->ui->createChild(side->client, "test:client", "interface-client", false, &clientAttrs);
    EXPECT_FALSE(err) << lines(err);
    sides.push_back(std::move(side));
    return *sides.back();
  }

  /// Runs a message on the audio side as a client connector would, returning its error.
  CErrorCode runOnBase(const Bytes& message) {
    CMemoryReader reader = readerOf(message);
    return baseConnector->processClientData(reader);
  }
  /// Queues a message of the audio side for clientId (-1: all).
  void sendToClient(int clientId, const Bytes& message) {
    CByteBuffer buffer;
    buffer.allocinit(int(message.size()));
    for (std::size_t i = 0; i < message.size(); ++i) buffer[int(i)] = message[i];
    baseConnector->sendDataToClient(clientId, buffer);
  }

  /// The first lines of an error (message and location lines), "<success>" for none.
  static std::vector<std::string> errorLines(CErrorCode&& err) {
    if (!err) return {"<success>"};
    std::vector<std::string> result;
    for (int i = 0; i < err->lines.getItemCount(); ++i) result.push_back(narrow(err->lines[i]));
    return result;
  }

  CMainLoop loop;
  CMainLoop::CScopedMain scopedLoop{loop};
  CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
  CTestInterfaceBase* base = nullptr;
  std::vector<std::unique_ptr<Side>> sides;
};

/// The interface fixture with the master registry enabled and one interface tree connected.
class ConnectedInterfaceFixture : public ParamInterfaceFixture {
 protected:
  void SetUp() override {
    ParamInterfaceFixture::SetUp();
    reg = master();
    side = &addSide();
    client = side->client;
  }

  CAudioParamRegistry* reg = nullptr;
  Side* side = nullptr;
  CTestClient* client = nullptr;
};

}  // namespace qen::test
