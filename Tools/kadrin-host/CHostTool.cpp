/*
 * Runs the command-line host. run declares and parses the options into CHostToolSettings, and
 * execute picks the plug-in form from the path. For VST3 it loads the module, opens an instance,
 * restores its state, sets parameters by value or by text, and resolves automation by parameter
 * name. It then lists, renders to a wave file and saves state, in that order, before unloading the
 * module. LV2 and CLAP plug-ins go through the preparePlugin and runPlugin templates, which use
 * the same member names on each plug-in class. Errors travel as CErrorCode, and report prints them
 * without their location lines.
 */
#include "kadrin-host/CHostTool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/CReplaceFileWriter.h"
#include "kadrin-host/CHostCLAPPlugin.h"
#include "kadrin-host/CHostLV2Plugin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostPath.h"
#include "kadrin-host/CHostText.h"
#include "kadrin-host/CHostWaveSource.h"
#include "kadrin-host/CHostedPlugin.h"

namespace qen {

using Steinberg::int32;
using namespace Steinberg::Vst;

namespace {

// Limits that parseArguments enforces: a day of audio, 1 MHz, 256 channels, 2^20 frames in a
// block.
constexpr double MaxDurationSeconds = 24.0 * 3600.0;
constexpr double MaxSampleRate = 1.0e6;
constexpr int MaxChannels = 256;
constexpr int MaxBlockSize = 1 << 20;

std::string utf8(const CString& text) { return CHostText::utf8(text); }

// A location line of an error record: "path( line )", perhaps followed by " // context".
bool isLocationLine(const CString& line) {
  // open must be past the start and no space may come before it, so a sentence such as "A value (
  // 3 )" is not taken for a location.
  const int open = line.find("( ");
  if (open <= 0 || line.findChar(' ') < open) return false;
  const int close = line.find(" )", open);
  if (close < 0) return false;
  bool isNumber = false;
  // The text between the brackets must read as an integer; getInt reports that through isNumber.
  line.substr(open + 2, close - open - 2).getInt(0, &isNumber);
  // Nothing may follow the closing bracket except a " // " comment.
  return isNumber && (close + 2 == line.getLength() || line.substr(close + 2, 4) == " // ");
}

// The options: one-character name, long name, type, description, starting text.
struct COptionDeclaration {
  const char* name;
  const char* longName;
  CArgType type;
  const char* description;
  const char* start;
};

// The last field of each entry is the text the option starts with, where the defaults named in the
// descriptions come from.
const COptionDeclaration Options[] = {
    {"l", "list", ArgTypeSwitch, "-l, --list: lists the module's classes and the instance's buses and parameters.", ""},
    {"c", "class", ArgTypeText, "-c, --class=NAME: the audio-effect class to make (default: the module's first).", ""},
    {"i", "input", ArgTypeOptFileName, "-i, --input=FILE: a wave file to render (instead of a generated input).", ""},
    {"g", "generate", ArgTypeText, "-g, --generate=SIGNAL: the generated input: sine, noise or silence (default sine).",
     "sine"},
    {"f", "frequency", ArgTypeDouble, "-f, --frequency=HZ: the frequency of the generated sine (default 220).", "220"},
    {"L", "level", ArgTypeDouble, "-L, --level=DB: the peak level of the generated input in dB (default -12).", "-12"},
    {"d", "duration", ArgTypeDouble,
     "-d, --duration=SECONDS: the length of the render (default 5 s for a generated input, the file's length for a "
     "file).",
     "5"},
    {"r", "rate", ArgTypeDouble, "-r, --rate=HZ: the sample rate of a generated input (default 44100).", "44100"},
    {"n", "channels", ArgTypeInt, "-n, --channels=N: the channels of a generated input (default 2).", "2"},
    {"b", "block", ArgTypeInt, "-b, --block=N: the block size handed to the plug-in (default 512).", "512"},
    {"s", "sample-size", ArgTypeInt, "-s, --sample-size=BITS: 32 or 64-bit samples (default 32).", "32"},
    {"m", "offline", ArgTypeSwitch, "-m, --offline: processes in the offline mode instead of the real-time one.", ""},
    {"p", "param", ArgTypeText,
     "-p, --param=LIST: parameters set before processing to normalised values, \"name:value;name:value\" (a name is "
     "a parameter's title or id).",
     ""},
    {"t", "text", ArgTypeText,
     "-t, --text=LIST: parameters set before processing from text the plug-in reads, \"name:text;name:text\".", ""},
    {"a", "automate", ArgTypeText,
     "-a, --automate=LIST: timed automation, \"name@time:value;...\", the time in samples or in seconds followed by "
     "s, the value normalised.",
     ""},
    {"o", "output", ArgTypeOptFileName, "-o, --output=FILE: renders the input through the instance into this wave file.",
     ""},
    {"w", "wave-format", ArgTypeText, "-w, --wave-format=FORMAT: 16, 24 or 32 (integer, dithered), float or double "
                                      "(default 24).",
     "24"},
    {"R", "restore-state", ArgTypeOptFileName, "-R, --restore-state=FILE: loads the instance's state from this file "
                                                "before any parameter is set.",
     ""},
    {"S", "save-state", ArgTypeOptFileName, "-S, --save-state=FILE: saves the instance's state to this file at the end.",
     ""},
};

// Dereferenced without a check, so only names declared in Options may be passed.
const CArguments::COptArg& option(const CArguments& args, const char* name) { return *args.getOption(name); }
// position is 0 or more only for an option on the command line, which tells a typed value from its
// start text.
bool given(const CArguments& args, const char* name) { return option(args, name).position >= 0; }

CErrorCode badValue(const char* what, const CString& text) {
  return QEN_ERR({}, getFullName(), "@qenstr_CHostTool_parseArguments_BadValue The %1 '%2' is not allowed.", what, text);
}

// Splits "name<separator>rest" at the first separator; false when there is none or a side is
// empty after trimming.
bool splitPair(const CString& item, char separator, bool last, CString& name, CString& rest) {
  // With last set the split is at the last separator, so the automation item "a@b@10:0.5" has the
  // name "a@b".
  const int at = last ? item.rfindChar(separator) : item.findChar(separator);
  if (at < 0) return false;
  name = item.substr(0, at).trim();
  rest = item.substr(at + 1, -1).trim();
  return !name.isEmpty() && !rest.isEmpty();
}

bool parseNormalised(const CString& text, double& value) {
  bool ok = false;
  value = text.getDouble(0.0, &ok);
  // Fails on text that is not a number, or on a value outside 0 to 1 inclusive; NaN fails both
  // comparisons.
  return ok && value >= 0.0 && value <= 1.0;
}

}  // namespace

// The input a command line asks for: a wave file, else the generated signal, with the rate and
// the length of the render.
struct CHostToolInput {
  // Starts as the generator, its length being duration times rate; for example, 5 s at 44100 Hz is
  // 220500 frames.
  explicit CHostToolInput(const CHostToolSettings& settings)
      : generator(settings.signal, settings.channels, settings.sampleRate, settings.frequency, settings.levelDb),
        sampleRate(settings.sampleRate),
        length(std::llround(settings.duration * settings.sampleRate)) {}
  CErrorCode open(const CHostToolSettings& settings) {
    if (settings.inputFile.isEmpty()) return {};
    if (auto err = file.open(settings.inputFile)) return err;
    source = &file;
    sampleRate = file.getSampleRate();
    // A file replaces the --rate value with its own rate, so -d is converted at the file's rate;
    // without -d the file's whole frame count is used.
    length = settings.durationGiven ? std::llround(settings.duration * sampleRate) : file.getFrameCount();
    return {};
  }

  CHostWaveSource file;
  CHostSignalGenerator generator;
  // Points into this object, so the input must stay where it was made while source is used.
  CHostAudioSource* source = &generator;
  double sampleRate;
  long long length;
};

CErrorCode CHostTool::declareArguments(CArguments& args) {
  // Kept as typed: the folder type appends a slash, which a CLAP file's name must not have and
  // messages must not show.
  if (auto err = args.addRequired("bundle", ArgTypeText, "<bundle>: the VST3 bundle folder (X.vst3), LV2 bundle folder (X.lv2) or CLAP file (X.clap) to load, a relative path taken in the working folder."))
    return QEN_ERR(std::move(err), getFullName(), "");
  // Each option is added under its one-letter name, then gets its long name as well; the first
  // failure ends the declaration.
  for (const COptionDeclaration& declared : Options) {
    if (auto err = args.addOption(declared.name, declared.type, declared.description, declared.start))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = args.addOptionName(declared.name, declared.longName)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CHostTool::parseValueList(const CString& text, bool normalised, std::vector<CHostToolValue>& values) {
  CStructArray<CString, 32> items;
  // Split on ';' and each item trimmed; empty items are skipped, so "a:1;;b:0.5;" gives two
  // values.
  text.split(items, ';', true);
  for (int i = 0; i < items.getItemCount(); ++i) {
    const CString item = items[i].trim();
    if (item.isEmpty()) continue;
    CHostToolValue value;
    // Split at the first colon, so a text value may itself contain colons.
    if (!splitPair(item, ':', false, value.name, value.text))
      return QEN_ERR({}, getFullName(), "@qenstr_CHostTool_parseValueList_Form The item '%1' is not of the form name:value.",
                     item);
    // Without normalised, the value stays as text for the plug-in to read.
    if (normalised && !parseNormalised(value.text, value.normalised))
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CHostTool_parseValueList_Normalised The value '%1' of '%2' is not a number from 0 to 1.",
                     value.text, value.name);
    // Appended, so values already in the vector stay.
    values.push_back(value);
  }
  return {};
}

CErrorCode CHostTool::parseAutomationList(const CString& text, std::vector<CHostToolPoint>& points) {
  CStructArray<CString, 32> items;
  text.split(items, ';', true);
  for (int i = 0; i < items.getItemCount(); ++i) {
    const CString item = items[i].trim();
    if (item.isEmpty()) continue;
    CHostToolPoint point;
    CString timed, time, value;
    if (!splitPair(item, '@', true, point.name, timed) || !splitPair(timed, ':', false, time, value))
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CHostTool_parseAutomationList_Form The item '%1' is not of the form name@time:value.", item);
    bool ok = false;
    // A trailing s or S means seconds only when something comes before it; a bare "s" is read as
    // samples and then fails.
    point.inSeconds = time.getLength() > 1 && (time[time.getLength() - 1] == 's' || time[time.getLength() - 1] == 'S');
    if (point.inSeconds)
      point.time = time.substr(0, time.getLength() - 1).trim().getDouble(0.0, &ok);
    else
      point.time = time.getInt(0, &ok);
    // Written so that negative, NaN and infinite times all fail.
    if (!ok || !(point.time >= 0.0) || !std::isfinite(point.time))
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CHostTool_parseAutomationList_Time The time '%1' of '%2' is neither a number of samples nor "
                     "of seconds followed by s.",
                     time, item);
    if (!parseNormalised(value, point.normalised))
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CHostTool_parseAutomationList_Value The value '%1' of '%2' is not a number from 0 to 1.",
                     value, item);
    points.push_back(point);
  }
  return {};
}

CErrorCode CHostTool::parseArguments(CArguments& args, CHostToolSettings& settings) {
  if (auto err = args.checkArgs()) return QEN_ERR(std::move(err), getFullName(), "");
  // Reset first, so nothing from an earlier parse remains.
  settings = CHostToolSettings();
  // The bundle is taken as typed, at the index the required argument was parsed to.
  settings.bundle = args.getArguments()[args.getRequired("bundle")->index];
  settings.list = option(args, "l").value.b;
  settings.className = option(args, "c").valueText.trim();
  settings.inputFile = option(args, "i").valueText;
  // -i given with an empty name is refused instead of falling back to the generated input.
  if (settings.inputFile.isEmpty() && given(args, "i")) return badValue("input file", CString());
  // given looks at the command line, not at the value, so the default sine of -g does not clash
  // with -i.
  if (given(args, "i") && given(args, "g"))
    return QEN_ERR({}, getFullName(), "@qenstr_CHostTool_parseArguments_TwoInputs Give either an input file or a generated input.");
  // Parsed even when a file is the input; the default "sine" always passes.
  if (auto err = CHostSignalGenerator::parseKind(option(args, "g").valueText, settings.signal))
    return QEN_ERR(std::move(err), getFullName(), "");
  settings.frequency = option(args, "f").value.d;
  settings.levelDb = option(args, "L").value.d;
  settings.duration = option(args, "d").value.d;
  settings.durationGiven = given(args, "d");
  settings.sampleRate = option(args, "r").value.d;
  settings.channels = option(args, "n").value.i;
  settings.render.blockSize = option(args, "b").value.i;
  const int sampleBits = option(args, "s").value.i;
  settings.render.processMode = option(args, "m").value.b ? kOffline : kRealtime;
  // The ranges are negated so that NaN values are refused too.
  if (!(settings.sampleRate >= 1.0 && settings.sampleRate <= MaxSampleRate))
    return badValue("sample rate (1 Hz to 1 MHz)", option(args, "r").valueText);
  // The sine must stay below half the rate; at 44100 Hz that is below 22050 Hz.
  if (!(settings.frequency > 0.0 && settings.frequency < settings.sampleRate / 2.0))
    return badValue("frequency (above 0 and below half the sample rate)", option(args, "f").valueText);
  if (!(settings.levelDb <= 0.0)) return badValue("level (0 dB or below)", option(args, "L").valueText);
  if (!(settings.duration > 0.0 && settings.duration <= MaxDurationSeconds))
    return badValue("duration (above 0 s and at most a day)", option(args, "d").valueText);
  if (settings.channels < 1 || settings.channels > MaxChannels)
    return badValue("channel count (1 to 256)", option(args, "n").valueText);
  if (settings.render.blockSize < 1 || settings.render.blockSize > MaxBlockSize)
    return badValue("block size (1 to 1048576)", option(args, "b").valueText);
  if (sampleBits != 32 && sampleBits != 64) return badValue("sample size (32 or 64)", option(args, "s").valueText);
  settings.render.sampleSize = sampleBits == 64 ? kSample64 : kSample32;
  if (auto err = parseValueList(option(args, "p").valueText, true, settings.values))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = parseValueList(option(args, "t").valueText, false, settings.texts))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = parseAutomationList(option(args, "a").valueText, settings.automation))
    return QEN_ERR(std::move(err), getFullName(), "");
  settings.outputFile = option(args, "o").valueText;
  if (auto err = CHostWaveSink::parseFormat(option(args, "w").valueText, settings.format))
    return QEN_ERR(std::move(err), getFullName(), "");
  settings.restoreState = option(args, "R").valueText;
  settings.saveState = option(args, "S").valueText;
  // -o, -R and -S given with an empty name are refused; options not given stay empty, and their
  // step is skipped.
  for (const char* file : {"o", "R", "S"})
    if (given(args, file) && option(args, file).valueText.isEmpty()) return badValue("file name", CString());
  return {};
}

int CHostTool::run(int argc, const char* const* argv) {
  // First of all: a plug-in, or anything else that opens a descriptor, would get the number
  // of a closed standard one.
  descriptors.takeStandard();
  CArguments args("Loads a VST3 or LV2 bundle or a CLAP file, makes one instance of an audio effect, sets its parameters, lists it, renders a "
                  "wave file through it from a wave file or a generated input with timed automation, and saves its "
                  "state.",
                  "v1.0.0, 2026");
  args.setOutput(out);
  if (auto err = declareArguments(args)) {
    report(std::move(err));
    return FailureStatus;
  }
  args.setArguments(argc, argv);
  bool helpAsked = false;
  // Looked for in the raw arguments, since a help request comes back from parsing as a silent
  // error.
  for (int i = 1; i < argc; ++i) helpAsked = helpAsked || std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help";
  CHostToolSettings settings;
  if (auto err = parseArguments(args, settings)) {
    // An error whose first line is empty means the usage text has been printed: exit 0 for help,
    // failure for anything else.
    const bool silent = err->lines.getItemCount() > 0 && err->lines[0].isEmpty();
    // The usage text was printed already: that is all a help request or a bare call gets.
    if (silent) return helpAsked ? 0 : FailureStatus;
    report(std::move(err));
    return FailureStatus;
  }
  if (auto err = execute(settings)) {
    report(std::move(err));
    return FailureStatus;
  }
  return 0;
}

// State is restored before any value, so -p and -t override it. Numeric values are set before text
// values, each list in its order.
CErrorCode CHostTool::prepareInstance(const CHostToolSettings& settings, CHostedPlugin& plugin) {
  if (!settings.restoreState.isEmpty())
    if (auto err = plugin.loadState(settings.restoreState)) return QEN_ERR(std::move(err), getFullName(), "");
  for (const std::vector<CHostToolValue>* list : {&settings.values, &settings.texts}) {
    const bool asText = list == &settings.texts;
    for (const CHostToolValue& value : *list) {
      ParameterInfo info{};
      if (auto err = plugin.findParameter(value.name, info)) return QEN_ERR(std::move(err), getFullName(), "");
      // A refusal from either setter ends the preparation with that error.
      CErrorCode err = asText ? plugin.setParameterText(info.id, value.text) : plugin.setParameter(info.id, value.normalised);
      if (err) return QEN_ERR(std::move(err), getFullName(), "");
      // Only values set from text are checked against what the plug-in took.
      if (asText) noticeClampedText(plugin, info, value);
    }
  }
  return {};
}

bool CHostTool::isClampedText(const CString& given, const CString& taken, double normalised) {
  // Only a value at either end of the range can have been clamped.
  if (normalised > 0.0 && normalised < 1.0) return false;
  double asked = 0.0, got = 0.0;
  if (!leadingNumber(utf8(given), asked) || !leadingNumber(utf8(taken), got)) return false;
  // Beyond the end that was taken, with room for the rounding of the text shown.
  const double slack = 1e-9 * std::max(1.0, std::fabs(got)) + 0.5 * lastDigitOf(utf8(taken));
  return normalised >= 1.0 ? asked > got + slack : asked < got - slack;
}

bool CHostTool::leadingNumber(const std::string& text, double& value) {
  const char* const begin = text.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  // No number or a non-finite one fails; whatever else follows the number is ignored except a k or
  // M after spaces.
  if (end == begin || !std::isfinite(value)) return false;
  // "1 kHz" as well as "1.00k Hz".
  while (*end == ' ') ++end;
  if (*end == 'k')
    value *= 1e3;
  else if (*end == 'M')
    value *= 1e6;
  return true;
}

// The size of one step in the last decimal, scaled by a k or M directly after the digits; for
// example, "1.25k" gives 0.01*1000 = 10 and "3" gives 0.
double CHostTool::lastDigitOf(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return 0.0;
  std::size_t decimals = 0;
  while (dot + 1 + decimals < text.size() && std::isdigit(static_cast<unsigned char>(text[dot + 1 + decimals]))) ++decimals;
  double digit = std::pow(10.0, -double(decimals));
  const char suffix = dot + 1 + decimals < text.size() ? text[dot + 1 + decimals] : 0;
  if (suffix == 'k') digit *= 1e3;
  if (suffix == 'M') digit *= 1e6;
  return digit;
}

void CHostTool::noticeClampedText(const CHostedPlugin& plugin, const ParameterInfo& info, const CHostToolValue& value) {
  // Reads back what the controller holds after the set, and the plug-in's text for that value.
  const double normalised = plugin.getController()->getParamNormalized(info.id);
  const CString taken = plugin.getParameterText(info.id, normalised);
  if (!isClampedText(value.text, taken, normalised)) return;
  const CString units = CHostText::fromHost(info.units);
  // Only a notice on the error stream; the run goes on with the clamped value.
  std::fprintf(errors, "kadrin-host: '%s' is beyond the range of '%s'; the plug-in took %s%s%s.\n",
               utf8(value.text).c_str(), utf8(value.name).c_str(), utf8(taken).c_str(), units.isEmpty() ? "" : " ",
               utf8(units).c_str());
  std::fflush(errors);
}

CErrorCode CHostTool::resolveAutomation(const CHostToolSettings& settings, const CHostedPlugin& plugin, double sampleRate,
                                        std::vector<CHostAutomationPoint>& points) {
  // Cleared first, so the result holds exactly the settings' points.
  points.clear();
  for (const CHostToolPoint& named : settings.automation) {
    ParameterInfo info{};
    if (auto err = plugin.findParameter(named.name, info)) return QEN_ERR(std::move(err), getFullName(), "");
    CHostAutomationPoint point;
    point.id = info.id;
    point.value = named.normalised;
    // Seconds are rounded to the nearest frame at the given rate, so 1.5 s at 44100 Hz is frame
    // 66150; sample counts are taken as they are.
    point.position = named.inSeconds ? std::llround(named.time * sampleRate) : static_cast<long long>(named.time);
    points.push_back(point);
  }
  return {};
}

void CHostTool::printList(const CHostModule& module, CHostedPlugin& plugin, double sampleRate) {
  std::fprintf(out, "Module %s\n", module.getModuleFile().c_str());
  for (int32 index = 0; index < module.getClassCount(); ++index) {
    Steinberg::PClassInfo2 info;
    // A class whose info cannot be read is skipped, and the others keep the module's index.
    if (isError(module.getClassInfo(index, info))) continue;
    // The PClassInfo2 fields are fixed-size arrays that need not end in 0; strnlen bounds each one
    // by its size.
    const auto field = [](const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); };
    std::string line = "  class " + std::to_string(index) + " \"" + field(info.name, sizeof(info.name)) + "\" (" +
                       field(info.category, sizeof(info.category));
    if (info.subCategories[0]) line += "; " + field(info.subCategories, sizeof(info.subCategories));
    line += ")";
    if (info.vendor[0]) line += " by " + field(info.vendor, sizeof(info.vendor));
    if (info.version[0]) line += ", version " + field(info.version, sizeof(info.version));
    std::fprintf(out, "%s, id %s\n", line.c_str(), CHostModule::classIdText(info.cid).c_str());
  }
  // %.*s bounds the name by its array size for the same reason.
  std::fprintf(out, "Instance of \"%.*s\"%s\n", int(sizeof(plugin.getClassInfo().name)), plugin.getClassInfo().name,
               plugin.isSingleComponent() ? " (component and controller in one)" : "");
  IComponent* const component = plugin.getComponent();
  // Audio buses, then event buses, inputs before outputs; a bus whose info fails is skipped.
  for (const MediaType type : {kAudio, kEvent})
    for (const BusDirection direction : {kInput, kOutput})
      for (int32 index = 0; index < component->getBusCount(type, direction); ++index) {
        BusInfo bus{};
        if (component->getBusInfo(type, direction, index, bus) != Steinberg::kResultOk) continue;
        std::fprintf(out, "  %s %s bus %d \"%s\": %d channel%s (%s)\n", type == kAudio ? "audio" : "event",
                     direction == kInput ? "input" : "output", index, utf8(CHostText::fromHost(bus.name)).c_str(),
                     bus.channelCount, bus.channelCount == 1 ? "" : "s", bus.busType == kMain ? "main" : "aux");
      }
  IEditController* const controller = plugin.getController();
  std::fprintf(out, "Parameters\n");
  for (int32 index = 0; index < controller->getParameterCount(); ++index) {
    ParameterInfo info{};
    if (controller->getParameterInfo(index, info) != Steinberg::kResultOk) continue;
    const ParamValue value = controller->getParamNormalized(info.id);
    std::string flags;
    if (info.flags & ParameterInfo::kCanAutomate) flags += ", automatable";
    if (info.flags & ParameterInfo::kIsBypass) flags += ", bypass";
    if (info.flags & ParameterInfo::kIsProgramChange) flags += ", program change";
    if (info.flags & ParameterInfo::kIsReadOnly) flags += ", read-only";
    // The temporary units string lives until the end of the whole fprintf call, so its c_str stays
    // valid while the call reads it.
    std::fprintf(out, "  %u \"%s\" = %.6f \"%s\" %s(default %.6f \"%s\", %d steps%s)\n", unsigned(info.id),
                 utf8(CHostText::fromHost(info.title)).c_str(), value,
                 utf8(plugin.getParameterText(info.id, value)).c_str(),
                 info.units[0] ? ("[" + utf8(CHostText::fromHost(info.units)) + "] ").c_str() : "",
                 info.defaultNormalizedValue,
                 utf8(plugin.getParameterText(info.id, info.defaultNormalizedValue)).c_str(), info.stepCount,
                 flags.c_str());
  }
  IAudioProcessor* const processor = plugin.getProcessor();
  // Latency and tail come from a 32-bit real-time setup with 512-frame blocks at the input's rate,
  // not from the render settings; a refused setup prints no line.
  ProcessSetup setup{kRealtime, kSample32, 512, sampleRate};
  if (processor->setupProcessing(setup) == Steinberg::kResultOk)
    std::fprintf(out, "Latency %u samples, tail %u samples at %.0f Hz\n", processor->getLatencySamples(),
                 processor->getTailSamples(), sampleRate);
}

CErrorCode CHostTool::renderToFile(const CHostToolSettings& settings, CHostedPlugin& plugin, CHostAudioSource& source,
                                   double sampleRate, long long length, const std::vector<CHostAutomationPoint>& points) {
  CHostRenderSettings render = settings.render;
  render.sampleRate = sampleRate;
  // The output gets the input's channel count, and the rate comes from the input.
  render.outputChannels = source.getChannelCount();
  CHostWaveSink sink;
  // The file is opened before rendering, so a bad path fails before the plug-in processes
  // anything.
  if (auto err = sink.open(settings.outputFile, render.outputChannels, sampleRate, settings.format))
    return QEN_ERR(std::move(err), getFullName(), "");
  CHostRenderer renderer;
  if (auto err = renderer.render(plugin, render, source, length, points, sink)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = sink.finish()) return QEN_ERR(std::move(err), getFullName(), "");
  // The summary is printed only after finish has succeeded.
  printRendered(sink, render, sampleRate, renderer.getLatencySamples(), renderer.getTailSamples(),
                settings.outputFile);
  return {};
}

void CHostTool::printRendered(const CHostWaveSink& sink, const CHostRenderSettings& render, double sampleRate,
                              unsigned latency, long long tail, const CString& file) {
  std::fprintf(out,
               "Rendered %lld frames (%.3f s, %d channel%s at %.0f Hz, %d-bit samples in blocks of %d, latency %u, "
               "tail %lld) into %s\n",
               sink.getFrameCount(), double(sink.getFrameCount()) / sampleRate, render.outputChannels,
               render.outputChannels == 1 ? "" : "s", sampleRate, render.sampleSize == kSample64 ? 64 : 32,
               render.blockSize, latency, tail, utf8(file).c_str());
  // The clip line appears only when the sink counted clipped samples.
  if (sink.getClipCount() > 0)
    std::fprintf(out, "%lld samples clipped, the largest at %.3f\n", sink.getClipCount(), sink.getClipPeak());
}

bool CHostTool::isWrittenThrough(const CString& path, std::FILE* stream) {
  // Only a path that CReplaceFileWriter writes into directly can be the same file as the stream.
  if (path.isEmpty() || !CReplaceFileWriter::isWrittenInto(path)) return false;
  struct stat target {}, written {};
  const int descriptor = ::fileno(stream);
  // Compared by device and inode, so two different paths to the same file still match.
  return descriptor >= 0 && ::fstat(descriptor, &written) == 0 && ::stat(utf8(path).c_str(), &target) == 0 &&
         target.st_dev == written.st_dev && target.st_ino == written.st_ino;
}

CErrorCode CHostTool::execute(const CHostToolSettings& settings) {
  std::FILE* const messages = out;
  // While out is the same file as the output or the saved state, messages go to the error stream
  // so they do not mix into the written bytes. out is restored whatever executeForm returns.
  if (isWrittenThrough(settings.outputFile, out) || isWrittenThrough(settings.saveState, out)) out = errors;
  CErrorCode err = executeForm(settings);
  out = messages;
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CHostTool::executeForm(const CHostToolSettings& settings) {
  // At least one of listing, rendering and saving state must be asked for.
  if (!settings.list && settings.outputFile.isEmpty() && settings.saveState.isEmpty())
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostTool_execute_NothingToDo Nothing to do: ask for --list, --output or --save-state.");
  // Before anything is loaded: later, the number of a closed descriptor may be a plug-in's.
  for (const CString* path : {&settings.inputFile, &settings.restoreState, &settings.outputFile, &settings.saveState})
    if (auto err = descriptors.checkNamed(*path)) return QEN_ERR(std::move(err), getFullName(), "");
  CHostPath::Form form = CHostPath::Form::VST3;
  // The bundle's form decides the path taken; VST3 goes on here.
  if (auto err = CHostPath::formOf(settings.bundle, form)) return QEN_ERR(std::move(err), getFullName(), "");
  if (form == CHostPath::Form::LV2) return executeLV2(settings);
  if (form == CHostPath::Form::CLAP) return executeCLAP(settings);
  CHostModule module;
  if (auto err = module.load(settings.bundle)) return QEN_ERR(std::move(err), getFullName(), "");
  {
    CHostedPlugin plugin;
    if (auto err = plugin.open(module, utf8(settings.className).c_str()))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = prepareInstance(settings, plugin)) return QEN_ERR(std::move(err), getFullName(), "");

    CHostToolInput input(settings);
    if (auto err = input.open(settings)) return QEN_ERR(std::move(err), getFullName(), "");
    CHostAudioSource* source = input.source;
    const double sampleRate = input.sampleRate;
    const long long length = input.length;
    std::vector<CHostAutomationPoint> points;
    // Automation needs the input's rate to turn seconds into frames, so it is resolved after the
    // input is opened.
    if (auto err = resolveAutomation(settings, plugin, sampleRate, points)) return QEN_ERR(std::move(err), getFullName(), "");

    // Listing comes before rendering, so it shows the values set from the command line.
    if (settings.list) printList(module, plugin, sampleRate);
    if (!settings.outputFile.isEmpty())
      if (auto err = renderToFile(settings, plugin, *source, sampleRate, length, points))
        return QEN_ERR(std::move(err), getFullName(), "");
    if (!settings.saveState.isEmpty()) {
      if (auto err = plugin.saveState(settings.saveState)) return QEN_ERR(std::move(err), getFullName(), "");
      std::fprintf(out, "Saved the state into %s\n", utf8(settings.saveState).c_str());
    }
  }
  // An unload error still fails the run, even after everything else has succeeded.
  if (auto err = module.unload()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

template <typename Plugin>
CErrorCode CHostTool::preparePlugin(const CHostToolSettings& settings, Plugin& plugin, double sampleRate,
                                    std::vector<CHostAutomationPoint>& points) {
  // Same order as prepareInstance: state, then numeric values, then text values, then automation.
  // Here the values are converted to the plug-in's plain values through plainOf and plainOfText.
  if (!settings.restoreState.isEmpty())
    if (auto err = plugin.loadState(settings.restoreState)) return QEN_ERR(std::move(err), getFullName(), "");
  for (const CHostToolValue& value : settings.values) {
    int control = 0;
    if (auto err = plugin.findControl(value.name, control)) return QEN_ERR(std::move(err), getFullName(), "");
    plugin.setValue(control, plugin.plainOf(control, value.normalised));
  }
  for (const CHostToolValue& value : settings.texts) {
    int control = 0;
    // plain has the type that getValue returns, so each plug-in class decides the value type.
    decltype(plugin.getValue(0)) plain = 0;
    if (auto err = plugin.findControl(value.name, control)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = plugin.plainOfText(control, value.name, value.text, plain)) return QEN_ERR(std::move(err), getFullName(), "");
    plugin.setValue(control, plain);
  }
  points.clear();
  for (const CHostToolPoint& named : settings.automation) {
    int control = 0;
    if (auto err = plugin.findControl(named.name, control)) return QEN_ERR(std::move(err), getFullName(), "");
    CHostAutomationPoint point;
    point.id = plugin.automationIdOf(control);
    // Automation values are converted to plain values too, so the points do not hold the
    // normalised number.
    point.value = plugin.plainOf(control, named.normalised);
    point.position = named.inSeconds ? std::llround(named.time * sampleRate) : static_cast<long long>(named.time);
    points.push_back(point);
  }
  return {};
}

template <typename Plugin>
CErrorCode CHostTool::runPlugin(const CHostToolSettings& settings, CHostToolInput& input, Plugin& plugin,
                                void (CHostTool::*printList)(const Plugin&)) {
  std::vector<CHostAutomationPoint> points;
  if (auto err = preparePlugin(settings, plugin, input.sampleRate, points)) return QEN_ERR(std::move(err), getFullName(), "");
  // printList is the member that lists this plug-in class. The rest follows the VST3 path, except
  // that the reported tail is 0 and the latency is the plug-in's own.
  if (settings.list) (this->*printList)(plugin);
  if (!settings.outputFile.isEmpty()) {
    CHostRenderSettings render = settings.render;
    render.sampleRate = input.sampleRate;
    // As for VST3, the output gets the input's channel count.
    render.outputChannels = input.source->getChannelCount();
    CHostWaveSink sink;
    if (auto err = sink.open(settings.outputFile, render.outputChannels, input.sampleRate, settings.format))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = plugin.render(render, *input.source, input.length, points, sink))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = sink.finish()) return QEN_ERR(std::move(err), getFullName(), "");
    printRendered(sink, render, input.sampleRate, unsigned(plugin.getLatency()), 0, settings.outputFile);
  }
  if (!settings.saveState.isEmpty()) {
    if (auto err = plugin.saveState(settings.saveState)) return QEN_ERR(std::move(err), getFullName(), "");
    std::fprintf(out, "Saved the state into %s\n", utf8(settings.saveState).c_str());
  }
  return {};
}

CErrorCode CHostTool::executeLV2(const CHostToolSettings& settings) {
  CHostToolInput input(settings);
  // The input is opened first because the LV2 open takes its sample rate along with the block
  // size.
  if (auto err = input.open(settings)) return QEN_ERR(std::move(err), getFullName(), "");
  CHostLV2Plugin plugin;
  if (auto err = plugin.open(settings.bundle, settings.className, input.sampleRate, settings.render.blockSize))
    return QEN_ERR(std::move(err), getFullName(), "");
  return runPlugin(settings, input, plugin, &CHostTool::printLV2List);
}

CErrorCode CHostTool::executeCLAP(const CHostToolSettings& settings) {
  CHostToolInput input(settings);
  // The CLAP open takes no rate, but the input is still opened first, so a bad input file fails
  // before the plug-in is loaded.
  if (auto err = input.open(settings)) return QEN_ERR(std::move(err), getFullName(), "");
  CHostCLAPPlugin plugin;
  if (auto err = plugin.open(settings.bundle, settings.className)) return QEN_ERR(std::move(err), getFullName(), "");
  return runPlugin(settings, input, plugin, &CHostTool::printCLAPList);
}

void CHostTool::printLV2List(const CHostLV2Plugin& plugin) {
  std::fprintf(out, "LV2 plug-in <%s> \"%s\"\n", plugin.getUri().c_str(), plugin.getName().c_str());
  std::fprintf(out, "Controls\n");
  for (const CHostLV2Plugin::CControl& control : plugin.getControls()) {
    std::fprintf(out, "  %u %s \"%s\" %g to %g, default %g%s%s%s%s\n", unsigned(control.index), control.symbol.c_str(),
                 control.name.c_str(), double(control.minimum), double(control.maximum), double(control.defaultValue),
                 control.unit.empty() ? "" : " ", control.unit.c_str(), control.isEnable ? ", enable switch" : "",
                 control.isLogarithmic ? ", logarithmic" : "");
    // Each scale point goes on its own indented line, value then label.
    for (const auto& point : control.scalePoints)
      std::fprintf(out, "    %g \"%s\"\n", double(point.first), point.second.c_str());
  }
  std::fprintf(out, "Presets\n");
  for (const std::string& name : plugin.getPresetNames()) std::fprintf(out, "  \"%s\"\n", name.c_str());
}

void CHostTool::printCLAPList(const CHostCLAPPlugin& plugin) {
  const clap_plugin_descriptor_t* descriptor = plugin.getPlugin()->desc;
  std::fprintf(out, "CLAP plug-in <%s> \"%s\" %s by %s\n", descriptor->id, descriptor->name, descriptor->version,
               descriptor->vendor);
  std::fprintf(out, "Parameters\n");
  for (const CHostCLAPPlugin::CControl& control : plugin.getControls())
    std::fprintf(out, "  %u \"%s\" %g to %g, default %g%s%s\n", unsigned(control.id), control.name.c_str(),
                 control.minimum, control.maximum, control.defaultValue,
                 (control.flags & CLAP_PARAM_IS_STEPPED) ? ", stepped" : "",
                 (control.flags & CLAP_PARAM_IS_BYPASS) ? ", bypass" : "");
}

void CHostTool::report(CErrorCode err) {
  if (!err) return;
  const CStructArray<CString, 32>& lines = err->lines;
  bool any = false;
  // Prints each line that is not empty and not a location line, with the tool's name in front.
  for (int i = 0; i < lines.getItemCount(); ++i) {
    if (lines[i].isEmpty() || isLocationLine(lines[i])) continue;
    std::fprintf(errors, "kadrin-host: %s\n", utf8(lines[i]).c_str());
    any = true;
  }
  // A failure whose lines were all skipped still prints "failed".
  if (!any) std::fprintf(errors, "kadrin-host: failed\n");
  std::fflush(errors);
}

}  // namespace qen
