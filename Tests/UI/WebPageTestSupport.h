#pragma once
// A stand-in for the desktop's web-page opener: a script "xdg-open" put first on PATH for the
// life of the object, which writes down every start with the arguments it got.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qen::test {

class CStandInBrowser {
 public:
  CStandInBrowser() {
    char name[] = "/tmp/kadrin-url-opener-XXXXXX";
    EXPECT_TRUE(mkdtemp(name));
    folder = name;
    received = folder + "/received";
    // One line per start: the number of arguments, a colon, then the first argument.
    const std::string script = folder + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$1\" >> '" << received << "'\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    setenv("PATH", (folder + ":" + savedPath).c_str(), 1);
  }
  ~CStandInBrowser() {
    setenv("PATH", savedPath.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  CStandInBrowser(const CStandInBrowser&) = delete;
  CStandInBrowser& operator=(const CStandInBrowser&) = delete;

  /// The lines written once the stand-in has been started count times (the starts run on
  /// their own, so they are waited for, at most half a minute), sorted.
  std::vector<std::string> startsSeen(std::size_t count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) {
      lines = linesNow();
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  /// The lines written so far, in order.
  std::vector<std::string> linesNow() const {
    std::vector<std::string> lines;
    std::ifstream file(received);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  /// Forgets the starts seen so far.
  void forget() const { std::filesystem::remove(received); }
  /// True when the stand-in was never started (since the last forget).
  bool neverStarted() const { return !std::filesystem::exists(received); }

 private:
  std::string folder;
  std::string received;
  std::string savedPath;
};

}  // namespace qen::test
