#pragma once
// The command-line VST3 host kadrin-host: reads its command line with CArguments, loads a
// bundle, makes one instance of an audio effect, sets its parameters, and lists it, renders
// a wave file through it and saves its state, as the words ask.
#include <cstdio>
#include <string>
#include <vector>

#include "Core/CArguments.h"
#include "Core/CErrorCode.h"
#include "kadrin-host/CHostOwnDescriptors.h"
#include "kadrin-host/CHostRenderer.h"
#include "kadrin-host/CHostSignalGenerator.h"
#include "kadrin-host/CHostWaveSink.h"

namespace qen {

class CHostCLAPPlugin;
struct CHostToolInput;
class CHostLV2Plugin;
class CHostModule;
class CHostedPlugin;
class CHostAudioSource;

/// A parameter named on the command line with the value it is to take: a normalised number
/// ("Gain:0.25") or a text the plug-in reads ("Gain:-6 dB").
struct CHostToolValue {
  CString name;
  CString text;
  double normalised = 0.0;
};

/// An automation point named on the command line ("Gain@1.5s:0.25", "Bypass@22050:1").
struct CHostToolPoint {
  CString name;
  double time = 0.0;        ///< in samples, or in seconds when inSeconds
  bool inSeconds = false;
  double normalised = 0.0;
};

/// What a command line asks for.
struct CHostToolSettings {
  CString bundle;     ///< as typed: a relative path is taken in the working folder by the loaders
  CString className;  ///< empty: the module's first audio effect
  bool list = false;
  CString inputFile;  ///< empty: a generated input
  CHostSignalGenerator::Kind signal = CHostSignalGenerator::Kind::Sine;
  double frequency = 220.0;
  double levelDb = -12.0;
  double duration = 5.0;  ///< seconds; with an input file only when durationGiven
  bool durationGiven = false;
  double sampleRate = 44100.0;  ///< of a generated input; a file brings its own
  int channels = 2;             ///< of a generated input; a file brings its own
  CHostRenderSettings render;   ///< outputChannels follows the input's channels
  std::vector<CHostToolValue> values;  ///< normalised values, set first
  std::vector<CHostToolValue> texts;   ///< values as text, set after them
  std::vector<CHostToolPoint> automation;
  CString outputFile;
  CHostWaveSink::Format format = CHostWaveSink::Format::Int24;
  CString restoreState;  ///< a state file loaded before any value is set
  CString saveState;     ///< where the state goes after the render
};

/// The tool. Messages go to out (to errors while out is a device or pipe the tool writes data
/// into), errors to errors. One thread.
class CHostTool {
 public:
  /// The exit status of a run that failed.
  static constexpr int FailureStatus = 1;

  CHostTool(std::FILE* out, std::FILE* errors) noexcept : out(out), errors(errors) {}

  /// Runs the tool with the words after the program name: takes the process's standard
  /// descriptors (CHostOwnDescriptors), parses the words, does what they ask and returns the
  /// exit status, 0 on success (and after -h), FailureStatus after writing why.
  int run(int argc, const char* const* argv);

  /// Declares the tool's arguments in args.
  static CErrorCode declareArguments(CArguments& args);
  /// Checks the words set in args (declared by declareArguments) and converts them into
  /// settings. Fails with the first word it cannot use; after -h/--help (usage printed) and
  /// without any word it fails with an empty message.
  static CErrorCode parseArguments(CArguments& args, CHostToolSettings& settings);
  /// Reads "name:value;name:value" (blanks around the pieces ignored, empty items skipped)
  /// into values; with normalised set every value must be a number from 0 to 1.
  static CErrorCode parseValueList(const CString& text, bool normalised, std::vector<CHostToolValue>& values);
  /// Reads "name@time:value;..." into points: time a whole number of samples or seconds
  /// followed by "s", value a normalised number from 0 to 1.
  static CErrorCode parseAutomationList(const CString& text, std::vector<CHostToolPoint>& points);

  /// Does what settings ask. While a file it writes is the device or pipe of out
  /// (--output=/dev/stdout into a pipe), its messages go to errors and the data goes alone. A
  /// file named by a descriptor of the process that is not open, or a standard one that was
  /// closed when run took them, fails before any plug-in is loaded.
  CErrorCode execute(const CHostToolSettings& settings);

  /// True when text given for a parameter was clamped: the value taken (normalised, shown as
  /// taken) is an end of the range and the number given lies beyond the number shown (both
  /// read as a decimal number with an optional "k" or "M" after it).
  static bool isClampedText(const CString& given, const CString& taken, double normalised);

 private:
  /// execute with the messages going where it says.
  CErrorCode executeForm(const CHostToolSettings& settings);
  /// Whether path is written in place (a device, a pipe, a descriptor such as /dev/stdout) and
  /// leads where stream writes to, so that data written into path would mix with what is
  /// printed on stream.
  static bool isWrittenThrough(const CString& path, std::FILE* stream);
  CErrorCode prepareInstance(const CHostToolSettings& settings, CHostedPlugin& plugin);
  /// Does what settings ask with the LV2 bundle settings.bundle.
  CErrorCode executeLV2(const CHostToolSettings& settings);
  void printLV2List(const CHostLV2Plugin& plugin);
  /// Does what settings ask with the CLAP file settings.bundle.
  CErrorCode executeCLAP(const CHostToolSettings& settings);
  void printCLAPList(const CHostCLAPPlugin& plugin);
  /// What an open LV2 or CLAP instance goes through, both rendering in blocks of their own: the
  /// state, values and automation points of settings (preparePlugin), the list, the render of
  /// input and the saved state.
  template <typename Plugin>
  CErrorCode runPlugin(const CHostToolSettings& settings, CHostToolInput& input, Plugin& plugin,
                       void (CHostTool::*printList)(const Plugin&));
  template <typename Plugin>
  CErrorCode preparePlugin(const CHostToolSettings& settings, Plugin& plugin, double sampleRate,
                           std::vector<CHostAutomationPoint>& points);
  /// Writes the line that tells what a render made.
  void printRendered(const CHostWaveSink& sink, const CHostRenderSettings& render, double sampleRate,
                     unsigned latency, long long tail, const CString& file);
  CErrorCode resolveAutomation(const CHostToolSettings& settings, const CHostedPlugin& plugin, double sampleRate,
                               std::vector<CHostAutomationPoint>& points);
  void printList(const CHostModule& module, CHostedPlugin& plugin, double sampleRate);
  CErrorCode renderToFile(const CHostToolSettings& settings, CHostedPlugin& plugin, CHostAudioSource& source,
                          double sampleRate, long long length, const std::vector<CHostAutomationPoint>& points);
  /// Tells on errors when the plug-in clamped the text of value (set as parameter info).
  void noticeClampedText(const CHostedPlugin& plugin, const Steinberg::Vst::ParameterInfo& info,
                         const CHostToolValue& value);
  // The number text begins with, times 1000 for a "k" and 10^6 for an "M" after it (blanks between them too).
  static bool leadingNumber(const std::string& text, double& value);
  // The worth of the last decimal digit of the number text begins with (0 without decimals).
  static double lastDigitOf(const std::string& text);
  /// Writes the message lines of err (not its location lines) to errors.
  void report(CErrorCode err);

  std::FILE* out;
  std::FILE* errors;
  CHostOwnDescriptors descriptors;
};

}  // namespace qen
