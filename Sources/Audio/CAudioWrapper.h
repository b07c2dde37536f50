#pragma once
// The host-independent half of one plug-in instance: builds the instance's object tree and
// processing graph from the shared mark-up, feeds the host's audio blocks and automation
// through the graph, binds a few parameters to the per-user settings, and keeps the editor
// size and the plug-in's identity. A host binding derives from it and supplies the four
// operations that reach the host.
#include <atomic>
#include <cstdint>
#include <thread>

#include "Audio/CAudioBlockCounter.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioParamHandOff.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CAppDataListener.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"
#include "Core/CUpdateListener.h"
#include "Core/cptr.h"

namespace qen {

class CAppData;
class CAudioCCTable;
class CAudioEnv;
class CAudioEventList;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamData;
struct CAudioParamDist;
struct CAudioParamStorageInfo;
class CAudioParamRegistry;
class CAudioParamUndoData;
class CAudioProcessBase;
class CAudioProcessPortData;
struct CAudioBlock;
class CDSPBlockManager;
class CDSPContext;
class CInputStream;
class CModOutput;
class CObject;
class COutputStream;
class CParamInterfaceBaseConnector;

/// One plug-in instance as the host sees it. The host binding constructs it, calls init and
/// postInit once on the main thread, then drives it: set-up calls on the thread the host
/// uses for them, performProcess and the host events on the audio thread. Owns the instance's
/// root object (and with it every audio object of the instance), the processing graph and the
/// block context; everything found by name is borrowed from that root or the shared tree.
class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider {
 public:
  using CAudioExtParamHostBridge::operator new;
  using CAudioExtParamHostBridge::operator delete;
  using CAudioExtParamHostBridge::operator new[];
  using CAudioExtParamHostBridge::operator delete[];

  /// The longest sub-block a graph process is given.
  static constexpr int MaxSubBlockLength = 512;
  /// The most host output channels the output copy keeps apart.
  static constexpr int MaxOutputChannels = 16;
  /// The most host input channels a sub-block run straight on the host's samples takes
  /// (processDirect); with more, it runs through the graph.
  static constexpr int MaxDirectChannels = 4;
  /// The tag of the bypass record of a host state block: "hbyp" read as a 32-bit
  /// little-endian number.
  static constexpr std::int32_t HostStateBypassTag = 0x70796268;
  /// The longest host state block loadHostState reads.
  static constexpr int MaxHostStateBytes = 64 << 20;
  /// The largest payload of the host state's preset block: a preset's. A block that claims
  /// more, or inflates beyond it, is refused at once.
  static constexpr int MaxHostStatePayloadBytes = CAudioPreset::MaxPayloadBytes;

  /// One timed host event of the current host block.
  struct CExtEvent {
    /// Kinds of event; any other kind is consumed without effect.
    enum : std::int32_t { MIDI = 0, Automation = 1 };
    /// Sample offset from the start of the host block; never negative.
    std::int32_t time;
    std::int32_t type;
    /// Automation: the host-automation parameter's index.
    std::int32_t index;
    /// Automation: the normalised value 0..1.
    double value;
  };

  /// A two-way binding between one parameter and one settings key: a change of either is
  /// written to the other, never echoed back to the side it came from. Lives in the wrapper's
  /// list; main thread, or whichever thread changes the parameter or the setting.
  class CGlobalParam : public CUpdateListener {
   public:
    /// Follows the settings key; reloads the parameter unless the binding wrote the key itself.
    class CDataListener : public CAppDataListener<CGlobalParam> {
     public:
      using CAppDataListener::CAppDataListener;
      void onUpdate(const CUpdateData* data) override;
    };

    /// Checks a raw value, as CAudioParam::setRawDataCheck takes it.
    using RawDataCheck = CErrorCode (*)(const CByteBuffer& bytes);

    /// Bound to nothing.
    CGlobalParam() noexcept : dataListener(this) {}
    /// Leaves the settings store and the collector.
    ~CGlobalParam() override;

    /// Binds the collector's parameter named paramName to key of store: takes the parameter's
    /// default text, follows the parameter, gives it check for the raw values it imports, loads
    /// the setting into it, then follows the key.
    void attach(CAudioParamCollector* collector, const CString& paramName, CAppData* settings, const CString& settingsKey,
                RawDataCheck check);
    /// Loads the setting (the default text when absent) into element 0 of group 0 of a
    /// described parameter, with this binding as the change's source. A raw setting the check
    /// refuses is left out with a log line.
    void updateParam();
    /// A change of the parameter from another source is written to the settings key.
    void onUpdate(const CUpdateData* data) override;

    CDataListener dataListener;
    CAudioParam* param = nullptr;
    CAppData* store = nullptr;
    CString key;
    RawDataCheck check = nullptr;
    /// The setting's default: the display text of the parameter's default value.
    CString defText;
  };

  /// Follows "main-window-size" and offers every change to the editor size.
  class CWinSizeParamListener : public COwnedUpdateListener<CAudioWrapper> {
   public:
    using COwnedUpdateListener::COwnedUpdateListener;
    ~CWinSizeParamListener() override { setUpdateNotifier(nullptr, nullptr); }
    void onUpdate(const CUpdateData* data) override;
  };

  /// Follows the master registry's program and preset-name changes for the host's program list.
  class CProgramChangeListener : public COwnedUpdateListener<CAudioWrapper> {
   public:
    using COwnedUpdateListener::COwnedUpdateListener;
    ~CProgramChangeListener() override { setUpdateNotifier(nullptr, nullptr); }
    void onUpdate(const CUpdateData* data) override;
  };

  /// Nothing found or built yet; processing off, no events, counts and flags cleared. Opens the
  /// console (an error is logged).
  CAudioWrapper();
  /// Releases the graph, then the instance's root object and everything it holds, and closes
  /// the console.
  ~CAudioWrapper() override;
  CAudioWrapper(const CAudioWrapper&) = delete;
  CAudioWrapper& operator=(const CAudioWrapper&) = delete;

  // --- questions of the interface side (main thread unless said otherwise) ---
  /// "plugin-intchannel-count" (1..16).
  int getInternalChannelCount() const override;
  /// "plugin-group-count" (1..8).
  int getGroupCount() const override;
  /// Main plus side-chain channels given to the graph; any thread.
  int getInputChannelCount() const override;
  /// Host output channels; any thread.
  int getOutputChannelCount() const override;
  /// Side-chain channels; any thread.
  int getSidechainChannelCount() const override;
  /// The host's sample rate in Hz; any thread.
  double getSampleRate() const override;
  /// Opens the host's edit gesture of the host parameter exposing this element of param, once
  /// initialised; nothing for an element no host parameter exposes.
  void beginParamEdit(CAudioParam* param, int group, int element) override;
  /// Closes that gesture; see beginParamEdit.
  void endParamEdit(CAudioParam* param, int group, int element) override;
  /// Copies the host's channel names into "in-channel-names" as one undo entry "Channel label
  /// import"; nothing when they are equal, or the parameter is undescribed (the product's case).
  void importChannelLabels() override;

  /// Builds the instance from the shared tree: its root and "plugin" template, the objects
  /// found in it, the main and output processes and the settings bindings. A second call first
  /// releases what the first one built. Main thread.
  virtual CErrorCode init();
  /// Under the channel-name mutex, updateRouting(false, undo, events): after a preset or a
  /// reset the routing adapts to the current layout inside the registry's undo step.
  void acquireRoutingInfo(CAudioParamUndoData* undo, CAudioEventList* events) override;
  /// Rewrites the routing parameters into the default routing of the host's layout, but only
  /// while they hold a default routing; forced: the host's layout changed. Unforced updates do
  /// nothing before the first forced one, and nothing happens while the project uses no
  /// routing. Changes are recorded into undo and queued into events when given. The caller
  /// holds the channel-name mutex or the host cannot change the layout meanwhile.
  void updateRouting(bool forced, CAudioParamUndoData* undo, CAudioEventList* events);
  /// The host binding refreshes the host's program list and current program.
  virtual void updateProgramDisplay() = 0;
  /// The host binding opens the host's edit gesture of host parameter index.
  virtual void performBeginParamEdit(int index) = 0;
  /// The host binding closes it.
  virtual void performEndParamEdit(int index) = 0;
  /// Asks the host to resize the editor; true when it did. The wrapper's own answer is false.
  virtual bool setHostWindowSize(int width, int height);
  /// The graph's latency changed: "host-latency-change" becomes 1 until the host asks again.
  virtual void setLatencyChange();
  /// A MIDI event of the host; this plug-in uses none.
  virtual void handleExtEventMIDI(const CExtEvent& event);
  /// An automation event: the host-automation parameter of its index takes its value. // audio thread
  virtual void handleExtEventAutomation(const CExtEvent& event);
  /// The most events the host binding adds for one host block, which activation makes room
  /// for; 0 (the buffer grows as needed) where the binding sets no bound.
  virtual int maxExtEventsPerBlock() const noexcept;

  /// After a successful init: the registries are enabled, the graph runs once while nothing is
  /// connected, and the host is told of edits, programs and sizes from then on. Main thread.
  void postInit();

  // --- block processing (audio thread unless said otherwise) ---
  /// Processes one host block: sub-blocks of at most MaxSubBlockLength samples ending at the
  /// event times, the events applied at the start of theirs, the parameter changes waiting for
  /// the audio thread handed out, the graph run and its output copied into outputs. inputs and
  /// outputs hold one buffer per channel, or the interleaved buffer in element 0; a null
  /// buffer reads as silence and is not written. Allocates only while the event buffer grows.
  void performProcess(void** inputs, void** outputs, int frames) noexcept;  // audio thread
  /// Held first thing by every call of the host on its audio thread (a block, a flush while
  /// active, a reset), until the call returns. Notes the calling thread as the one that
  /// processes, so that changes it makes are handed to an open interface without a lock or a
  /// heap call, and has it take and give back pool blocks through the instance's own cache: what
  /// the start of processing reserved is there whichever of the host's threads runs the call.
  class CAudioCall {
   public:
    explicit CAudioCall(CAudioWrapper& wrapper) noexcept;  // audio thread

   private:
    CBlockCacheScope blocks;
    CAudioEnv::CCallScope call;
  };
  /// Appends an automation event of the coming block; a negative time counts as 0.
  void addExtEventAutomation(int time, int index, double value) noexcept;  // audio thread
  /// Drops the automation events of the coming block at time or before, but those of parameter
  /// keep (-1: none kept): a program the host chose at time replaces their values.
  void dropExtEventAutomationUpTo(int time, int keep) noexcept;  // audio thread
  /// Orders the events by time (equal times keep their order) and starts the block.
  void prepareExtEvents() noexcept;  // audio thread
  /// Applies the events at the current sample position and shortens length to end where the
  /// next event lies; true when at least one event was consumed.
  bool handleExtEvents(int& length) noexcept;  // audio thread
  /// A call without samples (a host's parameter flush): applies every event of the block in
  /// time order, so none waits for the next block at a stale offset, and empties the list.
  void flushExtEvents() noexcept;  // audio thread
  /// The input format of the coming blocks, set by the thread of the audio calls or of their
  /// start; changed counts are stored atomically for readers on other threads and mark the
  /// channel counts as changed. Changed counts or interleaving move
  /// processEnv.stateChanges.
  void setInputFormat(int mainChannels, bool is64, bool interleaved, int sidechainChannels, bool sidechainIs64,
                      bool sidechainInterleaved) noexcept;
  /// The output format of the coming blocks, also handed to the output process; a changed
  /// count (at most MaxOutputChannels are written) marks the channel counts as changed.
  /// Changed counts or interleaving move processEnv.stateChanges.
  void setOutputFormat(int channels, bool is64, bool interleaved) noexcept;
  /// The host's side-chain channel buffers for the coming block (not owned).
  void setSidechainBuffers(void** buffers) noexcept { sidechainBuffers = buffers; }
  /// When the channel counts or the sample rate changed since the last call: configures the
  /// host input with one channel per input channel at the current rate and returns true.
  bool updateChannelConfig() noexcept;
  /// Converts length samples of channelCount host channels from offset on into new blocks of
  /// the host input, as its channels firstChannel and on.
  void addInPortData(void** buffers, int length, int offset, bool interleaved, bool is64, int firstChannel,
                     int channelCount) noexcept;  // audio thread
  /// Processing starts: one silent sample runs through the graph, which builds it for the
  /// current layout, then the block pool is filled for it (reserveSampleBlocks). Once per change.
  void startProcessing();
  /// Whether processing runs: started and not finished since. Any thread.
  bool isProcessingStarted() const noexcept;
  /// Whether what processing takes at the current rate with these channels (inputs counting
  /// the side-chain's) is reserved.
  bool isReservedFor(int inputs, int sidechains, int outputs) const noexcept;
  /// Fills the block pool, off the audio thread, so that every sub-block length can find as
  /// many blocks as the graph can hold at once (its peak, every module crossfading) without a
  /// refill from the heap: the host input's blocks and the processes' countPeakBlocks. False
  /// (reported) when the heap refused.
  bool reserveSampleBlocks() noexcept;
  /// Makes, off the audio thread, the rest of what processing would otherwise take from the
  /// system heap on its first blocks: room in the event buffer for the most events a host
  /// block can bring (maxExtEventsPerBlock), pool blocks for the collector's pending list of
  /// that many events, and what the processes reserve for themselves
  /// (spare modules, internal events). Processing still runs when memory is short; false
  /// (reported) then.
  bool reserveProcessingMemory() noexcept;
  /// Reports that a reservation of processing memory fell short.
  void reportProcessingMemoryShort() noexcept;
  /// At a block's start and where no block may follow soon (processing finishes, a flush ends):
  /// the host values that waited for their parameters in the audio thread's calls are applied
  /// where the parameters and the collector's deliveries can be had without waiting; the others
  /// wait on for the next block or settleParkedHostValues. Waits for no other thread; called in
  /// the instance's cache (an audio call, or the finish's own scope).
  void applyParkedHostValues() noexcept;  // audio thread
  /// On the main thread once no block can come to take them (a state saved while processing is
  /// off, a value the host asks for): every host value that waits is applied, the parameter
  /// taken as any change on this thread takes it. A value the audio thread hands meanwhile
  /// waits on, as the newer one.
  void settleParkedHostValues();
  /// Processing ends: one silent sample, then the graph and the visualisation are cleared. Once
  /// per change.
  void finishProcessing();
  /// The host's reset while processing runs (a jump of its transport, a loop): the graph's
  /// audio state starts again as after a new activation (delay lines, crossfades, internal
  /// events, the modules' timelines), but what sounds ends with its fade; the parameters keep
  /// their values. Takes nothing from the heap and no lock.
  void resetProcessing() noexcept;  // audio thread
  /// One silent sample through the graph, with the events at time 0 applied.
  void processSingleSample() noexcept;
  /// The host's sample rate; a rate that is not a finite positive number is ignored.
  void updateSampleRate(double rate);
  /// Offline rendering on or off, and the oversampling mode that follows from it.
  void updateHostOversamplingMode(bool offline);
  /// The host's tempo, when the project follows it.
  void updateHostBPM(double bpm);
  /// The host's recording state, when the project follows it.
  void updateIsHostRecording(bool recording);
  /// Switches "bypass-enable" on and locks it against every other change.
  void enableBypass();
  /// Unlocks "bypass-enable" and switches it off.
  void disableBypass();
  /// The host asked for the latency: "host-latency-change" goes back to 0, once per change.
  void markLatencyChange();

  // --- window size and identity (main thread) ---
  /// The project's minimum editor size at the interface scale; false, outputs untouched, when
  /// the project gives none.
  bool getMinWindowSize(int& width, int& height) const;
  /// The user resized the editor: with window resizing, the unscaled size goes to
  /// "main-window-size".
  void setWindowSizeParam(int width, int height);
  /// Takes the size "main-window-size" gives at the interface scale; offers a changed size to
  /// the host once initialised. False without window resizing or a described parameter.
  bool updateWindowSize();
  /// Reads "plugin-code" of the project into the plug-in code.
  CErrorCode acquirePluginCode();
  /// Reads "app-version" of the project into the three version numbers.
  CErrorCode parseVersion();

  // --- state and preset data (main thread) ---
  /// The host's state: the master registry's current program, refreshed from the live values,
  /// written to out as one compressed "aprs" block. What was written before a failure stays.
  CErrorCode storePresetData(COutputStream& out);
  /// Reads one compressed "aprs" block from in and activates it for all groups, persistent
  /// parameters included, as one undo entry; a parameter the host automates keeps only the
  /// elements the instance uses (see activateRegistryData). The whole block is read and checked
  /// first: a block that fails changes no parameter, the session bank nor the undo history.
  CErrorCode loadPresetData(CInputStream& in);
  /// The host's state block: the preset block storePresetData writes, followed by a 12-byte
  /// record of the host's bypass switch ("bypass-enable", which presets never carry): the tag
  /// HostStateBypassTag, version 1 and 0 or 1, each 32-bit little-endian.
  CErrorCode storeHostState(COutputStream& out);
  /// Reads a host state block to the stream's end and checks it before anything is applied,
  /// then activates its preset block as loadPresetData does and sets the bypass switch from
  /// the record after it; a block without that record (written before the switch was stored)
  /// switches bypass off. Any other data after the preset block fails; a block that fails
  /// changes nothing.
  CErrorCode loadHostState(CInputStream& in);
  /// False while this thread applies a state the host gave (loadHostState) or makes another
  /// change of the host's own (CHostChangeScope): the host reads the values it restored
  /// itself, so the forms report those changes to it as no edit.
  bool isChangeForHost() const noexcept;
  /// While it lives, the changes the calling thread makes are the host's own (a state, a
  /// program it chose), which the forms do not report to it as edits. Not nested.
  class CHostChangeScope {
   public:
    explicit CHostChangeScope(CAudioWrapper& wrapper) noexcept : thread(wrapper.hostStateThread) {
      thread.store(std::this_thread::get_id(), std::memory_order_release);
    }
    ~CHostChangeScope() { thread.store(std::thread::id(), std::memory_order_release); }
    CHostChangeScope(const CHostChangeScope&) = delete;
    CHostChangeScope& operator=(const CHostChangeScope&) = delete;

   private:
    std::atomic<std::thread::id>& thread;
  };
  /// out receives 16 zero bytes when header is not 0, then the compressed block of the current
  /// program ("aprs", preset true) or of the session bank ("abnk", preset false). On failure
  /// out is unchanged.
  CErrorCode storePresetData(CByteBuffer& out, bool preset, int header);
  /// With header, size 16 or less is success without reading; otherwise the first 16 bytes
  /// are skipped. Reads one compressed block ("aprs" for preset, else "abnk") and activates
  /// the preset or the session bank; a block that fails changes nothing.
  CErrorCode loadPresetData(const void* data, int size, bool preset, bool header);

  /// Uses local and global in place of the process-wide settings stores for the settings
  /// bindings and the oversampling level; for tests, before init.
  void setStores(CAppData* local, CAppData* global) noexcept {
    localStore = local;
    globalStore = global;
  }

  // --- what the host binding reads ---
  bool getIsInitialised() const noexcept { return initialised; }
  /// The instance's root object, or null before init.
  CObject* getRootObject() const noexcept { return rootObject; }
  CObject* getProject() const noexcept { return project; }
  CAudioExtParamList* getExtParamList() const noexcept { return extParamList; }
  CAudioParamRegistry* getMasterRegistry() const noexcept { return masterRegistry; }
  CAudioParamCollector* getCollector() const noexcept { return collector; }
  /// The audio-side interface object, or null before init.
  CAudioInterfaceBase* getInterfaceObject() const noexcept { return interfaceObject; }
  /// The interface object's connector, through which the editor's interface reaches the
  /// instance; null before init.
  CParamInterfaceBaseConnector* getBaseConnector() const;
  CAudioEnv* getAudioEnv() const noexcept { return audioEnv; }
  CAudioProcessBase* getMainProcess() const noexcept { return mainProcess; }
  CAudioProcessBase* getOutputProcess() const noexcept { return outputProcess; }
  /// Block manager 0 of the instance's DSP context: the pool of every sample block of its graph.
  CDSPBlockManager* getBlockManager() const noexcept { return blockManager; }
  const CString& getAppName() const noexcept { return appName; }
  const CString& getVendorName() const noexcept { return vendorName; }
  /// The tail in seconds (0.4 when the project gives none).
  double getTail() const noexcept { return tail; }
  bool getIsTailGiven() const noexcept { return tailGiven; }
  bool getUseSidechain() const noexcept { return useSidechain; }
  bool getIsOffline() const noexcept { return offline; }
  int getWindowWidth() const noexcept { return windowWidth; }
  int getWindowHeight() const noexcept { return windowHeight; }
  /// The project's "use-window-resizing", as init read it: whether the host may resize the editor.
  bool getUseWindowResizing() const noexcept { return useWindowResizing; }
  std::uint32_t getPluginCode() const noexcept { return pluginCode; }
  int getVersionMajor() const noexcept { return versionMajor; }
  int getVersionMinor() const noexcept { return versionMinor; }
  int getVersionRevision() const noexcept { return versionRevision; }
  /// The blocks performProcess has begun and finished. Any thread.
  const CAudioBlockCounter& getBlockCounter() const noexcept { return blockCounter; }

 protected:
  /// Undoes init: listeners, graph, settings bindings, root object, block context.
  void releaseInstance();
  /// The interface scale; 1.0 when the setting is not a finite positive number.
  static double interfaceScale() noexcept;
  /// The routing parameters, each locked in the routing lock order.
  struct CRoutingLocks;
  /// The routing parameters hold the default routing of some layout.
  bool isDefaultRouting(const CRoutingLocks& locks) const;
  /// Writes count values (string ids of items, or numbers) as group 0 from element 0,
  /// truncating, with the wrapper as the change's source.
  void writeRoutingValues(CAudioParam* param, CAudioParamSync& sync, const double* values, int count,
                          const CAudioParamData* items, const CAudioParamDist& dist);
  /// Fails when there is no master registry (before init or after a failed one).
  CErrorCode checkRegistry() const;
  /// The master registry's current program (preset) or session bank as a payload in payload.
  CErrorCode acquireRegistryData(CByteBuffer& payload, bool preset, int blockSize);
  /// Activates a preset or bank payload on the master registry, persistent parameters included,
  /// each preset fitted first to the elements the instance uses (fitToUsedElements).
  CErrorCode activateRegistryData(const CByteBuffer& payload, bool preset);
  /// The preset payload (a bank payload unless preset) with every preset fitted to the elements
  /// the instance uses, in fitted; false, fitted untouched, when nothing was cut or the payload
  /// cannot be read (its activation reports that).
  bool fitToUsedElements(const CByteBuffer& payload, bool preset, CByteBuffer& fitted) const;
  /// Cuts, in each item of preset that names a parameter the host automates, every group the
  /// host automates to the elements the instance uses of it; true when something was cut.
  /// Items that cannot be read are left to the activation.
  bool fitToUsedElements(CAudioPreset& preset) const;
  /// fitToUsedElements of the item of param.
  bool fitItemToUsedElements(CAudioParam& param, CAudioPresetItem& item) const;
  /// The elements of group g of param (values of layout, defaultCount default elements) the
  /// instance uses when the host automates an element of g: the default elements, the ones its
  /// host parameters expose and the ones its processes read; -1 (all) when a process reads
  /// every element or no host parameter exposes an element of g.
  int usedElementCount(const CAudioParam& param, int g, const CAudioParamStorageInfo& layout, int defaultCount) const;

  // --- set-up ---
  CObject* rootObject = nullptr;
  cptr<CObject*> project;
  cptr<CObject*> pluginObject;
  cptr<CAudioExtParamList*> extParamList;
  cptr<CAudioParamRegistry*> masterRegistry;
  std::int32_t internalChannelCount = 0;
  std::int32_t groupCount = 0;
  bool tailGiven = false;
  double tail = 0.0;
  bool useSidechain = false;
  bool useRouting = false;
  bool useMidSide = false;
  bool isVizAlwaysActive = false;
  /// Guards the host's channel names.
  CSyncObject channelNameSync;
  /// The host's main input channel names, then its side-chain channel names; written by the
  /// host binding under channelNameSync.
  CStructArray<CString, 32> inputChannelNames;
  CStructArray<CString, 32> sidechainChannelNames;
  /// The host binding wrote the names at least once.
  bool channelNamesSet = false;
  /// A forced routing update happened: unforced ones run from then on.
  bool routingRequested = false;
  bool initialised = false;
  cptr<CAudioEnv*> audioEnv;
  cptr<CAudioInterfaceBase*> interfaceObject;
  CPtrKeeper<CDSPContext*> dspContext;
  CAudioProcessEnv processEnv;
  cptr<CAudioParamCollector*> collector;
  cptr<CAudioVizCollector*> vizCollector;
  /// Manager 0 of the block context: the host input's blocks.
  CDSPBlockManager* blockManager = nullptr;
  CString appName;
  CString vendorName;
  CString mainProcessName;
  CPtrKeeper<CAudioProcessBase*> mainProcess;
  CString outputProcessName;
  CPtrKeeper<CAudioProcessBase*> outputProcess;
  /// The output process as what it must be: the host's output format is kept there.
  CModOutput* outputModule = nullptr;
  cptr<CAudioCCTable*> ccTable;
  /// Parameter, then element and group (elementGroupKey), to host parameter index.
  CMap<CAudioParam*, CMap<std::int64_t, std::int32_t>> hostParamMap;
  std::int32_t rtOversamplingMode = 0;
  std::int32_t oversamplingLevel = 1;
  CAudioParam* hostOversamplingModeParam = nullptr;
  CAudioParam* hostOfflineParam = nullptr;
  CAudioParam* hostLatencyChangeParam = nullptr;
  CAudioParam* bypassEnableParam = nullptr;
  CAudioParam* hostBpmParam = nullptr;
  CAudioParam* hostRecParam = nullptr;
  /// The hand-off slot of one of the host parameters the wrapper itself sets.
  struct CStatusHandOff {
    /// The wrapper's member that holds the parameter.
    CAudioParam* const* param;
    CAudioParamHandOff slot;
  };
  /// One slot for each host parameter the wrapper sets while it processes.
  CStatusHandOff statusHandOffs[5] = {{&hostOversamplingModeParam, {}}, {&hostOfflineParam, {}},
                                      {&hostLatencyChangeParam, {}},    {&hostBpmParam, {}},
                                      {&hostRecParam, {}}};
  CAudioParam* sidechainParam = nullptr;
  CAudioParam* sidechainMuteParam = nullptr;
  CAudioParam* inChannelNamesParam = nullptr;
  CAudioParam* groupNamesParam = nullptr;
  CAudioParam* inRoutingParam = nullptr;
  CAudioParam* groupingParam = nullptr;
  CAudioParam* outRoutingParam = nullptr;
  CAudioParam* msPairsParam = nullptr;
  CPtrKeeper<CWinSizeParamListener*> winSizeListener;
  CStructArray<CGlobalParam, 32> globalParams;
  /// The settings stores of the bindings: AppDataLocal and AppDataGlobal.
  CAppData* localStore;
  CAppData* globalStore;
  CProgramChangeListener programChangeListener{this};

  // --- block processing ---
  CBuffer<CExtEvent, 48> extEvents;
  std::int32_t extEventCount = 0;
  std::int32_t extEventCursor = 0;
  std::int32_t samplePosition = 0;
  /// The last length secondsOf divided, at the rate it divided by, and the quotient.
  struct CTimeStep {
    double rate = 0.0;
    std::int32_t length = 0;
    double seconds = 0.0;
  } timeStep;
  std::int32_t inputChannelCount = 0;
  std::int32_t sidechainChannelCount = 0;
  std::int32_t outputChannelCount = 0;
  // Set by the thread that changes the counts or the sample rate, cleared by the audio thread
  // as it takes them.
  std::atomic<bool> channelCountsChanged{false};
  bool mainIs64 = false;
  bool mainInterleaved = false;
  bool sidechainIs64 = false;
  bool sidechainInterleaved = false;
  void** sidechainBuffers = nullptr;
  /// The feed of the main process's input port 0 that carries the host input.
  CAudioProcessPortData* hostInputPortData = nullptr;
  bool offline = false;
  std::int32_t currentOversamplingMode = 0;
  double hostTempo = -1.0;
  bool hostRecording = false;
  bool useHostTempo = false;
  bool useHostRecording = false;
  /// The host asked for the latency since its last change (audio thread and main thread).
  std::atomic<bool> latencyReported{false};
  CAudioBlockCounter blockCounter;
  /// The visualisation viewer changes taken at the start of each processing call.
  CPtrKeeper<CAudioVizCollector::CAttachmentList*> vizAttachments;
  /// The environment's count of changes under lock that the last block took (audio thread);
  /// none seen yet, so the first block looks.
  std::uint32_t lockedChangesSeen = ~std::uint32_t(0);
  // The collector's count of the audio call thread's own changes at the last look, as
  // lockedChangesSeen.
  std::uint32_t ownChangesSeen = 0;
  /// The last distributed list of events, emptied, until the next distribution hands it back
  /// to the collector for reuse (audio thread).
  CPtrKeeper<CAudioEventList*> spentEvents;
  /// The instance's own block-pool cache (owned), made at the first start of processing: the
  /// reservations fill it and every audio call works in it. Kept while the instance lives.
  CMemoryBlockCache* processingBlocks = nullptr;
  /// What the last complete reservation was made for: a start whose set-up needs no more (the
  /// same rate, no more channels) reserves nothing, so that a host may deactivate and
  /// activate again on its processing thread without a heap call.
  struct CReservedSetUp {
    double sampleRate = 0.0;
    std::int32_t inputs = 0;
    std::int32_t sidechains = 0;
    std::int32_t outputs = 0;
    /// Whether a reservation for this set-up serves one for other.
    bool covers(const CReservedSetUp& other) const noexcept {
      return sampleRate > 0.0 && sampleRate == other.sampleRate && inputs >= other.inputs &&
             sidechains >= other.sidechains && outputs >= other.outputs;
    }
  };
  CReservedSetUp reservedSetUp;
  /// What lets a sub-block's host input past the graph (audio thread): renewed after every
  /// block in which the graph's state changed (processEnv.stateChanges moved).
  struct CGraphPass {
    /// The terminals to ask before each passed sub-block.
    CAudioProcessBase::CAskedStages asked;
    /// processEnv.stateChanges when renewed; none yet.
    std::uint32_t stateChanges = ~std::uint32_t(0);
    /// Passing is allowed, there is no side-chain and no interleaved buffer, every process of
    /// the graph only hands its input blocks on (isOnlyPassingInputs) and the output process's
    /// input is at rest.
    bool isPassing = false;
    /// A watched sub-block delivered host input channel c, and nothing else, to output
    /// channel c, for the channel counts below; the channels beyond the input got nothing.
    bool isIdentity = false;
    /// Also a sub-block that the one asked terminal does not skip leaves the graph: its
    /// module runs on the host's samples (CAudioProcessTerminalBase::canProcessDirect).
    bool isDirect = false;
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
  };
  CGraphPass graphPass;
  /// Sub-blocks may pass the graph; tests switch it off, before processing starts, to compare
  /// with the graph run.
  bool isGraphPassAllowed = true;
  /// Sub-blocks that passed the graph (audio thread).
  std::int64_t passedSubBlocks = 0;
  /// Sub-blocks whose one working module ran on the host's samples, outside the graph (audio
  /// thread).
  std::int64_t directSubBlocks = 0;

  // --- window size and identity ---
  std::int32_t windowWidth = 0;
  std::int32_t windowHeight = 0;
  bool useWindowResizing = false;
  CAudioParam* mainWindowSizeParam = nullptr;
  std::uint32_t pluginCode = 0;
  std::int32_t versionMajor = 0;
  std::int32_t versionMinor = 0;
  std::int32_t versionRevision = 0;

 private:
  // The thread applying a state or another change the host made; none outside them.
  std::atomic<std::thread::id> hostStateThread{};
  // The inner-map key of an element of a group: element in the high half, so no two elements
  // or groups share a key.
  static std::int64_t elementGroupKey(int element, int group) noexcept;
  // The host parameter index exposing this element of param, or -1.
  int findHostParamIndex(CAudioParam* param, int group, int element) const;
  // The steps of init after the root object exists.
  CErrorCode initInstance();
  // Reads the project's attributes (steps 7 to 10 of init).
  CErrorCode readProjectAttributes();
  // Finds the instance's audio objects and makes the block context (steps 11 and 12).
  CErrorCode findAudioObjects();
  // Creates the main and output processes and wires the host input to them (steps 15, 16, 22).
  CErrorCode createProcesses();
  // Makes the process of the shared definition defName under name into keeper.
  CErrorCode createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, CString& name, const char* defName,
                           const char* processName);
  // Takes the host, side-chain, routing and window parameters (steps 13, 14, 17 to 19).
  void takeHostParams();
  // Binds the parameters that follow per-user settings (step 21).
  void bindGlobalParams();
  // Gives every host-automation parameter its index and this wrapper as its bridge (step 23).
  void mapHostParams();
  // The window size of init (step 17).
  void initWindowSize();
  // Hands one host event to the handler of its kind.
  void dispatchExtEvent(const CExtEvent& event) noexcept;  // audio thread
  // Takes the pending parameter events and, in a block's first sub-block, the visualisation
  // changes, and hands them to the processes; length is the sub-block's. The lock is taken
  // only when the environment counted a change since the last look or visualisation slots
  // are in use; false when it was not. onlyEvents, when given, tells whether no visualisation
  // work was due: the lock was taken for parameter events only.
  bool distributeEvents(bool first, int length, bool* onlyEvents = nullptr) noexcept;  // audio thread
  // Counts a sub-block begun (processEnv.subBlockSerial).
  void beginSubBlock() noexcept;  // audio thread
  // After a distribution of parameter events only, in a sub-block of length samples, while
  // the graph passes: every process takes its events (CAudioProcessBase::takeEventsBeforePass)
  // and the graph pass is renewed where they changed its state; true when the sub-block may
  // then take its route as though nothing had been distributed.
  bool takeEventsBeforePass(int length) noexcept;  // audio thread
  // Runs the main process and copies what the output process received into the host output
  // from offset on; with null outputs the output is discarded. With watched, the host input
  // blocks of this sub-block, the graph pass learns whether they reached the output as they
  // came.
  void runGraph(void** outputs, int offset, int length, const dspblk* watched = nullptr) noexcept;  // audio thread
  // How a sub-block goes through the graph.
  enum class CGraphRoute { Run, Watch, Pass, Direct };
  // The route of a sub-block of length samples: Pass when nothing in the graph would change
  // its signal or take anything in it (the graph pass holds, no change distributed that the
  // processes did not take before the sub-block, the formats and the host buffers allow the direct copy, and every
  // asked terminal skips it, which then advances them); Watch when all that holds but the
  // identity of the channels was not yet seen; Direct when all that holds but the one asked
  // terminal does not skip it and its module may run on the host's samples (isDirect); else
  // Run.
  CGraphRoute routeOf(void** inputs, void** outputs, int length, bool distributed) noexcept;  // audio thread
  // What the host's buffers allow of a sub-block that may leave the graph: Run when an output
  // is the buffer of a later input, Watch when the identity of the channels was not seen for
  // the current channel counts, else Pass.
  CGraphRoute hostRouteOf(void** inputs, void** outputs) const noexcept;  // audio thread
  // runGraph for a sub-block routed to be watched: the host input blocks it was given are
  // the watched ones. Out of line: a sub-block is watched once after a change.
  [[gnu::noinline]] void runWatchedGraph(void** outputs, int offset, int length) noexcept;  // audio thread
  // After the graph ran a watched sub-block of length samples: whether the output port holds
  // the watched host input block of each channel c below the host input's and the m output
  // channels', and nothing else.
  void watchGraphPass(const CAudioProcessBase::CInputPort* port, const dspblk* watched, int m,
                      int length) noexcept;  // audio thread
  // Renews the graph pass after a block that moved processEnv.stateChanges.
  void renewGraphPass() noexcept;  // audio thread
  // A passed sub-block: host input channel c to output channel c, as the graph run would
  // write it, silence on the output channels beyond the input.
  void passHostInput(void** inputs, void** outputs, int offset, int length) noexcept;  // audio thread
  // A sub-block routed Direct: host input channel c, converted as the graph converts it, is
  // what the asked terminal's module reads as channel c and its channel c goes to output
  // channel c; silence on the output channels beyond the input. Out of line, so that its
  // buffers take no room in the frame of every sub-block.
  [[gnu::noinline]] void runDirect(void** inputs, void** outputs, int offset, int length) noexcept;  // audio thread
  // The host input's record of channel, or null when the host input has no such channel.
  CAudioBlock* hostInputChannel(int channel) const noexcept;  // audio thread
  // Advances the environment's clock by length samples.
  void advanceTime(int length) noexcept;  // audio thread
  /// length samples in seconds at the current rate. // audio thread
  double secondsOf(int length) noexcept;
  // Sets a host parameter to value (element 0 of group 0); nothing without one. On the
  // processing thread it waits for no other thread: the value waits in the parameter's slot of
  // statusHandOffs for applyHandedOffStatus while the parameter or the collector's deliveries
  // are held elsewhere.
  void setHostParam(CAudioParam* param, double value);
  // Applies the host parameter values that waited for their parameters; true when none waits
  // any more. // audio thread
  bool applyHandedOffStatus() noexcept;
  // setSingleElement of the parameter, for the hand-off.
  static void applyStatusValue(void* param, double value, CAudioParamSync& sync);
};

}  // namespace qen
