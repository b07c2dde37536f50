#pragma once
// The clipboard's peers in the X11 tests: xclip started as a child the test reaps, and small X
// clients of our own that run in a forked child on a connection of their own (so they answer
// while the test's main thread waits for them), each with a file to report into.
// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace qen::test {

/// A file of the test's own in the temporary folder, removed with the object.
class CScratchFile {
 public:
  explicit CScratchFile(const std::string& name)
      : path(std::string(P_tmpdir) + "/kadrin-clip-" + std::to_string(getpid()) + "-" + name) {}
  ~CScratchFile() { std::remove(path.c_str()); }
  CScratchFile(const CScratchFile&) = delete;
  CScratchFile& operator=(const CScratchFile&) = delete;

  void write(const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string path;
};

/// A child process: started at once, ended (SIGTERM) and reaped with the object at the latest.
class CChild {
 public:
  /// Runs program with arguments (found on PATH), standard input from inputPath and standard
  /// output to outputPath (either empty: /dev/null); standard error is dropped.
  CChild(const std::vector<std::string>& arguments, const std::string& inputPath = {},
         const std::string& outputPath = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  /// A forked copy of this process that runs body and ends with its result (bounded by an
  /// alarm, so a stuck peer cannot outlive the test).
  explicit CChild(const std::function<int()>& body) {
    pid = fork();
    if (pid == 0) {
      alarm(30);
      _exit(body());
    }
  }
  ~CChild() { stop(); }
  CChild(const CChild&) = delete;
  CChild& operator=(const CChild&) = delete;

  bool isStarted() const noexcept { return pid > 0 || hasEnded; }
  /// True once the child ended (reaped then); never blocks.
  bool hasExited() {
    if (hasEnded) return true;
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    hasEnded = true;
    pid = -1;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  /// The exit status once ended; -1 for a child killed by a signal.
  int getExitCode() const noexcept { return exitCode; }
  /// Ends a child still running and reaps it.
  void stop() {
    if (pid <= 0 || hasExited()) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    hasEnded = true;
    pid = -1;
  }

 private:
  pid_t pid = -1;
  bool hasEnded = false;
  int exitCode = -1;
};

/// A peer's own connection to the display called name, with a window of its own (written to
/// window) that owns the selection; null when the server cannot be reached.
inline Display* peerOwning(const std::string& name, const char* selection, Window& window) {
  Display* peer = XOpenDisplay(name.c_str());
  if (!peer) return nullptr;
  window = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(peer, XInternAtom(peer, selection, False), window, CurrentTime);
  XSync(peer, False);
  return peer;
}

/// Waits on connection of a peer for an event that match accepts (other events are dropped);
/// false when the connection broke.
template <typename Match>
bool peerWaitFor(Display* peer, XEvent& event, Match match) {
  for (;;) {
    XNextEvent(peer, &event);
    if (match(event)) return true;
  }
}

/// The bytes of a 8-bit property of window (deleted with the read); empty when absent.
inline std::string peerTakeProperty(Display* peer, Window window, Atom property, Atom* typeOut = nullptr) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bytes;
  if (XGetWindowProperty(peer, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    bytes.assign(reinterpret_cast<const char*>(data), format == 8 ? count : count * sizeof(long));
  }
  if (data) XFree(data);
  if (typeOut) *typeOut = type;
  return bytes;
}

/// Answers a selection request: property None refuses it.
inline void peerAnswer(Display* peer, const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(peer, request.requestor, False, NoEventMask, &reply);
  XSync(peer, False);
}

}  // namespace qen::test
