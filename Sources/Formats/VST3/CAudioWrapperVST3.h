#pragma once
// The plug-in as the host sees it: one VST3 single-component effect that binds the
// host-independent wrapper to the host's component, processor, controller and unit calls.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Audio/CAudioWrapper.h"
#include "Audio/CHeldEditGestures.h"
#include "Audio/CInterfaceThreadCaller.h"
#include "Formats/VST3/CComponentHandlerCalls.h"
#include "Formats/VST3/CSingleComponentEffect.h"
#include "Core/CArray.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace Steinberg::Vst {
class IParamValueQueue;
}

namespace qen {

class CAudioWrapperVST3Parameter;
class CAudioWrapperVST3ProgramParameter;

/// One plug-in instance. The host's main thread calls initialize, the set-up, state, unit and
/// parameter calls; its audio thread calls process. The wrapper is initialised once per
/// instance; buses and host parameters are made again on each initialize. Host parameters 0 to
/// n - 1 are the wrapper's host-automation parameters in list order, 999 is "Program". Every
/// call into the host's component handler is made on the main thread (the interface's), also
/// for changes the framework reports on another thread.
class CAudioWrapperVST3 : public CSingleComponentEffect, public Steinberg::Vst::IUnitInfo, public CAudioWrapper {
 public:
  using CAudioWrapper::operator new;
  using CAudioWrapper::operator delete;

  /// Id of the one program list and of the "Program" parameter.
  static constexpr Steinberg::int32 ProgramListId = 999;

  /// The factory's creation function: a new instance from the block-pool allocator, as its
  /// IAudioProcessor with one reference; nothing initialised yet.
  static Steinberg::FUnknown* createInstance(void* context);

  CAudioWrapperVST3();

  // --- IPluginBase ---
  /// Initialises the wrapper the first time (false when that fails, tried again next time),
  /// then makes the buses and the host parameters.
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  /// Closes the gestures still held, then the single-component effect's terminate; returns once
  /// no call into the host's handler runs on another thread (see CComponentHandlerCalls::takeBack)
  /// and none begins later.
  Steinberg::tresult PLUGIN_API terminate() override;

  // --- IEditController ---
  /// For "editor", the view the installed editor factory makes (0, 0, window width, window
  /// height) over this instance's root object, with one reference for the caller; null for any
  /// other name or while no factory is installed.
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  /// What makes the editor view of a controller: a view of rect over the instance's root object
  /// audioRoot (null before initialize), with one reference; null when it cannot be made. The
  /// editor stands above the interface library, which this binding does not link: the module
  /// installs the factory.
  using EditorFactory = Steinberg::IPlugView* (*)(CAudioWrapperVST3& controller, const Steinberg::ViewRect& rect,
                                                  CObject* audioRoot);
  /// Installs the factory of later editor views (null: none) and returns the one installed
  /// before. Any thread.
  static EditorFactory setEditorFactory(EditorFactory factory) noexcept;
  /// The host's content scale factor last given to an editor view of this instance (0: none):
  /// the views made later open with it. Main thread.
  double getHostContentScale() const noexcept { return hostContentScale; }
  void setHostContentScale(double factor) noexcept { hostContentScale = factor; }

  // --- IComponent ---
  /// Loads the host's state block (preset and bypass switch; the controller's bypass parameter
  /// follows); false when it cannot be read whole (what the wrapper's loader keeps unchanged
  /// then stays so).
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  /// Writes the state block (preset and bypass switch); false when the host's stream takes
  /// less than all of it.
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // --- IAudioProcessor ---
  /// Accepts a main input of 1 to m channels (m the internal channel count), a main output of
  /// at most m, a side-chain of at most 2 while the project uses one, when the counts are
  /// equal, the input is mono or the output stereo; false, buses unchanged, otherwise. The
  /// accepted layout's speaker names become the wrapper's channel names (updateChannelNames).
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  /// Ok for 32-bit and 64-bit samples.
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  /// The graph's latency; the host has now been told of a latency change.
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  /// Takes the sample rate and process mode; false, nothing changed, for a sample size it
  /// cannot process or a rate that is not a finite positive number.
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  /// Processing on or off: on builds the graph (after blocks have come, for the current bus
  /// arrangements and sample size) and reserves what its blocks take; off finishes it (see
  /// CAudioWrapper::startProcessing and finishProcessing). Without a heap call when a later
  /// activation needs no more.
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  /// Processing on or off for any thread VST3 allows (a host's transport play and stop): off
  /// finishes processing, on starts it again as a fresh activation does, both within what
  /// activation reserved: no heap call and no lock.
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  /// Hands the host's automation (at most 32 points per parameter) and audio to the wrapper.
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;  // audio thread
  /// The project's tail at the current sample rate, rounded.
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // --- IEditController ---
  /// A new handler (null: the host takes its handler back): the gestures still held end, and the
  /// old handler hears nothing more; returns once no call into it runs on another thread.
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  /// The value a host-automation parameter holds, whichever thread set it last; the SDK's for
  /// "Program".
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
  /// The description of the parameter at index, read from the instance's own tables: a host may
  /// read from several threads at once, and the container's look-up counts references.
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
  /// The parameter of tag from the instance's own tables (see getParameterInfo), else the
  /// container's.
  Steinberg::Vst::Parameter* getParameterObject(Steinberg::Vst::ParamID tag) override;
  /// The thread that processed the latest block, as the audio environment noted it.
  std::uintptr_t getProcessingThread() const noexcept override;

  // --- the host's edit gestures: queued with the instance's other calls into the host ---
  /// Every call into the component handler goes the way of CComponentHandlerCalls: never from
  /// inside one of the host's calls or while a lock of ours is held, in the order made.
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID tag) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID tag) override;

  // --- IUnitInfo: one unit "Root" with one program list "Programs" ---
  Steinberg::int32 PLUGIN_API getUnitCount() override { return 1; }
  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override { return selectedUnit; }
  Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
  Steinberg::int32 PLUGIN_API getProgramListCount() override { return 1; }
  Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                   Steinberg::Vst::ProgramListInfo& info) override;
  Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID, Steinberg::int32,
                                               Steinberg::Vst::CString, Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID, Steinberg::int32) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::int16,
                                                    Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32,
                                             Steinberg::int32, Steinberg::Vst::UnitID&) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32, Steinberg::int32, Steinberg::IBStream*) override {
    return Steinberg::kResultFalse;
  }

  // --- the wrapper's host operations (any thread; the host is called on the main thread) ---
  /// After postInit, tells the host of a change the instance made, unless a newer one replaced
  /// it meanwhile: a bare performEdit inside an edit gesture the interface opened, otherwise a
  /// performEdit in a gesture of its own, which is held open until a block has processed the
  /// value (see CHeldEditGestures) while a host's run loop drives the main loop, and closed at
  /// once otherwise.
  void setAutomationValue(int index, double value) override;
  /// A change told to the host as an edit comes back from it: a VST3 host passes the edits the
  /// controller tells it on to the processor, as the user's.
  bool isEchoedByHost() const noexcept override { return isChangeForHost(); }
  /// Makes program the master registry's current one for the host, which chose it through
  /// "Program": no edit is reported, the host is told to read the values again. Main thread.
  void selectProgramForHost(int program);
  /// Shows the registry's current program in "Program" and has the host reload the list.
  void updateProgramDisplay() override;
  /// Opens the host's edit gesture of host parameter index for the interface (a gesture still
  /// held for an earlier change of it is closed first).
  void performBeginParamEdit(int index) override;
  /// Closes it; the last close of an interface's gesture is held first (see CHeldEditGestures)
  /// while a host's run loop drives the main loop.
  void performEndParamEdit(int index) override;
  /// The host parameter of the event's index takes its value, applied through its changed.
  void handleExtEventAutomation(const CExtEvent& event) override;  // audio thread
  /// Every host parameter with the most points taken from its queue.
  int maxExtEventsPerBlock() const noexcept override;
  /// Under the channel-name mutex, the wrapper's input and side-chain channel names become the
  /// speaker names of the set bits of each arrangement, lowest bit first; the names are marked
  /// as the host's, and the routing follows the new layout. Main thread.
  void updateChannelNames(Steinberg::Vst::SpeakerArrangement mainArrangement,
                          Steinberg::Vst::SpeakerArrangement sidechainArrangement);
  /// The speaker name of bit bit (0..63) of a VST3 speaker arrangement; empty for the bits
  /// without a name.
  static const char* speakerName(int bit) noexcept;

  // --- FUnknown and FObject ---
  OBJ_METHODS(CAudioWrapperVST3, CSingleComponentEffect)
  /// IUnitInfo, then what the single-component effect answers.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  /// The last release deletes the instance, once a call of its into the host that another
  /// thread is making has returned (see CComponentHandlerCalls::deleteAfterCalls).
  Steinberg::uint32 PLUGIN_API release() override;

  /// Which point of a queue of points points is the j-th of the taken = min(points, 32) handed
  /// to the wrapper: the first taken - 1 spread evenly as j x points / taken, then the last.
  static Steinberg::int32 automationPointIndex(Steinberg::int32 j, Steinberg::int32 points) noexcept;

  /// The "Program" parameter, or null before initialize.
  CAudioWrapperVST3ProgramParameter* getProgramParameter() const noexcept { return programParameter; }

 protected:
  ~CAudioWrapperVST3() override = default;

 private:
  // The host-automation parameter of host id index, or null.
  CAudioWrapperVST3Parameter* hostParameter(int index);
  // Tells the host of a framework change of host parameter index (main thread).
  void reportAutomationValue(int index, double value);
  // Makes the host parameters of the host-automation list and "Program".
  void addHostParameters();
  // Removes them: the container, the tables and the automation list's copies let them go; while
  // a call into the host runs on another thread, the parameters live on in retiredParameters.
  void removeHostParameters();
  // Keeps a reference to each parameter of the container in retiredParameters.
  void retireHostParameters();
  // Hands the points of the host's automation queues to the wrapper; from the program's queue
  // on, takeAutomationFromProgram does.
  void takeAutomation(Steinberg::Vst::IParameterChanges* changes) noexcept;  // audio thread
  // Hands the points of queue, host parameter id's of points points, at offset from or later.
  void takeQueue(Steinberg::Vst::IParamValueQueue* queue, Steinberg::int32 id, Steinberg::int32 points,
                 Steinberg::int32 from) noexcept;  // audio thread
  // The rest of the block from queue programQueue, the program's of points points: where it
  // carries the program the host chose (takeProgramChoice), what came before it is left out.
  void takeAutomationFromProgram(Steinberg::Vst::IParameterChanges* changes, Steinberg::int32 programQueue,
                                 Steinberg::Vst::IParamValueQueue* queue,
                                 Steinberg::int32 points) noexcept;  // audio thread
  // True, once, when value, a block's last point of "Program", is the program the host chose
  // through the controller, and this block begins within the bound of the choice (see
  // ProgramChoiceBlocks).
  bool takeProgramChoice(Steinberg::Vst::ParamValue value) noexcept;  // audio thread

  // The main and side-chain layout and sample size the formats were last set for: while the
  // host keeps them, a block sets no format.
  struct CBusLayout {
    int inChannels = -1;
    int outChannels = -1;
    int sidechainChannels = -1;
    bool is64 = false;
    bool operator==(const CBusLayout& other) const noexcept {
      return inChannels == other.inChannels && outChannels == other.outChannels &&
             sidechainChannels == other.sidechainChannels && is64 == other.is64;
    }
  };

  // Sets the formats for layout unless they were last set for it.
  void applyBusLayout(const CBusLayout& layout) noexcept;
  // The layout of the buses the host arranged, in the sample size it set up.
  CBusLayout arrangedLayout();
  // Reserves what processing layout takes at the set-up's rate, unless that is reserved, and
  // leaves the graph without the host's channels, as before a first block.
  void reserveFor(const CBusLayout& layout);

  bool offlineMode = false;
  // The host id of the bypass switch, which the programs leave alone (-1: none).
  int bypassHostIndex = -1;
  double hostContentScale = 0.0;
  CBusLayout busLayout;
  bool wrapperInitialised = false;
  Steinberg::int32 selectedUnit = 0;
  CAudioWrapperVST3ProgramParameter* programParameter = nullptr;
  // Per host-automation parameter, the edit gestures the interface has open (main thread).
  CArray<std::int32_t, 32> openGestures;
  // The host-automation parameters by host id, as the parameter container holds them from
  // initialize to terminate: found without the container's search in every block (empty when
  // the heap cut it short, and the search serves).
  CArray<CAudioWrapperVST3Parameter*, 32> hostParameters;
  // The parameters of an earlier initialize that a call into the host, still running when they
  // were removed, may be reading: they go at a later removal that finds no call running, or
  // with the instance, whose end waits for the call (see release).
  std::vector<Steinberg::IPtr<Steinberg::Vst::Parameter>> retiredParameters;
  // The gestures of changes made in one step (main thread).
  CHeldEditGestures heldGestures;
  // The host's last choice of a program through "Program" until a block carries it: the program
  // + 1 in the low ProgramChoiceBits bits (0: none), above them the count of blocks begun then.
  static constexpr int ProgramChoiceBits = 16;
  static constexpr std::uint64_t ProgramChoiceMask = (std::uint64_t(1) << ProgramChoiceBits) - 1;
  static constexpr std::uint64_t ProgramChoiceBlocksMask = ~std::uint64_t(0) >> ProgramChoiceBits;
  // The block that carries the choice wins over the values before its point when it is one of
  // the first ProgramChoiceBlocks to begin after the choice, or begins within
  // ProgramChoiceSeconds of it (on CAudioExtParamEchoes' clock), whichever is later. A host that
  // queues blocks ahead brings the choice that many blocks late: 16 serve one that queues a few
  // at small block sizes (16 of 64 frames are 23 ms at 44.1 kHz), 0.6 s one that queues three of
  // 8,192 frames (0.56 s at 44.1 kHz). No block begins while processing is stopped: a choice
  // made then, or while the instance was inactive, counts in the first blocks after the start.
  static constexpr std::uint64_t ProgramChoiceBlocks = 16;
  static constexpr double ProgramChoiceSeconds = 0.6;
  std::atomic<std::uint64_t> programChoice{0};
  // The clock at the choice in programChoice, written before it.
  std::atomic<double> programChoiceSeconds{0.0};
  // A telling of the host waits on the main loop: the program display, whether it is an edit,
  // and the host's reading of the values again.
  std::atomic<bool> isProgramDisplayPending{false};
  std::atomic<bool> isProgramEditPending{false};
  CInterfaceThreadCaller interfaceThread;
  // The calls into the host's component handler, in order.
  CComponentHandlerCalls handlerCalls;
};

}  // namespace qen
