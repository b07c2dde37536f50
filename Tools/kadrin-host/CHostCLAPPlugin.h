#pragma once
// One instance of a CLAP plug-in as a host holds it: the file loaded and its entry initialised,
// the plug-in made by the factory's first descriptor, the host's side of the extensions a plug-in
// may ask for (params, gui, timer-support, latency, state), its parameters, its state, and renders
// with the automation handed to each block as parameter events at their offsets.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Core/CErrorCode.h"
#include "Core/CString.h"
#include "Formats/CLAP/CLAPHostMainClock.h"
#include "kadrin-host/CHostAudioStream.h"
#include "kadrin-host/CHostRenderer.h"

namespace qen {

/// A CLAP instance. Main thread only, but for the processing calls of render. The plug-in's
/// parameters in the values the host sees (the plug-in's plain values).
class CHostCLAPPlugin {
 public:
  /// One parameter.
  struct CControl {
    clap_id id = 0;
    std::string name;
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    std::uint32_t flags = 0;
  };
  /// One event the plug-in handed out (a value or a gesture).
  struct COutEvent {
    std::uint16_t type = 0;
    clap_id id = 0;
    double value = 0.0;
  };

  /// The parameter values of one block or flush, in time order, as the plug-in reads them.
  struct CInputEvents {
    CInputEvents();
    CInputEvents(const CInputEvents&) = delete;
    CInputEvents& operator=(const CInputEvents&) = delete;
    /// Appends a value of parameter id at sample offset time.
    void add(std::uint32_t time, clap_id id, double value);
    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list{};
  };

  CHostCLAPPlugin();
  ~CHostCLAPPlugin();
  CHostCLAPPlugin(const CHostCLAPPlugin&) = delete;
  CHostCLAPPlugin& operator=(const CHostCLAPPlugin&) = delete;

  /// Loads the file (a relative path, a bare name too, taken in the working folder) and makes an
  /// instance of the plug-in id (the first when empty), initialised. Errors name path as given.
  CErrorCode open(const CString& path, const CString& id);
  /// Destroys the instance and unloads the file; nothing when not open.
  void close();

  const clap_plugin_entry_t* getEntry() const noexcept { return entry; }
  const clap_plugin_factory_t* getFactory() const noexcept { return factory; }
  const clap_plugin_t* getPlugin() const noexcept { return plugin; }
  /// The plug-in's extension id (null when it has none).
  template <typename T>
  const T* extension(const char* id) const {
    return plugin ? static_cast<const T*>(plugin->get_extension(plugin, id)) : nullptr;
  }
  const std::vector<CControl>& getControls() const noexcept { return controls; }

  /// The control named name (any case) or numbered so; an error naming it otherwise.
  CErrorCode findControl(const CString& name, int& control) const;
  /// The value of a normalised value of control, as a host's generic slider maps it (a stepped
  /// one to the nearest step).
  double plainOf(int control, double normalised) const;
  /// The value the plug-in reads from text (for "Bypass", also "On" and "Off"); name is what
  /// the control was called by, for the error.
  CErrorCode plainOfText(int control, const CString& name, const CString& text, double& value) const;
  /// The id of control in automation points.
  Steinberg::Vst::ParamID automationIdOf(int control) const { return controls[std::size_t(control)].id; }
  /// Sets control to value: handed to the plug-in with the next flush or block.
  void setValue(int control, double value);
  /// The value the plug-in reports for control.
  double getValue(int control) const;
  /// Hands the values set to the plug-in through a flush, as a host does outside processing.
  void applyValues();

  /// The plug-in's state block; false when it saved none.
  bool saveState(std::string& block);
  /// Gives the plug-in the block; the plug-in's answer.
  bool loadState(const std::string& block);
  /// The same through the file path (replaced whole; a device or pipe is written into).
  CErrorCode saveState(const CString& path);
  CErrorCode loadState(const CString& path);

  /// Hands the values set to the plug-in through a flush, as a host gives a fresh instance its
  /// values, activates the instance at settings.sampleRate, renders length frames of source into
  /// sink (told their number first) in blocks of at most settings.blockSize, with the points
  /// (id: parameter id, value: the plug-in's value) as parameter events at their offsets, and
  /// deactivates it. 32-bit samples only; the source's first two channels go in (a mono source
  /// to both), the sink gets as many channels as the source has.
  CErrorCode render(const CHostRenderSettings& settings, CHostAudioSource& source, long long length,
                    const std::vector<CHostAutomationPoint>& points, CHostAudioSink& sink);
  /// The latency the plug-in reported at the last render.
  std::uint32_t getLatency() const noexcept { return latency; }

  // --- what the host side saw, for tests ---
  /// The events the plug-in handed out so far; cleared by the caller.
  std::vector<COutEvent> outEvents;
  /// The plug-in's calls that tell the host something changed.
  struct CChangeReports {
    int rescans = 0;         // params rescan
    int clears = 0;          // params clear
    int latencyChanges = 0;  // latency changed
    int dirtyMarks = 0;      // state mark_dirty
    int restarts = 0;        // request_restart
    int total() const noexcept { return rescans + clears + latencyChanges + dirtyMarks + restarts; }
  };
  CChangeReports changeReports;
  /// The thread of each mark_dirty call.
  std::vector<std::thread::id> dirtyMarkThreads;
  /// The plug-in's calls of request_flush (from any thread, as CLAP allows) and of
  /// request_resize (the last size).
  std::atomic<int> flushRequests{0};
  int resizeRequests = 0;
  std::uint32_t requestedWidth = 0;
  std::uint32_t requestedHeight = 0;
  /// The timers the plug-in holds: id and period.
  std::vector<std::pair<clap_id, std::uint32_t>> timers;
  /// Calls on_timer of every timer the plug-in holds, as a host's main loop does.
  void tickTimers();
  /// Offers the plug-in now as the clock of its main loop (CLAPHostMainClock), for editors
  /// created from then on; null offers none, and the plug-in reads the monotonic clock.
  void setMainClock(double (*now)()) noexcept { mainClock.now = now; }
  /// The host's output event list, for calls a test makes itself.
  const clap_output_events_t* getOutputEvents() const noexcept { return &outputEvents; }
  /// A block of frames from input to output (one buffer for both processes in place), starting
  /// at steadyTime, with the events of in and the host's output event list.
  clap_process_t blockOf(clap_audio_buffer_t* input, clap_audio_buffer_t* output, std::uint32_t frames,
                         std::int64_t steadyTime, const clap_input_events_t* in) const noexcept;

 private:
  static const void* hostExtension(const clap_host_t* host, const char* id);
  static CHostCLAPPlugin* hostOf(const clap_host_t* host);
  static bool pushOut(const clap_output_events_t* list, const clap_event_header_t* event);
  void readControls();

  void* library = nullptr;
  const clap_plugin_entry_t* entry = nullptr;
  const clap_plugin_factory_t* factory = nullptr;
  const clap_plugin_t* plugin = nullptr;
  clap_host_t host{};
  clap_output_events_t outputEvents{};
  clap_id nextTimer = 1;
  CLAPHostMainClock mainClock{nullptr};
  std::vector<CControl> controls;
  // The values set since the last flush or block.
  std::vector<std::pair<clap_id, double>> pending;
  std::uint32_t latency = 0;
};

}  // namespace qen
