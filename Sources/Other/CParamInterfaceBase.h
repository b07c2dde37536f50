#pragma once
// The audio side's end of the parameter messages: runs the interface sides' requests on the
// parameters, registries and undo history of a plug-in instance, keeps their subscriptions and
// sends every subscribed client the changes that follow, whoever made them. It is the
// instance's undo history too.
#include <atomic>
#include <cstdint>

#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CMemoryReader.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CPtrKeeper.h"
#include "Core/CSyncObject.h"
#include "Platform/CMainLoopWaker.h"

namespace qen {

class CAudioEnv;
class CAudioParam;
class CAudioParamInfo;
class CAudioParamRegistry;
class CAudioParamSync;
class CParamInterfaceBaseConnector;
class CParamInterfaceMessage;
struct CAudioParamChangeData;

/// Base of the audio-side audio interface object; never created by itself. Client messages
/// run on the sender's thread under the base connector's mutex and this object's own mutex;
/// the handlers then take the undo mutex (which also guards the open records and both listener
/// tables), then one parameter's mutex. Messages to clients go out through the base connector
/// from whatever thread made the change.
class CParamInterfaceBase : public CAudioParamUndo {
 public:
  /// One client's subscription to one parameter; attached to the collector's notifier with
  /// the parameter as filter, so it hears every change of it.
  class CParamListener : public COwnedUpdateListener<CParamInterfaceBase> {
   public:
    CParamListener() noexcept : COwnedUpdateListener<CParamInterfaceBase>(nullptr) {}
    /// Detaches from the notifier.
    ~CParamListener() override;
    /// Sends the change to the subscribed client: "update-param-info" for a new layout (group
    /// 9999), else "update-param". Takes no lock of the owner. On the processing thread it only
    /// marks what changed and wakes the interface thread, which sends the values then.
    void onUpdate(const CUpdateData* data) override;

    /// Binds the listener to its owner, parameter and id (before it is attached).
    void bind(CParamInterfaceBase* base, CAudioParam* param, int id) noexcept {
      owner = base;
      this->param = param;
      listenerId = id;
    }
    /// The listened parameter.
    CAudioParam* getParam() const noexcept { return param; }
    /// The client's listener id.
    int getListenerId() const noexcept { return listenerId; }
    /// Takes what the processing thread marked as changed since the last take: 0 for nothing,
    /// else one element of a group or the whole parameter (encoded by CParamInterfaceBase.cpp).
    std::uint64_t takeHandOffMark() noexcept { return handOffMark.exchange(0, std::memory_order_acq_rel); }

   private:
    CAudioParam* param = nullptr;
    int listenerId = 0;
    std::atomic<std::uint64_t> handOffMark{0};
  };

  /// One client's subscription to one registry (null when no registry had the subscribed
  /// name); attached to the registry's own notifier without filter.
  class CRegistryListener : public COwnedUpdateListener<CParamInterfaceBase> {
   public:
    CRegistryListener() noexcept : COwnedUpdateListener<CParamInterfaceBase>(nullptr) {}
    /// Detaches from the notifier.
    ~CRegistryListener() override;
    /// Sends the session bank's names to the subscribed client. Takes no lock of the owner.
    void onUpdate(const CUpdateData* data) override;

    /// Binds the listener to its owner, registry and id (before it is attached).
    void bind(CParamInterfaceBase* base, CAudioParamRegistry* registry, int id) noexcept {
      owner = base;
      this->registry = registry;
      listenerId = id;
    }
    /// The registry, or null.
    CAudioParamRegistry* getRegistry() const noexcept { return registry; }
    /// The client's registry listener id.
    int getListenerId() const noexcept { return listenerId; }

   private:
    CAudioParamRegistry* registry = nullptr;
    int listenerId = 0;
  };

  /// CObject's handlers and the 21 client messages, in the order of the handlers below.
  static void registerHandlers(CObjectHandlers& handlers);
  /// Each runs the handler of its name and adds a location line to its error.
  static CErrorCode _onCreateUndoData(CObject* object);
  static CErrorCode _onRemoveUndoData(CObject* object);
  static CErrorCode _onSubmitUndoData(CObject* object);
  static CErrorCode _onRequestUndoHistory(CObject* object);
  static CErrorCode _onSetUndoHistoryPos(CObject* object);
  static CErrorCode _onListenParam(CObject* object);
  static CErrorCode _onUnlistenParam(CObject* object);
  static CErrorCode _onChangeParam(CObject* object);
  static CErrorCode _onResetParam(CObject* object);
  static CErrorCode _onListenRegistry(CObject* object);
  static CErrorCode _onUnlistenRegistry(CObject* object);
  static CErrorCode _onSetCurrentProgram(CObject* object);
  static CErrorCode _onRenamePreset(CObject* object);
  static CErrorCode _onActivateFactoryPreset(CObject* object);
  static CErrorCode _onActivatePreset(CObject* object);
  static CErrorCode _onRequestPreset(CObject* object);
  static CErrorCode _onRequestBank(CObject* object);
  static CErrorCode _onSetDefaultPreset(CObject* object);
  static CErrorCode _onActivateDefaultPreset(CObject* object);
  static CErrorCode _onExchangeShadowPreset(CObject* object);
  static CErrorCode _onUpdateShadowPreset(CObject* object);

  /// Empty history, no connector, empty tables, an empty message reader.
  CParamInterfaceBase() = default;
  /// Destroys the registry listeners, the parameter listeners (each detaches), the open undo
  /// records (their edit gestures are not ended), then the history.
  ~CParamInterfaceBase() override;

  /// Reads "undo-count-max", finds the base connector ("base-connector") and the parameter
  /// collector ("param-collector"); stops at the first error. Does not attach to the connector.
  CErrorCode init() override;
  /// Detaches every listener from its notifier (the tables keep them) and removes this object
  /// from the connector: from then on no change reaches a client and client messages fail.
  void releaseListeners() override;
  /// Sends "update-undo-history" to every client.
  void reportUndoChange() override;

  /// A host edit gesture begins on an element; nothing here.
  virtual void beginParamEdit(CAudioParam* param, int group, int element);
  /// A host edit gesture ends on an element; nothing here.
  virtual void endParamEdit(CAudioParam* param, int group, int element);

  // The handlers of the client messages, in the order registered. Each reads its arguments
  // from the message reader and returns the first read error; ids not subscribed and undo ids
  // not open are no errors (the registry messages excepted, see getRegistry).
  virtual CErrorCode onCreateUndoData();
  virtual CErrorCode onRemoveUndoData();
  virtual CErrorCode onSubmitUndoData();
  virtual CErrorCode onRequestUndoHistory();
  virtual CErrorCode onSetUndoHistoryPos();
  virtual CErrorCode onListenParam();
  virtual CErrorCode onUnlistenParam();
  virtual CErrorCode onChangeParam();
  virtual CErrorCode onResetParam();
  virtual CErrorCode onListenRegistry();
  virtual CErrorCode onUnlistenRegistry();
  virtual CErrorCode onSetCurrentProgram();
  virtual CErrorCode onRenamePreset();
  virtual CErrorCode onActivateFactoryPreset();
  virtual CErrorCode onActivatePreset();
  virtual CErrorCode onRequestPreset();
  virtual CErrorCode onRequestBank();
  virtual CErrorCode onSetDefaultPreset();
  virtual CErrorCode onActivateDefaultPreset();
  virtual CErrorCode onExchangeShadowPreset();
  virtual CErrorCode onUpdateShadowPreset();

  // --- messages to clients; each is sent as far as it could be written ---
  /// "update-param-info" to the client of listenerId; info and change may be null.
  void sendParamInfoChange(int listenerId, const CAudioParamInfo* info, const CAudioParamChangeData* change);
  /// "update-param" to the client of listenerId.
  void sendParamChange(int listenerId, const CAudioParamChangeData& change);
  /// "update-registry" of the factory or session bank to the client of a registry listener;
  /// nothing for an id not subscribed, a subscription without registry, or the factory bank
  /// of a registry that is not the master.
  void sendRegistryChange(int listenerId, bool factory);
  /// "update-undo-history" to one client, or to every client with -1.
  void updateUndoHistory(int clientId);
  /// Sends each subscription the current values of what the processing thread marked as
  /// changed since the last call. Interface thread; run by the wake-up the processing thread
  /// gave.
  void sendHandedOffChanges();

  /// The registry of a subscribed registry listener. Fails with NoParamRegistry for an id not
  /// subscribed and with ParamRegistryNULL (registry set to null) for a subscription without
  /// registry; the id is named in decimal.
  CErrorCode getRegistry(int listenerId, CAudioParamRegistry*& registry);
  /// Reads a registry listener id from stream, then as above.
  CErrorCode getRegistry(CInputStream& stream, CAudioParamRegistry*& registry);
  /// Ends the host edit gestures a record opened: per parameter in the record's order, per
  /// element in ascending key order.
  void finishParamEdits(CAudioParamUndoData* record);

  // --- state ---
  /// The base connector found in init, or null.
  CParamInterfaceBaseConnector* getConnector() const noexcept { return connector; }
  /// Taken by the base connector around each client message.
  CSyncObject& getObjectSync() noexcept { return objectSync; }
  /// Pointed by the base connector at each client message, just behind its name.
  CMemoryReader& getMessageReader() noexcept { return messageReader; }
  /// The parameter subscriptions by listener id; read under the undo mutex.
  const CMap<int, CParamListener>& getParamListeners() const noexcept { return paramListeners; }
  /// The registry subscriptions by listener id; read under the undo mutex.
  const CMap<int, CRegistryListener>& getRegistryListeners() const noexcept { return registryListeners; }
  /// The undo records clients opened and have not closed, by undo id; read under the undo mutex.
  const CMap<int, CPtrKeeper<CAudioParamUndoData*>>& getOpenRecords() const noexcept { return openRecords; }

 protected:
  /// On the processing thread, or off the main thread: wakes the interface thread, which then
  /// calls sendHandedOffExtras (before an interface listens, the first subscription does), and
  /// returns true; on the main thread false, and the caller sends itself.
  bool handOffToInterfaceThread() noexcept;
  /// Sends on the interface thread what the processing thread handed off besides parameter
  /// values.
  virtual void sendHandedOffExtras() {}
  /// The client a listener or undo id belongs to: its upper 16 bits (-1 stays -1).
  static int clientOf(int id) noexcept { return id >> 16; }
  /// Hands a finished message to the connector for clientId; dropped without a connector.
  void sendToClient(int clientId, CParamInterfaceMessage& message);
  /// "update-param-info" with the description and defaults of a defined parameter, then
  /// "update-param" of each of its groups, to the client of listenerId; the caller holds the
  /// parameter's lock in sync.
  void sendParamState(int listenerId, CAudioParam* param, CAudioParamSync& sync);
  /// True on the thread that processes the host's blocks and inside any audio call or start or
  /// end of processing, on whichever thread the host makes it: a change there may not wait for
  /// the interface side and is handed off instead of sent.
  bool isProcessingThread() const noexcept;
  /// "update-registry" of registry for listenerId (see sendRegistryChange).
  void sendRegistryChange(CAudioParamRegistry* registry, int listenerId, bool factory);
  /// Reads a listener id and ends that subscription of table, if any, under the undo mutex.
  template <class L>
  CErrorCode endSubscription(CMap<int, L>& table);
  /// Reads a registry listener id and runs operation on its registry.
  CErrorCode runOnRegistry(void (CAudioParamRegistry::*operation)());
  /// "registry-data" to the client of listenerId: the preset index of group (preset set) or the
  /// bank the registry writes, factory or session; an error of the registry is logged.
  void sendRegistryData(CAudioParamRegistry* registry, int listenerId, int tag, bool factory, bool preset, int index,
                        int group);
  /// The open undo record of undoId, or null; the caller holds the undo mutex.
  CAudioParamUndoData* findOpenRecord(int undoId) const;

  CParamInterfaceBaseConnector* connector = nullptr;
  CMap<int, CPtrKeeper<CAudioParamUndoData*>> openRecords;
  /// Counts the audio interface's sample-rate reports; not used by this class.
  std::int32_t sampleRateReportCount = 0;
  CSyncObject objectSync;
  CMemoryReader messageReader;
  CMap<int, CParamListener> paramListeners;
  CMap<int, CRegistryListener> registryListeners;
  CAudioEnv* env = nullptr;
  /// Calls sendHandedOffChanges on the interface thread; started with the first subscription.
  CMainLoopWaker handOffWaker;
};

}  // namespace qen
