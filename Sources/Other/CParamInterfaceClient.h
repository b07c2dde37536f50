#pragma once
// The interface side's end of the parameter channel: sends the requests of the interface
// objects about parameters, presets, registries and undo history to the audio side through its
// client connector, and hands the answers to the objects that subscribed.
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"

namespace qen {

class CAudioPreset;
class CParamInterfaceClientConnector;
class CParamInterfaceMessage;
class CParamInterfaceParamListener;
class CParamInterfaceRegistryListener;
struct CAudioParamChangeData;

/// Base of the interface-side audio client; no creator of its own. Lives on the interface
/// thread and takes no lock of its own; the connector holds its delivery mutex while messages
/// run. Its attribute "client-connector" names the connector, which stands before it in the
/// tree. Every request is refused (nothing is sent) until init has found the connector.
class CParamInterfaceClient : public CObject {
 public:
  /// One parameter subscription: the name subscribed to and the listener (not owned).
  struct CParamListener {
    CString name;
    CParamInterfaceParamListener* listener = nullptr;
  };
  /// One registry subscription: the registry's full name and the listener (not owned).
  struct CRegistryListener {
    CString name;
    CParamInterfaceRegistryListener* listener = nullptr;
  };

  /// CObject's handlers and the five messages of the audio side.
  static void registerHandlers(CObjectHandlers& handlers);
  /// Each runs the handler of its name and adds a location line to its error.
  static CErrorCode _onUpdateUndoHistory(CObject* object);
  static CErrorCode _onUpdateParamInfo(CObject* object);
  static CErrorCode _onUpdateParam(CObject* object);
  static CErrorCode _onUpdateRegistry(CObject* object);
  static CErrorCode _onRegistryData(CObject* object);

  /// Unconnected: no connector, counters 0, undo position 0, empty tables.
  CParamInterfaceClient() = default;
  /// Frees the subscription records (never the listeners).
  ~CParamInterfaceClient() override = default;

  /// CObject::init, then finds the connector ("client-connector"), attaches to it under its
  /// client mutex, takes its client id and asks for the undo history. A look-up error is
  /// returned; the client then stays unconnected.
  CErrorCode init() override;
  /// Ends every subscription on the audio side (parameters, then registries, each in
  /// ascending id) and detaches from the connector; the records stay until destruction.
  void releaseListeners() override;

  // The handlers of the audio side's messages; each reads its arguments from the message
  // reader, ignores ids not subscribed and returns a read error or its listener's error.
  /// Stores the history's position and names, then raises "undo-history-changed".
  virtual CErrorCode onUpdateUndoHistory();
  /// Hands the description to the listener, then the change with the new layout, if any.
  virtual CErrorCode onUpdateParamInfo();
  /// Hands the change to the listener.
  virtual CErrorCode onUpdateParam();
  /// Hands a preset list to the listener.
  virtual CErrorCode onUpdateRegistry();
  /// Imports the preset or bank asked for and hands it to the listener with its tag.
  virtual CErrorCode onRegistryData();

  // --- subscriptions (interface thread) ---
  /// Subscribes listener to the parameter of that full name and returns the listener id; the
  /// answers may reach the listener before this returns. -1 when not connected.
  int listenParam(const CString& paramFullName, CParamInterfaceParamListener* listener);
  /// Ends a parameter subscription; an id not subscribed is ignored and nothing is sent.
  void unlistenParam(int id);
  /// Subscribes listener to the registry of that full name; id is set before the answers can
  /// arrive, then the listener's onRegistryAttach is called. Not connected: id -1, no call.
  void listenRegistry(const CString& registryName, CParamInterfaceRegistryListener* listener, int& id);
  /// Ends a registry subscription; an id not subscribed is ignored and nothing is sent.
  void unlistenRegistry(int id);
  /// Sends "listen-param" for a record of the table.
  void registerParamListener(CParamListener& record, int id);
  /// Sends "unlisten-param".
  void unregisterParamListener(int id);
  /// Sends "listen-registry" for a record of the table.
  void registerRegistryListener(CRegistryListener& record, int id);
  /// Sends "unlisten-registry".
  void unregisterRegistryListener(int id);

  /// Hands change to every subscriber of the parameter of that full name on this side, as a
  /// change from the audio side is handed, and sends nothing: the interface shows values the
  /// parameter does not hold until its next change arrives.
  void showParamChange(const CString& paramFullName, const CAudioParamChangeData& change);

  // --- requests; each sends one message (see the parameter message set) ---
  /// Changes the values of the parameter of a listener id, within undo record undoId (-1: none).
  void changeParam(int listenerId, const CAudioParamChangeData& change, int undoId);
  /// Resets an element (-1: the whole group) of a group (below 0: all groups) to its defaults.
  void resetParam(int listenerId, int group, int element, int undoId, bool firstDefault);
  /// Opens an undo record and returns its new undo id; -1 when not connected.
  int createUndoData(const CString& name, bool combinable, int combineId);
  /// Drops an open record; its changes stay made.
  void removeUndoData(int undoId);
  /// Hands an open record to the history under name (empty: the name given at creation).
  void submitUndoData(int undoId, const CString& name);
  /// Moves the undo history to position (0: before the first record).
  void setUndoHistoryPos(int position);
  /// Asks for "update-undo-history" for this client.
  void requestUndoHistory();
  /// Switches the registry's current program.
  void setCurrentProgram(int listenerId, int program);
  /// Renames the session preset of that index.
  void renamePreset(int listenerId, int index, const CString& name);
  /// Activates the factory preset of that index.
  void activateFactoryPreset(int listenerId, int index);
  /// Activates preset in all groups (-1) or one; true when the audio side ran it without error.
  bool activatePreset(int listenerId, CAudioPreset& preset, int group);
  /// Asks for a preset (index -1: the current one; group -1: all); the answer carries tag.
  void requestPreset(int listenerId, int tag, bool factory, int index, int group);
  /// Asks for the factory or session bank; the answer carries tag.
  void requestBank(int listenerId, int tag, bool factory);
  /// Makes the preset's values the parameters' defaults.
  void setDefaultPreset(int listenerId, CAudioPreset& preset);
  /// Resets the registry's parameters to their defaults.
  void activateDefaultPreset(int listenerId);
  /// Switches between the live state and the shadow (A/B) preset.
  void exchangeShadowPreset(int listenerId);
  /// Keeps the live state as the shadow preset.
  void updateShadowPreset(int listenerId);

  // --- state ---
  /// The id the connector gave (0 before init).
  int getClientId() const noexcept { return clientId; }
  /// The connector, or null before a successful init.
  CParamInterfaceClientConnector* getConnector() const noexcept { return connector; }
  /// The undo history's names as last received ("Undo history start" first).
  const CStructArray<CString, 32>& getUndoHistoryNames() const noexcept { return undoHistoryNames; }
  /// The undo history's position as last received.
  int getUndoHistoryPos() const noexcept { return undoHistoryPos; }
  /// The parameter subscriptions by listener id.
  const CMap<int, CParamListener>& getParamListeners() const noexcept { return paramListeners; }
  /// The registry subscriptions by listener id.
  const CMap<int, CRegistryListener>& getRegistryListeners() const noexcept { return registryListeners; }
  /// Held by the connector while it runs messages on this client.
  CSyncObject& getDeliverySync() noexcept { return deliverySync; }
  /// Pointed by the connector at each incoming message, just behind its name.
  CMemoryReader& getMessageReader() noexcept { return messageReader; }

 protected:
  /// Makes an id of a kind: client id x 65536 + the kind's counter, which counts 1 to 65535 and
  /// then starts again, so an id never falls into the next client's range (the audio side
  /// tells the client by id / 65536).
  int makeId(int& counter) const noexcept {
    counter = counter % 0xFFFF + 1;
    return clientId * 65536 + counter;
  }
  /// As makeId, skipping ids a subscription of `table` still holds after the counter wrapped.
  template <class M>
  int makeFreeId(int& counter, const M& table) const noexcept {
    int id = makeId(counter);
    for (int tries = 1; tries < 0xFFFF && table.findNode(id); ++tries) id = makeId(counter);
    return id;
  }
  /// Hands a message to the connector; false when not connected or when the audio side
  /// reported an error.
  bool send(CParamInterfaceMessage& message);
  /// Loads a change from the message reader and hands it to the listener of id; nothing for an
  /// id no longer subscribed.
  CErrorCode passChange(int id);
  /// Sends a message holding only a name and one 32-bit integer.
  void sendInt(const char* name, int value);

  int clientId = 0;
  CParamInterfaceClientConnector* connector = nullptr;
  CStructArray<CString, 32> undoHistoryNames;
  int undoHistoryPos = 0;
  CSyncObject deliverySync;
  CMemoryReader messageReader;
  /// Used by the audio client.
  int sampleRateSequence = 0;
  int undoCounter = 0;
  int paramListenerCounter = 0;
  CMap<int, CParamListener> paramListeners;
  int registryListenerCounter = 0;
  CMap<int, CRegistryListener> registryListeners;
};

}  // namespace qen
