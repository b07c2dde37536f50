// Colour records: palette names from base, colour or slot name and state, the looked-up table,
// refused and wrong indexes, states, the view's colour attributes, palettes and gradients.
#include "UI/CViewColors.h"

#include <cmath>

#include "CViewTestSupport.h"

namespace qen::test {
namespace {

class ViewColors : public ConcreteViews {
 protected:
  /// A root record on the test palette.
  void SetUp() override {
    ConcreteViews::SetUp();
    // Making the record its own root is what lets update() reach the palette set on the next line;
    // the orphan test below shows that a record without a root only logs "RootColors IS NULL".
    record.setRootColors(&record);
    record.setPalette(palette());
  }
  CViewColors record;
};

// A name is built as base + name + "_" + state. An empty name and state give the base alone, with
// no underscore. A leading slash drops the base and the slash, so "/Accent" in "Hover" gives
// "Accent_Hover".
TEST_F(ViewColors, NamesJoinBaseNameAndStateWhereTheNameDoesNotStandAlone) {
  record.setBaseColorName("Button");
  EXPECT_EQ(str(record.composeName("Text", "Active")), "ButtonText_Active");
  EXPECT_EQ(str(record.composeName("", "")), "Button");
  EXPECT_EQ(str(record.composeName("/Accent", "Hover")), "Accent_Hover");
}

// The table is indexed by (name index, state index). Name 0 is the base itself and name 1 is
// "Text". The empty state keeps column 0, and "Hover" takes column 1 as the first new state, even
// though it was selected before "".
TEST_F(ViewColors, EveryNameIsLookedUpInEveryStateUsedSoFar) {
  record.setBaseColorName("Knob");
  record.setColor(1, "Text");
  record.setColorState("Hover");
  record.setColorState("");
  record.update();
  // update() resolves every name in every known state and clears the dirty flag.
  EXPECT_FALSE(record.getIsDirty());
  EXPECT_EQ(record.getColor(0, 0), paletteColor("Knob"));
  EXPECT_EQ(record.getColor(1, 0), paletteColor("KnobText"));
  EXPECT_EQ(record.getColor(0, 1), paletteColor("Knob_Hover"));
  EXPECT_EQ(record.getColor(1, 1), paletteColor("KnobText_Hover"));
  // Selecting a state already in the table moves only the current column, so the one-argument
  // getColor reads column 1 without another update.
  record.setColorState("Hover");
  EXPECT_FALSE(record.getIsDirty()) << "a known state only changes the current index";
  EXPECT_EQ(record.getColor(1), paletteColor("KnobText_Hover"));
  EXPECT_TRUE(logged().empty());
}

// A slash name at index 0 replaces the base for that slot, yet isColorExists still reports the
// slot as present.
TEST_F(ViewColors, ASlashNameStandsAloneInItsState) {
  record.setBaseColorName("Knob");
  record.setColor(0, "/Accent");
  record.setColorState("Hover");
  record.update();
  EXPECT_EQ(record.getColor(0), paletteColor("Accent_Hover"));
  EXPECT_TRUE(record.isColorExists(0));
}

// Only names 0 and 1 exist and no slots were set. Colour 2 and slot 1 therefore both fall back to
// the palette's default colour and log one line each, in call order.
TEST_F(ViewColors, AnIndexOutsideTheTableIsLoggedAndGivesTheDefaultColour) {
  record.setBaseColorName("Knob");
  record.setColor(1, "Text");
  record.update();
  EXPECT_EQ(record.getColor(2), &palette()->getDefaultColor());
  EXPECT_EQ(record.getSlotColor(1, 0), &palette()->getDefaultColor());
  EXPECT_EQ(logged(), (std::vector<std::string>{"WRONG COLOR INDEX 2", "WRONG SLOT INDEX 1"}));
  EXPECT_FALSE(record.isColorExists(2));
}

// Refused indexes leave the counts at 1, the implicit base entry. The third log line shows
// MaxNameIndex + 1 as 4096, so the largest accepted index is 4095.
TEST_F(ViewColors, NegativeAndHugeIndexesAreRefusedWithALogLine) {
  record.setColor(-1, "Text");
  record.setSlotColor(-3, "Dial");
  record.setColor(CViewColors::MaxNameIndex + 1, "Text");
  EXPECT_EQ(record.getColorCount(), 1);
  EXPECT_EQ(record.getSlotCount(), 1);
  EXPECT_EQ(logged(), (std::vector<std::string>{"WRONG COLOR INDEX -1", "WRONG SLOT INDEX -3", "WRONG COLOR INDEX 4096"}));
}

// The two updates of unpainted leave a single "PALETTE IS NULL" line. Without a palette, getColor
// gives nullptr rather than a default colour.
TEST_F(ViewColors, ARecordWithoutRootOrPaletteSaysSoInTheLog) {
  CViewColors orphan;
  orphan.update();
  CViewColors unpainted;
  unpainted.setRootColors(&unpainted);
  unpainted.update();
  unpainted.update();
  EXPECT_EQ(logged(), (std::vector<std::string>{"RootColors IS NULL", "PALETTE IS NULL"}));
  EXPECT_EQ(unpainted.getColor(0), nullptr);
  EXPECT_FALSE(unpainted.isColorExists(0));
}

// The child has no palette of its own: its colours, disabled colours and findColor all come from
// the root's palette. Once the root's palette is cleared, the child's next update leaves it with
// no palette and lookups return nullptr.
TEST_F(ViewColors, AChildRecordRefreshesWhenTheRootsPaletteChanges) {
  CViewColors child;
  child.setRootColors(&record);
  child.setBaseColorName("Knob");
  child.update();
  EXPECT_EQ(child.getColor(0), paletteColor("Knob"));
  EXPECT_EQ(child.getDisabledColor(), paletteColor("Disabled"));
  EXPECT_EQ(child.getDisabledTextColor(), paletteColor("DisabledText"));
  EXPECT_EQ(child.findColor("Grey"), paletteColor("Grey"));
  record.setPalette(nullptr);
  child.update();
  EXPECT_EQ(child.getPalette(), nullptr);
  EXPECT_EQ(child.findColor("Grey"), nullptr);
}

TEST_F(ViewColors, TheColourAttributeAndTheDynamicPaletteEventRedrawTheView) {
  build({drawnRoot("main", 400, 300, {}, {drawnAt("box", 0, 0, 10, 10)})});
  CDrawnView* box = get("ui.main.box");
  // The box is prepared for frame 1, so the frame reset after the attribute change can be seen.
  box->getIsPrepareDraw(1);
  ASSERT_FALSE(box->setAttribute("color", "Knob", true));
  EXPECT_EQ(str(box->getViewColors()->getBaseColorName()), "Knob");
  // Setting the colour attribute drops the prepared frame back to 0, so the next frame prepares
  // again with the new base name.
  EXPECT_EQ(box->getLastPrepareFrame(), 0);
  box->getIsPrepareDraw(2);
  EXPECT_EQ(box->getDrawColor(*makeSector(0, 0), 0), paletteColor("Knob"));
  // The palette event marks the colours dirty and drops the prepared frame to 0, just as the
  // attribute change did.
  ASSERT_FALSE(box->runEvent("dynamic-palette-updated"));
  EXPECT_TRUE(box->getViewColors()->getIsDirty());
  EXPECT_EQ(box->getLastPrepareFrame(), 0);
}

TEST_F(ViewColors, ResourceAttributesNameSetsOfTheSharedTree) {
  build({drawnRoot("main", 400, 300, {}, {drawnAt("box", 0, 0, 10, 10, {{"image-set", "shared::is.test"}})})});
  CDrawnView* box = get("ui.main.box");
  ASSERT_TRUE(box->getImageSet());
  EXPECT_EQ(box->getImageSet(), get<CImageSetObject>("shared::is.test")->getImageSet());
  // A "shared::" value names an object of the shared tree, and the view takes that object's set.
  ASSERT_FALSE(box->setAttribute("brush-set", "shared::brushes", true));
  EXPECT_EQ(box->getBrushSet(), get<CBrushSetObject>("shared::brushes")->getBrushSet());
  // An empty value clears the image set.
  ASSERT_FALSE(box->setAttribute("image-set", "", true));
  EXPECT_EQ(box->getImageSet(), nullptr);
  // Pointing brush-set at an image-set object is refused with an error rather than silently
  // ignored.
  CErrorCode err = box->setAttribute("brush-set", "shared::is.test", true);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("of incompatible type"), std::string::npos) << lines(err);
}

TEST_F(ViewColors, TheGradientPhaseSwingsFromItsStartOnEveryViewBelow) {
  build({drawnRoot("main", 400, 300, {}, {drawnAt("panel", 0, 0, 100, 100, {}, {drawnAt("knob", 0, 0, 10, 10)})})});
  CDrawnView* panel = get("ui.main.panel");
  CDrawnView* knob = get("ui.main.panel.knob");
  CDrawnView::Now = 2;
  // Turning animation on at the panel also turns it on in the knob below it, stamping both with
  // the current time 2 as the start.
  ASSERT_FALSE(panel->setAttribute("is-gradient-animated", "true", true));
  EXPECT_TRUE(knob->getIsGradientAnimated());
  EXPECT_EQ(knob->getGradientStartTime(), 2);
  CDrawnView::Now = 2.25;
  ASSERT_FALSE(render());
  // With 0.25 s elapsed, both views give 0.5 + 0.5 · sin(1.59155 − 1.5708) ≈ 0.5 + 0.5 · 0.0208 ≈
  // 0.5104. At zero elapsed time the phase is 0, the low point of the swing.
  EXPECT_NEAR(panel->getViewColors()->getGradientPhase(), 0.5104, 1e-4);
  EXPECT_NEAR(knob->getViewColors()->getGradientPhase(), 0.5 + 0.5 * std::sin(1.59155 - 1.5708), 1e-5);
  EXPECT_NEAR(CView::getGradientPhaseAt(0), 0, 1e-12);

  // Turning animation off propagates the same way. The next render sets the panel's phase to 0,
  // and after that a phase set by hand survives rendering.
  ASSERT_FALSE(panel->setAttribute("is-gradient-animated", "false", true));
  EXPECT_FALSE(knob->getIsGradientAnimated());
  ASSERT_FALSE(render());
  EXPECT_EQ(panel->getViewColors()->getGradientPhase(), 0);
  panel->getViewColors()->setGradientPhase(0.3);
  ASSERT_FALSE(render());
  EXPECT_EQ(panel->getViewColors()->getGradientPhase(), 0.3) << "the view no longer listens to the window";
}

}  // namespace
}  // namespace qen::test
