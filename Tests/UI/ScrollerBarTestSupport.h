#pragma once
// A scroll bar as the plug-in's interface builds one, in a headless window: a scrollable view
// "ui.main.list" whose picture "scroller-h" (or "scroller-v") holds the bar "bar" (placement
// "full") with its update timer ".scroll-timer", the view state "shown" on the picture, and two
// plain views "prev" and "next" that raise "scroll-start" and "scroll-stop" on the bar as the
// arrow buttons do. The bar draws with the generated image set "shared::is.scroller" in the
// colours of the palette "pal.scroller".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EmbeddedArtworkSupport.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/CViewArea.h"
#include "WindowInputTestSupport.h"

namespace qen::test {

/// The colours the bar and its window draw with.
inline const std::vector<CPaletteEntry>& scrollerPaletteColors() {
  static const std::vector<CPaletteEntry> colors = {
      {"Default", 1, 2, 3},          {"Panel", 30, 30, 30},         {"Picture", 60, 60, 60},
      {"ScrollerBar", 150, 150, 150}, {"ScrollerBarEdge", 90, 90, 90}, {"ScrollerBar_Hilite", 40, 120, 230},
      {"ScrollerBarEdge_Hilite", 20, 60, 160}, {"ScrollerBar_Hover", 230, 120, 40}, {"ScrollerBarEdge_Hover", 160, 60, 20},
      {"Disabled", 120, 120, 120},   {"DisabledText", 130, 130, 130},
  };
  return colors;
}

/// The window fixture with the scroller bar's creator, the image set "shared::is.scroller" of
/// the build and the palette "pal.scroller".
class ScrollerBarFixture : public WindowInputFixture {
 protected:
  static constexpr double TimerFps = 20;  // the scroll timer ticks every 50 ms

  void SetUp() override {
    WindowInputFixture::SetUp();
    addCreator("ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::registerHandlers);
    const std::string set = "../../../Gfx/Imagesets/scroller.is";
    for (const auto* row = CApplication::Resources; row->data; ++row)
      if (set == row->name) CResourceReader::registerResourceBlock(CString(row->name), row->data);
    paletteFile = std::make_unique<CScopedResource>("test/Scroller.plte", storedPalette(scrollerPaletteColors()));
    // The palette goes beside "pal.test", the image set beside "is.test".
    CObject* pal = CObject::SharedObject->findObject("pal");
    CObject* is = CObject::SharedObject->findObject("is");
    ASSERT_TRUE(pal && is);
    sharedPart = std::make_unique<CScopedResource>(
        "test/ScrollerImages.xml",
        markup::Writer().compile(node("", "", {}, {node("imageset", "scroller", {{"file", set}})})));
    palettePart = std::make_unique<CScopedResource>(
        "test/ScrollerPalette.xml", markup::Writer().compile(node("", "", {}, {node("test:palette", "scroller")})));
    CErrorCode err = is->loadXMLData(CString("test/ScrollerImages.xml"), false);
    ASSERT_FALSE(err) << lines(err);
    err = pal->loadXMLData(CString("test/ScrollerPalette.xml"), false);
    ASSERT_FALSE(err) << lines(err);
    auto* paletteObject = dynamic_cast<CPaletteObject*>(CObject::SharedObject->findObject("pal.scroller"));
    ASSERT_TRUE(paletteObject);
    CAttribute file;
    file.assignOptimal("test/Scroller.plte");
    err = paletteObject->attrFile(file);
    ASSERT_FALSE(err) << lines(err);
    ASSERT_TRUE(dynamic_cast<CImageSetObject*>(CObject::SharedObject->findObject("is.scroller"))->getImageSet());
  }

  /// The arrow button of that name: raises "scroll-start" with delta on the bar when pressed,
  /// "scroll-stop" when released or cancelled.
  markup::Node arrow(const std::string& name, int x) {
    const std::string params = "ui." + name + "-params";
    const Attributes start = {{"run-event", "scroll-start"}, {"run-event-target", barName()}, {"run-event-params", params}};
    const Attributes stop = {{"run-event", "scroll-stop"}, {"run-event-target", barName()}};
    return node("ui:view", name, overlayAt(x, 170, 22, 22, {{"color", "Picture"}}),
                {command("press", "mouse-press", start), command("release", "mouse-release", stop),
                 command("cancel", "mouse-cancel", stop)});
  }

  /// Builds the window "ui.main" of 420 × 200 with a list of listWidth × 150 at (0, 0) whose bar
  /// has the attributes more; vertical bars stand at the list's right edge.
  void buildBar(Attributes more = {}, bool vertical = false, int listWidth = 400, Attributes listMore = {}) {
    isVertical = vertical;
    Attributes barAttrs = with({{"placement", "full"},
                                {"image-set", "shared::is.scroller"},
                                {"image-set-range", vertical ? "VBar" : "HBar"},
                                {"color", "ScrollerBar"},
                                {"scroll-timer", ".scroll-timer"},
                                {"is-vertical", vertical ? "true" : "false"},
                                {"is-intercepting", "true"},
                                {"width", "full"},
                                {"height", "full"}},
                               more);
    markup::Node picture =
        node("ui:view", vertical ? "scroller-v" : "scroller-h",
             {{"placement", vertical ? "scroller-v" : "scroller-h"},
              {"scrolled-view", "^"},
              {"has-view-states", "true"},
              {vertical ? "width" : "height", "0"},
              {vertical ? "height" : "width", "100%"},
              {"color", "Picture"}},
             {state("shown-state", "shown", {{"state-attrs", vertical ? "width" : "height"}, {vertical ? "width" : "height", "22"}, {"duration", "0.1"}}),
              node("ui:scroller-bar", "bar", barAttrs,
                   {node("ui:update-timer", "scroll-timer", {{"fps", std::to_string(int(TimerFps))}})})});
    markup::Node list = node("ui:view", "list",
                             overlayAt(0, 0, listWidth, 150, with({{"is-scrollable", "true"}, {"color", "Panel"}}, listMore)),
                             {std::move(picture)});
    buildWindows({node("core:object", "prev-params", {}, {node("ui:param-data", "d", {{"attr", "delta"}, {"value", "-1"}})}),
                  node("core:object", "next-params", {}, {node("ui:param-data", "d", {{"attr", "delta"}, {"value", "1"}})}),
                  windowNode("main", 0, 0, 420, 200, {{"palette", "scroller"}, {"color", "Panel"}},
                             {std::move(list), arrow("prev", 300), arrow("next", 330)})});
    loop.pump();
    // Transitions started while the tree was built come to their end.
    for (int i = 0; i < 10; ++i) pumpAfter(0.02);
  }
  std::string barName() const { return std::string("ui.main.list.") + (isVertical ? "scroller-v" : "scroller-h") + ".bar"; }
  CScrollerBar* bar() const { return get<CScrollerBar>(barName()); }
  CView* list() const { return get<CView>("ui.main.list"); }
  CView* picture() const { return bar()->getParentCView(); }
  /// The list's offset and ratio along the bar's axis.
  double viewOffset() const {
    return list()->getViewArea()->getValue(isVertical ? CViewArea::virtualOffsetY : CViewArea::virtualOffsetX);
  }
  double viewRatio() const {
    return list()->getViewArea()->getValue(isVertical ? CViewArea::virtualRatioY : CViewArea::virtualRatioX);
  }
  /// Scrolls the list as its own layout does: sets its offset and ratio, then "update-scroller";
  /// then, with settle, lets three frames (60 ms) pass, in which the picture's state takes effect.
  void scrollList(double offset, double ratio, bool settle = true) {
    CErrorCode err = list()->setAttribute(isVertical ? "ratio-y" : "ratio-x", ratio, true);
    ASSERT_FALSE(err) << lines(err);
    err = list()->setAttribute(isVertical ? "offset-y" : "offset-x", offset, true);
    ASSERT_FALSE(err) << lines(err);
    err = list()->redrawScrollers();
    ASSERT_FALSE(err) << lines(err);
    for (int i = 0; settle && i < 3; ++i) pumpAfter(0.02);
  }
  /// One tick of the scroll timer through the main loop's clock.
  void tick() { pumpAfter(1.0 / TimerFps); }
  /// Runs an event of the bar and expects success.
  void run(const char* event, const std::vector<std::pair<std::string, double>>& values = {}) {
    CEventParams params;
    for (const auto& [name, value] : values) params[CString(name.c_str())] = value;
    CErrorCode err = bar()->runEvent(CString(event), params);
    ASSERT_FALSE(err) << lines(err);
  }
  /// The screen point of a view's point (dx, dy).
  CPoint at(const CView* v, double dx, double dy) const {
    const CPoint origin = mainWindow()->getWindowActualOrigin();
    return CPoint(origin.x + v->getDrawOriginX() + dx, origin.y + v->getDrawOriginY() + dy);
  }
  /// The screen point along the bar (view pixels), in the middle across it.
  CPoint along(double position) const {
    return isVertical ? at(bar(), 11, position) : at(bar(), position, 11);
  }
  void ok(CErrorCode err) { EXPECT_FALSE(err) << lines(err); }

  bool isVertical = false;
  std::unique_ptr<CScopedResource> paletteFile, sharedPart, palettePart;
};

}  // namespace qen::test
