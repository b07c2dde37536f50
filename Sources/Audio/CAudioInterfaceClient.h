#pragma once
// The interface-side audio client ("audio:interface-client"): the parameter client plus the
// audio side's channel counts and sample rate, the channel-group names, and the visualisation
// subscriptions and polls, whose answers it hands to its visualisation processor.
#include <cstdint>

#include "Audio/CAudioInterfaceVizProcessor.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMap.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceParamListener.h"

namespace qen {

/// See the file comment. Lives on the interface thread like its base; interface objects read
/// the counts, the rate and the group names on that thread without locks.
class CAudioInterfaceClient : public CParamInterfaceClient {
 public:
  /// One visualisation subscription: export slot (-1: the visualisation itself) and name.
  struct CVizListener {
    int slot = -1;
    CString vizName;
  };

  /// Follows the group-names parameter into the client's description and values.
  class CGroupNamesParamListener : public CParamInterfaceParamListener {
   public:
    /// Reads the has-description flag and the description; 0 drops both description and values.
    CErrorCode onParamInfoChange(CInputStream& stream) override;
    /// Applies a change whose layout equals the held description's; others are ignored.
    void onParamChange(const CAudioParamChangeData& change) override;
    /// The client the names go to (not owned).
    CAudioInterfaceClient* owner = nullptr;
  };

  /// Creator of "audio:interface-client".
  static CObject* create();
  /// The parameter client's five messages, then the ten audio messages in the order below.
  static void registerHandlers(CObjectHandlers& handlers);
  /// Each runs the handler of its name and adds a location line to its error.
  static CErrorCode _onClearClient(CObject* object);
  static CErrorCode _onStartViz(CObject* object);
  static CErrorCode _onStopViz(CObject* object);
  static CErrorCode _onUpdateInternalChannelCount(CObject* object);
  static CErrorCode _onUpdateGroupCount(CObject* object);
  static CErrorCode _onUpdateIOChannelCounts(CObject* object);
  static CErrorCode _onUpdateSampleRate(CObject* object);
  static CErrorCode _onVizData(CObject* object);
  static CErrorCode _onExportSlotNames(CObject* object);
  static CErrorCode _onImportChannelLabels(CObject* object);

  /// Unconnected, no processor, no description, empty tables.
  CAudioInterfaceClient() = default;
  ~CAudioInterfaceClient() override = default;

  /// The parameter client's init; then the default counts and rate, the four requests for the
  /// audio side's values, and the subscription of "group-names-param" when it is named. A
  /// look-up error is returned before anything of this class is done.
  CErrorCode init() override;
  /// Sends "unlisten-viz" for every visualisation subscription (the records stay), then ends
  /// the parameter client's subscriptions.
  void releaseListeners() override;

  // The handlers of the audio side's messages; a read error is returned with a location line.
  /// "clear-client": the processor's clearViz.
  virtual CErrorCode onClearClient();
  /// "start-viz": the processor's startViz.
  virtual CErrorCode onStartViz();
  /// "stop-viz": the processor's stopViz.
  virtual CErrorCode onStopViz();
  /// Reads the count; raises "update-internal-channel-count".
  virtual CErrorCode onUpdateInternalChannelCount();
  /// Reads the count; raises "update-group-count".
  virtual CErrorCode onUpdateGroupCount();
  /// Reads three counts and stores them only when all three were read; raises
  /// "update-io-channel-counts".
  virtual CErrorCode onUpdateIOChannelCounts();
  /// Reads a report number and a rate; a number below the last accepted is ignored, else both
  /// are stored and "update-sample-rate" is raised.
  virtual CErrorCode onUpdateSampleRate();
  /// Hands "viz-data" to the processor; ignored without one.
  virtual CErrorCode onVizData();
  /// Hands "export-slot-names" to the processor; ignored without one.
  virtual CErrorCode onExportSlotNames();
  /// Asks the audio side to import the host's channel labels.
  virtual CErrorCode onImportChannelLabels();

  // --- visualisation (interface thread) ---
  /// Subscribes to a visualisation (slot -1) or an export slot's name and returns the viz
  /// listener id; -1 when not connected.
  int listenViz(int slot, const CString& vizName);
  /// Ends a visualisation subscription; an id not subscribed is ignored and nothing is sent.
  void unlistenViz(int id);
  /// Sends "listen-viz" for a record of the table.
  void registerVizListener(CVizListener& record, int id);
  /// Sends "unlisten-viz".
  void unregisterVizListener(int id);
  /// Polls the audio side for visualisation data; rate is the poller's frames per second.
  void requestVizData(double rate);
  /// Asks for "export-slot-names".
  void requestExportSlotNames();
  /// Asks for "update-internal-channel-count".
  void requestInternalChannelCount();
  /// Asks for "update-group-count".
  void requestGroupCount();
  /// Asks for "update-io-channel-counts".
  void requestIOChannelCounts();
  /// Asks for "update-sample-rate".
  void requestSampleRate();

  /// Sets (null: clears) the receiver of the visualisation messages; not owned.
  void setVizProcessor(CAudioInterfaceVizProcessor* processor) noexcept { vizProcessor = processor; }
  /// The receiver of the visualisation messages, or null.
  CAudioInterfaceVizProcessor* getVizProcessor() const noexcept { return vizProcessor; }

  /// The display name of a channel group: its entry in the group-names parameter, else its
  /// number counted from 1.
  CString getGroupName(int group) const;

  // --- values as last received ---
  int getInternalChannelCount() const noexcept { return internalChannelCount; }
  int getGroupCount() const noexcept { return groupCount; }
  int getInputChannelCount() const noexcept { return inputChannelCount; }
  int getOutputChannelCount() const noexcept { return outputChannelCount; }
  int getSidechainChannelCount() const noexcept { return sidechainChannelCount; }
  double getSampleRate() const noexcept { return sampleRate; }
  /// The visualisation subscriptions by viz listener id.
  const CMap<int, CVizListener>& getVizListeners() const noexcept { return vizListeners; }

 private:
  /// Sends a message holding only the event name and the client id.
  void sendClientId(const char* eventName);
  /// Raises an event without parameters on this object.
  CErrorCode raise(const char* eventName);

  int vizListenerCounter = 0;
  CMap<int, CVizListener> vizListeners;
  CAudioInterfaceVizProcessor* vizProcessor = nullptr;
  int internalChannelCount = 0;
  int groupCount = 0;
  int inputChannelCount = 0;
  int outputChannelCount = 0;
  int sidechainChannelCount = 0;
  double sampleRate = 0.0;
  CPtrKeeper<CAudioParamInfo*> groupNamesInfo;
  CAudioParamStorage groupNamesValues;
  CGroupNamesParamListener groupNamesListener;
};

}  // namespace qen
