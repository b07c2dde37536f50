// The text wrapper: inline mark-up, disabled and separator paragraphs, line breaking,
// alignment, stacking, fonts and the staleness that keeps its layout current.
#include <gtest/gtest.h>

#include "CViewTestSupport.h"
#include "TextTestSupport.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

namespace qen::test {
namespace {

// The height of one line of the given font without any modifier.
constexpr double LineHeight = GivenAscent + GivenDescent;

/// A wrapper laid out with the given font (left aligned, 200 pixels wide unless a test changes it).
class TextWrapper : public CTextArtworkTest {
 protected:
  // Each test starts with the given font, left alignment and a 200-pixel wrap width; setting the
  // font must succeed.
  void SetUp() override {
    CTextArtworkTest::SetUp();
    ASSERT_FALSE(wrapper.setFontObject(given));
    wrapper.setTextAlignment(CTextWrapper::AlignLeft);
    wrapper.setWrapWidth(200);
  }
  /// The lines of paragraph index.
  CStructArray<CTextWrapper::CLine, 32>& linesOf(int index) { return wrapper.getParagraph(index)->lines; }

  // Made without an owning view; the last test gives one.
  CTextWrapper wrapper{nullptr};
};

TEST_F(TextWrapper, StaticStringsAndItemEnabled) {
  EXPECT_EQ(text(CTextWrapper::DisabledPrefix), "[N/A]");
  EXPECT_EQ(text(CTextWrapper::SeparatorLine), "[IMG=is.button#HR:Action]");
  // Only a text that starts with the whole prefix is disabled. The prefix later in the text, an
  // unclosed prefix and an empty text all leave it enabled.
  EXPECT_FALSE(CTextWrapper::getItemEnabled(CString("[N/A]Off")));
  EXPECT_TRUE(CTextWrapper::getItemEnabled(CString("On [N/A]")));
  EXPECT_TRUE(CTextWrapper::getItemEnabled(CString("[N/A")));
  EXPECT_TRUE(CTextWrapper::getItemEnabled(CString()));
}

TEST_F(TextWrapper, AnEmptyParagraphHasOneLineOfTheFontHeightPlusTheModifier) {
  wrapper.setLineHeightModifier(3);
  wrapper.addParagraph(CString());
  auto& lines = linesOf(0);
  ASSERT_EQ(lines.getItemCount(), 1);
  // The 3-pixel modifier adds to the font's line height; with no characters the width is 0.
  EXPECT_EQ(lines[0].height, LineHeight + 3);
  EXPECT_EQ(lines[0].width, 0);
  EXPECT_EQ(lines[0].characters.getItemCount(), 0);
}

TEST_F(TextWrapper, AnEmptyWrapperGetsOneEmptyParagraphUnlessAllowedNone) {
  double width = -1, height = -1;
  // Measuring an empty wrapper gives it one empty paragraph, one line high; allowing no paragraphs
  // keeps the count at zero.
  wrapper.getTextSize(width, height);
  EXPECT_EQ(wrapper.getParagraphCount(), 1);
  EXPECT_EQ(height, LineHeight);

  CTextWrapper none{nullptr};
  none.setAllowNoParagraphs(true);
  none.getTextSize(width, height);
  EXPECT_EQ(none.getParagraphCount(), 0);
}

TEST_F(TextWrapper, TagsAreReadExactlyAndOthersStayText) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"a[X]b", "a[X]b"},   {"a[B]b", "ab"},      {"a[b", "a[b"},         {"a[b]c", "a[b]c"},
      {"[I]x[/I]", "x"},    {"[C1]x[/C1]", "x"},  {"[SUP]x[/SUP]", "x"},  {"[B][B]x[/B]y", "xy"},
      {"[]x", "[]x"},       {"x]", "x]"},         {"[[B]]", "[]"},        {"[IMG=]", "[IMG=]"},
  };
  // Known tags ([B], [I], [C1], [SUP] and their ends) vanish. Unknown or lowercase names, an
  // unclosed bracket and a lone ] stay as text. In "[[B]]" only the inner tag goes, leaving "[]".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    wrapper.clearParagraphs();
    wrapper.addParagraph(CString(c.text));
    ASSERT_EQ(linesOf(0).getItemCount(), 1);
    EXPECT_EQ(shown(wrapper, linesOf(0)[0]), c.shown);
  }
}

// Texts from users and files are untrusted: long runs of brackets and words far wider than
// the line are laid out whole.
TEST_F(TextWrapper, LongBracketRunsAndUnbrokenWordsLayOutWhole) {
  wrapper.setIsWrapped(true);
  // The first 4999 brackets stay text, and the last one forms a tag with "B]". The 4999 brackets
  // plus x make 5000 characters, and x sits at index 4999 + 3 = 5002.
  wrapper.addParagraph(CString((std::string(5000, '[') + "B]x").c_str()));
  wrapper.addParagraph(CString((std::string(5000, 'w') + " end").c_str()));
  auto& brackets = linesOf(0);
  ASSERT_EQ(brackets.getItemCount(), 1);
  EXPECT_EQ(brackets[0].characters.getItemCount(), 5000);
  EXPECT_EQ(brackets[0].characters[4999].textIndex, 5002);
  auto& word = linesOf(1);
  // The 5000-letter word takes a line of its own, and "end" moves to a second line.
  ASSERT_EQ(word.getItemCount(), 2);
  EXPECT_EQ(word[0].characters.getItemCount(), 5000);
  EXPECT_EQ(shown(wrapper, word[1]), "end");
}

TEST_F(TextWrapper, StyleSwitchesChooseFontsAndColourSlots) {
  ASSERT_FALSE(wrapper.setFontObject(base));
  // The eleven letters a to k each sit under a different mix of style and colour tags.
  wrapper.addParagraph(CString("a[B]b[I]c[/B]d[/I][SUP]e[/SUP][C1]f[C2]g[/C2]h[/C1]i[B][B]j[/B]k"));
  const auto& chars = linesOf(0)[0].characters;
  ASSERT_EQ(chars.getItemCount(), 11);
  CFont* regular = base->getFont(CFontObject::StyleRegular);
  CFont* bold = base->getFont(CFontObject::StyleBold);
  CFont* super = base->getFont(CFontObject::StyleSuperscript);
  // The base font has no italic styles: they fall back to the regular font.
  const CFont* expected[] = {regular, bold, regular, regular, super, regular, regular, regular, regular, bold, regular};
  // j is bold and k regular: a single [/B] ends both [B]s before it.
  const char letters[] = "abcdefghijk";
  // [C1] and [C2] choose slots 1 and 2; [/C2] goes back to 1 and [/C1] to 0.
  const int slots[] = {0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0};
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chars[i].image, expected[i]->getImage(letters[i]));
    EXPECT_EQ(chars[i].colorSlot, slots[i]);
    EXPECT_TRUE(chars[i].isGlyph);
  }
  // Superscript rises by half the cap height above the regular offset; the regular d sits at the
  // ascent.
  EXPECT_EQ(chars[4].verticalOffset, wrapper.getAscent() - wrapper.getCapHeight() / 2);
  EXPECT_EQ(chars[3].verticalOffset, wrapper.getAscent());
}

TEST_F(TextWrapper, StylesStayOnAcrossLineBreaksAndStartOffInEachParagraph) {
  ASSERT_FALSE(wrapper.setFontObject(base));
  // [B] carries over [BR] and the newline within the paragraph, but not into the next paragraph.
  wrapper.addParagraph(CString("[B]a[BR]b\nc"));
  wrapper.addParagraph(CString("d"));
  CFont* bold = base->getFont(CFontObject::StyleBold);
  auto& lines = linesOf(0);
  ASSERT_EQ(lines.getItemCount(), 3);
  // Line starts count in the stored text: b follows "[B]a[BR]" at 8, and c follows "b\n" at 10.
  EXPECT_EQ(lines[1].startIndex, 8);
  EXPECT_EQ(lines[2].startIndex, 10);
  EXPECT_EQ(lines[1].characters[0].image, bold->getImage('b'));
  EXPECT_EQ(lines[2].characters[0].image, bold->getImage('c'));
  EXPECT_EQ(linesOf(1)[0].characters[0].image, base->getFont(CFontObject::StyleRegular)->getImage('d'));
}

TEST_F(TextWrapper, TheSeparatorLineIsARuleOfTheImageHeight) {
  wrapper.setLineHeightModifier(2);
  wrapper.setTextAlignment(CTextWrapper::AlignCenter);
  wrapper.addParagraph(CTextWrapper::SeparatorLine);
  CImage* rule = CImageSetObject::findImage(CString("is.button"), CString("HR"), false);
  ASSERT_TRUE(rule);
  const double imageHeight = rule->getFirstLayer()->getData().boxHeight;
  auto& lines = linesOf(0);
  ASSERT_EQ(lines.getItemCount(), 1);
  // The rule line is the image height plus the 2-pixel modifier. It starts at 0 even when centred,
  // and its one character advances nothing.
  EXPECT_EQ(lines[0].height, imageHeight + 2);
  EXPECT_EQ(lines[0].left, 0);
  ASSERT_EQ(lines[0].characters.getItemCount(), 1);
  EXPECT_EQ(lines[0].characters[0].advance, 0);
  EXPECT_TRUE(lines[0].characters[0].isRule);
  EXPECT_FALSE(lines[0].characters[0].isGlyph);
  // The colour after ":" in the tag is kept as the paragraph's colour name.
  ASSERT_EQ(wrapper.getParagraph(0)->colorNames.getItemCount(), 1);
  EXPECT_EQ(text(wrapper.getParagraph(0)->colorNames[0]), "Action");
}

TEST_F(TextWrapper, InlineImagesTakeTheirWidthAndRaiseTheLine) {
  wrapper.addParagraph(CString("a[IMG=is.text-test#Tall:Red]b[IMG=is.text-test#Tall:Blue][IMG=is.text-test#Tall:Red]"));
  auto& line = linesOf(0)[0];
  // a, the first image, b, and two more images.
  ASSERT_EQ(line.characters.getItemCount(), 5);
  const auto& image = line.characters[1];
  EXPECT_FALSE(image.isGlyph);
  EXPECT_EQ(image.advance, 6);
  // Colour indices follow first appearance: Red 0, Blue 1, and Red again reuses 0.
  EXPECT_EQ(image.colorIndex, 0);
  EXPECT_EQ(line.characters[3].colorIndex, 1);
  EXPECT_EQ(line.characters[4].colorIndex, 0);
  EXPECT_EQ(image.textIndex, 1);
  // The tag "[IMG=is.text-test#Tall:Red]" takes 27 characters from index 1, so b is at 28.
  EXPECT_EQ(line.characters[2].textIndex, 28);
  const double capHeight = GivenAscent - GivenCapOffset;
  // The 20-pixel image is centred on the cap height, so its top sits (capHeight + 20) / 2 above
  // the baseline.
  EXPECT_EQ(image.verticalOffset, GivenAscent - (capHeight + 20) / 2);
  // 20 pixels exceed the 16 of the font: the line grows and its baseline moves down.
  EXPECT_EQ(line.height, 20);
  EXPECT_EQ(line.baselineOffset, (capHeight + 20) / 2 - GivenAscent);
  // Two glyphs and three 6-pixel images, plus one pixel.
  EXPECT_EQ(line.width, 2 * GivenAdvance + 3 * 6 + 1);
}

// A tag without a set name is text; a missing image name asks for an unknown image (the set's
// first one); no missing piece is read.
TEST_F(TextWrapper, ImageTagsWithMissingPiecesAreReadSafely) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"[IMG=]", "[IMG=]"},
      {"[IMG=:Action]", "[IMG=:Action]"},
      {"[IMG=#:Action]", "[IMG=#:Action]"},
      {"[IMG=is.text-test]", "@"},
      {"[IMG=is.text-test:Red]", "@"},
      {"[IMG=is.text-test#Unknown]", "@"},
      {"[IMG=is.missing#HR]", "[IMG=is.missing#HR]"},
  };
  // Tags without a set name stay text. A known set with no image name or an unknown one turns into
  // one character, shown "@". An unknown set leaves the tag as text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    wrapper.clearParagraphs();
    wrapper.addParagraph(CString(c.text));
    EXPECT_EQ(shown(wrapper, linesOf(0)[0]), c.shown);
  }
  wrapper.clearParagraphs();
  wrapper.addParagraph(CString("[IMG=is.text-test]"));
  // An empty image name gets the image the set returns for an empty name with its fallback
  // allowed.
  EXPECT_EQ(linesOf(0)[0].characters[0].image,
            CImageSetObject::findImage(CString("is.text-test"), CString(), true));
}

// An image without layers, glyph or inline image, takes no space and is not recorded.
TEST_F(TextWrapper, ImagesWithoutLayersTakeNoSpace) {
  wrapper.addParagraph(CString("a~b[IMG=is.text-test#Empty]c"));
  auto& line = linesOf(0)[0];
  EXPECT_EQ(shown(wrapper, line), "abc");
  // The layerless "~" and the layerless image are dropped: a at 0, b at 2, and c at 27, after the
  // 24-character tag that starts at 3.
  EXPECT_EQ(indices(line), (std::vector<int>{0, 2, 27}));
  // Only the three glyphs take width, and the line keeps the font's height.
  EXPECT_EQ(line.width, 3 * GivenAdvance + 1);
  EXPECT_EQ(line.height, LineHeight);
}

TEST_F(TextWrapper, ADisabledPrefixIsRemovedAndDisablesTheParagraph) {
  wrapper.addParagraph(CString("[N/A]Off"));
  wrapper.addParagraph(CString("On [N/A]"));
  EXPECT_TRUE(wrapper.getParagraph(0)->disabled);
  EXPECT_EQ(text(wrapper.getParagraph(0)->text), "Off");
  EXPECT_FALSE(wrapper.getParagraph(1)->disabled);
  EXPECT_EQ(text(wrapper.getParagraph(1)->text), "On [N/A]");
  // The stored text lacks the prefix, so giving it again is a change.
  EXPECT_TRUE(wrapper.changeParagraph(0, CString("[N/A]Off")));
  EXPECT_FALSE(wrapper.changeParagraph(1, CString("On [N/A]")));
  EXPECT_FALSE(wrapper.changeParagraph(2, CString("x")));
  // The same text without the prefix enables the paragraph again.
  EXPECT_TRUE(wrapper.changeParagraph(0, CString("Off")));
  EXPECT_FALSE(wrapper.getParagraph(0)->disabled);
}

// Names from users, files and other instances, and what is typed into input fields.
const char* const UserTexts[] = {"[N/A]x", "[B]y[/B]", "[IMG=is.button#HR:Action]", "a[b", "[[]", "][", "[BR]"};

TEST_F(TextWrapper, EscapedTextShowsAsWrittenAndNeverAsMarkup) {
  for (const char* written : UserTexts) {
    SCOPED_TRACE(written);
    // Escaping must round-trip, and every character of the escaped text must lay out as a plain
    // glyph in slot 0, prefix, tags and lone brackets included.
    const CString escaped = CTextWrapper::escapeMarkup(CString(written));
    EXPECT_EQ(text(CTextWrapper::unescapeMarkup(escaped)), written);
    EXPECT_TRUE(CTextWrapper::getItemEnabled(escaped));
    wrapper.clearParagraphs();
    wrapper.addParagraph(escaped);
    EXPECT_FALSE(wrapper.getParagraph(0)->disabled);
    ASSERT_EQ(linesOf(0).getItemCount(), 1);
    const CTextWrapper::CLine& line = linesOf(0)[0];
    EXPECT_EQ(shown(wrapper, line), written);
    EXPECT_EQ(line.height, LineHeight) << "no rule, no image";
    for (int i = 0; i < line.characters.getItemCount(); ++i) {
      EXPECT_TRUE(line.characters[i].isGlyph);
      EXPECT_EQ(line.characters[i].colorSlot, 0);
    }
  }
}

TEST_F(TextWrapper, PlainTextTakesNothingAsMarkup) {
  wrapper.addParagraph(CString("[N/A]before"));
  // Switching to plain text later keeps the disabled state already stored.
  wrapper.setIsPlainText(true);
  EXPECT_TRUE(wrapper.getParagraph(0)->disabled) << "texts stored before keep their state";
  for (const char* typed : UserTexts) {
    SCOPED_TRACE(typed);
    wrapper.clearParagraphs();
    wrapper.addParagraph(CString(typed));
    // The stored text, the disabled state and the shown text all match what was typed.
    EXPECT_EQ(text(wrapper.getParagraph(0)->text), typed);
    EXPECT_FALSE(wrapper.getParagraph(0)->disabled);
    ASSERT_EQ(linesOf(0).getItemCount(), 1);
    EXPECT_EQ(shown(wrapper, linesOf(0)[0]), typed);
    EXPECT_EQ(linesOf(0)[0].height, LineHeight);
  }
}

TEST_F(TextWrapper, TheMaximumLengthCutsStoredTexts) {
  // The cut comes after the prefix is taken off, so both paragraphs keep "abcde".
  wrapper.setMaxParagraphLength(5);
  wrapper.addParagraph(CString("abcdefgh"));
  wrapper.addParagraph(CString("[N/A]abcdefgh"));
  EXPECT_EQ(text(wrapper.getParagraph(0)->text), "abcde");
  EXPECT_EQ(text(wrapper.getParagraph(1)->text), "abcde");
}

TEST_F(TextWrapper, APasswordShowsOneStarPerStoredCharacter) {
  // The star count follows the stored text with its tags: "a[B]c" has five characters and shows
  // five stars.
  wrapper.setPassword(true);
  wrapper.addParagraph(CString("a[B]c"));
  EXPECT_EQ(text(wrapper.getDisplayText(0)), "*****");
  EXPECT_EQ(shown(wrapper, linesOf(0)[0]), "*****");
}

TEST_F(TextWrapper, TheActiveParagraphShowsThePrefix) {
  wrapper.addParagraph(CString("one"));
  wrapper.addParagraph(CString("two"));
  wrapper.setActivePrefix(CString("> "));
  // The prefix shows only in the active paragraph and moves with it.
  wrapper.setActiveParagraph(1);
  EXPECT_EQ(shown(wrapper, linesOf(1)[0]), "> two");
  EXPECT_EQ(shown(wrapper, linesOf(0)[0]), "one");
  wrapper.setActiveParagraph(0);
  EXPECT_EQ(shown(wrapper, linesOf(1)[0]), "two");
  EXPECT_EQ(shown(wrapper, linesOf(0)[0]), "> one");
}

TEST_F(TextWrapper, WithoutRoomWrappedParagraphsHaveNoLines) {
  wrapper.setIsWrapped(true);
  wrapper.setWrapWidth(20.5);
  // Insets of 10 on each side leave 0.5 pixels of a 20.5-pixel wrap width, so no line fits, yet
  // the text still measures one line high and 0 wide. At 21 the remaining pixel is enough for one
  // line.
  wrapper.setInsets(10, 0, 10, 0);
  wrapper.addParagraph(CString("text"));
  EXPECT_EQ(linesOf(0).getItemCount(), 0);
  double width = 0, height = 0;
  wrapper.getTextSize(width, height);
  EXPECT_EQ(height, LineHeight);
  EXPECT_EQ(width, 0);
  wrapper.setWrapWidth(21);
  EXPECT_EQ(linesOf(0).getItemCount(), 1);
}

// A line breaks at the last space that fits; a word wider than the line stays whole and the
// line breaks at the next space, which is not recorded.
TEST_F(TextWrapper, LinesBreakAtTheLastSpaceThatFitsAndLongWordsStayWhole) {
  struct Case {
    double width;
    const char* text;
    const char* first;
    const char* second;
    int secondStart;
  } cases[] = {
      {65, "ab cd ef gh", "ab cd", "ef gh", 6},    // six characters fit
      {55, "abcdefg hi jk", "abcdefg", "hi jk", 8},  // five characters fit
  };
  wrapper.setIsWrapped(true);
  // The space that ends a line is dropped, so the second line of "ab cd ef gh" starts at 6 and
  // that of "abcdefg hi jk" at 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    wrapper.clearParagraphs();
    wrapper.setWrapWidth(c.width);
    wrapper.addParagraph(CString(c.text));
    auto& lines = linesOf(0);
    ASSERT_EQ(lines.getItemCount(), 2);
    EXPECT_EQ(shown(wrapper, lines[0]), c.first);
    EXPECT_EQ(shown(wrapper, lines[1]), c.second);
    EXPECT_EQ(lines[1].startIndex, c.secondStart);
    // A line's width is the advances of its glyphs plus one pixel.
    EXPECT_EQ(lines[0].width, std::string(c.first).size() * GivenAdvance + 1);
  }
}

TEST_F(TextWrapper, JustifiedLinesSpreadOnlyWhenBrokenByWrapping) {
  wrapper.setIsWrapped(true);
  wrapper.setTextAlignment(CTextWrapper::AlignJustified);
  // 95 less insets of 5 and 5 leaves 85. "aa bb cc" is 81 wide with two spaces, so each space
  // gains 2. The last line, ended by the text itself, gains nothing.
  wrapper.setWrapWidth(95);
  wrapper.setInsets(5, 0, 5, 0);
  wrapper.addParagraph(CString("aa bb cc dd ee"));
  auto& lines = linesOf(0);
  ASSERT_EQ(lines.getItemCount(), 2);
  EXPECT_EQ(shown(wrapper, lines[0]), "aa bb cc");
  EXPECT_EQ(lines[0].left, 5);
  EXPECT_DOUBLE_EQ(lines[0].extraPerSpace, (85.0 - 81.0) / 2);
  EXPECT_EQ(lines[1].extraPerSpace, 0);
}

TEST_F(TextWrapper, AlignmentPlacesEachLine) {
  struct Case {
    CTextWrapper::ETextAlignment alignment;
    double left;
    double emptyLeft;
  } cases[] = {
      {CTextWrapper::AlignLeft, 7, 7},
      {CTextWrapper::AlignJustified, 7, 7},
      {CTextWrapper::AlignCenter, (200 - 31) * 0.5, 100},
      {CTextWrapper::AlignRight, 200 - 2.0 - 3 - 31, 200 - 2.0 - 3},
  };
  // The insets are 7 left and 3 right, and "abc" is 31 wide. Centred lines ignore the insets: (200
  // − 31) / 2, and 100 for the empty line. Right-aligned lines end 2 + 3 pixels before 200.
  wrapper.setInsets(7, 0, 3, 0);
  wrapper.addParagraph(CString("abc"));
  wrapper.addParagraph(CString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    wrapper.setTextAlignment(c.alignment);
    EXPECT_EQ(linesOf(0)[0].left, c.left);
    EXPECT_EQ(linesOf(1)[0].left, c.emptyLeft);
  }
}

TEST_F(TextWrapper, ParagraphSpacingLiesBetweenParagraphs) {
  wrapper.setParagraphSpacing(10);
  wrapper.addParagraph(CString("one[BR]more"));
  wrapper.addParagraph(CString("two"));
  CTextWrapper::CParagraph* first = wrapper.getParagraph(0);
  CTextWrapper::CParagraph* second = wrapper.getParagraph(1);
  // The spacing belongs to the second paragraph. The first is two lines high, the second starts
  // where the first ends, and its first line sits 10 lower.
  EXPECT_EQ(first->height, 2 * LineHeight);
  EXPECT_EQ(second->top, first->top + first->height);
  EXPECT_EQ(second->lines[0].top, second->top + 10);
  double width = 0, height = 0;
  wrapper.getTextSize(width, height);
  EXPECT_EQ(height, 3 * LineHeight + 10);
  EXPECT_EQ(width, 4 * GivenAdvance + 1);
  // Lines are chained across paragraph boundaries into one list.
  EXPECT_EQ(first->lines[0].next, &first->lines[1]);
  EXPECT_EQ(first->lines[1].next, &second->lines[0]);
  EXPECT_EQ(second->lines[0].previous, &first->lines[1]);
  EXPECT_EQ(second->lines[0].next, nullptr);
  // 2·LineHeight + 12 lies in the second paragraph's line, which starts at 2·LineHeight + 10.
  // LineHeight is exactly where the first paragraph's second line starts. -1 lies above all lines.
  EXPECT_EQ(wrapper.findLineAtOrAbove(2 * LineHeight + 12), &second->lines[0]);
  EXPECT_EQ(wrapper.findLineAtOrAbove(LineHeight), &first->lines[1]);
  EXPECT_EQ(wrapper.findLineAtOrAbove(-1), nullptr);
}

TEST_F(TextWrapper, VerticalCentringShiftsTopsButNotTheLineMap) {
  wrapper.setTextAlignmentV(CTextWrapper::AlignVCenter);
  wrapper.setAvailableHeight(100);
  wrapper.addParagraph(CString("x"));
  CTextWrapper::CParagraph* paragraph = wrapper.getParagraph(0);
  // With 100 pixels available, the paragraph moves down to (100 − LineHeight) / 2, so its line
  // starts at 42. The line map still keys that line at 0.
  EXPECT_EQ(paragraph->top, (100 - LineHeight) * 0.5);
  EXPECT_EQ(paragraph->lines[0].top, 42);
  EXPECT_EQ(wrapper.getLineMap().begin().key(), 0);
}

TEST_F(TextWrapper, InsertingAndDeletingRenumbersLinesAndKeepsChangesLaidOut) {
  wrapper.addParagraph(CString("a"));
  wrapper.addParagraph(CString("b"));
  wrapper.addParagraph(CString("c"));
  wrapper.update();
  // A change recorded before the insertion follows its paragraph.
  EXPECT_TRUE(wrapper.changeParagraph(1, CString("bb")));
  wrapper.insertParagraph(0, CString("new"));
  EXPECT_EQ(shown(wrapper, linesOf(2)[0]), "bb");
  // Each line's paragraph index is renumbered after the insert and again after the delete, and the
  // tops close up.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(linesOf(k)[0].paragraphIndex, k);
  EXPECT_TRUE(wrapper.changeParagraph(3, CString("cc")));
  wrapper.deleteParagraph(0);
  ASSERT_EQ(wrapper.getParagraphCount(), 3);
  EXPECT_EQ(shown(wrapper, linesOf(2)[0]), "cc");
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(linesOf(k)[0].paragraphIndex, k);
    EXPECT_EQ(linesOf(k)[0].top, k * LineHeight);
  }
  // An out-of-range index gives the same paragraph as -1, which has no lines.
  EXPECT_EQ(wrapper.getParagraph(7), wrapper.getParagraph(-1));
  EXPECT_EQ(wrapper.getParagraph(7)->lines.getItemCount(), 0);
}

TEST_F(TextWrapper, AFontObjectIsRequiredAndMissingStylesTakeTheRegularFont) {
  // A null font object fails with an error naming the wrapper's source, and the given font stays
  // in place.
  CErrorCode err = wrapper.setFontObject(nullptr);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Font object is empty."), std::string::npos) << lines(err);
  EXPECT_NE(lines(err).find("Sources/UI/CTextWrapper"), std::string::npos) << lines(err);
  EXPECT_EQ(wrapper.getAscent(), GivenAscent);
  EXPECT_EQ(wrapper.getFont(CFontObject::StyleRegular), given->getFont(CFontObject::StyleRegular));

  // The given font answers every style from 0 to 4 with its regular font. base has a bold style
  // but no italic ones.
  for (int style = 0; style < 5; ++style)
    EXPECT_EQ(wrapper.getFont(style), given->getFont(CFontObject::StyleRegular)) << style;
  EXPECT_EQ(wrapper.getCapHeight(), GivenAscent - GivenCapOffset);

  ASSERT_FALSE(wrapper.setFontObject(base));
  EXPECT_EQ(wrapper.getFont(CFontObject::StyleBold), base->getFont(CFontObject::StyleBold));
  EXPECT_EQ(wrapper.getFont(CFontObject::StyleItalic), base->getFont(CFontObject::StyleRegular));
  EXPECT_EQ(wrapper.getFont(CFontObject::StyleBoldItalic), base->getFont(CFontObject::StyleRegular));
}

TEST_F(TextWrapper, MetricsFollowTheInterfaceScale) {
  CScopedInterfaceScale larger(1.25);
  ASSERT_FALSE(wrapper.setFontObject(given));
  // The metrics come from the scale in force when the font is set, here 1.25.
  EXPECT_EQ(wrapper.getAscent(), 15);
  EXPECT_EQ(wrapper.getDescent(), 5);
  EXPECT_EQ(wrapper.getCapHeight(), 15 - 3);
}

TEST_F(TextWrapper, SettingsReWrapOnlyWhenTheyChange) {
  wrapper.addParagraph(CString("abc"));
  CTextWrapper::CLine* line = &linesOf(0)[0];
  // 200 + 1e-17 equals 200 in a double, and the other setters repeat their values, so the same
  // line storage stays. Only the new modifier lays the text out again.
  wrapper.setWrapWidth(200 + 1e-17);
  wrapper.setTextAlignment(CTextWrapper::AlignLeft);
  wrapper.setIsWrapped(false);
  EXPECT_EQ(&linesOf(0)[0], line);
  wrapper.setLineHeightModifier(1);
  EXPECT_EQ(linesOf(0)[0].height, LineHeight + 1);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

/// A wrapper owned by a concrete view of a laid-out tree.
class TextWrapperOwner : public ConcreteViews {};

// With an owning view, a new active paragraph marks the view area for a forced update and puts it
// in its expression system's update list. A layout clears that mark, and the same index again asks
// for nothing.
TEST_F(TextWrapperOwner, AChangedActiveParagraphQueuesTheOwnersLayout) {
  build({drawnRoot("main", 200, 100, {}, {drawnAt("text", 10, 10, 100, 40)})});
  CDrawnView* owner = get("ui.main.text");
  ASSERT_TRUE(owner);
  // Laid out first, so that the area starts with no forced update.
  layout(owner);
  CViewArea* area = owner->getViewArea();
  ASSERT_FALSE(area->getIsForcedUpdate());
  CTextWrapper wrapper(owner);
  wrapper.addParagraph(CString("a"));
  wrapper.setActiveParagraph(0);
  EXPECT_TRUE(area->getIsForcedUpdate());
  auto& updates = area->getExpressionSystem()->getUpdateList();
  ASSERT_TRUE(updates.get());
  EXPECT_GE(updates->find(static_cast<void*>(area)), 0);
  layout(owner);
  EXPECT_FALSE(area->getIsForcedUpdate());
  // The same index again asks nothing.
  wrapper.setActiveParagraph(0);
  EXPECT_FALSE(area->getIsForcedUpdate());
}

}  // namespace
}  // namespace qen::test
