// The concrete view: its creators rows, building (links, colours of its own or shared, colour
// slots, palettes), release of shared colours, and what it does with new rectangles.
#include "UI/CView.h"

#include "Core/CApplication.h"
#include "CViewTestSupport.h"

namespace qen::test {
namespace {

TEST(ViewCreators, TheModuleCreatesViewsAndColourSlotsByTheirTags) {
  for (const char* tag : {"ui:view", "ui:view-color-slot"}) {
    const CApplication::CCreatorRow* found = nullptr;
    // Walks the creator table up to the first row without a create function, keeping the last row
    // that carries the tag.
    for (const auto* row = CApplication::Creators; row->create; ++row)
      if (std::string(row->tag) == tag) found = row;
    ASSERT_TRUE(found) << tag;
    CObject* object = found->create();
    EXPECT_TRUE(std::string(tag) == "ui:view" ? dynamic_cast<CView*>(object) != nullptr
                                             : dynamic_cast<CViewColorSlot*>(object) != nullptr);
    // The object belongs to no tree, so the test deletes it itself.
    delete object;
  }
}

class Views : public ConcreteViews {
 protected:
  /// A view "owner" in the colour Knob and a view "sharer" at x 20 that shares its colours.
  void buildOwnerAndSharer() {
    // sharer sits at x 20, so a pixel at x 25 lies inside sharer only, which the drawing test
    // relies on.
    build({drawnRoot("main", 400, 300, {},
                     {drawnAt("owner", 0, 0, 10, 10, {{"color", "Knob"}}),
                      drawnAt("sharer", 20, 0, 10, 10, {{"shared-color", "^owner"}})})});
  }
};

TEST_F(Views, BuildingLinksTheViewsAndGivesEachTwoClipRegions) {
  build({drawnRoot("main", 400, 300, {}, {drawnAt("box", 10, 20, 100, 50, {}, {drawnAt("inner", 5, 5, 10, 10)})})});
  CDrawnView* main = get("ui.main");
  CDrawnView* box = get("ui.main.box");
  CDrawnView* inner = get("ui.main.box.inner");
  ASSERT_TRUE(main && box && inner);
  EXPECT_EQ(main->getParentCView(), nullptr);
  EXPECT_EQ(main->getRootCView(), main);
  EXPECT_EQ(inner->getParentCView(), box);
  EXPECT_EQ(inner->getRootCView(), main);
  // Every view has two clip regions. Region 1 is the default and has region 0 as its parent.
  EXPECT_EQ(box->getClipRegionCount(), 2);
  EXPECT_EQ(box->getDefaultClipRegion(), 1);
  EXPECT_EQ(box->getClipRegion(1)->getParent(), box->getClipRegion(0));
  // A child's colours link to the root's colours, and the base colour name is Panel when none is
  // given.
  EXPECT_EQ(box->getViewColors()->getRootColors(), main->getViewColors());
  EXPECT_EQ(str(box->getViewColors()->getBaseColorName()), "Panel");
  EXPECT_EQ(window()->contentReady, 1) << "the root view tells its window once it is built";
}

TEST_F(Views, NewRectanglesSetRegionZeroToTheVisiblePartAndTheStandardRegionToTheWhole) {
  // In the 400 × 300 root, box at (350, 280) shows 400 − 350 = 50 by 300 − 280 = 20. Its whole
  // rectangle of 100.4 × 50.6 comes out as 100 × 51.
  build({drawnRoot("main", 400, 300, {}, {drawnAt("box", 350, 280, 100, 50, {{"width", "100.4"}, {"height", "50.6"}})})});
  const CViewClipRegion* visible = get("ui.main.box")->getClipRegion(0);
  const CViewClipRegion* whole = get("ui.main.box")->getClipRegion(1);
  EXPECT_EQ(visible->getOwnRect().x, 350);
  EXPECT_EQ(visible->getOwnRect().width, 50);
  EXPECT_EQ(visible->getOwnRect().height, 20);
  EXPECT_EQ(whole->getOwnRect().width, 100);
  EXPECT_EQ(whole->getOwnRect().height, 51);
  EXPECT_EQ(whole->getEffectiveRect().width, 50) << "the standard region is cut by the visible part";
  EXPECT_EQ(whole->getEffectiveRect().height, 20);
}

TEST_F(Views, ASharedColourNamingAnObjectThatIsNoViewFails) {
  // The shared colour names a recorder, which is not a view, so the load fails.
  CErrorCode err =
      load({drawnRoot("main", 400, 300, {}, {node("test:recorder", "rec"), drawnAt("box", 0, 0, 10, 10, {{"shared-color", "^rec"}})})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find shared color."), std::string::npos) << lines(err);
}

TEST_F(Views, ASharedColourOnTheRootIsIgnored) {
  // A root view keeps colours of its own, whose root colours are themselves, even when
  // shared-color is given.
  build({drawnRoot("main", 400, 300, {{"shared-color", "ui.win"}})});
  CDrawnView* main = get("ui.main");
  EXPECT_FALSE(main->getHasSharedColors());
  ASSERT_TRUE(main->getViewColors());
  EXPECT_EQ(main->getViewColors()->getRootColors(), main->getViewColors());
}

TEST_F(Views, ASharingViewUsesTheOtherViewsRecordAndItsDisabledColourChangesIt) {
  build({drawnRoot("main", 400, 300, {},
                   {drawnAt("owner", 0, 0, 10, 10, {{"color", "Knob"}}),
                    drawnAt("sharer", 0, 0, 10, 10, {{"shared-color", "^owner"}, {"disabled-color", "Grey"}, {"color", "Dial"}})})});
  CDrawnView* owner = get("ui.main.owner");
  CDrawnView* sharer = get("ui.main.sharer");
  EXPECT_TRUE(sharer->getHasSharedColors());
  EXPECT_EQ(sharer->getViewColors(), owner->getViewColors());
  EXPECT_EQ(str(owner->getViewColors()->getBaseColorName()), "Knob") << "\"color\" on a sharer changes nothing";
  EXPECT_EQ(str(owner->getViewColors()->getDisabledColorName()), "Grey");
  EXPECT_EQ(str(owner->getViewColors()->getDisabledTextColorName()), "Grey");
}

TEST_F(Views, ColourSlotsDropEmptyPiecesAndTakeADotForTheEmptyName) {
  // A lone dot stands for an empty slot name and keeps its place, giving three slots, while the
  // empty piece of "||" is dropped, giving two.
  build({drawnRoot("main", 400, 300, {},
                   {drawnAt("dotted", 0, 0, 10, 10, {{"color-slots", "Dial|.|Tick"}}),
                    drawnAt("doubled", 0, 0, 10, 10, {{"color-slots", "Dial||Tick"}})})});
  const CViewColors* dotted = get("ui.main.dotted")->getViewColors();
  ASSERT_EQ(dotted->getSlotCount(), 3);
  EXPECT_EQ(str(dotted->getSlotName(0)), "Dial");
  EXPECT_EQ(str(dotted->getSlotName(1)), "");
  EXPECT_EQ(str(dotted->getSlotName(2)), "Tick");
  const CViewColors* doubled = get("ui.main.doubled")->getViewColors();
  ASSERT_EQ(doubled->getSlotCount(), 2);
  EXPECT_EQ(str(doubled->getSlotName(0)), "Dial");
  EXPECT_EQ(str(doubled->getSlotName(1)), "Tick");
}

TEST_F(Views, AColourSlotObjectNamesOneSlotOfItsView) {
  // slot-index 2 makes the view's colours grow to three slots, with slot 2 named Tick.
  build({drawnRoot("main", 400, 300, {},
                   {drawnAt("box", 0, 0, 10, 10, {}, {node("ui:view-color-slot", "slot", {{"slot-index", "2"}, {"color", "Tick"}})})})});
  const CViewColors* colors = get("ui.main.box")->getViewColors();
  ASSERT_EQ(colors->getSlotCount(), 3);
  EXPECT_EQ(str(colors->getSlotName(2)), "Tick");
  EXPECT_EQ(get<CViewColorSlot>("ui.main.box.slot")->getView(), get("ui.main.box"));

  // Under a parent that is not a view, loading the slot fails.
  CErrorCode err = load({node("core:object", "plain", {}, {node("ui:view-color-slot", "slot", {{"color", "Tick"}})})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Parent object is not a view."), std::string::npos) << lines(err);
}

TEST_F(Views, ReleasingASharerLeavesTheOwnersColours) {
  // After the sharer is released, the owner still holds its Knob colours and is not marked as
  // sharing.
  buildOwnerAndSharer();
  CDrawnView* owner = get("ui.main.owner");
  get("ui.main.sharer")->release();
  ASSERT_TRUE(owner->getViewColors());
  EXPECT_EQ(str(owner->getViewColors()->getBaseColorName()), "Knob");
  EXPECT_FALSE(owner->getHasSharedColors());
}

TEST_F(Views, ReleasingTheOwnerFirstLeavesTheSharerDrawing) {
  buildOwnerAndSharer();
  CDrawnView* sharer = get("ui.main.sharer");
  get("ui.main.owner")->release();
  ASSERT_TRUE(sharer->getViewColors());
  EXPECT_EQ(str(sharer->getViewColors()->getBaseColorName()), "Knob");
  // The default draw fills the sharer with colour 0, so pixel (25, 5) must show Knob's RGB even
  // though the owner is gone.
  auto sector = makeSector(0, 0);
  sharer->getIsPrepareDraw(1);
  sharer->drawAll(*sector);
  int r, g, b;
  paletteColor("Knob")->getRGB(r, g, b, 255);
  EXPECT_EQ(pixel(sector->screenBitmap, 25, 5), (std::vector<int>{r, g, b}));
}

TEST_F(Views, AfterRequestViewAreaUpdatesEveryRectangleChangeIsSent) {
  build({drawnRoot("main", 400, 300, {}, {drawnAt("box", 10, 10, 50, 50), node("test:recorder", "rec")})});
  CDrawnView* box = get("ui.main.box");
  auto* rec = get<CRecorder>("ui.main.rec");
  // Every view-area-update from box is recorded as a call on rec.
  rec->listenObject(box->getFullName(), "view-area-update", "ping");
  // Before the request, a width change followed by a layout sends nothing.
  ASSERT_FALSE(box->setAttribute("width", "60", true));
  layout(box);
  EXPECT_TRUE(rec->calls.empty()) << "nothing before the request";

  ASSERT_FALSE(box->runEvent("request-view-area-updates"));
  EXPECT_TRUE(box->getIsViewAreaUpdateRequested());
  // After the request, each of the two width changes sends one update.
  for (const char* width : {"70", "80"}) {
    ASSERT_FALSE(box->setAttribute("width", width, true));
    layout(box);
  }
  EXPECT_EQ(rec->calls.size(), 2u);
  // Handing back the last rectangles counts as no change, so nothing is sent.
  ASSERT_FALSE(box->handleViewAreaUpdate(box->getLastTotalArea(), box->getLastClipArea()));
  EXPECT_EQ(rec->calls.size(), 2u) << "unchanged rectangles send nothing";
}

TEST_F(Views, ARootViewUpdatesItsWindowBoundsOnEveryUpdate) {
  build({drawnRoot("main", 400, 300)});
  CDrawnView* main = get("ui.main");
  const int before = window()->boundsUpdates;
  // Building has already updated the bounds at least once.
  EXPECT_GE(before, 1);
  ASSERT_FALSE(main->handleViewAreaUpdate(main->getLastTotalArea(), main->getLastClipArea()));
  EXPECT_EQ(window()->boundsUpdates, before + 1) << "also when nothing changed";
}

TEST_F(Views, ResendingAWheelEventReachesOnlyTheBarOfAScrollableView) {
  build({drawnRoot("main", 400, 300, {},
                   {drawnAt("plain", 0, 0, 100, 100, {}, {drawn("scroller-v", {}, {drawn("bar")})}),
                    drawnAt("list", 0, 0, 100, 100, {{"is-scrollable", "true"}},
                            {drawn("scroller-v", {{"placement", "scroller-v"}}, {drawn("bar")})}),
                    drawnAt("empty", 0, 0, 100, 100, {{"is-scrollable", "true"}})})});
  CEventParams params;
  // One wheel step of 3, the same for all three views.
  params["delta"].assignOptimal("3");
  // plain is not scrollable, so its bar gets no wheel even though it has one.
  EXPECT_FALSE(get("ui.main.plain")->resendWheelEventToScroller(params));
  EXPECT_EQ(get("ui.main.plain.scroller-v.bar")->wheels, 0) << "the view is not scrollable";
  // In list the scroller is placed with placement scroller-v, and exactly its bar gets the wheel.
  EXPECT_FALSE(get("ui.main.list")->resendWheelEventToScroller(params));
  EXPECT_EQ(get("ui.main.list.scroller-v.bar")->wheels, 1);
  // A scrollable view without a bar returns no error and runs nothing.
  EXPECT_FALSE(get("ui.main.empty")->resendWheelEventToScroller(params)) << "no bar: nothing runs";
}

TEST_F(Views, ARootViewWithoutPaletteNeedsTheDynamicPalette) {
  // An empty palette on a root view needs the object ui.palette, which is missing here, so the
  // load fails.
  CErrorCode err = load({drawnRoot("main", 400, 300, {{"palette", ""}})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find object 'ui.palette'"), std::string::npos) << lines(err);

  // With a "palette" object loaded under ui the same root view builds.
  build({node("core:object", "palette"), drawnRoot("main2", 400, 300, {{"palette", ""}})});
  EXPECT_TRUE(get("ui.main2"));
}

TEST_F(Views, APaletteWithoutPaletteObjectFails) {
  // "nope" names no palette object; the error also carries the location in the view source.
  CErrorCode err = load({drawnRoot("main", 400, 300, {{"palette", "nope"}})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find palette object 'nope'."), std::string::npos) << lines(err);
  EXPECT_NE(lines(err).find("Sources/UI/CView( "), std::string::npos) << lines(err);

  // "empty" exists under pal but holds no palette, which fails with a different message.
  err = load({drawnRoot("main", 400, 300, {{"palette", "empty"}})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find palette in palette object 'empty'."), std::string::npos) << lines(err);
}

TEST_F(Views, APaletteOnAViewWithAParentIsIgnored) {
  // Only a root view reads "palette", so box's "nope" is ignored and the root keeps pal.test.
  build({drawnRoot("main", 400, 300, {}, {drawnAt("box", 0, 0, 10, 10, {{"palette", "nope"}})})});
  EXPECT_EQ(get("ui.main")->getViewColors()->getPalette(), palette());
}

TEST_F(Views, AnAutoRatioScrollableViewShowsItsViewportsShareOfTheContent) {
  struct Case {
    const char* compactWidth;
    const char* offset;
    double ratio, offsetAfter;
  } const cases[] = {{"400", "0.8", 0.5, 0.5}, {"400", "0.2", 0.5, 0.2}, {"0.5", "0.3", 1.0, 0.0}, {"201", "0", 1.0, 0}};
  for (const Case& c : cases) {
    build({drawnRoot("main", 400, 300, {},
                     {drawnAt("list", 0, 0, 200, 100,
                              {{"is-scrollable", "true"}, {"is-auto-ratio", "true"}, {"compact-width", c.compactWidth},
                               {"offset-x", c.offset}})})});
    CDrawnView* list = get("ui.main.list");
    EXPECT_NEAR(list->getDoubleAttribute("ratio-x"), c.ratio, 1e-9) << c.compactWidth;
    EXPECT_NEAR(list->getDoubleAttribute("offset-x"), c.offsetAfter, 1e-9) << c.compactWidth << " " << c.offset;
    get("ui.main")->release();
  }
}

}  // namespace
}  // namespace qen::test
