/*
 * Checks userConfigFolder with XDG_CONFIG_HOME and HOME set per case, while ScopedEnvironment
 * restores both. An absolute XDG_CONFIG_HOME wins, and an unset, empty or relative one falls back
 * to HOME plus ".config". Each result ends in a single slash, and with neither variable set it is
 * empty.
 */
#include "Platform/UserConfigFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qen {
namespace {

// Sets the two variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  // Both values are saved before anything is set, so the destructor can restore them exactly,
  // including unsetting a variable that was absent.
  ScopedEnvironment(const char* config, const char* home) {
    save("XDG_CONFIG_HOME", oldConfig, hadConfig);
    save("HOME", oldHome, hadHome);
    set("XDG_CONFIG_HOME", config);
    set("HOME", home);
  }
  ~ScopedEnvironment() {
    set("XDG_CONFIG_HOME", hadConfig ? oldConfig.c_str() : nullptr);
    set("HOME", hadHome ? oldHome.c_str() : nullptr);
  }

 private:
  static void save(const char* name, std::string& value, bool& had) {
    const char* v = std::getenv(name);
    had = v != nullptr;
    if (v) value = v;
  }
  static void set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::string oldConfig, oldHome;
  bool hadConfig = false, hadHome = false;
};

TEST(UserConfigFolder, FollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* config;
    const char* home;
    const char* expected;
  };
  // A trailing slash is not doubled: "/cfg/" and "/home/u/" still give one slash.
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/"},
      {"/cfg/", "/home/u", "/cfg/"},
      {nullptr, "/home/u", "/home/u/.config/"},
      {"", "/home/u/", "/home/u/.config/"},
      {"relative", "/home/u", "/home/u/.config/"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    ScopedEnvironment env(c.config, c.home);
    EXPECT_EQ(userConfigFolder(), c.expected) << (c.config ? c.config : "(unset)");
  }
}

}  // namespace
}  // namespace qen
