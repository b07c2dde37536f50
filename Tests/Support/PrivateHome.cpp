// Linked into every test binary: before any test runs, HOME and XDG_CONFIG_HOME point at a
// folder of the build, so no test can touch the real user's settings, however it is started.
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

struct CPrivateHome {
  CPrivateHome() {
    const std::string home = KADRIN_TEST_HOME;
    const std::string config = home + "/.config";
    mkdir(home.c_str(), 0700);
    mkdir(config.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
};

const CPrivateHome PrivateHome;

}  // namespace
