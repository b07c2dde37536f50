#pragma once
// The base of every audio process of the processing graph: input ports and the port data
// objects that feed them, downlinks, child outputs, input routes, the per-block input
// acquisition with latency delayers and input combining, and the process's parameters,
// parameter filters, name remaps and internal events.
#include <cstdint>

#include "Audio/CAudioBlock.h"
#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CAudioProcessPortData.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CLinkedListTail.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CAudioParam;
class CAudioParamAllocDef;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioProcessDefBase;
class CAudioProcessTerminalBase;
class CDSPContext;
struct CAudioParamSubscriber;
struct CAudioProcessEnv;

/// One process of the graph. Producers hand sample blocks to consumers by reference through
/// port data objects in the consumers' numbered input ports; every block a process begins with
/// acquireInputData, which reconfigures it when its inputs changed, delays early channels,
/// combines channels fed several times and forwards routed ports, and ends with closeInputData.
/// A process owns its ports and their port data objects (also those its producers made), never
/// its downlink targets, route targets or child outputs. It reads its parameters from private
/// copies that its received events update once per block, before its update runs. The graph
/// is built on one thread and then run and rewired on the audio thread only; nothing here locks
/// (subscribing takes the collector's subscriber lock).
class CAudioProcessBase : public CCheckedObject {
 public:
  /// The most downlinks of one process.
  static constexpr int MaxDownlinks = 16;
  /// Slots of one input port: slot numbers 0 to 15.
  static constexpr int PortSlotCount = 16;
  /// The most output channels of one process (channel ids 0 to 31).
  static constexpr int MaxOutputChannels = CAudioProcessPortData::MaxChannels;
  /// The most local parameters of one process.
  static constexpr int MaxLocalParams = 256;
  /// The most internal events pending at once in one process.
  static constexpr int MaxInternalEvents = 1024;
  /// A flag word with every group changed.
  static constexpr int AllGroupsChanged = ~0;

  /// How the feeds of one input slot combine.
  enum class InputComboMode { Sum = 0, Average = 1, Maximum = 2 };

  /// One downlink: this process's channels of `page` feed the target's input port `port`.
  struct COutProcess {
    CAudioProcessBase* process;
    std::int32_t port;
    std::int32_t page;
  };

  /// One forward of an input port to an input port of another process; the port data object
  /// belongs to the target's port.
  struct CInputRoute {
    CAudioProcessBase* target;
    std::int32_t port;
    CAudioProcessPortData* portData;
  };

  /// One numbered input port: the port data objects feeding it, its routes, and its channel
  /// slots after configuration.
  class CInputPort : public CCheckedObject {
   public:
    /// An empty port: no feeds, no routes, every slot unused (channel id -1).
    CInputPort() noexcept;
    /// Releases the combined blocks its slots still hold; its port data objects go with it.
    ~CInputPort();
    CInputPort(const CInputPort&) = delete;
    CInputPort& operator=(const CInputPort&) = delete;

    /// The port number, unique within the process.
    std::int32_t number = 0;
    /// The feeds of this port in order of attachment, owned.
    CStructArray<CAudioProcessPortData, 32> portData;
    /// Forwards of this port to other processes' ports.
    CArray<CInputRoute, 32> routes;
    /// Entry j: the record consumers read for slot j in the current block (a feed's own record,
    /// or the slot itself when several feeds are combined).
    CAudioBlock* blockPtrs[PortSlotCount] = {};
    /// The port's channels: channel id = slot number (-1 unused), group, latency = the input
    /// latency, aux = feeds combined, link and data for combining.
    CAudioBlock slots[PortSlotCount];
    /// Slots in use.
    std::int32_t slotCount = 0;
    /// Non-zero while the slot layout changed since the routes were last configured.
    std::int32_t layoutCounter = 0;
  };

  /// One entry of the flat route list walked every block. takesReferences: the route is the
  /// last of its port in a process whose routes take its inputs (see routesTakeInputs); it
  /// moves the port's references on instead of adding one.
  struct CInputRouteDataObj {
    CAudioProcessPortData* portData;
    CAudioBlock** blockPtrs;
    std::int32_t count;
    bool takesReferences;
  };

  /// The terminals that must be asked before a block lets its input past the graph
  /// (isOnlyPassingInputs): those whose module answers block by block.
  struct CAskedStages {
    static constexpr int MaxStages = 8;
    CAudioProcessTerminalBase* stages[MaxStages] = {};
    std::int32_t count = 0;
    /// Lists one more; false when the list is full.
    bool add(CAudioProcessTerminalBase* stage) noexcept {
      if (count == MaxStages) return false;
      stages[count++] = stage;
      return true;
    }
  };

  /// One more flag word of a registered parameter, owned by whoever registered it.
  struct CRegParamFlag : public CCheckedObject {
    int* flag = nullptr;
    CPtrKeeper<CRegParamFlag*> next;
  };

  /// A registered parameter: the process's private copy of its values (whose parameter
  /// reference holds the registration key) and the chain of flag words its changes set.
  struct CRegParam {
    CAudioParamStorageP storage;
    CRegParamFlag firstFlag;
  };

  /// An internal event: once time seconds of audio have passed, *flag is set.
  struct CInternalEvent {
    double time;
    bool* flag;
    CInternalEvent* next;
  };

  /// A process with its own output, one input port numbered 0 (whose routes are configured
  /// on the first block), configuration counter 1, input rate 1.0 and output rate 44100.0.
  CAudioProcessBase();
  /// Ends the parameter subscriptions, removes the name remaps it added, then frees the
  /// registered parameters, filters, input ports with their port data objects and delayers,
  /// the flat lists and the received events. Call disconnect() first: the downlinks are not
  /// detached here.
  virtual ~CAudioProcessBase();
  CAudioProcessBase(const CAudioProcessBase&) = delete;
  CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

  /// Called once by the creator after regParam0; an error ends the creation. The base: success.
  virtual CErrorCode init();
  /// Resets the audio state: the base clears every latency delayer (each line fresh again).
  virtual void clear() noexcept;  // audio thread
  /// Called from acquireInputData when the inputs changed (inputChanged set) or parameter
  /// events wait; subclasses rebuild their output layout here. The base does nothing.
  virtual void update();
  /// Processes one block; begins with acquireInputData. The base does nothing.
  virtual void process();
  /// Removes every downlink, forgets every child output and removes every input route; the
  /// owner calls it right before destroying the process.
  virtual void disconnect();
  /// Called once by the creator before init. The base does nothing.
  virtual void regParam0();
  /// The most sample blocks of one length this process, and the processes it runs, can hold
  /// at once within one block in the current layout, counted generously; where the graph is
  /// activated the block pool is filled to it so that processing never refills the pool. The
  /// base: one per output channel, and two per input slot (a combined feed and a delayed copy).
  virtual int countPeakBlocks() const noexcept;
  /// True when, as things stand, a block of this process and of every process it runs would do
  /// nothing but hand input blocks on by reference, unchanged, and change no state, except
  /// in the terminals it adds to asked: those pass a block only when their module says it
  /// skips it (CAudioProcessTerminalBase::isSkippingBlock). Holds until the next move of
  /// the environment's stateChanges. The base: false, its subclasses' blocks may do anything.
  virtual bool isOnlyPassingInputs(CAskedStages& asked) noexcept;  // audio thread
  /// True when a block's input work is at most the forwarding along routes: no
  /// reconfiguration, parameter or internal events waiting, no latency, no delayed or
  /// combined slot.
  bool isInputAtRest() const noexcept { return !eventsPending && isInputAtRestButTimers(); }
  /// isInputAtRest, except that internal events may wait (parameter events may not).
  bool isInputAtRestButTimers() const noexcept {
    return configCounter == 0 && events.isEmpty() && inputLatency == 0 && !*delayers.getData() && !combinedSlots;
  }
  /// Before a sub-block of length samples that the graph may pass, while the inputs of this
  /// process and of every process it runs need no reconfiguration: takes the events that wait
  /// for them as the sub-block's start would (processEvents), so that the sub-block, run or
  /// passed, does not take them again. False, with nothing taken where it is seen, when some
  /// process waits for a reconfiguration: only a run of the graph may take it.
  virtual bool takeEventsBeforePass(int length) noexcept;  // audio thread
  /// True when some input port forwards along routes.
  bool hasInputRoutes() const noexcept { return routeDataList.getData()->portData; }
  /// Makes now, off the audio thread, what processing in the current layout would otherwise
  /// take from the system heap on its first blocks; where the graph is activated. False when
  /// memory ran out (processing then takes the rest as it goes). The base: nothing to make.
  virtual bool reserveForProcessing() noexcept;

  /// The input port numbered n, made (empty) when there is none; null only when memory is
  /// exhausted.
  CInputPort* getInputPort(int n);
  /// The input port numbered n, or null; makes nothing.
  CInputPort* findInputPort(int n) noexcept;
  /// Appends a new port data object of `page` to input port `port` (made when missing), tied to
  /// this process's configuration counter, and rebuilds the port data list. Null, with a log
  /// line, when memory is exhausted.
  CAudioProcessPortData* createPortData(int port, int page);
  /// Deletes a port data object of input port `port` (its delay lines release their blocks),
  /// increments the configuration counter and rebuilds the port data list; nothing when the
  /// port does not hold it.
  void deletePortData(int port, CAudioProcessPortData* portData);

  /// This process's output channels of `page` feed the target's input port `port`: a port data
  /// object in the target for a process with its own output, else the composite's port 0 or
  /// its child outputs pass on. Beyond MaxDownlinks the downlink is refused with a log line.
  void attachDownlink(CAudioProcessBase* target, int port, int page);
  /// Undoes the first downlink with exactly these three values; nothing when there is none.
  void detachDownlink(CAudioProcessBase* target, int port, int page);
  /// Makes a child's output part of this composite's output: the child takes over every
  /// downlink (the first child output replaces the port-0 routes to the downlink targets).
  void attachChildOutput(CAudioProcessBase* child);
  /// Undoes attachChildOutput; after the last child output port 0 again feeds the downlink
  /// targets. Nothing when the child is not a child output.
  void detachChildOutput(CAudioProcessBase* child);
  /// What arrives at input port `port` (made when missing) is forwarded, by reference, to the
  /// target's input port `targetPort`.
  void addInputRoute(int port, CAudioProcessBase* target, int targetPort);
  /// Undoes the first matching route; a port other than 0 left without feeds and routes goes
  /// at the next configuration. Nothing when there is no such route.
  void removeInputRoute(int port, CAudioProcessBase* target, int targetPort);
  /// Rebuilds the flat list of every port data object of every port, in port order.
  void updatePortDataObjsList();
  /// Rebuilds the flat list of every route of every port, in port order.
  void updateInputRouteDataObjs();

  /// Registers the parameter of the definition's slot definition with that index (see below);
  /// nothing, out unchanged, when the definition has no such slot.
  void allocateParam(int index, CAudioParamStorageP*& out, int* flag);
  /// Registers the parameter a slot definition names relative to the process: a global one
  /// (remapped, or defined global by the definition) is subscribed once however often it is
  /// registered, each registration adding its flag word; a local one holds the defaults of
  /// the definition's parameter definition of that name and never changes. out receives the
  /// private copy, or null when the registration was refused (with a log line): the caller's
  /// init then fails. flag (never null) must live as long as the process.
  void allocateParam(const CAudioParamAllocDef* slot, CAudioParamStorageP*& out, int* flag);
  /// Subscribes storage, owned by the caller, to the parameter of that full name (after
  /// remapping). Its events are left in the received events for the subclass's update; a
  /// process that registers parameters with allocateParam never uses this.
  void attachParamByName(const CString& paramName, CAudioParamStorageP& storage, bool allGroups, bool allElements);
  /// Makes, initialises and attaches a filter of the definition, with its names expanded
  /// against the process name followed by suffix; the process owns it. An initialisation
  /// error is returned with this process's location line, and nothing of the filter is kept.
  CErrorCode createParamFilter(const CAudioParamFilterDef* filterDef, const CString& suffix);
  /// Enters the name remap from -> to in the collector; the destructor removes it again.
  void addParamNameRemapping(const CString& from, const CString& to);
  /// Appends an internal event that sets *flag once time seconds of audio have passed; false,
  /// with a log line, when MaxInternalEvents are pending. Allocates only while the pool grows.
  bool addIntEvent(double time, bool* flag) noexcept;  // audio thread
  /// Drops every pending internal event without setting its flag.
  void clearIntEvents() noexcept;  // audio thread
  /// Grows the internal-event pool, off the audio thread, to hold count events at once;
  /// false when count passes MaxInternalEvents or memory is out.
  bool reserveIntEvents(int count) noexcept;
  /// Number of internal events pending.
  int getIntEventCount() const noexcept;
  /// True when received or internal events wait for the next block.
  bool getEventsPending() const noexcept { return eventsPending; }
  /// True when takeEventsBeforePass took this sub-block's events already.
  bool areEventsTakenForSubBlock() const noexcept {
    return env && env->subBlockSerial != 0 && eventsTakenAt == env->subBlockSerial;
  }
  /// True when an internal event fires at the start of the coming sub-block: it was not taken
  /// yet and an event's time has run out.
  bool isInternalEventDue() const noexcept;  // audio thread
  /// True when taking the waiting events may change the process: parameter events wait or an
  /// internal event is due (others only count down).
  bool isChangedByEvents() const noexcept;  // audio thread
  /// For a sub-block of length samples that passes without this process running, where no
  /// internal event is due: the internal events count the sub-block down as its start would
  /// (nothing when its start was taken already).
  void countDownPassedSubBlock(int length) noexcept;  // audio thread
  /// The registered parameters by key.
  const CMap<void*, CRegParam>& getRegParams() const noexcept { return regParams; }

  /// Takes this block's inputs: block length, reconfiguration and update when the inputs
  /// changed, delayers, combining, route forwarding. Producers have written every channel of
  /// every port data object. Allocates only pooled blocks outside reconfigurations. Inline:
  /// every process begins every block with it, and most have nothing to do beyond the length.
  void acquireInputData() noexcept {  // audio thread
    const CAudioProcessPortData* first = portDataList[0];
    blockLength = first ? first->blockLength : 0;
    if (configCounter > 0 || eventsPending || hasListedInputWork) acquireInputWork();
  }
  /// Releases the block's input references: every combined slot's block, then every channel's
  /// block of every port data object. Inline: every process ends every block with it.
  void closeInputData() noexcept {  // audio thread
    for (CAudioBlock* slot = combinedSlots; slot; slot = slot->link) {
      if (!slot->data) continue;
      CDSPBlockManager::release(slot->data);
      slot->data = nullptr;
    }
    for (CAudioProcessPortData** portData = portDataList.getData(); *portData; ++portData)
      (*portData)->releaseChannelData();
  }
  /// out = the address of the blockPtrs entry of the first slot of input port `port` with
  /// this channel id and group, or null when the port or the slot does not exist.
  void findDataPtr(CAudioBlock**& out, int port, int channelId, int group) noexcept;  // audio thread

  /// The input port numbered 0.
  CInputPort* getPort0() const noexcept { return port0; }
  /// Number of input ports, port 0 included.
  int getInputPortCount() const noexcept { return inputPorts.getItemCount(); }
  /// Input port at position i in creation order (0 <= i < getInputPortCount()).
  CInputPort* getInputPortAt(int i) noexcept { return &inputPorts[i]; }
  /// Samples of the current block.
  int getBlockLength() const noexcept { return blockLength; }
  /// Configuration changes of the inputs not yet taken into account.
  int getConfigCounter() const noexcept { return configCounter; }
  double getInputSampleRate() const noexcept { return inputSampleRate; }
  /// The largest latency of the inputs, to which every input is delayed.
  int getInputLatency() const noexcept { return inputLatency; }
  int getDownlinkCount() const noexcept { return downlinkCount; }
  /// Downlink i (0 <= i < getDownlinkCount()).
  const COutProcess& getDownlink(int i) const noexcept { return downlinks[i]; }
  /// The port data object downlink i feeds in its target; null for a composite.
  CAudioProcessPortData* getDownlinkPortData(int i) const noexcept { return downlinkPortData[i]; }
  int getChildOutputCount() const noexcept { return childOutputs.getItemCount(); }
  /// True when the process writes its own output blocks into its downlinks.
  bool getHasOwnOutput() const noexcept { return hasOwnOutput; }
  /// Writes a line to the log with " // " and the process's name appended (the line alone
  /// for a process without a name).
  void logLine(const char* text) const;

  // Set by the creator right after construction.
  /// The instance's block context.
  CDSPContext* dspContext = nullptr;
  /// The pool every block of this process comes from.
  CDSPBlockManager* blockManager = nullptr;
  /// The process's full name; the creator keeps the text alive.
  const CString* name = nullptr;
  /// The definition the process was made from.
  const CAudioProcessDefBase* def = nullptr;
  /// The audio environment, block context and parameter collector of the instance.
  CAudioProcessEnv* env = nullptr;
  /// The channel group the process works for.
  std::int32_t groupIndex = 0;
  /// True for a copy made by a stacked process.
  bool isStackMember = false;
  /// The element its parameter subscriptions use.
  std::int32_t elementIndex = 0;

 protected:
  /// The base's countPeakBlocks plus that of every process of a null-ended run sequence: the
  /// count of a process that runs those.
  int countPeakBlocksWith(CAudioProcessBase* const* processes) const noexcept;
  /// The base's reserveForProcessing and that of every process of a null-ended run sequence,
  /// each asked even after one failed; false when any failed.
  bool reserveForProcessingWith(CAudioProcessBase* const* processes) noexcept;
  /// Reconfigures the inputs: removes empty ports other than 0, groups each port's channels
  /// into slots, takes the input rate and latency, configures the routes and the delayers.
  /// True when the rate, the latency or a slot layout changed, or a port went.
  bool updateInputConfig();
  /// Builds the latency delayers for the current input latency; recreate makes every one anew.
  void updateDelayers(bool recreate);
  /// Delays one channel for the current block, in place when the block is not shared.
  void processDelayer(CAudioProcessPortDataDelayer& delayer) noexcept;  // audio thread
  /// Applies what waits before the block: counts internal events down and fires the due ones,
  /// applies the received events to the registered parameters and sets their flag words,
  /// runs update, then clears the flag words, paramsChanged, paramEventsApplied and
  /// inputChanged. Received events stay for update when no parameter is registered. Allocates
  /// nothing once the private copies hold their groups.
  void processEvents() noexcept;  // audio thread
  /// Sets every flag word of every registered parameter to value.
  void setParamFlags(int value) noexcept;  // audio thread
  /// Hands the output layout (outputSampleRate, outputBlocks, outputChannelCount) to every
  /// downlink's port data object.
  void configureDownlinks();
  /// Hands block, this block's data of output channel `channelId`, to every downlink that
  /// carries the channel, one reference each, and sets their block length. passOwnReference:
  /// the caller's reference goes to the first of them (released when none takes it);
  /// otherwise the caller keeps its reference.
  /// Inline: every process output channel goes through it in every block.
  void sendOutput(int channelId, dspblk block, bool passOwnReference) noexcept {  // audio thread
    if (!block) return;
    bool ownReferenceUsed = !passOwnReference;
    for (int i = 0; i < downlinkCount; ++i) {
      CAudioProcessPortData* portData = downlinkPortData[i];
      CAudioBlock* channel = portData ? portData->findChannel(channelId) : nullptr;
      if (!channel) continue;
      if (ownReferenceUsed)
        CDSPBlockManager::addReferences(block, 1);
      else
        ownReferenceUsed = true;
      channel->data = block;
      portData->blockLength = blockLength;
    }
    if (!ownReferenceUsed) CDSPBlockManager::release(block);
  }

  /// True when the process writes its own output blocks; composites set it false.
  bool hasOwnOutput = true;
  /// Set by a composite that reads none of its input blocks and releases them right after
  /// acquireInputData: the last route of each port then hands the port's references on, and
  /// the release finds nothing left of what was routed. Set before the first configuration.
  bool routesTakeInputs = false;
  /// Parameter change events delivered to the process and not yet applied.
  CAudioEventList events;
  /// Received or internal events wait; every subscription hands its address to the
  /// parameter, whose distribution sets it when it queues an event here.
  bool eventsPending = false;
  /// Some flag word was set since the last update.
  bool paramsChanged = false;
  /// Received events changed a registered parameter since the last update (unlike
  /// paramsChanged, a reconfiguration alone does not set it).
  bool paramEventsApplied = false;
  /// The subscriptions this process made, chained through nextInProcess.
  CAudioParamSubscriber* subscribers = nullptr;
  /// The source names of the name remaps this process added.
  CStructArray<CString, 32> remapNames;
  /// The owned parameter filters.
  CInitArray<CPtrKeeper<CAudioParamFilter*>, 32> filters;
  /// Registered parameters, keyed by the parameter (global) or a cell of localKeys (local).
  CMap<void*, CRegParam> regParams;
  /// Every flag word of regParams, in order of registration: setting them all walks no map.
  CArray<int*, 32> flagWords;
  /// Pending internal events in order of addition, over a pool of 32 blocks of 32 items.
  CLinkedListTail<CInternalEvent, CIncrementalBuffer<CInternalEvent, 5, 32>> intEvents;
  /// The cells whose addresses key the local parameters: 16 blocks of 16.
  CIncrementalBuffer<int, 4, 16> localKeys;
  std::int32_t localKeyCount = 0;

  CStructArray<CInputPort, 32> inputPorts;
  CInputPort* port0 = nullptr;
  double inputSampleRate = 1.0;
  std::int32_t inputLatency = 0;
  /// env->subBlockSerial when takeEventsBeforePass last took the events.
  std::uint32_t eventsTakenAt = 0;
  /// Set while update runs after a reconfiguration.
  bool inputChanged = false;
  /// Set by an update that changed nothing of what decides whether the graph passes
  /// (isOnlyPassingInputs and what the passing asks of the process), so that events taken
  /// before a passing sub-block need not have the pass renewed; cleared before each update
  /// that takeEventsBeforePass runs.
  bool isPassKeptByUpdate = false;
  std::int32_t blockLength = 0;

  CArray<CAudioProcessBase*, 32> childOutputs;
  /// Entry i: the port data object downlink i feeds in its target.
  CAudioProcessPortData* downlinkPortData[MaxDownlinks] = {};
  CArray<COutProcess, 32> downlinks;
  std::int32_t downlinkCount = 0;
  /// downlinkCount - 1: the extra references a block handed to every downlink needs.
  std::int32_t lastDownlinkIndex = -1;
  double outputSampleRate = 44100.0;
  /// The output channel layout: id, group and latency of each output channel.
  CAudioBlock outputBlocks[MaxOutputChannels];
  std::int32_t outputChannelCount = 0;

  /// Configuration changes of the inputs not yet taken into account; every port data object
  /// in this process's ports points to it.
  std::int32_t configCounter = 1;
  /// Every port data object of every port, null-terminated.
  CBuffer<CAudioProcessPortData*, 48> portDataList;
  /// The feeding records of every combined slot, slot after slot.
  CBuffer<CAudioBlock*, 48> combineInputs;
  std::int32_t combineInputCount = 0;
  /// The combined slots, chained through their link, the last configured first.
  CAudioBlock* combinedSlots = nullptr;
  /// One entry per route, ended by an entry whose port data object is null.
  CBuffer<CInputRouteDataObj, 48> routeDataList;
  /// Every latency delayer, null-terminated.
  CBuffer<CAudioProcessPortDataDelayer*, 48> delayers;
  /// Some delayer, combined slot or route is listed: every block has input work beyond its
  /// length. Renewed by noteListedInputWork whenever one of those lists changes.
  bool hasListedInputWork = false;
  /// Renews hasListedInputWork from the delayer, combined slot and route lists.
  void noteListedInputWork() noexcept {
    hasListedInputWork = *delayers.getData() || combinedSlots || routeDataList.getData()->portData;
  }

 private:
  // acquireInputData past the block length: reconfiguration, events, delayers, combining and
  // route forwarding.
  void acquireInputWork() noexcept;  // audio thread
  // Drops the delayers of a port data object about to go from the delayer list, so that the
  // list never names a freed delayer until the next configuration rebuilds it.
  void forgetDelayersOf(const CAudioProcessPortData& portData) noexcept;
  // Groups the channels of one port into slots; see updateInputConfig.
  void configurePort(CInputPort& port, bool& rateTaken, bool& changed);
  // The combination of `count` feeding records of one combined slot, used from the last.
  dspblk combineSlot(CAudioBlock* const* records, int count) noexcept;  // audio thread
  // outputChannelCount, cut to the size of outputBlocks with a log line.
  int outputLayoutCount() const;
  // Makes a delayer whose line suits the current input rate; null when memory is exhausted.
  CAudioProcessPortDataDelayer* newDelayer() const;
  // The definition's input combination mode (sum without a definition).
  InputComboMode inputComboMode() const noexcept;
  // The subscription of storage to param for this process's group and element, or for every
  // group or element, put at the front of subscribers.
  void subscribe(CAudioParam* param, CAudioParamStorage& storage, bool allGroups, bool allElements);
  // Adds flag to a registered parameter's chain, after its first record; false when memory
  // is exhausted.
  bool addParamFlag(CRegParam& reg, int* flag);
  // A new registered parameter under key with flag as its first flag word.
  CRegParam& insertParam(void* key, int* flag);
  // The next cell of localKeys, or null past MaxLocalParams.
  int* takeLocalKey();
};

}  // namespace qen
