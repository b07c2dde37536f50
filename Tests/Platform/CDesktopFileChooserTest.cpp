// The desktop's file chooser: the command lines of zenity and kdialog, the program found on
// PATH, the printed path read through the main loop, cancels and failures, and a chooser that
// goes before its program ends.
#include "Platform/CDesktopFileChooser.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CMainLoop.h"
#include "ScriptFolder.h"

namespace qen {
namespace {

using test::ScopedPath;
using test::ScriptFolder;
using Outcome = CFileChooser::COutcome;

// A stand-in chooser: writes its arguments, one a line, and its process id into the folder,
// waits for the file "go" when asked to, prints output and ends with status.
std::string standIn(const ScriptFolder& folder, const std::string& output, int status, bool waitForGo = false) {
  // The script records its own process id ($$) so a test can later check that the process is gone.
  std::string body = "#!/bin/sh\necho $$ > '" + folder.path("pid") + "'\n";
  // Each argument goes on its own line, so readLines returns one argument per element with its
  // spaces kept.
  body += "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + folder.path("args") + "'\n";
  // With waitForGo the script polls every 10 ms until the test creates the go file, which keeps
  // the program running while the test works.
  if (waitForGo) body += "while [ ! -e '" + folder.path("go") + "' ]; do /bin/sleep 0.01; done\n";
  // The output is printed without an added line end, and status becomes the exit code the chooser
  // sees.
  body += "printf '%s' '" + output + "'\nexit " + std::to_string(status) + "\n";
  return body;
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DesktopFileChooser : public ::testing::Test {
 protected:
  // Pumps the loop until the choice ended (or, failing, for a long while).
  void pumpUntilDone() {
    // At most 20000 pumps with about 1 ms of sleep each, roughly 20 seconds, before giving up.
    for (int i = 0; i < 20000 && !done; ++i) {
      loop.pump();
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  CFileChooser::CDone recorder() {
    // The callback counts its calls, so tests can check that an outcome arrives exactly once or
    // not at all.
    return [this](Outcome outcome, const std::string& path) {
      done = true;
      ++calls;
      this->outcome = outcome;
      this->path = path;
    };
  }

  CMainLoop loop;
  // Declared after loop, so it is built after the loop and destroyed before it.
  CMainLoop::CScopedMain scoped{loop};
  ScriptFolder folder{"kadrin-chooser"};
  bool done = false;
  int calls = 0;
  // Starts as Cancelled; tests check done or calls before trusting it.
  Outcome outcome = Outcome::Cancelled;
  std::string path;
};

TEST(DesktopFileChooserCommandLine, ZenityTakesTheNameAndTheFilterAsSingleArguments) {
  CFileChooser::CRequest request;
  request.isSave = true;
  request.extensions = {"cbf", "cpf"};
  request.descriptions = {"Bank", "Pre|set"};
  // The quotes pass through unescaped, because each option is a single argument and not shell
  // text.
  request.proposedName = "My \"Best\" 'take'";
  // The '|' in a description turns into a space, descriptions are joined by ", ", and the
  // extensions form one pattern list.
  EXPECT_EQ(CDesktopFileChooser::makeCommandLine("zenity", request),
            (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                      "--filename=My \"Best\" 'take'", "--file-filter=Bank, Pre set | *.cbf *.cpf"}));
  request.isSave = false;
  request.proposedName.clear();
  request.extensions.clear();
  // With no save, name or extensions, only the two base arguments remain.
  EXPECT_EQ(CDesktopFileChooser::makeCommandLine("zenity", request),
            (std::vector<std::string>{"zenity", "--file-selection"}));
}

TEST(DesktopFileChooserCommandLine, KdialogTakesAStartPlaceThenTheFilter) {
  CFileChooser::CRequest request;
  request.extensions = {"cpf"};
  // kdialog needs a start place before the filter, and "." is used when no name is proposed.
  EXPECT_EQ(CDesktopFileChooser::makeCommandLine("kdialog", request),
            (std::vector<std::string>{"kdialog", "--getopenfilename", ".", "*.cpf|cpf"}));
  request.isSave = true;
  request.proposedName = "take one";
  EXPECT_EQ(CDesktopFileChooser::makeCommandLine("kdialog", request),
            (std::vector<std::string>{"kdialog", "--getsavefilename", "take one", "*.cpf|cpf"}));
}

TEST(DesktopFileChooserCommandLine, ATitledChooserTiedToAWindowIsModalForIt) {
  CFileChooser::CRequest request;
  request.isSave = true;
  request.title = "Save Bank";
  // 0x2a00007 is 44040199 in decimal, which is the form both programs receive.
  request.attachTo = 0x2a00007;
  EXPECT_EQ(CDesktopFileChooser::makeCommandLine("zenity", request),
            (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                      "--title=Save Bank", "--modal", "--attach=44040199"}));
  // kdialog takes title and attach as separate argument pairs placed before the mode option.
  EXPECT_EQ(CDesktopFileChooser::makeCommandLine("kdialog", request),
            (std::vector<std::string>{"kdialog", "--title", "Save Bank", "--attach", "44040199", "--getsavefilename",
                                      "."}));
}

TEST_F(DesktopFileChooser, ThePrintedPathArrivesThroughTheMainLoop) {
  folder.script("zenity", standIn(folder, "/home/u/Presets/Bright Lead.cpf\n", 0, true));
  ScopedPath scopedPath(folder.folder);
  CDesktopFileChooser chooser;
  CFileChooser::CRequest request;
  request.proposedName = "a b";
  chooser.choose(request, recorder());
  EXPECT_FALSE(done) << "the choice ends later, from the main loop";
  // The loop runs on while the program waits.
  bool ran = false;
  loop.post([&] { ran = true; });
  loop.pump();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(done);
  // Creating go lets the script print its path and exit.
  std::ofstream(folder.path("go")).put('x');
  pumpUntilDone();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(outcome, Outcome::Chosen);
  // The line end the program printed is stripped from the path.
  EXPECT_EQ(path, "/home/u/Presets/Bright Lead.cpf");
  // The program's own name is not among the recorded arguments, because "$@" leaves it out.
  EXPECT_EQ(readLines(folder.path("args")), (std::vector<std::string>{"--file-selection", "--filename=a b"}));
}

TEST_F(DesktopFileChooser, KdialogServesWhenZenityIsMissing) {
  // Only kdialog exists in the folder, so it is used in place of zenity.
  folder.script("kdialog", standIn(folder, "/tmp/x.cpf\n", 0));
  ScopedPath scopedPath(folder.folder);
  CDesktopFileChooser chooser;
  chooser.choose({}, recorder());
  pumpUntilDone();
  EXPECT_EQ(outcome, Outcome::Chosen);
  EXPECT_EQ(path, "/tmp/x.cpf");
  EXPECT_EQ(readLines(folder.path("args")).front(), "--getopenfilename");
}

TEST_F(DesktopFileChooser, ACancelOrAFailureChoosesNothing) {
  struct Row {
    const char* output;
    int status;
  };
  // Cancelled: nothing printed; a failure status even with output; a bare line end.
  const Row rows[] = {{"", 1}, {"/tmp/x.cpf\n", 5}, {"\n", 0}};
  for (const Row& row : rows) {
    folder.script("zenity", standIn(folder, row.output, row.status));
    ScopedPath scopedPath(folder.folder);
    CDesktopFileChooser chooser;
    // done is reset for each row because pumpUntilDone stops on it. outcome and path keep the
    // previous row's values until the callback overwrites them.
    done = false;
    chooser.choose({}, recorder());
    pumpUntilDone();
    EXPECT_TRUE(done) << row.output;
    EXPECT_EQ(outcome, Outcome::Cancelled) << row.output << " " << row.status;
    EXPECT_EQ(path, "");
  }
}

TEST_F(DesktopFileChooser, WithoutAChooserOnThePathItIsUnavailableAtOnce) {
  ScopedPath scopedPath(folder.folder);
  CDesktopFileChooser chooser;
  chooser.choose({}, recorder());
  // The callback has already run inside choose, with no pump of the loop.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(outcome, Outcome::Unavailable);
}

TEST_F(DesktopFileChooser, AChooserDestroyedBeforeTheAnswerEndsItsProgramAndSaysNothing) {
  folder.script("zenity", standIn(folder, "/tmp/late.cpf\n", 0, true));
  ScopedPath scopedPath(folder.folder);
  auto chooser = std::make_unique<CDesktopFileChooser>();
  chooser->choose({}, recorder());
  // The program has started once it wrote its process id.
  for (int i = 0; i < 20000 && readLines(folder.path("args")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The script writes pid before args, so once args has content the pid file is complete.
  const std::vector<std::string> pid = readLines(folder.path("pid"));
  ASSERT_EQ(pid.size(), 1u);
  // Destroying the chooser while the script still waits for go must end the process.
  chooser.reset();
  errno = 0;
  // kill with signal 0 only probes for the process. ESRCH means none remains, so it was also
  // reaped and not left as a zombie.
  EXPECT_EQ(kill(std::atoi(pid[0].c_str()), 0), -1) << "killed and reaped";
  EXPECT_EQ(errno, ESRCH);
  // A pump after destruction must not deliver a late outcome.
  loop.pump();
  EXPECT_EQ(calls, 0);
}

TEST(FileChooserFactory, AnInstalledFactoryMakesTheChoosersUntilRemoved) {
  // made is static so the capture-less lambda can reach it.
  static int made = 0;
  const CFileChooser::CFactory none = [] {
    ++made;
    return std::unique_ptr<CFileChooser>();
  };
  // setFactory returns the factory it replaces: nullptr at first, then none.
  EXPECT_EQ(CFileChooser::setFactory(none), nullptr);
  EXPECT_FALSE(CFileChooser::create());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(CFileChooser::setFactory(nullptr), none);
  // With the factory removed, create falls back to a CDesktopFileChooser.
  EXPECT_TRUE(dynamic_cast<CDesktopFileChooser*>(CFileChooser::create().get()));
}

}  // namespace
}  // namespace qen
