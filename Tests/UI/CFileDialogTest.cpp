// The file-dialog manager as start-up finds and starts it.
#include "UI/CFileDialog.h"

#include <gtest/gtest.h>

#include "Core/CString.h"

namespace qen {
namespace {

TEST(CFileDialog, StartsWithAnyTitleAndSucceeds) {
  for (const char* title : {"Quenvar Kadrin VST3 ", ""}) EXPECT_FALSE(FileDialog.init(title)) << title;
  CFileDialog another;
  EXPECT_FALSE(another.init("Quenvar Kadrin VST3 "));
}

}  // namespace
}  // namespace qen
