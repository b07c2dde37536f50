// The decorative overlays and shared pieces of Kadrin's interface mark-up, counted by tag and name
// in the real interface opened headless together with each of the windows it opens: the panel
// gradients and the spotlights, the message window's scroller bar, the interval timer's default
// and the colour editor's scheme manager made from its template; and the windows drawn with the
// gradients and lights on and off. With KADRIN_INTERFACE_PICTURE set to a file name prefix each
// window is written there (binary PPM).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/CAppData.h"
#include "KadrinInterfaceSupport.h"
#include "KadrinWindowsSupport.h"
#include "UI/CIntervalTimer.h"
#include "UI/CPresetManager.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSpotlightBase.h"

namespace qen::test {
namespace {

class KadrinOverlays : public KadrinWindowsFixture {
 protected:
  void TearDown() override {
    KadrinWindowsFixture::TearDown();
    for (auto it = written.rbegin(); it != written.rend(); ++it)
      EXPECT_FALSE(AppDataGlobal.setString(CString(it->first.c_str()), CString(it->second.c_str()), nullptr));
    written.clear();
  }
  /// Writes a global look preference as the global settings window would; TearDown writes back
  /// the value it had (the mark-up's default "true" when none was stored).
  void setLook(const char* key, bool on) {
    written.emplace_back(key, narrow(AppDataGlobal.getString(CString(key), CString("true"))));
    EXPECT_FALSE(AppDataGlobal.setString(CString(key), CString(on ? "true" : "false"), nullptr));
    runLoop.pumpAll();
    settle();
  }
  /// Every object below object (itself included) with the tag and the name given.
  static void collect(CObject* object, const char* tag, const char* name, std::vector<CObject*>& found) {
    if (object->getTag() == CString(tag) && object->getName() == CString(name)) found.push_back(object);
    const auto& childs = object->getChilds();
    for (int i = 0; i < childs.getItemCount(); ++i) collect(childs[i].get(), tag, name, found);
  }
  static std::string attr(CObject* object, const char* name) { return narrow(object->getStringAttribute(CString(name))); }
  std::string style(const char* name) const { return attr(ui("ui.style"), name); }
  /// The root view of a window: the main window for an empty tag, else the window made from the
  /// template, opened from the main window as its commands open it.
  CView* windowOf(const char* tag) {
    if (!*tag) return mainRoot();
    if (CView* open = childWindow(mainRoot(), tag)) return open;
    return openWindow(tag);
  }
  /// The pixel of a window drawn afresh.
  std::uint32_t pixelOf(CView* root, int x, int y, const std::string& suffix) {
    auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer")));
    EXPECT_TRUE(renderer);
    if (!renderer) return 0;
    root->redrawAll();
    return draw(renderer, suffix.c_str()).getPixel(x, y);
  }
  static int brightness(std::uint32_t pixel) { return int(pixel & 0xff) + int((pixel >> 8) & 0xff) + int((pixel >> 16) & 0xff); }

  std::vector<std::pair<std::string, std::string>> written;
};

// Which window carries which overlays: a gradient over each of four panels, a light over each
// main panel and each window but the colour editor, whose colours the user judges unlit.
const struct {
  const char* tag;
  int gradients;
  int lights;
} WindowOverlays[] = {
    {"", 1, 7},
    {"ui:win-settings", 1, 1},
    {"ui:win-global-settings", 1, 1},
    {"ui:win-whatsnew", 0, 1},
    {"ui:uicolor-editor", 0, 0},
    {"ui:win-preset-manager", 1, 1},
};

TEST_F(KadrinOverlays, FourPanelGradientsLieOverTheirPanelsWithTheStylesColourOpacityAndSpread) {
  ASSERT_TRUE(open());
  int total = 0;
  for (const auto& w : WindowOverlays) {
    CView* root = windowOf(w.tag);
    ASSERT_TRUE(root) << w.tag;
    std::vector<CObject*> gradients;
    collect(root, "ui:overlay-gradient", "panel-gradient", gradients);
    EXPECT_EQ(int(gradients.size()), w.gradients) << w.tag;
    total += int(gradients.size());
    for (CObject* gradient : gradients) {
      EXPECT_TRUE(dynamic_cast<CGradient*>(gradient)) << w.tag;
      EXPECT_EQ(gradient->getParent(), root) << w.tag << ": over the whole panel";
      const std::pair<const char*, std::string> expected[] = {
          {"placement", "overlay"},
          {"width", "100%"},
          {"height", "100%"},
          {"outer-border", "2"},
          {"is-tiling-x", "true"},
          {"is-tiling-y", "true"},
          {"crop", "0"},
          {"pic-alignment-h", "left"},
          {"pic-alignment-v", "top"},
          {"is-decorative", "true"},
          {"color", style("panel-gradient-color")},
          {"draw-opacity", style("overlay-gradient-opacity")},
          {"spread", style("title-frame-spread")},
          {"is-rgb-mode", ""},
          {"rgb-color1", ""},
          {"rgb-color2", ""},
          {"rgb-color3", ""},
      };
      for (const auto& [name, value] : expected) EXPECT_EQ(attr(gradient, name), value) << w.tag << " " << name;
    }
  }
  EXPECT_EQ(total, 4);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinOverlays, ElevenSpotlightsLightTheMainPanelsAndTheWindowsAndFollowTheStyle) {
  ASSERT_TRUE(open());
  int total = 0, withoutOpacity = 0;
  std::vector<CObject*> all;
  for (const auto& w : WindowOverlays) {
    CView* root = windowOf(w.tag);
    ASSERT_TRUE(root) << w.tag;
    std::vector<CObject*> lights;
    collect(root, "ui:spotlight-base", "overlay-global-light", lights);
    EXPECT_EQ(int(lights.size()), w.lights) << w.tag;
    total += int(lights.size());
    for (CObject* light : lights) {
      all.push_back(light);
      EXPECT_TRUE(dynamic_cast<CSpotlightBase*>(light)) << w.tag;
      const std::pair<const char*, const char*> expected[] = {
          {"placement", "overlay"},     {"width", "100%"},     {"height", "100%"},
          {"outer-border", "1"},        {"color", "SpotlightColor"}, {"brightness", "1.0"},
          {"use-window-size-center", "true"}, {"center-x", "30%"}, {"center-y", "20%"},
          {"offset-x", "-75%"},         {"offset-y", "-75%"},  {"radius", "300"},
          {"is-decorative", "true"},    {"is-click-through", "true"},
      };
      for (const auto& [name, value] : expected) EXPECT_EQ(attr(light, name), value) << w.tag << " " << name;
      const std::string opacity = attr(light, "draw-opacity");
      if (opacity.empty())
        ++withoutOpacity;
      else
        EXPECT_EQ(opacity, "0.45") << w.tag;
      EXPECT_FALSE(light->getBoolAttribute("is-hidden")) << w.tag;
    }
  }
  EXPECT_EQ(total, 11);
  EXPECT_EQ(withoutOpacity, 1);
  // Turning the spotlight off hides every light, in every window.
  setLook("ui-spotlight", false);
  for (CObject* light : all) EXPECT_TRUE(light->getBoolAttribute("is-hidden")) << narrow(light->getFullName());
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinOverlays, TheMainSettingsAndPresetManagerWindowsDrawTheirGradientAndLight) {
  ASSERT_TRUE(open());
  // Realistic panels: the gradient is drawn at full opacity while the spotlight is off.
  setLook("ui-flat-panels", false);
  const struct {
    const char* tag;
    const char* picture;
  } windows[] = {{"", "-overlays-main"}, {"ui:win-settings", "-overlays-settings"},
                 {"ui:win-preset-manager", "-overlays-preset-manager"}};
  for (const auto& w : windows) {
    CView* root = windowOf(w.tag);
    ASSERT_TRUE(root) << w.tag;
    const CRectangle area = root->getLastTotalArea();
    // A point of the panel's margin, at the height of the light's centre and halfway down.
    const int x = 4, lightY = int(area.height * 0.2), midY = int(area.height / 2);
    setLook("ui-spotlight", false);
    const std::uint32_t unlit = pixelOf(root, x, lightY, std::string(w.picture) + "-unlit");
    const std::uint32_t gradientMid = pixelOf(root, x, midY, std::string(w.picture) + "-unlit");
    setLook("ui-spotlight", true);
    const std::uint32_t lit = pixelOf(root, x, lightY, w.picture);
    EXPECT_GT(brightness(lit), brightness(unlit) + 6) << w.tag << ": the light brightens the panel";
    setLook("ui-flat-panels", true);
    setLook("ui-spotlight", false);
    const std::uint32_t flatMid = pixelOf(root, x, midY, std::string(w.picture) + "-flat");
    EXPECT_NE(gradientMid, flatMid) << w.tag << ": the gradient tints the panel's middle";
    setLook("ui-flat-panels", false);
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinOverlays, TheColourEditorMakesItsSchemeManagerFromThePresetsTemplate) {
  ASSERT_TRUE(open());
  EXPECT_TRUE(mainRoot()->isTemplateAvailable(CString("ui:presets")));
  CView* editor = windowOf("ui:uicolor-editor");
  ASSERT_TRUE(editor);
  std::vector<CObject*> managers;
  collect(editor, "ui:preset-manager", "presets", managers);
  ASSERT_EQ(managers.size(), 1u);
  CObject* manager = managers[0];
  EXPECT_TRUE(dynamic_cast<CPresetManager*>(manager));
  EXPECT_EQ(manager, editor->findObject(CString(".presets")));
  ASSERT_TRUE(manager->getTemplateSource());
  EXPECT_EQ(narrow(manager->getTemplateSource()->getName()), "ui:presets");
  // The user's schemes: in the global store under the key the opener handed the editor.
  EXPECT_EQ(attr(manager, "store-name"), "uicolor-presets-user");
  EXPECT_TRUE(manager->getBoolAttribute("is-global-data"));
  EXPECT_EQ(attr(manager, "param-registry"), "plugin.param-registry-uicolor");
  EXPECT_EQ(attr(manager, "filename-prefix"), "");
  EXPECT_TRUE(manager->findObject(CString(".c.presets.buttons.add")));
  draw(editor, "-color-editor-schemes");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinOverlays, TheMessageWindowScrollsALongMessageToItsEnd) {
  ASSERT_TRUE(open());
  const struct {
    const char* message;
    bool isScrolled;
  } cases[] = {
      {"File write error.", false},
      {"The file could not be written.\nThe folder is read-only.\nThe disk is full.\nThe name is too long.\n"
       "The file is locked by another program.\nNothing was changed.\nTry another folder.\nOr another name.",
       true},
  };
  for (const auto& c : cases) {
    CEventParams params;
    params["title"].assignOptimal(CString("Saving CSV file"));
    params["title-message"].assignOptimal(CString(c.message));
    params["owner-window"].assignOptimal(CString("ui.main-window"));
    CView* window = nullptr;
    ASSERT_FALSE(mainRoot()->createChild(window, CString("ui:win-message"), CString("message"), true, &params));
    ASSERT_TRUE(window);
    settle();
    auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
    ASSERT_TRUE(renderer);
    draw(renderer, c.isScrolled ? "-message-long" : "-message-short");
    auto* bar = dynamic_cast<CScrollerBar*>(window->findObject(CString(".message.scroller-v.bar")));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->getBoolAttribute("is-vertical"));
    auto* scroller = dynamic_cast<CView*>(window->findObject(CString(".message.scroller-v")));
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->getLastTotalArea().width > 0, c.isScrolled) << c.message;
    window->release();
    settle();
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinOverlays, AnIntervalTimerMadeFromItsTemplateTicksOnceASecond) {
  ASSERT_TRUE(open());
  CIntervalTimer* timer = nullptr;
  ASSERT_FALSE(mainRoot()->createChild(timer, CString("ui:interval-timer"), CString("test-timer"), true));
  ASSERT_TRUE(timer);
  EXPECT_EQ(attr(timer, "interval"), "1.0");
  EXPECT_TRUE(timer->findObject(CString(".update-timer")));
  timer->release();
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
