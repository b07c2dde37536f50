#pragma once
// Running a program with its standard output or error led into what a service, an ssh channel
// or another user's shell gives it (a socket, a pipe of another user, a regular file), and
// reading back what arrives there.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qen::test {

/// What the led stream of runLed is.
enum class CLedStream {
  Socket,          ///< one end of a pair of connected local stream sockets
  OtherUsersPipe,  ///< a pipe made by this process, the program run as the user "nobody"
  RegularFile      ///< a regular file emptied for it, as a shell's ">" does
};

/// How a program run by runLed ended and what it wrote.
struct CLedRun {
  /// The exit status; -1 when it could not start or did not exit.
  int status = -1;
  /// The program was not run: another user is only to be had by a privileged process, or
  /// cannot reach what it needs.
  bool skipped = false;
  /// What arrived through the led stream, and what the program wrote to the other one.
  std::string data, said;
  /// For a regular file: whether the file written is the one the stream was led into.
  bool sameFile = true;
};

/// Exit status of the child that finds it cannot reach what the other user needs.
constexpr int LedUnreachable = 125;

/// Runs argv (argv[0] the program's path) with its descriptor stream (1 or 2) led into kind and
/// the other standard stream into the file said; file is the regular file of RegularFile. For
/// OtherUsersPipe the program runs as "nobody", when it can read every path of reached.
inline CLedRun runLed(const std::vector<std::string>& argv, int stream, CLedStream kind, const std::string& file,
                      const std::string& said, const std::vector<std::string>& reached = {}) {
  CLedRun run;
  uid_t uid = 0;
  gid_t gid = 0;
  if (kind == CLedStream::OtherUsersPipe) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0) {
      run.skipped = true;
      return run;
    }
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  int ends[2] = {-1, -1};  // read, write
  struct stat led {};
  if (kind == CLedStream::Socket) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return run;
  } else if (kind == CLedStream::OtherUsersPipe) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return run;
  } else {
    std::ofstream(file, std::ios::binary) << "old content";
    ends[1] = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (ends[1] == -1 || ::fstat(ends[1], &led) != 0) return run;
  }
  const int saidEnd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  std::vector<const char*> paths;
  for (const std::string& path : reached) paths.push_back(path.c_str());

  const pid_t child = ::fork();
  if (child == 0) {
    // Only calls a forked child of a threaded process may make.
    if (uid != 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(LedUnreachable);
      if (::access(args[0], X_OK) != 0) ::_exit(LedUnreachable);
      for (const char* path : paths)
        if (::access(path, R_OK) != 0) ::_exit(LedUnreachable);
    }
    if (::dup2(ends[1], stream) == -1 || ::dup2(saidEnd, 3 - stream) == -1) ::_exit(127);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  if (saidEnd != -1) ::close(saidEnd);
  if (ends[0] != -1) {
    char chunk[65536];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) != 0;) {
      if (n > 0)
        run.data.append(chunk, std::size_t(n));
      else if (errno != EINTR)
        break;
    }
    ::close(ends[0]);
  }
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (uid != 0 && run.status == LedUnreachable) run.skipped = true;
  const auto contentOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  run.said = contentOf(said);
  if (kind == CLedStream::RegularFile) {
    run.data = contentOf(file);
    struct stat now {};
    run.sameFile = ::stat(file.c_str(), &now) == 0 && now.st_dev == led.st_dev && now.st_ino == led.st_ino;
  }
  return run;
}

}  // namespace qen::test
