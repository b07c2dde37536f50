/*
 * Test fixture whose SetUp creates a uniquely named folder under gtest's temporary folder and
 * whose TearDown deletes it through the shell. The helpers resolve plain file names against that
 * folder, so they work only after SetUp has succeeded.
 */
#pragma once
// A private temporary folder for the file tests, removed with its content afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace qen {
namespace test {

class CTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kadrin-streams-XXXXXX";
    // mkdtemp rewrites the X characters in place, so pattern then holds the real folder name; a
    // failed creation ends the test before folder is set.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The trailing slash lets pathOf append a bare file name.
    folder = pattern + "/";
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string pathOf(const std::string& name) const { return folder + name; }
  void writeFile(const std::string& name, const std::string& content) const {
    std::ofstream(pathOf(name), std::ios::binary) << content;
  }
  std::string readFile(const std::string& name) const {
    std::ifstream in(pathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string folder;
};

}  // namespace test
}  // namespace qen
