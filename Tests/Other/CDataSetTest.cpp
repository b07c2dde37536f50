// The data-set base: identifiers, loading and storing through names, files and buffers, and
// the version rule, on every kind of set.
#include <gtest/gtest.h>

#include "../Core/ScratchFiles.h"
#include "Core/CDataSet.h"
#include "Core/CSystem.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

// Each kind of set reports its own fixed 32-bit identifier.
TEST(DataSet, IdentifiersSpellTheirCodes) {
  EXPECT_EQ(CBrushSet().getDataSetId(), 0x68737262);
  EXPECT_EQ(CImageSet().getDataSetId(), 0x73676D69);
  EXPECT_EQ(CFont().getDataSetId(), 0x746E6F66);
  EXPECT_EQ(CPalette().getDataSetId(), 0x65746C70);
}

TEST(DataSet, EveryKindStoresAndLoadsThroughAPathAndABuffer) {
  testfiles::ScratchFolder folder;
  // setKinds gives each kind with make and fill; the bytes stored through a path must match
  // stored() exactly.
  for (const CSetKind& kind : setKinds()) {
    auto built = kind.make();
    kind.fill(*built);
    const Bytes expected = stored(*built);
    ASSERT_GT(expected.size(), 8u) << kind.name;

    const std::string path = folder.file("set.bin");
    CErrorCode err = built->storeSet(CString(path.c_str()));
    ASSERT_FALSE(err) << kind.name << lines(err);
    const std::string file = testfiles::readBytes(path);
    EXPECT_EQ(Bytes(file.begin(), file.end()), expected) << kind.name;

    // A set read back writes the same form again: its data came through whole. Image layers
    // read from a stream keep only their chosen variant, so those are compared after a reload.
    auto fromFile = kind.make();
    ASSERT_FALSE(err = fromFile->loadSet(CString(path.c_str()))) << kind.name << lines(err);
    auto fromBuffer = kind.make();
    ASSERT_FALSE(err = loadFromBytes(*fromBuffer, expected)) << kind.name << lines(err);
    EXPECT_EQ(stored(*fromFile), stored(*fromBuffer)) << kind.name;
    // Of all the kinds, only the palette's reload is compared with the original bytes.
    if (fromFile->getDataSetId() == CPalette::Id) {
      EXPECT_EQ(stored(*fromFile), expected);
    }
  }
}

TEST(DataSet, AnotherVersionLoadsAsAnEmptySetWithoutError) {
  for (const CSetKind& kind : setKinds()) {
    // A version word of 0 or 2 followed by two 0xEE bytes must load as a set equal to a fresh one
    // of its kind.
    for (std::uint8_t version : {0, 2}) {
      auto set = kind.make();
      const Bytes bytes = {version, 0, 0, 0, 0xEE, 0xEE};
      CErrorCode err = loadFromBytes(*set, bytes);
      ASSERT_FALSE(err) << kind.name << lines(err);
      EXPECT_EQ(stored(*set), stored(*kind.make())) << kind.name << " is empty";
    }
  }
}

TEST(DataSet, StoringToABufferReplacesItsContentOnlyOnSuccess) {
  CImageSet set;
  buildSampleImageSet(set);
  CByteBuffer buffer;
  fromBytes(Bytes{1, 2, 3}, buffer);
  ASSERT_FALSE(set.storeSet(buffer));
  EXPECT_EQ(toBytes(buffer), stored(set));

  CPalette failing;
  failing.setColor("Empty", CColor());  // a colour without table cannot be written
  fromBytes(Bytes{1, 2, 3}, buffer);
  // The store fails on the colour without a table, and the buffer keeps its three earlier bytes.
  CErrorCode err = failing.storeSet(buffer);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The colour has no shade table."), std::string::npos) << lines(err);
  EXPECT_EQ(toBytes(buffer), (Bytes{1, 2, 3}));
}

TEST(DataSet, AFailedStoreToAPathLeavesTheOldFileAndNoTemporary) {
  testfiles::ScratchFolder folder;
  const std::string path = folder.file("kept.bin");
  testfiles::writeBytes(path, "old content");
  CPalette failing;
  CColor good;
  good.assignLinear(1, 2, 3);
  failing.setColor("A", good);
  failing.setColor("B", CColor());
  CErrorCode err = failing.storeSet(CString(path.c_str()));
  ASSERT_TRUE(err);
  EXPECT_EQ(testfiles::readBytes(path), "old content");
  // Lists the files of the folder holding path; a single entry means the failed store left nothing
  // beside the old file.
  CStructArray<CSystem::CFolderElement, 32> entries;
  CStructArray<CString, 32> none;
  ASSERT_FALSE(
      CSystem::collectFiles(CString(path.substr(0, path.rfind('/') + 1).c_str()), false, false, entries, none, none));
  EXPECT_EQ(entries.getItemCount(), 1) << "only the old file";

  // A path inside a folder that does not exist also fails.
  CErrorCode missing = failing.storeSet(CString((folder.file("no-folder") + "/x.bin").c_str()));
  EXPECT_TRUE(missing);
}

TEST(DataSet, LoadingAMissingResourceFails) {
  CImageSet set;
  CErrorCode err = set.loadSet(CString("Gfx/Imagesets/not-there.is"));
  ASSERT_TRUE(err);
  // The error's text carries the source location "Sources/Core/CDataSet", which places the failure
  // in the data-set code.
  EXPECT_NE(lines(err).find("Sources/Core/CDataSet"), std::string::npos) << lines(err);
}

}  // namespace
}  // namespace qen::test
