#pragma once
// The plug-in as an LV2 host sees it: one LV2 instance that binds the host-independent wrapper
// to the host's ports, run calls, state interface and options.
//
// For the editor (an LV2 UI with the instance-access feature): the LV2_Handle the host hands
// over is a CAudioWrapperLV2*, that is the instance's CAudioWrapper. The editor reaches the
// audio side as the VST3 editor does, through getRootObject() and getBaseConnector() on the
// host's main thread; it learns of the framework's edits meant for the host (values, gestures,
// the program) through an CEditorLink it installs with setEditorLink, and passes them on to the
// host's ports with its write function, telling the instance of each write (noteEditorWrite):
// the instance plays what its input ports hold, and an edit the host does not put into the port
// gives way to the port's value (see CAudioWrapperLV2PortWrites).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "Audio/CAudioWrapper.h"
#include "Audio/CInterfaceThreadCaller.h"
#include "Formats/LV2/CAudioWrapperLV2PortWrites.h"
#include "Formats/LV2/CAudioWrapperLV2Ports.h"
#include "Core/CArray.h"
#include "Core/CHostHeldCount.h"

namespace qen {

/// One plug-in instance of the LV2 form. The host calls instantiate, the state calls and
/// cleanup on its main thread (LV2's instantiation class), connect_port and run on its audio
/// thread. Control port values that changed since the last run become host automation at the
/// start of the block, as VST3 automation at offset 0 would; an unchanged value (and a NaN)
/// does nothing. Values set before activate take effect as the VST3 host's values set before
/// processing; after a state restore the ports' values count as seen, so the restored values
/// stand until the host changes a port. An edit of the open editor, which the instance plays at
/// once, gives way to the port's value when the host keeps the port as it was after the
/// editor's write (see CAudioWrapperLV2PortWrites).
class CAudioWrapperLV2 : private CHostHeldCount, public CAudioWrapper {
 public:
  using CAudioWrapper::operator new;
  using CAudioWrapper::operator delete;

  /// What the editor installs to hear of the framework's edits meant for the host. Called on
  /// the main thread.
  class CEditorLink {
   public:
    virtual ~CEditorLink() = default;
    /// Host-automation parameter index now has automation value value (0..1); its port
    /// carries CAudioWrapperLV2Ports::portValueOf of it.
    virtual void onAutomationValue(int index, double value) = 0;
    /// The interface opens (begin true) or closes the edit gesture of parameter index.
    virtual void onParamEdit(int index, bool begin) = 0;
    /// The registry's current program changed.
    virtual void onProgramChange() = 0;
    /// The host frees the instance while this editor is attached: the editor lets go of
    /// everything of the instance's before this returns (the instance is still whole here).
    virtual void onInstanceFreed() = 0;
  };

  /// The descriptor of the plug-in, made on the first call from the shared tree's "project"
  /// ("plugin-uri-lv2"); null for another index, or without a shared tree or the attribute.
  static const LV2_Descriptor* getDescriptor(std::uint32_t index);
  /// The data of the feature uri among a host's features (null-terminated, may be null); null
  /// when it is not there.
  static void* featureData(const LV2_Feature* const* features, const char* uri) noexcept;
  /// The URI of the key under which the state block is saved.
  static CString stateKeyOf(const CString& pluginUri);
  /// The URI of the plug-in's editor, its LV2 UI.
  static CString uiUriOf(const CString& pluginUri);
  /// True when handle is an instance of this module that has not been freed. Any thread.
  static bool isLiveInstance(const void* handle) noexcept;

  /// An instance at rate, with the host's features (urid:map, options and log are used when
  /// given; null features are none). Not initialised.
  CAudioWrapperLV2(double rate, const LV2_Feature* const* features);
  /// Detaches every editor still attached (see attachEditor), then goes.
  ~CAudioWrapperLV2() override;

  /// Initialises the wrapper and runs its post-initialisation; the error of a failed init.
  CErrorCode initialise();

  // --- the LV2 calls ---
  /// Port port now reads or writes data (null: not connected). // audio thread
  void connectPort(std::uint32_t port, void* data) noexcept;
  /// Processing starts.
  void activate();
  /// Processes frames samples (any number; the wrapper cuts them into sub-blocks). // audio thread
  void run(std::uint32_t frames) noexcept;
  /// Processing ends.
  void deactivate();
  /// Stores the state block getState would make under the state key, as an atom:Chunk.
  LV2_State_Status saveState(LV2_State_Store_Function store, LV2_State_Handle handle);
  /// Loads the state block stored under the state key. A state without the key (a preset or
  /// default state of port values only) changes nothing and succeeds; another type, or a block
  /// the wrapper refuses, changes nothing, fails and is reported to the host's log.
  LV2_State_Status restoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  /// Installs the editor's link (null: none) and returns the one installed before. Main thread.
  CEditorLink* setEditorLink(CEditorLink* link) noexcept;
  /// An open editor of this instance: it hears the edits meant for the host from now on (its
  /// link is installed), and hears of it when the host frees the instance first. Main thread.
  void attachEditor(CEditorLink& link);
  /// The editor closes: it hears nothing more; the edits go to the editor attached last of those
  /// still attached, if any. Once none is, no idle calls are counted. Main thread.
  void detachEditor(CEditorLink& link);
  /// The editor writes value into the control port of parameter index (before it hands the
  /// write to the host). Main thread; takes no lock.
  void noteEditorWrite(int index, float value) noexcept { editorWrites.noteWrite(index, value); }
  /// The editor holds the control of parameter index, or lets it go (before it tells the host of
  /// the touch): its writes wait for the release (see CAudioWrapperLV2PortWrites::noteTouch).
  /// Main thread; takes no lock.
  void noteEditorTouch(int index, bool grabbed) noexcept { editorWrites.noteTouch(index, grabbed); }
  /// The host calls the idle interface of the editor of link: the host's GUI loop had a turn,
  /// counted for the editor that writes the ports (the one attached last). Main thread; takes no
  /// lock.
  void noteEditorTurn(const CEditorLink& link) noexcept;
  /// The editor's writes that gave way to a port the host kept. Any thread.
  std::uint64_t getGiveWayCount() const noexcept { return editorWrites.getGiveWayCount(); }
  /// The port values this instance saw last, as the host set them (NaN before the first run).
  /// Any thread.
  float getSeenPortValue(int index) const noexcept;
  /// The block length the host's options promise as the largest (0 when it gave none).
  std::int32_t getMaxBlockLength() const noexcept { return maxBlockLength; }
  /// The plug-in's URI.
  const CString& getPluginUri() const noexcept { return pluginUri; }

  // --- the wrapper's host operations ---
  void setAutomationValue(int index, double value) override;
  void updateProgramDisplay() override;
  void performBeginParamEdit(int index) override;
  void performEndParamEdit(int index) override;
  /// One event per control port and block.
  int maxExtEventsPerBlock() const noexcept override;

 private:
  // Reads the host's features: urid:map, options (rate and block lengths), log.
  void readFeatures(const LV2_Feature* const* features);
  // Writes a message line to the host's log when it gave one, else to the framework's log.
  void logMessage(bool isError, const CString& text);
  // Runs call with the editor's link on the main thread, when an editor installed one.
  void tellEditor(std::function<void(CEditorLink&)> call);
  // Hands changed control port values to the wrapper as automation, and the value of a port
  // the editor's write gives way to, in a run of frames samples. // audio thread
  void takeControlChanges(std::uint32_t frames) noexcept;
  // The same from port first on, the first whose bits changed. // audio thread
  void takeControlChangesFrom(int first) noexcept;
  // The same while the runs look at the editor's port writes. // audio thread
  void takeControlChangesBesideWrites(std::uint32_t frames) noexcept;
  // Port index holds value, which the wrapper takes as automation. // audio thread
  void takeControlChange(int index, float value) noexcept;
  // Sets the formats of every run: two channels in and out, 32-bit samples, not interleaved.
  void setRunFormats() noexcept;

  double initialRate;
  CString pluginUri;
  LV2_URID_Map* uridMap = nullptr;
  LV2_Log_Log* hostLog = nullptr;
  LV2_URID chunkType = 0;
  LV2_URID stateKey = 0;
  LV2_URID logError = 0;
  LV2_URID logWarning = 0;
  std::int32_t maxBlockLength = 0;
  std::int32_t nominalBlockLength = 0;
  bool wrapperInitialised = false;

  // Ports (audio thread).
  float* audioIn[2] = {nullptr, nullptr};
  float* audioOut[2] = {nullptr, nullptr};
  float* latencyOut = nullptr;
  int controlCount = 0;
  CArray<const float*, 32> controlPorts;
  // The seen values' bits, which the editor's port events read on its thread too. Other bits
  // may still be an equal value (0 and -0): only a change of bits is looked at further.
  std::unique_ptr<std::atomic<std::uint32_t>[]> seenValues;
  CArray<CAudioWrapperLV2Ports::CPortConversion, 32> portConversions;
  CAudioWrapperLV2PortWrites editorWrites;

  std::atomic<CEditorLink*> editorLink{nullptr};
  // The open editors, in the order attached (main thread).
  CArray<CEditorLink*, 32> attachedEditors;
  CInterfaceThreadCaller interfaceThread;
};

}  // namespace qen
