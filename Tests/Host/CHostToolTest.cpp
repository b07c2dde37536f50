// The command-line host's own work, run in this process on the test module: its words turned
// into settings, the lists of values and automation points, and what a run lists, renders and
// saves, with the exit status and messages of runs that fail.
#include "kadrin-host/CHostTool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FifoReader.h"
#include "FileCapture.h"
#include "HostTestSupport.h"
#include "LedStreamRun.h"
#include "Other/CWaveFile.h"
#include "ToolOutput.h"

namespace qen {
namespace {

using test::firstLine;

const std::string GainBundle = test::testBundle("HostTestGain");

using CCapture = test::CFileCapture;

// Parses words (after the program name) into settings; "" or the first line of the error.
std::string parse(const std::vector<std::string>& words, CHostToolSettings& settings) {
  // The capture takes whatever CArguments writes to its output, such as usage text, so none of it
  // reaches the test's own output; it is discarded when parse returns.
  CCapture usage;
  CArguments args("test", "v1.0.0, 2026");
  args.setOutput(usage.file());
  // The options must be declared before any word is added, so that parseArguments knows every long
  // and short form it reads; an empty first line means the declaration succeeded.
  EXPECT_EQ(firstLine(CHostTool::declareArguments(args)), "");
  for (const std::string& word : words) args.addArgument(CString(word.c_str()));
  // Only the first line of an error is returned, so each case can be compared with a single
  // sentence.
  return firstLine(CHostTool::parseArguments(args, settings));
}

// The result of one in-process run: the exit status and what the tool wrote to each of its two
// streams.
struct CRun {
  int status = -1;
  std::string out, errors;
};

// Builds argv as a process's main would get it, with "kadrin-host" as the program name in front.
// The pointers point into words, which outlive the call to run; for empty words, argc is 1.
CRun run(const std::vector<std::string>& words) {
  CCapture out, errors;
  // The tool writes into the two capture files rather than the process's own streams, so each
  // run's output and errors can be read apart.
  CHostTool tool(out.file(), errors.file());
  std::vector<const char*> argv{"kadrin-host"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  CRun result;
  result.status = tool.run(static_cast<int>(argv.size()), argv.data());
  // Both texts are read only after run returns, so they hold everything the run wrote.
  result.out = out.text();
  result.errors = errors.text();
  return result;
}

// Gives a path under KADRIN_TEST_HOME named after the running test. For example, "in.wav" in
// RendersAWaveFileWithValuesAndAutomation becomes
// ".../RendersAWaveFileWithValuesAndAutomation-in.wav", so tests never share a file. It may only
// be called while a test runs, since it reads current_test_info().
std::string scratch(const char* name) {
  return std::string(KADRIN_TEST_HOME) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
         name;
}

// scratch(name) with nothing left there by an earlier run.
std::string freshScratch(const std::string& name) {
  const std::string path = scratch(name.c_str());
  // std::filesystem::remove deletes a file, a pipe or a symbolic link itself (not what the link
  // points to), and a missing path is no error. That matters for the link and device cases, which
  // make new nodes at these paths.
  std::filesystem::remove(path);
  return path;
}

// Reads the whole file as bytes. A path that cannot be opened reads as an empty string, because
// the iterator range of a failed stream is empty.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a mono 64-bit wave file of frames.
void writeWave(const std::string& path, const std::vector<double>& frames, double rate) {
  CWaveFile wave;
  // A 64-bit float mono format: blockAlign is 1 channel times 8 bytes.
  wave.isFloat = true;
  wave.bitsPerSample = wave.realBitsPerSample = 64;
  wave.channelCount = 1;
  wave.blockAlign = 8;
  wave.sampleRate = rate;
  // The order is fixed: saveFile opens the target, writeData appends frames and finalize completes
  // the file. An ASSERT here only returns from this helper, not from the calling test.
  ASSERT_EQ(firstLine(wave.saveFile(path.c_str())), "");
  // writeData takes an array of channel pointers; with one channel, that array is the address of
  // this single pointer.
  const double* channel = frames.data();
  ASSERT_EQ(firstLine(wave.writeData(&channel, static_cast<int>(frames.size()))), "");
  ASSERT_EQ(firstLine(wave.finalize()), "");
}

// The frames of the first channel of a wave file.
std::vector<double> readWave(const std::string& path, CWaveFile& wave) {
  // loadFile fills channelCount and sampleCount, which size the buffers below; it must come first.
  EXPECT_EQ(firstLine(wave.loadFile(path.c_str())), "");
  std::vector<std::vector<double>> channels(wave.channelCount, std::vector<double>(wave.sampleCount));
  std::vector<double*> at;
  for (auto& channel : channels) at.push_back(channel.data());
  int count = 0;
  // readData is skipped for a file without frames. The count it reports is not checked, since the
  // sizes come from sampleCount.
  if (wave.sampleCount > 0) {
    EXPECT_EQ(firstLine(wave.readData(at.data(), int(wave.sampleCount), count)), "");
  }
  EXPECT_EQ(firstLine(wave.closeInFile()), "");
  // A file with no channels yields an empty vector instead of indexing channels[0].
  return channels.empty() ? std::vector<double>() : channels[0];
}

// Covers long and short forms, a value joined to its option ("-d2.5"), "--opt=value", and lists
// split at ';'. Surrounding spaces are dropped, so "; Level:1" becomes the item Level. A text is
// split at its first colon, keeping "-6 dB" whole, and an automation time ending in s is in
// seconds.
TEST(CHostTool, TurnsItsWordsIntoSettings) {
  CHostToolSettings settings;
  ASSERT_EQ(parse({"build/X.vst3", "--list", "-c", "Test Gain", "--generate=noise", "-f", "1000", "--level=-6", "-d2.5",
                   "--rate=48000", "-n", "1", "--block=64", "-s", "64", "--offline", "-p", "Gain:0.5; Level:1",
                   "--text=Gain:-6 dB", "-a", "Gain@100:0.25;Gain@1.5s:1", "-o", "out.wav", "--wave-format=float",
                   "-R", "in.state", "--save-state=out.state"},
                  settings),
            "");
  EXPECT_EQ(settings.bundle, CString("build/X.vst3"));
  EXPECT_TRUE(settings.list);
  EXPECT_EQ(settings.className, CString("Test Gain"));
  EXPECT_TRUE(settings.inputFile.isEmpty());
  EXPECT_EQ(settings.signal, CHostSignalGenerator::Kind::Noise);
  EXPECT_EQ(settings.frequency, 1000.0);
  EXPECT_EQ(settings.levelDb, -6.0);
  EXPECT_EQ(settings.duration, 2.5);
  EXPECT_TRUE(settings.durationGiven);
  EXPECT_EQ(settings.sampleRate, 48000.0);
  EXPECT_EQ(settings.channels, 1);
  EXPECT_EQ(settings.render.blockSize, 64);
  // "-s 64" turns into the 64-bit sample size, and "--offline" into the offline process mode.
  EXPECT_EQ(settings.render.sampleSize, Steinberg::Vst::kSample64);
  EXPECT_EQ(settings.render.processMode, Steinberg::Vst::kOffline);
  ASSERT_EQ(settings.values.size(), 2u);
  EXPECT_EQ(settings.values[1].name, CString("Level"));
  EXPECT_EQ(settings.values[1].normalised, 1.0);
  ASSERT_EQ(settings.texts.size(), 1u);
  EXPECT_EQ(settings.texts[0].text, CString("-6 dB"));
  ASSERT_EQ(settings.automation.size(), 2u);
  EXPECT_EQ(settings.automation[0].time, 100.0);
  EXPECT_FALSE(settings.automation[0].inSeconds);
  EXPECT_EQ(settings.automation[1].time, 1.5);
  EXPECT_TRUE(settings.automation[1].inSeconds);
  EXPECT_EQ(settings.automation[1].normalised, 1.0);
  EXPECT_EQ(settings.outputFile, CString("out.wav"));
  EXPECT_EQ(settings.format, CHostWaveSink::Format::Float32);
  EXPECT_EQ(settings.restoreState, CString("in.state"));
  EXPECT_EQ(settings.saveState, CString("out.state"));

  // The same settings object is parsed again. The expectations show that every option not given
  // falls back to its default (no list, no duration, blocks of 512, 32-bit samples, 24-bit integer
  // wave) instead of keeping the earlier value.
  ASSERT_EQ(parse({"X.vst3", "-i", "in.wav"}, settings), "");
  EXPECT_EQ(settings.inputFile, CString("in.wav"));
  EXPECT_FALSE(settings.list);
  EXPECT_FALSE(settings.durationGiven);
  EXPECT_EQ(settings.render.blockSize, 512);
  EXPECT_EQ(settings.render.sampleSize, Steinberg::Vst::kSample32);
  EXPECT_EQ(settings.format, CHostWaveSink::Format::Int24);
}

// Each case must fail with exactly this first line; the last word is streamed into the failure
// message to tell the cases apart.
TEST(CHostTool, RefusesWordsItCannotUse) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // The "-f 30000" case fails against the default sample rate: the listing shows 44100 Hz, whose
  // half, 22050, is below 30000. The negative time "-5" is refused like a word that is no number.
  const Case cases[] = {
      {{"X.vst3", "-b", "0"}, "The block size (1 to 1048576) '0' is not allowed."},
      {{"X.vst3", "-s", "48"}, "The sample size (32 or 64) '48' is not allowed."},
      {{"X.vst3", "-n", "0"}, "The channel count (1 to 256) '0' is not allowed."},
      {{"X.vst3", "-d", "0"}, "The duration (above 0 s and at most a day) '0' is not allowed."},
      {{"X.vst3", "-r", "0"}, "The sample rate (1 Hz to 1 MHz) '0' is not allowed."},
      {{"X.vst3", "-f", "30000"}, "The frequency (above 0 and below half the sample rate) '30000' is not allowed."},
      {{"X.vst3", "-L", "3"}, "The level (0 dB or below) '3' is not allowed."},
      {{"X.vst3", "-g", "square"}, "Unknown signal 'square': sine, noise or silence."},
      {{"X.vst3", "-w", "12"}, "Unknown wave format '12': 16, 24, 32, float or double."},
      {{"X.vst3", "-i", "a.wav", "-g", "sine"}, "Give either an input file or a generated input."},
      {{"X.vst3", "-p", "Gain"}, "The item 'Gain' is not of the form name:value."},
      {{"X.vst3", "-p", "Gain:2"}, "The value '2' of 'Gain' is not a number from 0 to 1."},
      {{"X.vst3", "-t", ":5"}, "The item ':5' is not of the form name:value."},
      {{"X.vst3", "-a", "Gain:0.5"}, "The item 'Gain:0.5' is not of the form name@time:value."},
      {{"X.vst3", "-a", "Gain@soon:0.5"},
       "The time 'soon' of 'Gain@soon:0.5' is neither a number of samples nor of seconds followed by s."},
      {{"X.vst3", "-a", "Gain@-5:0.5"},
       "The time '-5' of 'Gain@-5:0.5' is neither a number of samples nor of seconds followed by s."},
      {{"X.vst3", "-a", "Gain@1s:x"}, "The value 'x' of 'Gain@1s:x' is not a number from 0 to 1."},
      {{"X.vst3", "Y.vst3"}, "Too many arguments specified in the command line at position 2."},
      {{"X.vst3", "--volume=3"}, "Invalid argument name in \"--volume=3\" specified at command line position 2."},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh settings, so no earlier case can influence it.
    CHostToolSettings settings;
    EXPECT_EQ(parse(c.words, settings), c.error) << c.words.back();
  }
}

// "-p Gain:0.5" must show in the listing as the current value 0.500000 next to its default of
// 1.000000. Each expected piece may appear anywhere in the output, and nothing may go to errors.
TEST(CHostTool, ListsTheModuleAndTheInstance) {
  const CRun result = run({GainBundle, "--list", "-p", "Gain:0.5"});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  for (const char* line : {"  class 0 \"Test Gain\" (Audio Module Class; Fx) by Kadrin Tests",
                           "Instance of \"Test Gain\"\n", "  audio input bus 0 \"Audio In\": 2 channels (main)",
                           "  event input bus 0 \"Event In\": 1 channel (main)",
                           "  0 \"Gain\" = 0.500000 \"0.5000\" [x] (default 1.000000 \"1.0000\", 0 steps, automatable)",
                           "  1 \"Level\" = ", "read-only)", "Latency 0 samples, tail 0 samples at 44100 Hz"})
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
}

TEST(CHostTool, RendersAWaveFileWithValuesAndAutomation) {
  const std::string in = scratch("in.wav"), out = scratch("out.wav");
  std::vector<double> frames;
  // A sawtooth of 50 steps, from -0.25 up to 49/64 - 0.25. Every sample is a multiple of 1/64, so
  // multiplying by 0.5, 0.25 or 1 is exact in double, and EXPECT_EQ can compare without tolerance.
  for (int i = 0; i < 300; ++i) frames.push_back((i % 50) / 64.0 - 0.25);
  // At 8000 Hz, the seconds-based point 0.025 s falls on frame 200.
  writeWave(in, frames, 8000.0);
  // Blocks of 7 put both points inside blocks rather than on their edges: 100 = 14*7+2 and 200 =
  // 28*7+4. The lower-case "gain" still finds the parameter, and "-w double" keeps the output
  // exact for the comparison below.
  const CRun result = run({GainBundle, "-i", in, "-o", out, "-w", "double", "-s", "64", "-b", "7", "-p", "Gain:0.5",
                           "-a", "gain@100:0.25;Gain@0.025s:1"});
  ASSERT_EQ(result.status, 0) << result.errors;
  // 300 frames at 8000 Hz last 0.0375 s, which the message prints with three decimals as 0.037.
  EXPECT_NE(result.out.find("Rendered 300 frames (0.037 s, 1 channel at 8000 Hz, 64-bit samples in blocks of 7, "
                            "latency 0, tail 0) into " + out),
            std::string::npos)
      << result.out;
  CWaveFile wave;
  const std::vector<double> rendered = readWave(out, wave);
  EXPECT_EQ(wave.sampleRate, 8000.0);
  EXPECT_TRUE(wave.isFloat);
  // With latency 0 and tail 0, the render adds no frames beyond the input.
  ASSERT_EQ(rendered.size(), frames.size());
  for (int i = 0; i < 300; ++i) {
    const double gain = i < 100 ? 0.5 : i < 200 ? 0.25 : 1.0;  // 0.025 s at 8000 Hz is frame 200
    EXPECT_EQ(rendered[i], frames[i] * gain) << i;
  }

  // A duration longer than the file adds silence; a generated input gets the rate asked for.
  ASSERT_EQ(run({GainBundle, "-i", in, "-o", out, "-d", "0.05"}).status, 0);
  // 0.05 s at 8000 Hz is 400 frames: the 300 of the file followed by 100 of silence.
  EXPECT_EQ(readWave(out, wave).size(), 400u);
  // Without -i the input is generated. 0.01 s at 22050 Hz is 220.5 frames, and the file holds 221,
  // so a part frame counts as a whole one.
  ASSERT_EQ(run({GainBundle, "-o", out, "-d", "0.01", "-r", "22050", "-n", "1", "-w", "16"}).status, 0);
  EXPECT_EQ(readWave(out, wave).size(), 221u);
  EXPECT_EQ(wave.sampleRate, 22050.0);
  EXPECT_EQ(wave.bitsPerSample, 16);
}

TEST(CHostTool, SavesAndRestoresTheInstancesState) {
  // "-S" saves the state after the render, so it holds the 0.125 that "-p" set. The second,
  // separate run restores it with "-R" and lists the value.
  const std::string state = scratch("gain.state"), out = scratch("out.wav");
  // The processor takes the value in the render, and its state keeps it.
  CRun result = run({GainBundle, "-p", "Gain:0.125", "-o", out, "-d", "0.001", "-S", state});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.out.find("Saved the state into " + state), std::string::npos) << result.out;
  result = run({GainBundle, "-R", state, "-l"});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.out.find("  0 \"Gain\" = 0.125000"), std::string::npos) << result.out;

  // A state file that does not exist makes the run fail with a message carrying the "kadrin-host:
  // " prefix.
  result = run({GainBundle, "-R", scratch("missing.state"), "-l"});
  EXPECT_EQ(result.status, CHostTool::FailureStatus);
  EXPECT_NE(result.errors.find("kadrin-host: Unable to load the state from"), std::string::npos) << result.errors;
}

// A render whose wave (0.3 s of two float channels: more than a pipe holds) and state are the
// same bytes in every run.
const std::vector<std::string> FixedRender = {GainBundle, "-d", "0.3", "-w", "float", "-p", "Gain:0.5"};

// A target that is no regular file (a named pipe, a link to one, a device) is written into and
// stays what it was; a regular file is replaced whole (a second name of the old file keeps the
// old content), a missing one made. The wave and the state are the same bytes wherever they go.
TEST(CHostTool, WritesIntoATargetThatIsNoRegularFileAndReplacesAFile) {
  // The reference run writes into fresh regular files; their bytes are what every target must
  // receive. 13230 frames of 2 channels at 4 bytes give 105840 bytes of samples, hence the size
  // check.
  std::vector<std::string> words = FixedRender;
  const std::string referenceWave = freshScratch("reference.wav"), referenceState = freshScratch("reference.state");
  words.insert(words.end(), {"-o", referenceWave, "-S", referenceState});
  ASSERT_EQ(run(words).status, 0);
  const std::string wave = contentOf(referenceWave), state = contentOf(referenceState);
  ASSERT_GT(wave.size(), 100000u);
  ASSERT_FALSE(state.empty());

  enum class Kind { Missing, Regular, Pipe, LinkToPipe, Device };
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {{"missing", Kind::Missing},
               {"regular", Kind::Regular},
               {"pipe", Kind::Pipe},
               {"link-to-pipe", Kind::LinkToPipe},
               {"device", Kind::Device}};
  // Every case makes its targets afresh, so nothing an earlier case or run left behind is seen.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string waveTarget = freshScratch(std::string(c.name) + ".wav");
    const std::string stateTarget = freshScratch(std::string(c.name) + ".state");
    std::unique_ptr<test::CFifoReader> wavePipe, statePipe;
    // Each target is created holding "old" and given a second hard link ending in -kept. Had the
    // tool written into the existing file, the kept name would show the new bytes; "old" there
    // proves the file was replaced.
    if (c.kind == Kind::Regular) {
      for (const std::string& target : {waveTarget, stateTarget}) {
        std::ofstream(target) << "old";
        const std::string kept = target + "-kept";
        // Any earlier -kept name is removed first, because ::link fails when the new name already
        // exists.
        std::filesystem::remove(kept);
        ASSERT_EQ(::link(target.c_str(), kept.c_str()), 0);
      }
    } else if (c.kind == Kind::Pipe) {
      // The readers are set up before the run. Readiness is checked below, and finish() returns
      // the bytes each one collected.
      wavePipe = std::make_unique<test::CFifoReader>(waveTarget);
      statePipe = std::make_unique<test::CFifoReader>(stateTarget);
    } else if (c.kind == Kind::LinkToPipe) {
      const std::string waveFifo = freshScratch(std::string(c.name) + "-fifo.wav");
      const std::string stateFifo = freshScratch(std::string(c.name) + "-fifo.state");
      wavePipe = std::make_unique<test::CFifoReader>(waveFifo);
      statePipe = std::make_unique<test::CFifoReader>(stateFifo);
      // Each link holds only the pipe's file name, so it resolves inside the same scratch
      // directory as the link itself.
      std::filesystem::create_symlink(std::filesystem::path(waveFifo).filename(), waveTarget);
      std::filesystem::create_symlink(std::filesystem::path(stateFifo).filename(), stateTarget);
    } else if (c.kind == Kind::Device) {
      // What /dev/null is, made where it harms nothing, should it be replaced.
      if (!test::makeDeviceNode(waveTarget, 1, 3) || !test::makeDeviceNode(stateTarget, 1, 3)) {
        std::printf("No device node can be made here; the device case is left out.\n");
        // If no device node can be made here, the device case is left out instead of failing.
        continue;
      }
    }
    if (wavePipe) {
      ASSERT_TRUE(wavePipe->isReady() && statePipe->isReady());
    }
    // The node identity is recorded before the run; replacing the target would give it a different
    // value.
    const unsigned long long waveNode = test::nodeOf(waveTarget), stateNode = test::nodeOf(stateTarget);

    words = FixedRender;
    words.insert(words.end(), {"-o", waveTarget, "-S", stateTarget});
    const CRun result = run(words);
    ASSERT_EQ(result.status, 0) << result.errors;
    // 0.3 s at 44100 Hz is 13230 frames. The default 2 channels, 44100 Hz and blocks of 512 apply,
    // and "-w float" writes 32-bit samples. The render line must come before the state line, each
    // ending with a newline.
    EXPECT_NE(result.out.find("Rendered 13230 frames (0.300 s, 2 channels at 44100 Hz, 32-bit samples in blocks of 512, "
                              "latency 0, tail 0) into " + waveTarget + "\nSaved the state into " + stateTarget + "\n"),
              std::string::npos)
        << result.out;

    // A missing or regular target ends up as a new regular file, so only its bytes are compared;
    // the node checks below do not apply.
    if (c.kind == Kind::Missing || c.kind == Kind::Regular) {
      EXPECT_EQ(contentOf(waveTarget), wave);
      EXPECT_EQ(contentOf(stateTarget), state);
      if (c.kind == Kind::Regular) {
        EXPECT_EQ(contentOf(waveTarget + "-kept"), "old") << "replaced, not written over";
        EXPECT_EQ(contentOf(stateTarget + "-kept"), "old");
      }
      continue;
    }
    if (wavePipe) {
      // Through a pipe, the whole wave must arrive, not only what fits in the pipe at once.
      EXPECT_EQ(wavePipe->finish(), wave);
      EXPECT_EQ(statePipe->finish(), state);
    }
    // A pipe, a link to a pipe or a device must stay the same node, and a link must still be a
    // link.
    EXPECT_EQ(test::nodeOf(waveTarget), waveNode) << "the target stays what it was";
    EXPECT_EQ(test::nodeOf(stateTarget), stateNode);
    if (c.kind == Kind::LinkToPipe) {
      EXPECT_TRUE(std::filesystem::is_symlink(waveTarget));
    }
  }
}

// The command line as a shell runs it, the host's standard error in errors and its status in
// status: "{ kadrin-host words 2>errors; echo $? >status; }" followed by after.
std::string shellLine(const std::vector<std::string>& words, const std::string& errors, const std::string& status,
                      const std::string& after) {
  // Every word is wrapped in single quotes. For example, words {"-d","0.3"} give "{ '<tool>' '-d'
  // '0.3' 2>'errors'; echo $? >'status'; }" followed by after. The braces make $? the host's own
  // status even when after pipes its output into another command.
  std::string line = std::string("{ '") + KADRIN_HOST_TOOL + "'";
  for (const std::string& word : words) line += " '" + word + "'";
  return line + " 2>'" + errors + "'; echo $? >'" + status + "'; }" + after;
}

// Through its standard output into a pipe, the host writes the wave, or the state, alone: the
// same bytes as into a file. What it says, the list included, goes to standard error.
TEST(CHostTool, ThroughStandardOutputIntoAPipeTheDataGoesAlone) {
  // Both files are shared by the two passes; the shell's redirections overwrite them each time.
  const std::string errors = freshScratch("errors.txt"), status = freshScratch("status.txt");
  for (const char* option : {"-o", "-S"}) {
    SCOPED_TRACE(option);
    // reference holds the bytes written into a file, and piped holds what cat received from the
    // host's standard output.
    const std::string reference = freshScratch("reference"), piped = freshScratch("piped");
    std::vector<std::string> words = FixedRender;
    words.insert(words.end(), {option, reference});
    ASSERT_EQ(run(words).status, 0);

    words = FixedRender;
    // "--list" is added so the listing has to go to standard error instead of mixing into the data
    // on standard output.
    words.insert(words.end(), {"--list", option, "/dev/stdout"});
    const test::CToolRun shell = test::runCommand(shellLine(words, errors, status, " | cat >'" + piped + "'"));
    ASSERT_EQ(shell.status, 0) << shell.output;
    // The host's status comes from the status file; the errors are printed when it is not 0.
    EXPECT_EQ(contentOf(status), "0\n") << contentOf(errors);
    EXPECT_EQ(contentOf(piped), contentOf(reference));
    const std::string said = contentOf(errors);
    EXPECT_NE(said.find("Instance of \"Test Gain\"\n"), std::string::npos) << said;
    // For -o the message ends "into /dev/stdout", for -S it ends "Saved the state into
    // /dev/stdout".
    EXPECT_NE(said.find(option == std::string("-o") ? "into /dev/stdout\n" : "Saved the state into /dev/stdout\n"),
              std::string::npos)
        << said;
  }
}

// Whatever the host's standard output or error leads to, a socket (a service's log, an ssh
// channel), a pipe of another user or a regular file, /dev/stdout, /dev/stderr and the paths
// of a descriptor are written through that descriptor: the same bytes as into a file (the
// wave with the length the render announced), and a regular file stays the file the stream
// leads into. What it says, the list included, goes to the other stream.
TEST(CHostTool, ThroughEveryKindOfStandardStreamTheDataGoesAlone) {
  const std::string reference = freshScratch("reference"), file = freshScratch("file"), said = freshScratch("said");
  const struct {
    const char* name;
    test::CLedStream kind;
  } kinds[] = {{"socket", test::CLedStream::Socket},
               {"pipe of another user", test::CLedStream::OtherUsersPipe},
               {"regular file", test::CLedStream::RegularFile}};
  const struct {
    const char* path;
    int stream;
  } paths[] = {{"/dev/stdout", 1}, {"/dev/fd/1", 1}, {"/proc/self/fd/1", 1}, {"/dev/stderr", 2}};
  for (const char* option : {"-o", "-S"}) {
    std::vector<std::string> words = FixedRender;
    words.insert(words.end(), {option, reference});
    // The expected bytes come from the same render written into a regular file by the same option.
    ASSERT_EQ(run(words).status, 0);
    const std::string expected = contentOf(reference);
    for (const auto& kind : kinds)
      for (const auto& path : paths) {
        SCOPED_TRACE(std::string(option) + " " + path.path + " into a " + kind.name);
        // Here the tool runs as a separate process, so argv starts with its path.
        std::vector<std::string> argv{KADRIN_HOST_TOOL};
        argv.insert(argv.end(), FixedRender.begin(), FixedRender.end());
        argv.insert(argv.end(), {"--list", option, path.path});
        const test::CLedRun led = test::runLed(argv, path.stream, kind.kind, file, said, {GainBundle});
        if (led.skipped) {
          std::printf("No other user can run the host here; the case of %s is left out.\n", kind.name);
          // A skipped run leaves out the remaining paths of this kind only; the next kind is still
          // tried.
          break;
        }
        EXPECT_EQ(led.status, 0) << led.said;
        // The sizes are compared first and the bytes through EXPECT_TRUE, so a mismatch does not
        // print a whole wave into the test's output.
        EXPECT_EQ(led.data.size(), expected.size());
        EXPECT_TRUE(led.data == expected) << "not the bytes of a file";
        EXPECT_TRUE(led.sameFile) << "written through, not replaced";
        EXPECT_NE(led.said.find("Instance of \"Test Gain\"\n"), std::string::npos) << led.said;
        EXPECT_NE(led.said.find(std::string(" into ") + path.path + "\n"), std::string::npos) << led.said;
      }
  }
}

// A write the target refuses ends the run with a message and a failure status: a pipe whose
// reader went away (the host is not ended by the signal that brings), a full device. The
// target stays what it was.
TEST(CHostTool, AWriteTheTargetRefusesEndsTheRunWithAMessage) {
  const std::string errors = freshScratch("errors.txt"), status = freshScratch("status.txt");
  const std::string pipe = freshScratch("pipe.wav");
  {
    // The reader takes exactly 10 bytes, as finish() confirms below. Once it has gone, the host's
    // next write meets a pipe with no reader and fails with EPIPE.
    test::CFifoReader fifo(pipe, 10);
    ASSERT_TRUE(fifo.isReady());
    std::vector<std::string> words = FixedRender;
    words.insert(words.end(), {"-o", pipe});
    // The result of runCommand is not used; the host's own status comes from the status file,
    // written by echo with a newline.
    test::runCommand(shellLine(words, errors, status, ""));
    EXPECT_EQ(contentOf(status), std::to_string(CHostTool::FailureStatus) + "\n");
    EXPECT_NE(contentOf(errors).find("kadrin-host: Unable to write to file '" + pipe + "' (error " + std::to_string(EPIPE) +
                                     ")."),
              std::string::npos)
        << contentOf(errors);
    EXPECT_EQ(fifo.finish().size(), 10u);
    // After the failed write, the path is still a named pipe.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  }
  const std::string full = freshScratch("full");
  // Creating the device node may need rights the test lacks, so the rest of the test is skipped
  // then.
  if (!test::makeDeviceNode(full, 1, 7)) GTEST_SKIP() << "no device node can be made here";
  const unsigned long long node = test::nodeOf(full);
  for (const char* option : {"-o", "-S"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> words = FixedRender;
    words.insert(words.end(), {option, full});
    const CRun result = run(words);
    EXPECT_EQ(result.status, CHostTool::FailureStatus);
    EXPECT_NE(result.errors.find("kadrin-host: Unable to write to file '" + full + "' (error " + std::to_string(ENOSPC) +
                                 ")."),
              std::string::npos)
        << result.errors;
    // A failed write prints no "Saved" line: for -S the save failed, and with -o no state was
    // asked for.
    EXPECT_EQ(result.out.find("Saved"), std::string::npos);
    EXPECT_EQ(test::nodeOf(full), node);
  }
}

TEST(CHostTool, SaysWhatFailedWithoutLocationLines) {
  // An unknown parameter fails the run before anything is listed. The error is exactly one line
  // with the "kadrin-host: " prefix, and standard output stays empty.
  const CRun result = run({GainBundle, "-p", "Volume:0.5", "-l"});
  EXPECT_EQ(result.status, CHostTool::FailureStatus);
  EXPECT_EQ(result.errors, "kadrin-host: The plug-in 'Test Gain' has no parameter 'Volume'.\n");
  EXPECT_EQ(result.out, "");

  // A bundle with no list, output or state to save is refused.
  const CRun nothing = run({GainBundle});
  EXPECT_EQ(nothing.status, CHostTool::FailureStatus);
  EXPECT_EQ(nothing.errors, "kadrin-host: Nothing to do: ask for --list, --output or --save-state.\n");

  // Help goes to standard output with status 0. With no words at all, the hint to ask for help
  // also goes to standard output, but the run fails.
  const CRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--automate=LIST"), std::string::npos) << help.out;
  EXPECT_EQ(help.errors, "");
  const CRun bare = run({});
  EXPECT_EQ(bare.status, CHostTool::FailureStatus);
  EXPECT_NE(bare.out.find("Please specify --help or -h"), std::string::npos);
}

}  // namespace
}  // namespace qen
