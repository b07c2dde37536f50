// The command-line host kadrin-host run as a program on the built forms: the render of the
// README's main command reads back as asked, each form is found however the user names it, and
// what it cannot do ends it with a message and a failure status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Core/StreamTestSupport.h"
#include "LedStreamRun.h"
#include "Other/CWaveFile.h"
#include "ToolOutput.h"

namespace qen::test {
namespace {

const std::string Bundle = KADRIN_BUNDLE;
const std::string Forms[] = {KADRIN_BUNDLE, KADRIN_LV2_BUNDLE, KADRIN_CLAP_FILE};

CToolRun runTool(const std::string& arguments) { return runCommand(std::string("'") + KADRIN_HOST_TOOL + "' " + arguments); }

std::string scratch(const char* name) { return std::string(KADRIN_TEST_HOME) + "/" + name; }

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(KadrinHostTool, TheMainCommandsRenderReadsBackAsAsked) {
  const std::string file = scratch("readme-render.wav");
  std::remove(file.c_str());
  const CToolRun run = runCommand(std::string("'") + KADRIN_RENDER_SCRIPT + "' '" + KADRIN_BUILD_DIR + "' '" + file + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("into " + file), std::string::npos) << "it says where it wrote: " << run.output;

  CWaveFile wave;
  ASSERT_EQ(messageOf(wave.loadFile(file.c_str())), "<success>");
  EXPECT_EQ(wave.sampleRate, 44100.0);
  EXPECT_EQ(wave.channelCount, 2);
  EXPECT_EQ(wave.sampleCount, 5 * 44100);
  EXPECT_FALSE(wave.isFloat);
  EXPECT_EQ(wave.bitsPerSample, 24);
  EXPECT_EQ(messageOf(wave.closeInFile()), "<success>");
}

TEST(KadrinHostTool, EndsWithAMessageAndAFailureStatusForWhatItCannotDo) {
  const std::string input = scratch("not-a-wave.txt");
  if (FILE* text = std::fopen(input.c_str(), "w")) {
    std::fputs("plain text\n", text);
    std::fclose(text);
  }
  const std::string output = "-o '" + scratch("unwritten.wav") + "'";
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"'" + scratch("Missing.vst3") + "' -l", "'" + scratch("Missing.vst3") + "' does not exist."},
      {"'" + Bundle + "' -c 'No Such Effect' -l", "has no class 'No Such Effect'"},
      {"'" + Bundle + "' -p 'Loudness:0.5' " + output, "has no parameter 'Loudness'"},
      {"'" + Bundle + "' -a 'Warp@100:1' " + output, "has no parameter 'Warp'"},
      {"'" + Bundle + "' -t 'Gain:loud' " + output, "cannot read 'loud' as a value of 'Gain'"},
      {"'" + Bundle + "' -i '" + scratch("missing.wav") + "' " + output, "Unable to read the wave file"},
      {"'" + Bundle + "' -i '" + input + "' " + output, "Unable to read the wave file"},
      {"'" + Bundle + "' -b 0 " + output, "block size"},
      {"'" + Bundle + "'", "Nothing to do"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CToolRun run = runTool(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("kadrin-host: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_EQ(runTool("--help").status, 0);
  EXPECT_EQ(runTool("").status, 1);
}

// Text beyond a parameter's range is clamped by the plug-in; the tool says so on standard error,
// with the value taken, and goes on. Text at the ends, or in a unit the plug-in shows
// otherwise, is no clamping.
TEST(KadrinHostTool, TellsWhenThePlugInClampedATextValue) {
  struct Case {
    const char* text;
    const char* notice;  // null: none
  };
  const Case cases[] = {
      {"Period:500", "'500' is beyond the range of 'Period'; the plug-in took 90.0 s."},
      {"Period:0.2", "'0.2' is beyond the range of 'Period'; the plug-in took 1.00 s."},
      {"Gain:-50", "'-50' is beyond the range of 'Gain'; the plug-in took -36.0 dB."},
      {"Freq:1e9", "'1e9' is beyond the range of 'Freq'; the plug-in took 2.00k Hz."},
      {"Period:90", nullptr},
      {"Period:7.5", nullptr},
      {"Freq:2000", nullptr},
      {"Gain:0", nullptr},
      {"Signal:Mute", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CToolRun run = runTool("'" + Bundle + "' -l -t '" + c.text + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    if (c.notice)
      EXPECT_NE(run.output.find(std::string("kadrin-host: ") + c.notice + "\n"), std::string::npos) << run.output;
    else
      EXPECT_EQ(run.output.find("beyond the range"), std::string::npos) << run.output;
  }
}

// --text reads values as the plug-in shows them in every form, the LV2 form (which has no text
// entry of its own) included: each way of typing the same values saves the state plain numbers
// give. Any other text ends the run with a message before anything is saved.
TEST(KadrinHostTool, EveryFormReadsTextsTypedAsTheyAreShown) {
  const std::string plain = "Bypass:On;Period:7.5;Duratn:1.2;Freq:1000;Gain:-6;Variatn:12.5;Signal:1";
  const char* const typed[] = {
      "Bypass:ON;Period:7.50 s;Duratn:1.20 s;Freq:1.00k Hz;Gain:-6.0 dB;Variatn:12.5 %;Signal:Noise",
      "Bypass:on;Period:7.5s;Duratn:1.2s;Freq:1.00kHz;Gain:-6dB;Variatn:12.5%;Signal:noise",
      "Bypass:On;Period:7.5 S;Duratn:1,2 s;Freq:1 kHz;Gain:-6,0 db;Variatn:12,5%;Signal:NOISE",
      "Bypass:On;Period:7.5;Duratn:1.2;Freq:1k;Gain:-6;Variatn:12.5;Signal:1",
      "Bypass:On;Period:7.5;Duratn:1.2;Freq:1000 Hz;Gain:-6;Variatn:12.5;Signal:1",
  };
  const char* const refused[] = {"Freq:loud",   "Freq:1 kHzz", "Freq:1000 dB", "Freq:2.00k s", "Gain:-inf dB",
                                 "Gain:nan",    "Gain:-12 Hz", "Variatn:25 s", "Period:30 ms", "Signal:Beepx"};
  const std::string reference = scratch("typed-reference.bin"), saved = scratch("typed.bin");
  for (const std::string& form : Forms) {
    SCOPED_TRACE(form);
    std::remove(reference.c_str());
    const CToolRun first = runTool("'" + form + "' -t '" + plain + "' -S '" + reference + "'");
    ASSERT_EQ(first.status, 0) << first.output;
    // A run that sets texts and saves the state into saved, with no saved state left before it.
    const auto saveWith = [&](const char* texts) {
      std::remove(saved.c_str());
      return runTool("'" + form + "' -t '" + texts + "' -S '" + saved + "'");
    };
    for (const char* texts : typed) {
      SCOPED_TRACE(texts);
      const CToolRun run = saveWith(texts);
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run.output.find("beyond the range"), std::string::npos) << run.output;
      EXPECT_TRUE(contentOf(saved) == contentOf(reference)) << "the typed values differ from the plain ones";
    }
    for (const char* text : refused) {
      SCOPED_TRACE(text);
      const CToolRun run = saveWith(text);
      EXPECT_EQ(run.status, 1) << run.output;
      EXPECT_NE(run.output.find("kadrin-host: "), std::string::npos) << run.output;
      EXPECT_FALSE(std::ifstream(saved).good()) << "nothing saved";
    }
  }
}

// Each form writes through its standard output into a pipe, and into a socket (a service's
// log, an ssh channel), what it writes into a file: the state, and the wave with the sizes the
// render announced in its header. What it says goes to standard error.
TEST(KadrinHostTool, EveryFormWritesThroughStandardOutputIntoAPipeOrASocket) {
  const std::string file = scratch("piping-file"), piped = scratch("piping-piped"), said = scratch("piping-said");
  const std::string render = " -d 0.3 -w float -t 'Gain:-6' ";
  for (const std::string& form : Forms) {
    for (const char* option : {"-o", "-S"}) {
      SCOPED_TRACE(form + " " + option);
      std::remove(file.c_str());
      const CToolRun reference = runTool("'" + form + "'" + render + option + " '" + file + "'");
      ASSERT_EQ(reference.status, 0) << reference.output;
      const std::string expected = contentOf(file);
      // A plug-in's wave may vary from run to run; its header may not.
      const std::size_t compared = option == std::string("-o") ? 44 : expected.size();

      const CToolRun run = runCommand("'" + std::string(KADRIN_HOST_TOOL) + "' '" + form + "'" + render + option +
                                      " /dev/stdout 2>'" + said + "' | cat >'" + piped + "'");
      ASSERT_EQ(run.status, 0) << run.output;
      EXPECT_NE(contentOf(said).find(" /dev/stdout\n"), std::string::npos) << contentOf(said);
      const std::string got = contentOf(piped);
      ASSERT_EQ(got.size(), expected.size()) << contentOf(said);
      EXPECT_EQ(got.substr(0, compared), expected.substr(0, compared));

      const CLedRun socket = runLed({KADRIN_HOST_TOOL, form, "-d", "0.3", "-w", "float", "-t", "Gain:-6", option, "/dev/stdout"},
                                    1, CLedStream::Socket, "", said);
      ASSERT_EQ(socket.status, 0) << socket.said;
      EXPECT_NE(socket.said.find(" /dev/stdout\n"), std::string::npos) << socket.said;
      ASSERT_EQ(socket.data.size(), expected.size()) << socket.said;
      EXPECT_EQ(socket.data.substr(0, compared), expected.substr(0, compared));
    }
  }
}

// Each form opens descriptors of its own when it is loaded, each with the lowest free number: a
// closed standard output or /dev/fd/N named as the wave's or the state's file would lead into
// one of them. It is refused before the form is loaded, with a message that says what is
// closed. With standard error closed the message goes nowhere; the failure status still tells.
TEST(KadrinHostTool, EveryFormRefusesADescriptorThatWasClosedWhenItStarted) {
  struct Case {
    const char* closes;  // the shell's redirections that close descriptors for the host
    const char* path;
    const char* message;  // what the host says on its standard error, as typed after "kadrin-host: "
  };
  const Case cases[] = {
      {">&-", "/dev/stdout", "Unable to use '/dev/stdout': standard output is closed."},
      {">&-", "/dev/fd/1", "Unable to use '/dev/fd/1': standard output is closed."},
      {"3>&-", "/dev/fd/3", "Unable to use '/dev/fd/3': descriptor 3 is not open."},
      {"7>&-", "/proc/self/fd/7", "Unable to use '/proc/self/fd/7': descriptor 7 is not open."},
      {"2>&-", "/dev/stderr", nullptr},
  };
  for (const std::string& form : Forms) {
    for (const char* option : {"-o", "-S"}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(form + " " + option + " " + c.path + " " + c.closes);
        const CToolRun run = runCommand("( exec " + std::string(c.closes) + "; '" + KADRIN_HOST_TOOL + "' '" + form +
                                        "' -d 0.2 " + option + " " + c.path + " )");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, c.message ? "kadrin-host: " + std::string(c.message) + "\n" : std::string()) << run.output;
      }
    }
  }
}

// A user in the folder that holds a form names it bare, with "./" or by its absolute path, each
// also with the slash a shell's completion leaves after a folder (typed after the CLAP file
// too); each loads that file or folder.
TEST(KadrinHostTool, ListsEachFormNamedBareWithDotSlashOrAbsolute) {
  struct Form {
    std::string path;
    std::string listed;  // what the list of that form begins with
  };
  const Form forms[] = {{KADRIN_BUNDLE, "Module "}, {KADRIN_LV2_BUNDLE, "LV2 plug-in <"}, {KADRIN_CLAP_FILE, "CLAP plug-in <"}};
  for (const Form& form : forms) {
    const std::size_t slash = form.path.rfind('/');
    const std::string folder = form.path.substr(0, slash), name = form.path.substr(slash + 1);
    for (const std::string& named : {name, "./" + name, form.path, name + "/", form.path + "//"}) {
      SCOPED_TRACE(named);
      const CToolRun run = runCommand("cd '" + folder + "' && '" + KADRIN_HOST_TOOL + "' '" + named + "' -l");
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run.output.rfind(form.listed, 0), 0u) << run.output;
    }
  }
}

// A name that names nothing says so whatever form its extension suggests, and something that is
// there but no plug-in names the forms the tool loads; a list and a render say the same, and
// nothing is written.
TEST(KadrinHostTool, SaysWhetherANamedPlugInIsMissingOrOfNoForm) {
  const std::string folder = scratch("named-plug-ins");
  ::mkdir(folder.c_str(), 0755);
  ::mkdir((folder + "/Plain").c_str(), 0755);
  if (FILE* text = std::fopen((folder + "/plain.txt").c_str(), "w")) std::fclose(text);
  const std::string output = folder + "/unwritten.wav";
  const std::string noForm = "' is not a VST3 bundle folder, an LV2 bundle folder or a CLAP file.";
  struct Case {
    std::string named;
    std::string message;
  };
  const Case cases[] = {
      {"Nope.lv2", "'Nope.lv2' does not exist."},
      {"Nope.clap", "'Nope.clap' does not exist."},
      {"Nope.vst3", "'Nope.vst3' does not exist."},
      {"Nope", "'Nope' does not exist."},
      {"", "'' does not exist."},
      {"Plain", "'Plain" + noForm},
      {"plain.txt", "'plain.txt" + noForm},
      {"plain.txt/", "'plain.txt/" + noForm},
      {"Nope.clap/", "'Nope.clap/' does not exist."},
  };
  for (const Case& c : cases) {
    for (const std::string& asked : {std::string("-l"), "-o '" + output + "'"}) {
      SCOPED_TRACE("'" + c.named + "' " + asked);
      std::remove(output.c_str());
      const CToolRun run = runCommand("cd '" + folder + "' && '" + KADRIN_HOST_TOOL + "' '" + c.named + "' " + asked);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.output, "kadrin-host: " + c.message + "\n");
      EXPECT_FALSE(std::ifstream(output).good()) << "nothing rendered";
    }
  }
}

// A bare name is a file in the working folder, never one of that name on the library path,
// which the dynamic linker would search: with none in the working folder, the decoy on the
// library path is not loaded and the message names the file as typed.
TEST(KadrinHostTool, NeverLoadsABareNameFromTheLibraryPath) {
  const std::string decoy = KADRIN_DECOY_CLAP_FILE;
  const std::string decoyFolder = decoy.substr(0, decoy.rfind('/'));
  const std::string empty = scratch("no-clap-file-here"), marker = scratch("decoy-loaded");
  ::mkdir(empty.c_str(), 0755);
  const auto runIn = [&](const std::string& named) {
    std::remove(marker.c_str());
    return runCommand("cd '" + empty + "' && LD_LIBRARY_PATH='" + decoyFolder + "' KADRIN_DECOY_MARKER='" + marker +
                      "' '" + KADRIN_HOST_TOOL + "' '" + named + "' -l");
  };
  // The decoy named by its path is loaded and says so: its absence below means something.
  const CToolRun named = runIn(decoy);
  EXPECT_EQ(named.status, 1) << named.output;
  EXPECT_NE(named.output.find("has no CLAP entry that starts"), std::string::npos) << named.output;
  EXPECT_TRUE(std::ifstream(marker).good()) << "the decoy marks its loading";

  const CToolRun bare = runIn("Kadrin.clap");
  EXPECT_EQ(bare.status, 1) << bare.output;
  EXPECT_EQ(bare.output, "kadrin-host: 'Kadrin.clap' does not exist.\n");
  EXPECT_FALSE(std::ifstream(marker).good()) << "the decoy on the library path was loaded";
}

}  // namespace
}  // namespace qen::test
