// The interface style: the derived attributes of the four look preferences, views bound to
// them, the preferences from shared attributes of the global store, the redraw of every window
// after an update, and the updates that stop or find no shared window data.
#include <algorithm>
#include <functional>
#include <map>

#include "Core/CAppData.h"
#include "Core/CSharedAttribute.h"
#include "UI/CStyle.h"
#include "WindowTestSupport.h"

namespace qen::test {
namespace {

/// An object whose attribute "look" refuses the value "RealisticPanel".
class CPickyObject : public CObject {
 public:
  // Factory registered under "test:picky" in SetUp, so markup nodes of that type build this
  // object.
  static CObject* create() { return new CPickyObject; }
  // The base handlers are registered first and "look" is added after them, so the object keeps
  // every handler CObject registers.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr("look", &_attrLook);
  }
  // Returns a non-empty CErrorCode for "RealisticPanel" and an empty one for any other value. With
  // look bound to the style's panel-color, this refusal makes the style's update fail once flat
  // panels and textures are both off.
  static CErrorCode _attrLook(CObject*, CAttribute& attribute) {
    if (attribute.getString() == "RealisticPanel") return QEN_ERR({}, CString(), "@qenstr_Test_look Refused.");
    return {};
  }
};

/// An object bound to the style's derived attributes: each of their handlers runs Hook.
class CStyleWatch : public CObject {
 public:
  static CObject* create() { return new CStyleWatch; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    // One handler serves all eight names, so a change to any derived attribute reaches Hook.
    for (const char* name : DerivedAttributes) handlers.regAttr(name, &_attrDerived);
  }
  static CErrorCode _attrDerived(CObject*, CAttribute&) {
    if (Hook) Hook();
    return {};
  }
  /// The eight attributes the style derives, in the order it sets them.
  static constexpr const char* DerivedAttributes[] = {
      "is-global-light-hidden",  "is-shadow-hidden", "title-frame-spread", "overlay-gradient-opacity",
      "scroller-shadow-opacity", "overlay-texture-opacity", "panel-color", "panel-gradient-color"};
  // Static and shared by every watch object. It is reset in SetUp and TearDown so that a lambda
  // capturing an ended test's locals by reference is never called.
  static inline std::function<void()> Hook;
};

class StyleTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // These type names are the ones node() uses in markup; each pairs a factory with its handler
    // registration.
    addCreator("ui:style", &CStyle::create, &CStyle::registerHandlers);
    addCreator("core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers);
    addCreator("test:picky", &CPickyObject::create, &CPickyObject::registerHandlers);
    addCreator("test:style-watch", &CStyleWatch::create, &CStyleWatch::registerHandlers);
    // Cleared before the markup is built, so no watch handler runs an old hook while objects are
    // created.
    CStyleWatch::Hook = nullptr;
  }
  void TearDown() override {
    CStyleWatch::Hook = nullptr;
    WindowFixture::TearDown();
  }
  /// A style "ui.style" with the four inputs given, after the windows "ui.a" and "ui.b".
  void buildStyle(const char* flat, const char* shadows, const char* spotlight, const char* textures,
                  std::vector<markup::Node> more = {}) {
    // The two windows come first in the markup, ahead of the style node.
    std::vector<markup::Node> nodes = {windowNode("a", 0, 0, 100, 80), windowNode("b", 200, 0, 100, 80)};
    nodes.push_back(node("ui:style", "style",
                         {{"ui-flat-panels", flat}, {"ui-shadows", shadows}, {"ui-spotlight", spotlight},
                          {"ui-textures", textures}}));
    // Extra nodes are appended after the style node, in the order given.
    nodes.insert(nodes.end(), more.begin(), more.end());
    buildWindows(std::move(nodes));
  }
  CStyle* style() const { return get<CStyle>("ui.style"); }
  // Values come back as CString and are turned into std::string through CRecorder::text, so
  // EXPECT_EQ can compare them with literals.
  std::string attr(const char* name) const { return str(style()->getStringAttribute(name)); }
  static std::string str(const CString& s) { return CRecorder::text(s); }
};

TEST_F(StyleTest, AllFourPreferencesGiveTheFlatTexturedLook) {
  buildStyle("true", "true", "true", "true");
  EXPECT_EQ(style()->getIntAttribute("is-global-light-hidden"), 0);
  EXPECT_EQ(style()->getIntAttribute("is-shadow-hidden"), 0);
  EXPECT_EQ(attr("title-frame-spread"), "1");
  EXPECT_EQ(style()->getDoubleAttribute("overlay-gradient-opacity"), 0);
  EXPECT_EQ(style()->getDoubleAttribute("scroller-shadow-opacity"), 0.33);
  EXPECT_EQ(style()->getDoubleAttribute("overlay-texture-opacity"), 0.75);
  EXPECT_EQ(attr("panel-color"), "Panel");
  EXPECT_EQ(attr("panel-gradient-color"), "PanelGradient");
}

TEST_F(StyleTest, SpotlightAndShadowsHideWhatTheyLight) {
  // Only textures stay on: light and shadow are hidden, the spread drops to "0", the overlay
  // gradient is fully opaque and the scroller shadow vanishes.
  buildStyle("false", "false", "false", "true");
  EXPECT_EQ(style()->getIntAttribute("is-global-light-hidden"), 1);
  EXPECT_EQ(style()->getIntAttribute("is-shadow-hidden"), 1);
  EXPECT_EQ(attr("title-frame-spread"), "0");
  EXPECT_EQ(style()->getDoubleAttribute("overlay-gradient-opacity"), 1.0);
  EXPECT_EQ(style()->getDoubleAttribute("scroller-shadow-opacity"), 0);
  // setAttribute returns a CErrorCode that tests true on failure, so ASSERT_FALSE means the update
  // succeeded.
  ASSERT_FALSE(style()->setAttribute("ui-spotlight", "true", true));
  // Turning on only the spotlight, with flat panels still off, moves the gradient from 1.0 to
  // 0.66. EXPECT_DOUBLE_EQ allows for a computed value.
  EXPECT_DOUBLE_EQ(style()->getDoubleAttribute("overlay-gradient-opacity"), 0.66);
}

TEST_F(StyleTest, FlatPanelsAndTexturesChooseThePanelLook) {
  struct Case {
    const char* flat;
    const char* textures;
    const char* panel;
    const char* gradient;
    double textureOpacity;
  } cases[] = {{"false", "false", "RealisticPanel", "RealisticPanelGradient", 0.33},
               {"true", "false", "Panel", "RealisticPanelGradient", 0},
               {"false", "true", "Panel", "PanelGradient", 1.0},
               {"true", "true", "Panel", "PanelGradient", 0.75}};
  // Each case sets flat panels and then textures, so an intermediate combination is also derived,
  // but only the state after the second call is checked. Neither on gives the realistic pair with
  // texture opacity 0.33; flat alone gives Panel with the realistic gradient and 0; textures alone
  // gives 1.0; both give 0.75.
  buildStyle("true", "true", "true", "true");
  for (const Case& c : cases) {
    ASSERT_FALSE(style()->setAttribute("ui-flat-panels", c.flat, true));
    ASSERT_FALSE(style()->setAttribute("ui-textures", c.textures, true));
    EXPECT_EQ(attr("panel-color"), c.panel) << c.flat << " " << c.textures;
    EXPECT_EQ(attr("panel-gradient-color"), c.gradient) << c.flat << " " << c.textures;
    EXPECT_EQ(style()->getDoubleAttribute("overlay-texture-opacity"), c.textureOpacity) << c.flat << " " << c.textures;
  }
}

TEST_F(StyleTest, AnUpdateRedrawsEveryRegisteredWindowAfterSettingItsAttributes) {
  buildStyle("true", "true", "true", "true");
  for (const char* name : {"ui.a", "ui.b"}) {
    // getIsPrepareDraw(7) marks the window as prepared for frame 7, which the assertion reads
    // back. A reset to 0 afterwards is the sign that the update asked for a redraw.
    get<CView>(name)->getIsPrepareDraw(7);
    ASSERT_EQ(get<CView>(name)->getLastPrepareFrame(), 7);
  }
  ASSERT_FALSE(style()->setAttribute("ui-shadows", "false", true));
  // Both windows are reset, not only the first one found.
  for (const char* name : {"ui.a", "ui.b"}) EXPECT_EQ(get<CView>(name)->getLastPrepareFrame(), 0) << name;
}

TEST_F(StyleTest, EachChangeRedrawsEveryWindowOnceAfterTheLastAttribute) {
  Attributes bound;
  for (const char* name : CStyleWatch::DerivedAttributes) bound.push_back({name, std::string("{*/ui.style ") + name + "}"});
  buildStyle("true", "true", "true", "true", {node("test:style-watch", "watch", bound)});
  // Each window view counts the sectors it draws; the windows are drawn once before the change.
  std::map<std::string, int> drawn;
  for (const char* name : {"ui.a", "ui.b"}) {
    view(name)->body = [&drawn, name](const CDrawnView&, CSector&) { ++drawn[name]; };
    // The first render draws each window with the counting body already in place.
    ASSERT_FALSE(rendererOf(name)->render());
  }
  for (const char* name : {"ui.a", "ui.b"}) {
    ASSERT_FALSE(rendererOf(name)->render());
    // drawn counts both renders so far; it only has to be positive to show that the body is drawn.
    ASSERT_GT(drawn[name], 0) << name;
  }
  struct Case {
    const char* input;
    const char* value;
  } cases[] = {{"ui-flat-panels", "false"}, {"ui-textures", "false"}, {"ui-shadows", "false"}, {"ui-spotlight", "false"}};
  for (const Case& c : cases) {
    // While the attributes are set, no window has been redrawn yet.
    int handlersRun = 0;
    std::vector<std::string> early;
    // Runs inside each derived attribute's handler. A window whose prepare frame is already 0 at
    // that moment was redrawn before all attributes were set, and is recorded in early.
    CStyleWatch::Hook = [&] {
      ++handlersRun;
      for (const char* name : {"ui.a", "ui.b"})
        if (view(name)->getLastPrepareFrame() == 0) early.push_back(name);
    };
    for (const char* name : {"ui.a", "ui.b"}) {
      // Rendering before each change leaves a non-zero prepare frame, so a reset by the update
      // becomes visible.
      ASSERT_FALSE(rendererOf(name)->render());
      ASSERT_NE(view(name)->getLastPrepareFrame(), 0) << "prepared by the frame";
    }
    // Counting restarts here so that only drawing caused by this change is measured.
    drawn.clear();
    ASSERT_FALSE(style()->setAttribute(c.input, c.value, true)) << c.input;
    // Cleared before the checks and before the captured locals go out of scope at the end of the
    // iteration.
    CStyleWatch::Hook = nullptr;
    EXPECT_GT(handlersRun, 0) << c.input;
    EXPECT_TRUE(early.empty()) << c.input << ": redrawn before all attributes were set";
    for (const char* name : {"ui.a", "ui.b"}) {
      EXPECT_EQ(view(name)->getLastPrepareFrame(), 0) << name << " after " << c.input;
      EXPECT_EQ(drawn[name], 0) << "nothing drawn before the next frame";
      // The first render after the change draws the window and a second render draws nothing more,
      // so one update costs one redraw.
      ASSERT_FALSE(rendererOf(name)->render());
      const int sectors = drawn[name];
      EXPECT_GT(sectors, 0) << name << " redrawn in the next frame after " << c.input;
      ASSERT_FALSE(rendererOf(name)->render());
      EXPECT_EQ(drawn[name], sectors) << name << " redrawn once: nothing more in the frame after";
    }
  }
}

TEST_F(StyleTest, ViewsFollowAStoredPreferenceThroughTheirBinding) {
  // The preference lives in a shared attribute under "ui.global-data" with default "true". The
  // style's ui-shadows is bound to it, and the shade view's is-hidden is bound to the style's
  // is-shadow-hidden: a chain of two bindings.
  std::vector<markup::Node> nodes = {
      node("core:object", "global-data", {},
           {node("core:shared-attribute", "ui-shadows",
                 {{"attribute", "ui-shadows"}, {"def-value", "true"}, {"is-global", "true"}})}),
      node("ui:style", "style",
           {{"ui-flat-panels", "true"}, {"ui-shadows", "{*/ui.global-data.ui-shadows ui-shadows}"},
            {"ui-spotlight", "true"}, {"ui-textures", "true"}}),
      windowNode("a", 0, 0, 100, 80, {}, {drawnAt("shade", 0, 0, 10, 10, {{"is-hidden", "{*/ui.style is-shadow-hidden}"}})})};
  buildWindows(std::move(nodes));
  CDrawnView* shade = get("ui.a.shade");
  auto* preference = get<CSharedAttribute>("ui.global-data.ui-shadows");
  ASSERT_TRUE(preference);
  // Setting the default first gives a known start. Each change is followed by pumpAfter(0.01)
  // before the bound values are read.
  ASSERT_FALSE(preference->setValue("true"));
  pumpAfter(0.01);
  EXPECT_FALSE(shade->getBoolAttribute("is-hidden"));
  ASSERT_FALSE(preference->setValue("false"));
  pumpAfter(0.01);
  // The middle of the chain is checked too, so a failure shows which binding did not follow.
  EXPECT_EQ(style()->getIntAttribute("is-shadow-hidden"), 1);
  EXPECT_TRUE(shade->getBoolAttribute("is-hidden"));
  ASSERT_FALSE(preference->setValue("true"));
  pumpAfter(0.01);
  EXPECT_FALSE(shade->getBoolAttribute("is-hidden"));
}

TEST_F(StyleTest, AFailingBoundHandlerStopsTheUpdateAndRedrawsNothing) {
  // The picky object's look is bound to the style's panel-color, which becomes "RealisticPanel"
  // only when flat panels and textures are both off.
  buildStyle("true", "true", "true", "true", {node("test:picky", "picky", {{"look", "{*/ui.style panel-color}"}})});
  get<CView>("ui.a")->getIsPrepareDraw(7);
  ASSERT_FALSE(style()->setAttribute("ui-flat-panels", "false", false));
  // Preparing again makes the final frame check depend only on the failing update, whatever the
  // call before did to the frame.
  get<CView>("ui.a")->getIsPrepareDraw(7);
  CErrorCode err = style()->setAttribute("ui-textures", "false", true);
  ASSERT_TRUE(err) << "the bound object refuses 'RealisticPanel'";
  // panel-gradient-color is set after panel-color, so its old value shows that the update stopped
  // at the refused attribute.
  EXPECT_EQ(attr("panel-gradient-color"), "PanelGradient") << "set after the failing attribute: unchanged";
  EXPECT_EQ(get<CView>("ui.a")->getLastPrepareFrame(), 7) << "nothing redrawn";
}

TEST_F(StyleTest, WithoutSharedWindowDataTheUpdateLogsAndRedrawsNothing) {
  buildStyle("true", "true", "true", "true");
  CObject* shared = root->findObject("ui.window-shared-data");
  get<CView>("ui.a")->getIsPrepareDraw(7);
  // The style resolves the name each time: a renamed object is as good as a missing one.
  auto* style = this->style();
  shared->release();
  // Only the lines written by the update remain in the log.
  log.clear();
  // The update still reports success although the window data is gone.
  ASSERT_FALSE(style->setAttribute("ui-shadows", "false", true));
  const std::vector<std::string> lines = logged();
  ASSERT_GE(lines.size(), 3u);
  // The missing object is logged as a NULL pointer use, naming the owner "ui.style" and the object
  // "ui.window-shared-data".
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NULL pointer usage detected!"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Owner: ui.style"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ObjectName: ui.window-shared-data"), lines.end());
  // The derived attributes are still set; only the redraw is skipped.
  EXPECT_EQ(style->getIntAttribute("is-shadow-hidden"), 1);
  EXPECT_EQ(get<CView>("ui.a")->getLastPrepareFrame(), 7) << "nothing redrawn";
}

}  // namespace
}  // namespace qen::test
