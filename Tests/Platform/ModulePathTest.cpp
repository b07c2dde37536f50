#include "Platform/ModulePath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

namespace qen {
namespace {

TEST(ModulePath, FindsTheFileOfTheRunningModule) {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  EXPECT_EQ(getModuleFilePath(reinterpret_cast<const void*>(&getModuleFilePath)), self);
  EXPECT_EQ(getModuleFilePath(nullptr), "");
}

struct BundleCase {
  const char* module;
  const char* bundle;
};

TEST(ModulePath, TheBundleIsThreeLevelsUp) {
  const BundleCase cases[] = {
      {"/usr/lib/vst3/Kadrin.vst3/Contents/x86_64-linux/Kadrin.so", "/usr/lib/vst3/Kadrin.vst3"},
      {"/a/b/c/d.so", "/a"},
      {"/b/c/d.so", ""},
      {"d.so", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(getBundlePathOfModule(c.module), c.bundle) << c.module;
}

}  // namespace
}  // namespace qen
