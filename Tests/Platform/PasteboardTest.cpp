#include "Platform/Pasteboard.h"

#include <gtest/gtest.h>

namespace qen {
namespace {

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

}  // namespace
}  // namespace qen
