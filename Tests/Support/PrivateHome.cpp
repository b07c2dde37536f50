// Linked into every test binary: before any test runs, HOME and XDG_CONFIG_HOME point at a
// folder of the build, so no test can touch the real user's settings, however it is started.
// Each process gets a folder of its own (CTest runs one process per test, side by side), so
// settings, shared banks and user files one test writes are never seen or wiped by another;
// the folder goes when the process ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct CPrivateHome {
  std::string Home;

  CPrivateHome() {
    const std::string parent = KADRIN_TEST_HOME;
    std::error_code ignored;  // test processes start side by side and race to make it
    std::filesystem::create_directories(parent, ignored);
    std::string name = parent + "/home-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) std::abort();  // no private home: run no test at all
    Home = name;
    const std::string config = Home + "/.config";
    std::filesystem::create_directories(config, ignored);
    setenv("HOME", Home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  ~CPrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(Home, ignored);
  }
};

const CPrivateHome PrivateHome;

}  // namespace
