#pragma once
// The audio-side audio interface object of a plug-in instance ("audio:interface-base"): the
// parameter interface plus the visualisation subscriptions and polls, the export slot names,
// the channel counts and the sample rate, the edit gestures and the channel-label import.
#include <atomic>
#include <initializer_list>

#include "Audio/CAudioInterfaceDataProvider.h"
#include "Core/CMap.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Other/CParamInterfaceBase.h"

namespace qen {

class CAudioVizCollector;
struct CAudioViz;

/// See the file comment. Client messages run as for the parameter interface (base mutex, then
/// the object mutex); the subscription handlers take the undo mutex, which also guards the viz
/// listener table. The senders may be called by the host wrapper on any of its threads.
class CAudioInterfaceBase : public CParamInterfaceBase {
 public:
  /// One client's visualisation subscription.
  struct CVizListener {
    CAudioInterfaceBase* owner = nullptr;
    /// -1 for the instance's own visualisation, else the export slot number.
    int slot = -1;
    /// The subscribed name; filled for export slot subscriptions only.
    CString vizName;
    /// The collector's visualisation; set for slot -1 only. Not owned.
    CAudioViz* viz = nullptr;
    /// The client's id of the subscription.
    int vizListenerId = 0;
  };

  /// Sends the export slot names to every client when the collector announces new ones.
  class CExportSlotNameListener : public COwnedUpdateListener<CAudioInterfaceBase> {
   public:
    using COwnedUpdateListener::COwnedUpdateListener;
    /// Detaches from the notifier.
    ~CExportSlotNameListener() override;
    void onUpdate(const CUpdateData* data) override;
  };

  /// Creator of "audio:interface-base".
  static CObject* create();
  /// The parameter interface's handlers, then the nine audio messages in the order below.
  static void registerHandlers(CObjectHandlers& handlers);
  /// Each runs the handler of its name and adds a location line to its error.
  static CErrorCode _onListenViz(CObject* object);
  static CErrorCode _onUnlistenViz(CObject* object);
  static CErrorCode _onRequestVizData(CObject* object);
  static CErrorCode _onRequestExportSlotNames(CObject* object);
  static CErrorCode _onRequestInternalChannelCount(CObject* object);
  static CErrorCode _onRequestGroupCount(CObject* object);
  static CErrorCode _onRequestIOChannelCounts(CObject* object);
  static CErrorCode _onRequestSampleRate(CObject* object);
  static CErrorCode _onImportChannelLabels(CObject* object);

  /// No provider, no collector, no subscriptions, no listener.
  CAudioInterfaceBase() = default;
  /// Destroys the export-slot-name listener and the subscriptions (nothing is detached here).
  ~CAudioInterfaceBase() override;

  /// The parameter interface's init, then finds "viz-collector" and follows its export slot
  /// names. Errors are returned with a location line; the listener is made only on success.
  CErrorCode init() override;
  /// Stops following the export slot names, detaches every visualisation subscription (the
  /// records stay), then releases the parameter interface.
  void releaseListeners() override;
  /// Passed to the data provider, when there is one.
  void beginParamEdit(CAudioParam* param, int group, int element) override;
  /// Passed to the data provider, when there is one.
  void endParamEdit(CAudioParam* param, int group, int element) override;

  /// Stores the provider (not owned) and makes this object run the connector's client messages.
  void setDataProvider(CAudioInterfaceDataProvider* provider);
  /// The provider, or null.
  CAudioInterfaceDataProvider* getDataProvider() const noexcept { return dataProvider; }
  /// The collector found in init, or null.
  CAudioVizCollector* getVizCollector() const noexcept { return vizCollector; }
  /// The visualisation subscriptions by viz listener id; read under the undo mutex.
  const CMap<int, CVizListener>& getVizListeners() const noexcept { return vizListeners; }

  // The handlers of the client messages; each returns the first read error with a location
  // line and changes and sends nothing then.
  virtual CErrorCode onListenViz();
  virtual CErrorCode onUnlistenViz();
  virtual CErrorCode onRequestVizData();
  virtual CErrorCode onRequestExportSlotNames();
  virtual CErrorCode onRequestInternalChannelCount();
  virtual CErrorCode onRequestGroupCount();
  virtual CErrorCode onRequestIOChannelCounts();
  virtual CErrorCode onRequestSampleRate();
  virtual CErrorCode onImportChannelLabels();

  // --- messages to clients (-1: all); each is sent as far as it could be written ---
  /// "clear-client" to every client. Like every broadcast here (client -1), handed to the
  /// interface thread when made on the processing thread or off the main thread, where a
  /// message would take a lock and the heap.
  void clearClient();
  /// "start-viz".
  void startViz(int clientId);
  /// "stop-viz".
  void stopViz(int clientId);
  /// "update-internal-channel-count" with the provider's count (0 without provider).
  void updateInternalChannelCount(int clientId);
  /// "update-group-count" with the provider's count (0 without provider).
  void updateGroupCount(int clientId);
  /// "update-io-channel-counts": the provider's input, output and side-chain counts.
  void updateIOChannelCounts(int clientId);
  /// "update-sample-rate": the next report number and the provider's rate; under the object mutex.
  void updateSampleRate(int clientId);
  /// "export-slot-names" as the collector writes them.
  void updateExportSlotNames(int clientId);

  /// The broadcasts handed off by a thread that must not send them: the visualisation's state,
  /// then "clear-client", then the channel counts.
  void sendHandedOffExtras() override;

 private:
  /// Sends a message holding only the event name.
  void sendEmpty(int clientId, const char* eventName);
  /// Sends a message of the event name and 32-bit integers.
  void sendInts(int clientId, const char* eventName, std::initializer_list<int> values);
  /// Reads a client id and returns it in clientId.
  CErrorCode readClientId(int& clientId);
  /// Detaches a subscription's viewer from the collector.
  void detach(const CVizListener& listener);

  CAudioInterfaceDataProvider* dataProvider = nullptr;
  CAudioVizCollector* vizCollector = nullptr;
  /// Marks a broadcast for the interface thread (mark takes value) where this thread must not
  /// send it; true then, else false and the caller sends itself.
  bool handOffBroadcast(std::atomic<int>& mark, int value) noexcept;

  // Broadcasts a thread that must not send them left to the interface's: 1 for
  // "update-io-channel-counts" and "clear-client"; the latest visualisation state as 1 for
  // "start-viz", 2 for "stop-viz". 0: none waits.
  std::atomic<int> ioChannelCountsHandedOff{0};
  std::atomic<int> clearClientHandedOff{0};
  std::atomic<int> vizStateHandedOff{0};
  CMap<int, CVizListener> vizListeners;
  CPtrKeeper<CExportSlotNameListener*> exportSlotNameListener;
};

}  // namespace qen
