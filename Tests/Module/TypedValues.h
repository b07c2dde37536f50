#pragma once
// What users type into a host's text entry for each of Kadrin's host parameters: the texts the
// plug-in shows and the forms people write them in (with or without the unit, with "k" for
// thousands, with or without blanks, state names in any case), each with the text the plug-in
// then shows; and texts it must refuse, leaving the value as it was. The CLAP test host, the
// VST3 controller and kadrin-host's --text all read the same table.
#include <string>
#include <vector>

namespace qen::test {

/// One host parameter: its name and id (the same in the VST3 and CLAP forms), the unit its
/// read-outs carry, typed texts with the read-out each gives (without the unit), and texts of
/// its own to refuse beside the common ones.
struct CTypedParameter {
  const char* name;
  unsigned id;
  const char* unit;
  std::vector<std::pair<const char*, const char*>> typed;
  std::vector<const char*> refused;
};

/// Texts no parameter reads: nothing, no number, a number with junk after it, NaN and
/// infinities, a number beyond the double's range.
inline const std::vector<const char*>& refusedByAll() {
  static const std::vector<const char*> texts = {"",     "   ",  "loud", "12 34", "440x",  "nan",
                                                 "inf",  "-inf", "1e999", "-1e999", "--1", "1..5"};
  return texts;
}

/// Kadrin's seven host parameters in the order of their ids.
inline const std::vector<CTypedParameter>& typedParameters() {
  static const std::vector<CTypedParameter> parameters = {
      {"Bypass", 0, "", {{"On", "On"}, {"off", "Off"}, {" ON ", "On"}, {"1", "On"}, {"0", "Off"}}, {"Onn", "On s"}},
      {"Period",
       1,
       "s",
       {{"30.0 s", "30.0"}, {"30.0s", "30.0"}, {"30", "30.0"}, {"7.5 S", "7.50"}, {" 7.50 s ", "7.50"},
        {"45,5 s", "45.5"}, {"1 s", "1.00"}, {"90.0 s", "90.0"}, {"500 s", "90.0"}, {"0.2", "1.00"}},
       {"30 ms", "30 Hz", "30 s s", "30 k", "s", "30 s x"}},
      {"Duratn",
       2,
       "s",
       {{"0.50 s", "0.50"}, {"0.5s", "0.50"}, {"1.2", "1.20"}, {" 0.25 s ", "0.25"}, {"1.50 s", "1.50"}},
       {"0.5 %", "0.5 dB", "500 ms"}},
      {"Freq",
       3,
       "Hz",
       {{"2.00k Hz", "2.00k"}, {"2.00kHz", "2.00k"}, {"2.00k", "2.00k"}, {"2k", "2.00k"}, {"2000", "2.00k"},
        {"2000 Hz", "2.00k"}, {"1 kHz", "1.00k"}, {"1.5K", "1.50k"}, {"1,25 khz", "1.25k"}, {"440 hz", "440"},
        {"440 Hz", "440"}, {"60.0 Hz", "60.0"}, {"0.5 k", "500"}, {"99.9", "99.9"}, {"1e3", "1.00k"},
        {"30k", "2.00k"}},
       {"1000 dB", "1000 s", "1 kHzz", "1kk", "1 k k", "k", "kHz", "Hz", "1 MHz", "1 kHz Hz", "nan Hz", "1e308 k"}},
      {"Gain",
       4,
       "dB",
       {{"-12.0 dB", "-12.0"}, {"-12.0dB", "-12.0"}, {"-12", "-12.0"}, {"-6 db", "-6.0"}, {"-36.0 dB", "-36.0"},
        {"0.0 dB", "0.0"}, {"+0 dB", "0.0"}, {"-50 dB", "-36.0"}, {"-7,5 DB", "-7.5"}},
       {"-12 Hz", "-12 dB dB", "-inf dB", "- 12 dB", "-12 %"}},
      {"Variatn",
       5,
       "%",
       {{"25.0 %", "25.0"}, {"25%", "25.0"}, {"12.5", "12.5"}, {"0 %", "0.0"}, {"50.0 %", "50.0"}},
       {"25 s", "25 %%", "%", "25 pc"}},
      {"Signal",
       6,
       "",
       {{"Beep", "Beep"}, {"Noise", "Noise"}, {"Mute", "Mute"}, {"noise", "Noise"}, {"MUTE", "Mute"},
        {" Mute ", "Mute"}, {"1", "Noise"}, {"2", "Mute"}},
       {"Beepx", "Noise 1", "Bee p", "Mute %"}},
  };
  return parameters;
}

/// The read-out with the unit after it, as the CLAP form shows it.
inline std::string withUnit(const std::string& text, const char* unit) {
  return *unit ? text + " " + unit : text;
}

}  // namespace qen::test
