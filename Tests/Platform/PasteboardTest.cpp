/*
 * Drives CPasteboard through its item and flavour calls and through its system-side hook. Items
 * are numbered from 1 in the order their first flavour arrives. A flavour of a type the item
 * already has replaces the old bytes in its old place. A registered CPasteboardSystemSide is told
 * after each write and asked before synchronize, while its own replaceFromSystem counts as no
 * write.
 */
#include "Platform/Pasteboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qen {
namespace {

// Ids 7 and 3 become indices 1 and 2 by arrival. The second UTF-8 put on item 7 keeps first place
// but now carries "de". Indices 0 and 3 are out of range and give false.
TEST(Pasteboard, KeepsItemsInOrderAndReplacesAFlavourOfTheSameType) {
  CPasteboard board;
  EXPECT_EQ(board.getItemCount(), 0);
  board.putItemFlavor(7, kPasteboardTypeUTF8Text, "ab", 2);
  board.putItemFlavor(3, "public.png", "x", 1);
  board.putItemFlavor(7, kPasteboardTypePlainText, "c", 1);
  board.putItemFlavor(7, kPasteboardTypeUTF8Text, "de", 2);
  ASSERT_EQ(board.getItemCount(), 2);

  std::vector<CPasteboardFlavor> flavors;
  ASSERT_TRUE(board.copyItemFlavors(1, flavors));
  ASSERT_EQ(flavors.size(), 2u);
  EXPECT_EQ(flavors[0].type, kPasteboardTypeUTF8Text);
  EXPECT_EQ(std::string(flavors[0].data.begin(), flavors[0].data.end()), "de");
  EXPECT_EQ(flavors[1].type, kPasteboardTypePlainText);
  ASSERT_TRUE(board.copyItemFlavors(2, flavors));
  EXPECT_EQ(flavors[0].type, "public.png");
  EXPECT_FALSE(board.copyItemFlavors(0, flavors));
  EXPECT_FALSE(board.copyItemFlavors(3, flavors));

  board.clear();
  EXPECT_EQ(board.getItemCount(), 0);
}

TEST(Pasteboard, TextTypesConformToPlainText) {
  EXPECT_TRUE(pasteboardTypeConformsTo(kPasteboardTypeUTF8Text, kPasteboardTypePlainText));
  EXPECT_TRUE(pasteboardTypeConformsTo(kPasteboardTypeUTF16Text, kPasteboardTypePlainText));
  EXPECT_TRUE(pasteboardTypeConformsTo(kPasteboardTypePlainText, kPasteboardTypePlainText));
  EXPECT_FALSE(pasteboardTypeConformsTo(kPasteboardTypeUTF8Text, kPasteboardTypeUTF16Text));
  EXPECT_FALSE(pasteboardTypeConformsTo("public.png", kPasteboardTypePlainText));
}

TEST(Pasteboard, GeneralIsOneBoard) { EXPECT_EQ(&CPasteboard::general(), &CPasteboard::general()); }

/// A system side that records what it is told and, asked before a read, stores its own text.
class CRecordingSide final : public CPasteboardSystemSide {
 public:
  // Keeps the board so the test can check the notice names the board that was written.
  void pasteboardWritten(CPasteboard& board) override { ++writes, lastBoard = &board; }
  void pasteboardWillRead(CPasteboard& board) override {
    ++reads;
    board.replaceFromSystem(kPasteboardTypeUTF8Text, "desktop", 7);
  }
  int writes = 0;
  int reads = 0;
  CPasteboard* lastBoard = nullptr;
};

TEST(Pasteboard, TheSystemSideIsToldOfWritesAndAskedBeforeReadsButNotOfItsOwnReplacement) {
  CPasteboard board;
  CRecordingSide side;
  // setSystemSide returns the side it replaces, and a fresh board has none.
  EXPECT_EQ(board.setSystemSide(&side), nullptr);
  board.clear();
  board.putItemFlavor(1, kPasteboardTypeUTF8Text, "ab", 2);
  // Both clear and putItemFlavor count as writes, so there are two.
  EXPECT_EQ(side.writes, 2);
  EXPECT_EQ(side.lastBoard, &board);
  // Plain reads ask nobody; synchronize does, and the side's replacement is no write.
  EXPECT_EQ(board.getItemCount(), 1);
  EXPECT_EQ(side.reads, 0);
  board.synchronize();
  EXPECT_EQ(side.reads, 1);
  EXPECT_EQ(side.writes, 2);
  std::vector<CPasteboardFlavor> flavors;
  ASSERT_TRUE(board.copyItemFlavors(1, flavors));
  ASSERT_EQ(flavors.size(), 1u);
  EXPECT_EQ(std::string(flavors[0].data.begin(), flavors[0].data.end()), "desktop");
  // A null type and data with length zero leave the board with no items.
  board.replaceFromSystem(nullptr, nullptr, 0);
  EXPECT_EQ(board.getItemCount(), 0);

  // Once the side is detached, synchronize and clear reach nobody, so the counts stay at 1 and 2.
  EXPECT_EQ(board.setSystemSide(nullptr), &side);
  board.synchronize();
  board.clear();
  EXPECT_EQ(side.reads, 1);
  EXPECT_EQ(side.writes, 2);
}

}  // namespace
}  // namespace qen
