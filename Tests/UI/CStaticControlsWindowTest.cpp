// The static controls together in one headless window, drawn with the interface's own image
// sets: a frame with a gradient overlay and a spotlight inside, a shadow, a tiled texture
// picture, a tick picture, a colour fill, a colour swatch and a status line. The render workers
// draw the same framebuffer as the interface thread alone. With KADRIN_STATIC_CONTROLS_PICTURE
// set to a file name the picture is also written there.
#include <gtest/gtest.h>

#include "EmbeddedArtworkSupport.h"
#include "FramebufferReferenceSupport.h"
#include "SurfacePictureSupport.h"
#include "UI/CColorSwatch.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Controls/CStatusLineController.h"
#include "WindowTestSupport.h"

namespace qen::test {
namespace {

class StaticControlsWindow : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    addCreator("ui:color-fill", &CColorFill::create, &CView::registerHandlers);
    addCreator("ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers);
    addCreator("ui:frame", &CFrame::create, &CView::registerHandlers);
    addCreator("ui:overlay-gradient", &CGradient::create, &CView::registerHandlers);
    addCreator("ui:picture", &CPicture::create, &CView::registerHandlers);
    addCreator("ui:shadow", &CFrame::create, &CView::registerHandlers);
    addCreator("ui:spotlight-base", &CSpotlightBase::create, &CView::registerHandlers);
    addCreator("ui:status-line-controller", &CStatusLineController::create, &CView::registerHandlers);
    for (const char* set : {"checkbox", "frame", "shadow", "statusbar", "texture"}) addEmbeddedImageSet(set);
  }
  /// The window "ui.main" of 300 × 200 with every static control; its fill colour assigned and
  /// a frame drawn.
  void buildWindow(Attributes rendererMore = {}) {
    std::vector<markup::Node> controls = {
        node("ui:color-swatch", "swatch", {}, {node("core:object", "c0", {{"is-color", "true"}, {"index", "0"}, {"color", "Dial"}})}),
        node("ui:frame", "panel",
             overlayAt(5, 5, 140, 110, {{"has-borders", "true"}, {"color", "Panel_Hover"}, {"image-set", "shared::is.frame"}}),
             {node("ui:overlay-gradient", "gradient",
                   {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"outer-border", "2"},
                    {"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"color", "Panel_Active"}, {"draw-opacity", "0.66"}}),
              node("ui:spotlight-base", "light",
                   {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"outer-border", "1"},
                    {"color", "Grey"}, {"brightness", "0.9"}, {"use-window-size-center", "true"}, {"center-x", "30%"},
                    {"center-y", "20%"}, {"offset-x", "-75%"}, {"offset-y", "-75%"}, {"radius", "80"}})}),
        node("test:drawn", "raised", overlayAt(165, 15, 110, 70, {{"color", "Knob"}}),
             {node("ui:shadow", "shadow",
                   {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"inner-border", "4"},
                    {"spread", "11"}, {"unclip-level", "-1"}, {"has-borders", "true"}, {"color", "Default"}, {"draw-opacity", "0.5"},
                    {"image-set", "shared::is.shadow"}})}),
        node("ui:picture", "texture",
             overlayAt(150, 110, 145, 60, {{"image-set", "shared::is.texture"}, {"is-tiling-x", "true"},
                                           {"is-tiling-y", "true"}, {"color", "Tick"}, {"draw-opacity", "0.75"}})),
        node("ui:picture", "tick",
             overlayAt(100, 125, 20, 20, {{"image-set", "shared::is.checkbox"}, {"image-set-range", "Tick"},
                                          {"pic-alignment-h", "center"}, {"pic-alignment-v", "center"}, {"color", "Dial"}})),
        node("ui:color-fill", "fill", overlayAt(10, 125, 80, 40)),
        node("ui:status-line-controller", "status",
             {{"placement", "bottom"}, {"width", "100%"}, {"height", "22"}, {"has-borders", "true"},
              {"color", "Panel_Hover"}, {"image-set", "shared::is.statusbar"}})};
    buildWindows({windowNode("main", 0, 0, 300, 200, {{"color", "Panel"}}, std::move(controls), rendererMore)});
    loop.pump();
    auto* fill = get<CColorFill>("ui.main.fill");
    ASSERT_TRUE(fill);
    fill->getFillColor().assignLinear(90, 150, 210);
    fill->redrawAll();
    frame();
    writeSurfacePicture(surface(), "KADRIN_STATIC_CONTROLS_PICTURE", rendererMore.empty() ? "" : "-workers");
  }
  void frame() {
    ASSERT_FALSE(rendererOf("ui.main")->render());
    loop.pump();
  }
  const CMemorySurface& surface() const { return headlessSurface(rendererOf("ui.main")); }
};

TEST_F(StaticControlsWindow, RenderWorkersDrawTheSameFramebuffer) {
  buildWindow();
  const std::vector<std::uint32_t> alone = surfacePixels(surface());
  // Every control drew something: none of their areas is the bare window colour.
  const std::uint32_t panel = fullShade(get<CView>("ui.main")->getViewColors()->getColor(0));
  struct Probe {
    const char* what;
    int x, y;
  } probes[] = {{"frame, gradient and light", 60, 40}, {"texture", 200, 140}, {"fill", 30, 140},
                {"status line", 150, 190}, {"shadow beside its view", 160, 50}};
  for (const Probe& p : probes) EXPECT_NE(surface().getPixel(p.x, p.y) & 0xFFFFFF, panel) << p.what;
  EXPECT_EQ(surface().getPixel(30, 140) & 0xFFFFFF, 0x5A96D2u) << "the fill's colour";
  buildWindow({{"num-threads", "4"}});
  EXPECT_TRUE(alone == surfacePixels(surface()));
  // A second frame after a change of every control's look draws the same again.
  for (const char* name : {"ui.main.panel", "ui.main.texture", "ui.main.status", "ui.main.raised.shadow"})
    get<CView>(name)->redrawAll();
  frame();
  EXPECT_TRUE(alone == surfacePixels(surface()));
}

}  // namespace
}  // namespace qen::test
