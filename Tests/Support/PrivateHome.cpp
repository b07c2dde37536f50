// Linked into every test binary: before any test runs, HOME and XDG_CONFIG_HOME point at a
// folder of the build, so no test can touch the real user's settings, however it is started.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct CPrivateHome {
  CPrivateHome() {
    const std::string home = KADRIN_TEST_HOME;
    const std::string config = home + "/.config";
    std::error_code ignored;  // test processes start side by side and race to make it
    std::filesystem::create_directories(config, ignored);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
};

const CPrivateHome PrivateHome;

}  // namespace
