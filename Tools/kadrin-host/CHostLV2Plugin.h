#pragma once
// One instance of an LV2 plug-in as a host holds it, through lilv: the bundle loaded into a
// world of its own, the features a plug-in may ask for (URID map, options with the sample rate
// and block lengths, log), its control ports, its state, and renders in blocks cut at the
// automation points, since LV2 control values change only between run calls.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "Core/CErrorCode.h"
#include "Core/CString.h"
#include "kadrin-host/CHostAudioStream.h"
#include "kadrin-host/CHostRenderer.h"

namespace qen {

/// An LV2 instance. Main thread only. The LV2 form of the plug-in's parameters: its input
/// control ports, each with a plain value in the port's range; the enable switch
/// (lv2:enabled) answers to the name "Bypass" as well, with the value inverted.
class CHostLV2Plugin {
 public:
  /// One input control port.
  struct CControl {
    std::uint32_t index = 0;
    std::string symbol;
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    bool isEnable = false;
    bool isLogarithmic = false;
    std::string unit;  ///< the unit's symbol ("s", "Hz", "dB", "%"), may be empty
    std::vector<std::pair<float, std::string>> scalePoints;
  };

  CHostLV2Plugin();
  ~CHostLV2Plugin();
  CHostLV2Plugin(const CHostLV2Plugin&) = delete;
  CHostLV2Plugin& operator=(const CHostLV2Plugin&) = delete;

  /// Loads the bundle (a relative path taken in the working folder) and makes an instance of its
  /// plug-in uri (its first when empty) at rate, with blockSize as the largest block; the
  /// control ports take their defaults. Errors name the bundle as given.
  CErrorCode open(const CString& bundle, const CString& uri, double rate, int blockSize);
  /// Frees the instance and the world; nothing when not open.
  void close();

  /// The plug-in's URI and name.
  std::string getUri() const;
  std::string getName() const;
  const std::vector<CControl>& getControls() const noexcept { return controls; }
  /// The names of the plug-in's presets.
  std::vector<std::string> getPresetNames() const;
  /// The latency the plug-in reported at its last run.
  float getLatency() const noexcept { return latency; }

  /// The control named name: its name or symbol in any case, its port index in decimal, or
  /// "Bypass" for the enable switch; an error naming it otherwise.
  CErrorCode findControl(const CString& name, int& control) const;
  /// The plain value of a normalised value of control (geometric on a logarithmic port, the
  /// enable switch inverted), as a host's generic slider maps it.
  float plainOf(int control, double normalised) const;
  /// The plain value of a text: a scale point's label, or a number with or without the port's
  /// unit after it (CValueConverter::convertTextToNumber; in hertz also with a "k" for
  /// thousands); for the enable switch named "Bypass", "On"/"Off" or a number, inverted. Fails
  /// for any other text.
  CErrorCode plainOfText(int control, const CString& name, const CString& text, float& value) const;
  /// The id of control in automation points: its place in the list of controls.
  Steinberg::Vst::ParamID automationIdOf(int control) const { return Steinberg::Vst::ParamID(control); }
  /// Sets control to value for the next run.
  void setValue(int control, float value);
  /// The value control holds.
  float getValue(int control) const;

  /// Hands the control values to the plug-in as a host does before it saves: activated, one
  /// run without samples, deactivated.
  void applyValues();
  /// Writes the plug-in's state block (the one chunk it saves), after applyValues, to the file
  /// path, replacing an older file whole (a device or pipe is written into).
  CErrorCode saveState(const CString& path);
  /// Gives the plug-in the state block of the file path; its control values are then unknown
  /// to the host until it sets them again.
  CErrorCode loadState(const CString& path);

  /// Activates the instance, renders length frames of source into sink (told their number
  /// first) in blocks of at most
  /// settings.blockSize, cut where points (id: control index, value: plain value) fall, and
  /// deactivates it. 32-bit samples only; the source's first two channels go in (a mono
  /// source to both), the sink gets as many channels as the source has.
  CErrorCode render(const CHostRenderSettings& settings, CHostAudioSource& source, long long length,
                    const std::vector<CHostAutomationPoint>& points, CHostAudioSink& sink);

 private:
  static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
  static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
  static int logVPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args);
  void readControls();
  void connectControls();

  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  LilvInstance* instance = nullptr;
  std::map<std::string, LV2_URID> uris;
  LV2_URID_Map uridMap{};
  LV2_Log_Log log{};
  int32_t maxBlock = 0;
  float rateOption = 0.0f;
  std::vector<LV2_Options_Option> options;
  LV2_Feature mapFeature{};
  LV2_Feature logFeature{};
  LV2_Feature optionsFeature{};
  std::vector<const LV2_Feature*> features;
  std::vector<CControl> controls;
  std::vector<float> values;
  float latency = 0.0f;
  std::vector<std::uint32_t> audioInputs;
  std::vector<std::uint32_t> audioOutputs;
  std::vector<std::uint32_t> otherPorts;
  std::vector<float> otherValues;
};

}  // namespace qen
