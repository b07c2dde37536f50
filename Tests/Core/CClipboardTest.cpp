/*
 * Tests of CClipboard against the shared general pasteboard. getText reads the first text flavour
 * of the first item that has one. It decodes UTF-16, UTF-8 or plain Latin-1 into a CString, which
 * stays narrow unless a character above 0xFF needs it wide. setText replaces the whole board with
 * one UTF-8 item. The system-side hook is asked before getText reads, but not before the getStored
 * calls. The fixture clears the board before and after each test, because every test shares the
 * same general pasteboard.
 */
#include "Core/CClipboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Pasteboard.h"
#include "ScratchFiles.h"

namespace qen {
namespace {

using testfiles::fromUTF8;
using testfiles::toUTF8;

// Each unit is copied in host byte order.
std::vector<unsigned char> utf16(std::initializer_list<std::uint16_t> units) {
  std::vector<unsigned char> bytes(units.size() * 2);
  int i = 0;
  for (std::uint16_t unit : units) std::memcpy(bytes.data() + 2 * i++, &unit, 2);
  return bytes;
}

class CClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { board().clear(); }
  void TearDown() override { board().clear(); }
  static CPasteboard& board() { return CPasteboard::general(); }
  static void put(std::uint32_t item, const char* type, std::vector<unsigned char> const& data) {
    board().putItemFlavor(item, type, data.data(), data.size());
  }
  static void put(std::uint32_t item, const char* type, std::string const& data) {
    board().putItemFlavor(item, type, data.data(), data.size());
  }
  // Starts from "stale", so a test fails if getText leaves old text in place instead of emptying
  // it.
  static CString read() {
    CString text("stale");
    CClipboard::getText(text);
    return text;
  }
};

TEST_F(CClipboardTest, EmptyClipboardOrImageOnlyGivesEmptyText) {
  EXPECT_TRUE(read().isEmpty());
  put(1, "public.png", std::string("\x89PNG"));
  EXPECT_TRUE(read().isEmpty());
}

TEST_F(CClipboardTest, Utf16StaysNarrowForLatin1AndWidensForOneLargerUnit) {
  // Both units are at most 0xFF, so the string stays narrow and é is one character.
  put(1, kPasteboardTypeUTF16Text, utf16({'a', 0xE9}));
  CString text = read();
  EXPECT_FALSE(text.isWideChar());
  EXPECT_EQ(toUTF8(text), "a\xC3\xA9");

  board().clear();
  // One unit above 0xFF makes the whole string wide. The surrogate pair stays as two characters,
  // so the length is 4.
  put(1, kPasteboardTypeUTF16Text, utf16({'a', 0x20AC, 0xD83D, 0xDE00}));
  text = read();
  EXPECT_TRUE(text.isWideChar());
  ASSERT_EQ(text.getLength(), 4);
  EXPECT_EQ(text[1], 0x20ACu);
  EXPECT_EQ(text[2], 0xD83Du) << "surrogate pairs are not combined";
}

TEST_F(CClipboardTest, Utf16IgnoresAnOddLastByte) {
  std::vector<unsigned char> bytes = utf16({'x'});
  // The lone trailing byte does not make a whole unit and is dropped.
  bytes.push_back('y');
  put(1, kPasteboardTypeUTF16Text, bytes);
  EXPECT_EQ(toUTF8(read()), "x");
}

TEST_F(CClipboardTest, Utf8EndsAtAZeroByte) {
  // Decoding stops at the zero byte, so "cd" is lost.
  put(1, kPasteboardTypeUTF8Text, std::string("ab\0cd", 5));
  EXPECT_EQ(toUTF8(read()), "ab");
}

TEST_F(CClipboardTest, PlainTextIsLatin1) {
  // Plain-text bytes map one to one onto characters, so 0xE9 stays 0xE9.
  put(1, kPasteboardTypePlainText, std::string("caf\xE9"));
  const CString text = read();
  EXPECT_FALSE(text.isWideChar());
  ASSERT_EQ(text.getLength(), 4);
  EXPECT_EQ(text[3], 0xE9u);
}

TEST_F(CClipboardTest, FirstTextFlavourOfFirstTextItemWins) {
  // Item 1 has no text flavour. Item 2's UTF-8 flavour is listed before its plain flavour, and
  // item 3 is never read.
  put(1, "public.png", std::string("img"));
  put(2, kPasteboardTypeUTF8Text, std::string("\xC3\xA9"));
  put(2, kPasteboardTypePlainText, std::string("other"));
  put(3, kPasteboardTypeUTF8Text, std::string("third"));
  EXPECT_EQ(toUTF8(read()), "\xC3\xA9");
}

TEST_F(CClipboardTest, SetTextPutsOneUtf8Item) {
  put(1, kPasteboardTypePlainText, std::string("old"));
  put(2, kPasteboardTypePlainText, std::string("older"));
  // The two old items are replaced, not added to.
  CClipboard::setText(fromUTF8("\xE2\x82\xAC 1"));
  ASSERT_EQ(board().getItemCount(), 1);
  std::vector<CPasteboardFlavor> flavors;
  ASSERT_TRUE(board().copyItemFlavors(1, flavors));
  ASSERT_EQ(flavors.size(), 1u);
  EXPECT_EQ(flavors[0].type, kPasteboardTypeUTF8Text);
  EXPECT_EQ(std::string(flavors[0].data.begin(), flavors[0].data.end()), "\xE2\x82\xAC 1");
}

TEST_F(CClipboardTest, SetTextOfEmptyTextPutsAnEmptyFlavour) {
  // Empty text still makes one item, with a flavour of zero bytes.
  CClipboard::setText(CString());
  ASSERT_EQ(board().getItemCount(), 1);
  std::vector<CPasteboardFlavor> flavors;
  ASSERT_TRUE(board().copyItemFlavors(1, flavors));
  ASSERT_EQ(flavors.size(), 1u);
  EXPECT_TRUE(flavors[0].data.empty());
}

TEST_F(CClipboardTest, SetTextStopsAtAZeroCharacterAndDropsSurrogates) {
  // The lone surrogate 0xD800 is dropped, and the zero character ends what is written.
  CString text("ab");
  text += 0xD800;
  text += 'c';
  text += 0;
  text += 'd';
  CClipboard::setText(text);
  EXPECT_EQ(toUTF8(read()), "abc");
}

TEST_F(CClipboardTest, RoundTripsTextWithoutSurrogatesOrZeros) {
  // The narrow text with é must come back narrow, and the texts with the euro and the emoji must
  // come back wide.
  const char* const texts[] = {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC and \xF0\x9F\x98\x80",
                               "a much longer text that does not fit into the inline buffer of a string"};
  for (const char* utf8 : texts) {
    const CString original = fromUTF8(utf8);
    CClipboard::setText(original);
    const CString back = read();
    EXPECT_EQ(back.compare(original), 0) << utf8;
    EXPECT_EQ(back.isWideChar(), original.isWideChar()) << utf8;
  }
}

/// A desktop side whose clipboard holds Latin-1 text while another program owns it.
class CDesktopSide final : public CPasteboardSystemSide {
 public:
  // Any write through the board marks the clipboard as ours.
  void pasteboardWritten(CPasteboard&) override { isOurs = true; }
  void pasteboardWillRead(CPasteboard& board) override {
    // While another program owns the clipboard, its Latin-1 "café" replaces the board before each
    // read.
    if (!isOurs) board.replaceFromSystem(kPasteboardTypePlainText, "caf\xE9", 4);
  }
  bool isOurs = false;
};

TEST_F(CClipboardTest, GetTextAsksTheSystemSideAndGetStoredTextDoesNot) {
  CDesktopSide side;
  // setSystemSide returns the side it replaces, which is put back later in this test.
  CPasteboardSystemSide* const previous = board().setSystemSide(&side);
  put(1, kPasteboardTypeUTF8Text, std::string("ours"));
  // Reset after the put, so the side acts as if another program owns the clipboard.
  side.isOurs = false;
  CString stored;
  // getStoredText skips the side hook and sees "ours". The read on the next line goes through the
  // hook and sees the desktop's text.
  EXPECT_TRUE(CClipboard::getStoredText(stored));
  EXPECT_EQ(toUTF8(stored), "ours");
  EXPECT_EQ(toUTF8(read()), "caf\xC3\xA9");
  // setText marks the clipboard as ours, so the next read keeps our text.
  CClipboard::setText(fromUTF8("mine \xE2\x82\xAC"));
  EXPECT_TRUE(side.isOurs);
  EXPECT_EQ(toUTF8(read()), "mine \xE2\x82\xAC");
  std::vector<unsigned char> utf8;
  EXPECT_TRUE(CClipboard::getStoredUTF8(utf8));
  EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "mine \xE2\x82\xAC");
  board().setSystemSide(previous);
  // Stored bytes that are not well-formed come out as the text they decode to.
  board().clear();
  // The stray 0x80 byte is dropped and the zero byte ends the text, which leaves "ab".
  put(1, kPasteboardTypeUTF8Text, std::string("a\x80" "b\0c"));
  EXPECT_TRUE(CClipboard::getStoredUTF8(utf8));
  EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "ab");
  board().clear();
  // Stored UTF-16 comes out converted to UTF-8.
  put(1, kPasteboardTypeUTF16Text, utf16({'x', 0x20AC}));
  EXPECT_TRUE(CClipboard::getStoredUTF8(utf8));
  EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "x\xE2\x82\xAC");
  board().clear();
  // With nothing stored the call fails and also empties the vector.
  EXPECT_FALSE(CClipboard::getStoredUTF8(utf8));
  EXPECT_TRUE(utf8.empty());
}

}  // namespace
}  // namespace qen
