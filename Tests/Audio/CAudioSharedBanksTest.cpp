// The factory banks shared by the instances of a module: read once, kept while the module is
// loaded, and a bank that could not be read asked for again.
#include "Audio/CAudioSharedBanks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Core/CompressedDataBlock.h"
#include "PresetTestSupport.h"

namespace qen::test {
namespace {

/// A bank file of the seven factory presets at path.
void writeBankFile(const std::string& path) {
  CAudioPresetBank bank;
  factoryBank(bank);
  const Bytes bytes = compressed(exported(bank), CompressedDataTag::Bank);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
}

/// A path no earlier test of this process used: the banks read stay shared while the process
/// lives, so a repeated run must not meet the bank of the run before.
std::string bankPath(const char* name) {
  static int made = 0;
  return ::testing::TempDir() + "kadrin-shared-bank-" + std::to_string(::getpid()) + "-" + std::to_string(++made) +
         "-" + name + ".cbf";
}

TEST(CAudioSharedBanks, ABankIsReadOnceAndKeptAfterItsLastHolderLetGo) {
  const std::string path = bankPath("kept");
  writeBankFile(path);
  std::shared_ptr<const CAudioPresetBank> first;
  ASSERT_FALSE(CAudioSharedBanks::acquire(CString(path.c_str()), CString("Factory ROM"), first));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getItemCount(), 7);
  EXPECT_EQ(narrow(first->getName()), "Factory ROM");
  const CAudioPresetBank* const loaded = first.get();
  first.reset();
  std::remove(path.c_str());

  std::shared_ptr<const CAudioPresetBank> again;
  ASSERT_FALSE(CAudioSharedBanks::acquire(CString(path.c_str()), CString("Factory ROM"), again))
      << "the bank is not read a second time";
  EXPECT_EQ(again.get(), loaded);
}

TEST(CAudioSharedBanks, ABankThatCannotBeReadIsAskedForAgain) {
  const std::string path = bankPath("late");
  std::shared_ptr<const CAudioPresetBank> bank;
  EXPECT_TRUE(isError(CAudioSharedBanks::acquire(CString(path.c_str()), CString("Factory ROM"), bank)));
  EXPECT_FALSE(bank);
  writeBankFile(path);
  ASSERT_FALSE(CAudioSharedBanks::acquire(CString(path.c_str()), CString("Factory ROM"), bank));
  ASSERT_TRUE(bank);
  EXPECT_EQ(bank->getItemCount(), 7);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qen::test
