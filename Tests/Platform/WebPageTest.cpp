#include "Platform/WebPage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ScriptFolder.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

int threadCount() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) count += entry.is_directory() ? 1 : 0;
  return count;
}

using test::ScriptFolder;

struct AddressCase {
  const char* url;
  bool accepted;
};

TEST(WebPage, OnlyWebAddressesAreHandedOn) {
  // "true" stands in for the desktop's opener, so nothing is really shown.
  const AddressCase cases[] = {
      {"https://example.org/a?b=c", true},
      {"http://example.org", true},
      {"HTTPS://example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-h", false},
      {"", false},
      {"https://example.org/\nrm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(openWebPage(c.url, "true"), c.accepted) << c.url;
  EXPECT_FALSE(openWebPage(nullptr, "true"));
}

TEST(WebPage, AMissingOpenerIsReported) {
  EXPECT_FALSE(openWebPage("https://example.org", "kadrin-no-such-program"));
}

TEST(WebPage, NoThreadOrChildOfOursIsLeftWhileTheOpenerRuns) {
  ScriptFolder folder;
  ASSERT_FALSE(folder.folder.empty());
  // The opener waits until the test lets it go, so it is surely still running below.
  const std::string release = folder.folder + "/release", out = folder.folder + "/out";
  const std::string opener = folder.script(
      "opener", "#!/bin/sh\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\nprintf '%s' \"$1\" > '" + out +
                    ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
  const char* url = "https://example.org/a b?c=\"d\"&e='f'";
  const int before = threadCount();
  ASSERT_TRUE(openWebPage(url, opener.c_str()));
  EXPECT_LE(threadCount(), before) << "no thread of ours waits for the opener";
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child of ours is left, running or unreaped";
  EXPECT_EQ(errno, ECHILD);

  std::ofstream(release).put('x');
  // The opener was started with the address as one argument, untouched by any shell.
  std::string received;
  for (int i = 0; i < 600 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream file(out);
  received.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  EXPECT_EQ(received, url);
}

TEST(WebPage, AnOpenerThatCannotRunIsReported) {
  ScriptFolder folder;
  ASSERT_FALSE(folder.folder.empty());
  // Executable by its mode, but neither a program nor a script: the start itself fails.
  const std::string broken = folder.script("broken", std::string("\x7f" "ELF garbage", 12));
  EXPECT_FALSE(openWebPage("https://example.org", broken.c_str()));
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace qen
