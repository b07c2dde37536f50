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

// Installed anywhere, each form's bundle is the item its hosts find, so the settings items
// looked for beside the plug-in lie in the plug-in folder of that form.
TEST(ModulePath, TheBundleOfAnLv2ModuleIsItsFolderAndACLAPFileIsItself) {
  const BundleCase cases[] = {
      {"/usr/lib/lv2/Kadrin.lv2/Kadrin.so", "/usr/lib/lv2/Kadrin.lv2"},
      {"/home/u/.lv2/Kadrin.lv2/Kadrin.so", "/home/u/.lv2/Kadrin.lv2"},
      {"/Kadrin.lv2/Kadrin.so", "/Kadrin.lv2"},
      {"/usr/lib/clap/Kadrin.clap", "/usr/lib/clap/Kadrin.clap"},
      {"/home/u/.clap/Kadrin.clap", "/home/u/.clap/Kadrin.clap"},
      {"/usr/lib/vst3/Kadrin.vst3/Contents/x86_64-linux/Kadrin.so", "/usr/lib/vst3/Kadrin.vst3"},
      {"Kadrin.lv2/Kadrin.so", ""},
      {"Kadrin.clap", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(getBundlePathOfModule(c.module), c.bundle) << c.module;
}

}  // namespace
}  // namespace qen
