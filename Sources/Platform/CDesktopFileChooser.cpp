#include "Platform/CDesktopFileChooser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "Platform/CDesktop.h"
#include "Platform/CMainLoop.h"
#include "Platform/ProgramPath.h"

extern char** environ;

namespace qen {

namespace {

// More than any path; a program printing more is not a chooser.
constexpr std::size_t MaxOutput = 1 << 20;

// The filter's name: the descriptions joined, without the separator the programs split at.
std::string filterName(const CFileChooser::CRequest& request) {
  std::string name;
  for (std::size_t i = 0; i < request.extensions.size(); ++i) {
    std::string description = i < request.descriptions.size() ? request.descriptions[i] : std::string();
    if (description.empty()) description = request.extensions[i];
    if (!name.empty()) name += ", ";
    name += description;
  }
  for (char& c : name)
    if (c == '|') c = ' ';
  return name;
}

// Ends a program still running, with whatever it started in its process group, and reaps it,
// so that it leaves no zombie behind.
void killAndReap(pid_t child) {
  if (kill(-child, SIGKILL) != 0) kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) == -1 && errno == EINTR) {
  }
}

// "*.a *.b" for the allowed extensions.
std::string filterPatterns(const CFileChooser::CRequest& request) {
  std::string patterns;
  for (const std::string& extension : request.extensions) {
    if (!patterns.empty()) patterns += ' ';
    patterns += "*." + extension;
  }
  return patterns;
}

}  // namespace

const std::vector<std::string>& CDesktopFileChooser::getPrograms() {
  static const std::vector<std::string> programs = {"zenity", "kdialog"};
  return programs;
}

std::vector<std::string> CDesktopFileChooser::makeCommandLine(const std::string& program, const CRequest& request) {
  std::vector<std::string> line = {program};
  const bool filtered = !request.extensions.empty();
  if (program == "kdialog") {
    if (!request.title.empty()) {
      line.push_back("--title");
      line.push_back(request.title);
    }
    if (request.attachTo != 0) {
      line.push_back("--attach");
      line.push_back(std::to_string(request.attachTo));
    }
    line.push_back(request.isSave ? "--getsavefilename" : "--getopenfilename");
    // The start folder comes before the filter; a proposed name is a start file in the folder
    // the program starts in.
    line.push_back(request.isSave && !request.proposedName.empty() ? request.proposedName : std::string("."));
    if (filtered) line.push_back(filterPatterns(request) + "|" + filterName(request));
    return line;
  }
  line.push_back("--file-selection");
  if (request.isSave) {
    line.push_back("--save");
    line.push_back("--confirm-overwrite");
  }
  if (!request.proposedName.empty()) line.push_back("--filename=" + request.proposedName);
  if (filtered) line.push_back("--file-filter=" + filterName(request) + " | " + filterPatterns(request));
  if (!request.title.empty()) line.push_back("--title=" + request.title);
  if (request.attachTo != 0) {
    line.push_back("--modal");
    line.push_back("--attach=" + std::to_string(request.attachTo));
  }
  return line;
}

CDesktopFileChooser::~CDesktopFileChooser() {
  closePipe();
  if (child > 0) {
    CDesktop::untieProgramWindow(child);
    killAndReap(child);
  }
}

void CDesktopFileChooser::choose(const CRequest& request, CDone whenDone) {
  done = std::move(whenDone);
  for (const std::string& program : getPrograms()) {
    const std::string file = findProgramOnPath(program.c_str());
    if (file.empty() || !start(file, program, request)) continue;
    loop = &CMainLoop::getMain();
    loop->watchDescriptor(pipeFd, [this] { readOutput(); });
    // Not every chooser keeps its window above the window it was started for.
    if (request.attachTo != 0) CDesktop::tieProgramWindow(request.attachTo, child, request.title);
    return;
  }
  CDone call = std::move(done);
  call(COutcome::Unavailable, std::string());
}

bool CDesktopFileChooser::start(const std::string& file, const std::string& program, const CRequest& request) {
  const std::vector<std::string> line = makeCommandLine(program, request);
  std::vector<char*> argv;
  for (const std::string& argument : line) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The program reads nothing, prints the path into the pipe and its chatter nowhere, and
  // takes none of the host's descriptors, blocked signals or ignored signals with it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A process group of its own: ending the chooser ends the helpers it may have started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t started = -1;
  const int error = posix_spawn(&started, file.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  child = started;
  pipeFd = fds[0];
  output.clear();
  return true;
}

void CDesktopFileChooser::readOutput() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipeFd, buffer, sizeof buffer);
    if (got > 0) {
      if (output.size() + std::size_t(got) > MaxOutput) return finish(true);
      output.append(buffer, std::size_t(got));
      continue;
    }
    if (got == 0) return finish(false);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    return finish(true);
  }
}

void CDesktopFileChooser::finish(bool readFailed) {
  closePipe();
  // The program has closed its output: it ends now. One that lingers is not waited for.
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(child, &status, WNOHANG)) == -1 && errno == EINTR) {
  }
  bool failed = readFailed;
  if (reaped == child) {
    failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  } else if (reaped == 0) {
    killAndReap(child);
  }
  CDesktop::untieProgramWindow(child);
  child = -1;
  std::string path = std::move(output);
  output.clear();
  if (!path.empty() && path.back() == '\n') path.pop_back();
  const bool chosen = !failed && !path.empty();
  CDone call = std::move(done);
  done = nullptr;
  if (call) call(chosen ? COutcome::Chosen : COutcome::Cancelled, chosen ? path : std::string());
}

void CDesktopFileChooser::closePipe() {
  if (pipeFd < 0) return;
  if (loop) loop->unwatchDescriptor(pipeFd);
  close(pipeFd);
  pipeFd = -1;
}

}  // namespace qen
