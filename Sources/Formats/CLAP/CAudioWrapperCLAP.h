#pragma once
// The plug-in as a CLAP host sees it: one clap_plugin that binds the host-independent wrapper to
// the host's calls, its parameter events, its state streams and its timers.
//
// The editor (the gui extension) stands above the interface library, which this binding does not
// link: the module installs its factory (setEditorFactory). The wrapper's edits meant for the host
// (values and gestures the interface makes) go to the host as output events of the next process
// or flush call, through a fixed queue that the main thread fills and the processing side empties.
#include <atomic>
#include <cstdint>
#include <memory>

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include "Audio/CAudioWrapper.h"
#include "Audio/CHeldEditGestures.h"
#include "Audio/CInterfaceThreadCaller.h"
#include "Core/CArray.h"
#include "Core/CHostHeldCount.h"

namespace qen {

class CAudioExtParam;

/// One plug-in instance of the CLAP form. The host calls init, destroy, activate, deactivate and
/// every extension but the processing ones on its main thread, start_processing, stop_processing,
/// reset and process on its audio thread, flush on the audio thread while processing and on the
/// main thread otherwise. Parameter values are the host-automation values: 0..1 for a continuous
/// parameter, the step number (0..steps) for one of named values.
class CAudioWrapperCLAP : private CHostHeldCount, public CAudioWrapper {
 public:
  using CAudioWrapper::operator new;
  using CAudioWrapper::operator delete;

  /// The editor as the binding sees it: made by the installed factory on the gui extension's
  /// create, released on its destroy. Main thread.
  class CEditorFace {
   public:
    virtual ~CEditorFace() = default;
    /// Builds the interface inside the host's X window; false, nothing kept, when it cannot.
    virtual bool open(unsigned long parent) = 0;
    /// The host's content scale, for the next open; false for a factor that is no finite
    /// positive number.
    virtual bool setScale(double scale) = 0;
    /// The size of the main window in pixels; false while closed.
    virtual bool getSize(int& width, int& height) const = 0;
    /// One round of the main loop (a tick of the host's timer).
    virtual void onTimer() = 0;
  };
  /// Makes the editor of instance (null when it cannot).
  using EditorFactory = std::unique_ptr<CEditorFace> (*)(CAudioWrapperCLAP& instance);
  /// Installs the factory of later editors and returns the one installed before.
  static EditorFactory setEditorFactory(EditorFactory factory) noexcept;

  /// The module's factory of id (CLAP_PLUGIN_FACTORY_ID: the plug-in factory serving the one
  /// descriptor); null for another id.
  static const void* getFactory(const char* id);
  /// The descriptor, made on the first call from the shared tree's "project" (its "bundle-id",
  /// "app-name", "app-vendor", "app-vendor-url", "app-version"); null without a shared tree or
  /// the id.
  static const clap_plugin_descriptor_t* getDescriptor();

  /// An instance for host (its extensions are asked for at init). Not initialised.
  explicit CAudioWrapperCLAP(const clap_host_t* host);
  ~CAudioWrapperCLAP() override;

  /// The plug-in the host holds; its plugin_data is this instance.
  const clap_plugin_t* getPlugin() const noexcept { return &plugin; }

  // --- the plug-in's calls ---
  bool initialise();
  bool activate(double rate);
  void deactivate();
  /// The host's start_processing: the blocks after a stop sound as a fresh activation's (the
  /// graph started anew, the period counted from here); false when not active.
  bool startProcessingOnAudioThread() noexcept;  // audio thread
  /// The host's stop_processing: processing finishes as at deactivation, keeping what it
  /// reserved.
  void stopProcessingOnAudioThread() noexcept;  // audio thread
  /// The host's reset of an active instance: see CAudioWrapper::resetProcessing.
  void reset() noexcept;  // audio thread
  clap_process_status process(const clap_process_t& data) noexcept;  // audio thread
  /// The host's parameter events without audio, and the editor's edits out.
  void flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept;
  bool saveState(const clap_ostream_t& stream);
  /// Loads a state block as the other forms do; a block the wrapper refuses changes nothing.
  bool loadState(const clap_istream_t& stream);
  std::uint32_t getLatency();

  // --- parameters ---
  std::uint32_t getParamCount() const noexcept;
  bool getParamInfo(std::uint32_t index, clap_param_info_t& info);
  bool getParamValue(clap_id id, double& value);
  bool paramValueToText(clap_id id, double value, char* display, std::uint32_t size);
  bool paramTextToValue(clap_id id, const char* display, double& value);
  /// The automation value (0..1) of the host's value of parameter index.
  double automationOf(int index, double value) const noexcept;
  /// The host's value of automation value automation of parameter index.
  double hostValueOf(int index, double automation) const noexcept;

  // --- the editor (main thread) ---
  bool createEditor(const char* api, bool isFloating);
  void destroyEditor();
  bool setEditorScale(double scale);
  bool getEditorSize(std::uint32_t& width, std::uint32_t& height);
  bool setEditorParent(const clap_window_t& window);
  void onTimer(clap_id timer);
  /// The host's gui interface, to tell it of a new size (null when it gives none).
  const clap_host_gui_t* getHostGui() const noexcept { return hostGui; }
  const clap_host_t* getHost() const noexcept { return host; }

  // --- the wrapper's host operations ---
  void setAutomationValue(int index, double value) override;
  /// The program changed: an edit in the editor (a preset loaded or renamed) marks the host's
  /// state dirty; a state the host restores (a bank of programs among it) does not.
  void updateProgramDisplay() override;
  void performBeginParamEdit(int index) override;
  void performEndParamEdit(int index) override;
  /// Room for the events of one host block: a handful per parameter.
  int maxExtEventsPerBlock() const noexcept override;

 private:
  // One edit of the editor's for the host.
  struct COutEvent {
    std::uint16_t type;
    std::int32_t index;
    double value;
  };
  static constexpr int OutQueueSize = 1024;

  // Takes the host's parameter value events as automation at their offsets. // audio thread
  void takeParamEvents(const clap_input_events_t* in) noexcept;
  // Pushes an edit for the host and asks it for a flush. Main thread: the editor's edits, none
  // of which comes inside the host's process or flush (the audio thread may not ask).
  void queueOutEvent(std::uint16_t type, int index, double value);
  // Tells the host that its saved state no longer holds what the user made in the editor.
  // Main thread.
  void markStateDirty() const;
  // Moves the queued edits into the host's output events; a value a newer change replaced is
  // left out. // audio thread or main thread
  void sendOutEvents(const clap_output_events_t* out) noexcept;
  // The number of steps of parameter index; 0 for a continuous one.
  int stepsOf(int index) const noexcept;
  CAudioExtParam* paramOf(clap_id id) const noexcept;

  clap_plugin_t plugin{};
  const clap_host_t* host;
  const clap_host_params_t* hostParams = nullptr;
  const clap_host_latency_t* hostLatency = nullptr;
  const clap_host_gui_t* hostGui = nullptr;
  const clap_host_timer_support_t* hostTimers = nullptr;
  const clap_host_state_t* hostState = nullptr;
  bool wrapperInitialised = false;
  bool isActive = false;
  // The step counts of the parameters, read at init (main thread), read on the audio thread.
  CArray<int, 32> paramSteps;
  int paramCount = 0;

  // The edits for the host: written by the main thread, read by the processing side.
  COutEvent outQueue[OutQueueSize];
  std::atomic<std::uint32_t> outWritten{0};
  std::atomic<std::uint32_t> outRead{0};
  // Per parameter: gestures the editor holds open (main thread).
  CArray<int, 32> openGestures;
  // The gestures of changes made in one step, held for hosts that write touch automation on a
  // tick of their own (main thread; the timer runs on the editor's main loop).
  CHeldEditGestures heldGestures;

  std::unique_ptr<CEditorFace> editor;
  std::atomic<bool> isEditorOpen{false};
  double editorScale = 0.0;
  clap_id editorTimer = CLAP_INVALID_ID;
  CInterfaceThreadCaller interfaceThread;
};

}  // namespace qen
