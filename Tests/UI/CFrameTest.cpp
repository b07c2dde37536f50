// The frame: its nine cells over a border set of eight distinct images per look, read back from
// the framebuffer, the shrinking of corners too large for the frame, the borderless fill and
// the frame that follows the visible part of its view.
#include "../Support/AllocationCounter.h"
#include "CViewTestSupport.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Controls/CFrame.h"

namespace qen::test {
namespace {

/// Size and grey of each of the eight border images of a look, by image index.
struct CBorderImage {
  int width, height, grey;
};
constexpr CBorderImage BorderSet[8] = {{4, 9, 20},  {6, 4, 45},  {8, 4, 70},  {4, 5, 95},
                                       {5, 9, 120}, {7, 8, 145}, {6, 5, 170}, {8, 7, 195}};
/// The greys of the "Pushed" look (images 8 to 15, same sizes).
constexpr int PushedGrey(int index) { return 250 - 10 * index; }

/// Adds a one-layer image of colour number 0 whose every pixel has grey and alpha grey.
void addGreyImage(CImageSet& set, int index, int width, int height, int grey) {
  CImage* image = set.createImage(index);
  ASSERT_TRUE(image);
  CImageLayer* layer = image->addLayer();
  ASSERT_TRUE(layer);
  const Bytes pixels = picture(width, height, grey, grey);
  CErrorCode err = layer->compile(0, pixels.data(), width, height, 32, 0, 0, 0, 0, 0.0, 2, 1.0);
  ASSERT_FALSE(err) << lines(err);
}

/// The border set: the default look at 0 to 7 and the look "Pushed" at 8 to 15.
Bytes borderSet() {
  CImageSet built;
  for (int i = 0; i < 8; ++i) addGreyImage(built, i, BorderSet[i].width, BorderSet[i].height, BorderSet[i].grey);
  for (int i = 0; i < 8; ++i) addGreyImage(built, 8 + i, BorderSet[i].width, BorderSet[i].height, PushedGrey(i));
  built.setRange("Pushed", 8, 15);
  return stored(built);
}

class FrameTest : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    addCreator("ui:frame", &CFrame::create, &CView::registerHandlers);
    setFile = std::make_unique<CScopedResource>("test/Frame.is", borderSet());
    sharedFile = std::make_unique<CScopedResource>(
        "test/FrameShared.xml",
        markup::Writer().compile(node("", "", {}, {node("core:object", "fr", {}, {node("imageset", "borders", {{"file", "test/Frame.is"}})})})));
    CErrorCode err = CObject::SharedObject->loadXMLData(CString("test/FrameShared.xml"), false);
    ASSERT_FALSE(err) << lines(err);
  }
  /// A root of 200 × 100 holding the frame "f" at (10, 20), width × height, in the colour Panel.
  CFrame* buildFrame(int width, int height, Attributes more = {}, std::vector<markup::Node> children = {}) {
    build({drawnRoot("main", 200, 100, {},
                     {node("ui:frame", "f",
                           with(with(overlayAt(10, 20, width, height), {{"has-borders", "true"}, {"color", "Panel"},
                                                                        {"image-set", "shared::fr.borders"}}),
                                more),
                           std::move(children))})});
    auto* frame = get<CFrame>("ui.main.f");
    if (frame) layout(get("ui.main"));
    return frame;
  }
  static std::unique_ptr<CSector> drawnSector(CView* view, int frame = 1) {
    auto sector = makeSector(0, 0);
    if (view->getIsPrepareDraw(frame)) view->drawAll(*sector);
    return sector;
  }
  /// A pixel of border image index in the colour Panel as the renderer blends it over the
  /// background (every pixel of an image alike).
  std::vector<int> image(int index) const {
    const CImage* drawn = frame()->getImageNoContext(index, false);
    EXPECT_TRUE(drawn && drawn->getFirstLayer());
    if (!drawn || !drawn->getFirstLayer()) return {};
    auto sector = makeSector(0, 0);
    frame()->drawImageLayer(*sector, drawn->getFirstLayer(), CPointInt(10, 20), frame()->getDefaultClipRegion(),
                            paletteColor("Panel"), 1.0, false, false);
    return pixel(sector->screenBitmap, 10, 20);
  }
  /// The fill: Panel at the shade of image index's layer.
  std::vector<int> fill(int index) const {
    const CImage* drawn = frame()->getImageNoContext(index, false);
    EXPECT_TRUE(drawn && drawn->getFirstLayer());
    if (!drawn || !drawn->getFirstLayer()) return {};
    int r, g, b;
    paletteColor("Panel")->getRGB(r, g, b, drawn->getFirstLayer()->getData().representativeColor);
    return {r, g, b};
  }
  CFrame* frame() const { return get<CFrame>("ui.main.f"); }
  std::vector<int> background() const { return pixel(makeSector(0, 0)->screenBitmap, 0, 0); }

  std::unique_ptr<CScopedResource> setFile;
  std::unique_ptr<CScopedResource> sharedFile;
};

TEST_F(FrameTest, EachCellShowsItsBorderImageAndTheFillHasImageFivesShade) {
  CFrame* frame = buildFrame(60, 40);
  ASSERT_TRUE(frame);
  auto sector = drawnSector(frame);
  ASSERT_TRUE(frame->getIsFrameDrawable());
  // L = max(5, 6) = 6, R = max(8, 7) = 8, T = max(7, 5) = 7, B = max(9, 8) = 9; the frame's
  // window origin is (10, 20), its far edges at x 70 and y 60.
  struct Case {
    int x, y, index;
    const char* what;
  } cases[] = {{10, 20, 6, "6 top-left"},       {15, 24, 6, "6 to its width and height"},
               {16, 20, 3, "3 top edge"},       {61, 20, 3, "3 repeated to the right cell"},
               {62, 20, 7, "7 top-right"},      {69, 26, 7, "7 to the frame's corner"},
               {10, 27, 1, "1 left edge"},      {15, 50, 1, "1 repeated down"},
               {62, 27, 2, "2 right edge"},     {69, 50, 2, "2 repeated down"},
               {10, 51, 4, "4 bottom-left"},    {14, 59, 4, "4 to the bottom"},
               {16, 51, 0, "0 bottom edge"},    {61, 59, 0, "0 repeated to the right cell"},
               {63, 52, 5, "5 against the bottom-right corner"}, {69, 59, 5, "5 to the corner"}};
  for (const Case& c : cases) EXPECT_EQ(pixel(sector->screenBitmap, c.x, c.y), image(c.index)) << c.what;
  EXPECT_EQ(pixel(sector->screenBitmap, 16, 27), fill(5)) << "the fill in 5's colour and shade";
  EXPECT_EQ(pixel(sector->screenBitmap, 61, 50), fill(5)) << "the fill to the far cells";
  EXPECT_NE(image(6), image(3)) << "the images tell apart";
  EXPECT_EQ(pixel(sector->screenBitmap, 62, 51), background()) << "5 hugs the right and bottom: its cell's free corner";
  EXPECT_EQ(pixel(sector->screenBitmap, 10, 25), background()) << "6 is 5 high in a 7-high row";
  EXPECT_EQ(pixel(sector->screenBitmap, 70, 30), background()) << "outside";
  EXPECT_EQ(frame->getImagePosition(2, 2), CPointInt(63, 52));
  EXPECT_EQ(frame->getImagePosition(1, 0), CPointInt(16, 20));
}

TEST_F(FrameTest, AViewStateRangeDrawsThatLooksImages) {
  CFrame* frame = buildFrame(60, 40, {}, {state("s1", "pushed", {{"state-attrs", "image-set-range"}, {"image-set-range", "Pushed"}})});
  ASSERT_TRUE(frame);
  ASSERT_FALSE(frame->setState("pushed", true));
  layout(get("ui.main"));
  auto sector = drawnSector(frame);
  EXPECT_EQ(pixel(sector->screenBitmap, 10, 20), image(8 + 6));
  EXPECT_EQ(pixel(sector->screenBitmap, 16, 51), image(8 + 0));
  EXPECT_EQ(pixel(sector->screenBitmap, 30, 30), fill(8 + 5)) << "the fill follows the look";
  EXPECT_NE(image(8 + 6), image(6));
}

TEST_F(FrameTest, CornersTooLargeShrinkByHalfTheExcessEach) {
  // L + R = 14 in a 10-wide frame: both lose 2; the middle column is empty.
  CFrame* frame = buildFrame(10, 40);
  ASSERT_TRUE(frame);
  auto sector = drawnSector(frame);
  ASSERT_TRUE(frame->getIsFrameDrawable());
  EXPECT_EQ(pixel(sector->screenBitmap, 13, 20), image(6)) << "left column 4 wide";
  EXPECT_EQ(pixel(sector->screenBitmap, 14, 20), image(7)) << "right column from x 4";
  EXPECT_EQ(frame->getImagePosition(2, 0), CPointInt(12, 20)) << "7 still against the right edge";
}

TEST_F(FrameTest, TinyOrImagelessFramesDrawNothing) {
  struct Case {
    int width, height;
    const char* set;
  } cases[] = {{0, 40, "shared::fr.borders"}, {60, 0, "shared::fr.borders"}, {60, 40, "shared::is.test"}};
  for (const Case& c : cases) {
    CFrame* frame = buildFrame(c.width, c.height, {{"image-set", c.set}});
    ASSERT_TRUE(frame);
    auto sector = drawnSector(frame);
    EXPECT_FALSE(frame->getIsFrameDrawable());
    EXPECT_TRUE(sameBitmaps(sector->screenBitmap, makeSector(0, 0)->screenBitmap)) << c.width << " x " << c.height << " " << c.set;
  }
}

TEST_F(FrameTest, WithoutBordersTheFillCoversTheViewOrTheViewDoesNotDraw) {
  CFrame* frame = buildFrame(60, 40, {{"has-borders", "false"}});
  ASSERT_TRUE(frame);
  auto sector = drawnSector(frame);
  EXPECT_EQ(pixel(sector->screenBitmap, 10, 20), fill(5));
  EXPECT_EQ(pixel(sector->screenBitmap, 69, 59), fill(5));
  EXPECT_EQ(pixel(sector->screenBitmap, 70, 59), background());
  EXPECT_EQ(frame->getClipRegionCount(), get("ui.main")->getClipRegionCount()) << "no cell regions";
  frame = buildFrame(60, 40, {{"has-borders", "false"}, {"image-set", "shared::is.test"}});
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->getIsPrepareDraw(1));
}

TEST_F(FrameTest, ChangingHasBordersLaterChangesNothing) {
  CFrame* frame = buildFrame(60, 40);
  ASSERT_TRUE(frame);
  ASSERT_FALSE(frame->setAttribute("has-borders", "false", true));
  layout(get("ui.main"));
  auto sector = drawnSector(frame);
  EXPECT_EQ(pixel(sector->screenBitmap, 10, 20), image(6)) << "still the corner";
}

TEST_F(FrameTest, AFixedFrameFollowsTheVisiblePart) {
  // The frame's top 15 pixels lie above its parent's window, as in a scrolled view.
  build({drawnRoot("main", 200, 100, {},
                   {drawn("port", overlayAt(10, 20, 60, 25),
                          {node("ui:frame", "f",
                                with(overlayAt(0, -15, 60, 40), {{"has-borders", "true"}, {"is-fixed-frame", "true"},
                                                                 {"color", "Panel"}, {"image-set", "shared::fr.borders"}}))})})});
  auto* frame = get<CFrame>("ui.main.port.f");
  ASSERT_TRUE(frame);
  layout(get("ui.main"));
  ASSERT_DOUBLE_EQ(frame->getViewArea()->getTotalArea().y, 5);
  ASSERT_DOUBLE_EQ(frame->getViewArea()->getClipArea().y, 20);
  auto sector = drawnSector(frame);
  const CImage* corner = frame->getImageNoContext(6, false);
  ASSERT_TRUE(corner);
  auto reference = makeSector(0, 0);
  frame->drawImageLayer(*reference, corner->getFirstLayer(), CPointInt(10, 20), frame->getDefaultClipRegion(),
                        paletteColor("Panel"), 1.0, false, false);
  EXPECT_EQ(pixel(sector->screenBitmap, 10, 20), pixel(reference->screenBitmap, 10, 20))
      << "the top-left corner at the visible top";
  EXPECT_EQ(frame->getImagePosition(2, 2), CPointInt(63, 37)) << "5 against the visible bottom";
}

TEST_F(FrameTest, DrawingAllocatesNothing) {
  CFrame* frame = buildFrame(60, 40);
  ASSERT_TRUE(frame);
  auto sector = makeSector(0, 0);
  ASSERT_TRUE(frame->getIsPrepareDraw(1));
  CAllocationCounter counter;
  frame->draw(*sector);
  EXPECT_EQ(counter.total(), 0);
}

}  // namespace
}  // namespace qen::test
