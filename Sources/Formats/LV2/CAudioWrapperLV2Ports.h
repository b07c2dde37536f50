#pragma once
// The port list of the plug-in's LV2 form and what each control port shows the host, made from
// the wrapper's host-automation list, so the instance and the bundle's description agree.
#include <cstdint>
#include <vector>

#include "Core/CString.h"

namespace qen {

class CAudioExtParam;
class CAudioExtParamList;
class CAudioParamConverter;
class CAudioParamInfo;

/// Port indices: the stereo audio input, the stereo audio output, one control input per
/// host-automation parameter in list order, then the latency output. The parameter named
/// "Bypass" (as the VST3 form marks it) is the host's enable switch: 1 (any value above 0) is
/// processing, 0 bypass.
class CAudioWrapperLV2Ports {
 public:
  static constexpr std::uint32_t AudioInLeft = 0;
  static constexpr std::uint32_t AudioInRight = 1;
  static constexpr std::uint32_t AudioOutLeft = 2;
  static constexpr std::uint32_t AudioOutRight = 3;
  static constexpr std::uint32_t FirstControl = 4;
  /// The host-automation name of the parameter that becomes the enable switch.
  static constexpr const char* BypassName = "Bypass";

  /// The control port of host-automation parameter index.
  static constexpr std::uint32_t controlPort(int index) noexcept { return FirstControl + std::uint32_t(index); }
  /// The latency output of a list of count parameters.
  static constexpr std::uint32_t latencyPort(int count) noexcept { return FirstControl + std::uint32_t(count); }
  /// Every port of a list of count parameters.
  static constexpr std::uint32_t portCount(int count) noexcept { return latencyPort(count) + 1; }

  /// True for the parameter the enable switch stands for.
  static bool isBypass(const CAudioExtParam& param);

  /// One labelled value of an enumeration.
  struct CScalePoint {
    double value = 0.0;
    CString label;
  };

  /// What the host is told of one control port, in the values the host shows (seconds, Hz,
  /// dB, %: the converter's display values).
  struct CControlInfo {
    CString symbol;  ///< the parameter's object name as a C identifier
    CString name;    ///< the host-automation name, as the VST3 form shows it ("Enabled" for the switch)
    CString label;   ///< the converter's unit text ("s", "Hz", "dB", "%"), may be empty
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    bool isEnable = false;       ///< the enable switch (inverted bypass)
    bool isInteger = false;      ///< a discrete converter
    bool isLogarithmic = false;  ///< the display value grows geometrically with the automation value
    std::vector<CScalePoint> scalePoints;  ///< the named states of an enumeration
  };

  /// The port description of param (main thread; the parameter's lock is taken).
  static CControlInfo describe(CAudioExtParam& param);
  /// The display value of param's current automation value, as its port carries it.
  static double currentPortValue(CAudioExtParam& param);
  /// The port value of automation value automation of param.
  static double portValueOf(CAudioExtParam& param, double automation);
  /// What a control port's values are converted with, taken from its parameter once, so that
  /// the audio thread converts them without the parameter's lock: the description of an
  /// exposed parameter is set before the instance exists and stays with it.
  struct CPortConversion {
    const CAudioParamInfo* info = nullptr;            ///< null without a description
    const CAudioParamConverter* converter = nullptr;  ///< the converter of position 0, or null
    bool isEnable = false;                            ///< the enable switch
  };
  /// The conversion of param's port (main thread; the parameter's lock is taken).
  static CPortConversion conversionOf(CAudioExtParam& param);
  /// The automation value (0..1) of a port value, converted as a number (the decimal with the
  /// fewest digits that is the port's float, as in the host's text): a value outside the
  /// port's range (infinities too) counts as its nearer end, a discrete parameter (a value list)
  /// takes the nearest of its values; 0.5 without a converter. The enable switch processes
  /// above 0 and bypasses at 0 and below. A NaN gives NaN, which callers take as no change.
  /// Takes no lock and nothing from the heap. // audio thread
  static double automationValueOf(const CPortConversion& conversion, float portValue) noexcept;
};

}  // namespace qen
