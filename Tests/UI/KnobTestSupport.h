#pragma once
// A knob in the plug-in's shape, in a headless window "ui.main" of 240 × 200: a view "knob"
// (with "element" "0") at (80, 90) holding the 70 × 74 "knob-base" with its interface
// parameter on a simple attribute, its drag-to-value controller, and its knob labels with the
// value list "scale"; the colour swatch "ui.color-swatch" of "Custom1" to "Custom8", the
// global settings "ui.global-settings", and the generated image set "shared::is.knob" and
// font "shared::font.micro-sm" of the build, in the colours of the palette "pal.knob". More
// knobs, linked knobs and a multichange view come from the helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"
#include "TextViewTestSupport.h"
#include "UI/CColorSwatch.h"
#include "UI/CGlobalSettings.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Resources/CImageSetObject.h"

namespace qen::test {

/// The colours the knob and its window draw with.
inline const std::vector<CPaletteEntry>& knobPaletteColors() {
  static const std::vector<CPaletteEntry> colors = {
      {"Default", 1, 2, 3},        {"Panel", 28, 30, 36},       {"Knob", 200, 190, 170},   {"KnobIndicator", 30, 140, 230},
      {"Custom1", 230, 90, 40},    {"Custom2", 60, 200, 90},    {"Custom3", 220, 200, 40}, {"Custom4", 160, 80, 220},
      {"Custom5", 40, 200, 200},   {"Custom6", 200, 60, 140},   {"Custom7", 120, 120, 60}, {"Custom8", 90, 90, 200},
      {"KnobLabels", 60, 64, 72},  {"Text", 225, 225, 225},     {"Items", 50, 50, 50},     {"Disabled", 110, 110, 110},
      {"DisabledText", 130, 130, 130},
  };
  return colors;
}

/// The window fixture with the knob's creators and resources.
class KnobFixture : public TextViewFixture {
 protected:
  void SetUp() override {
    TextViewFixture::SetUp();
    addCreator("test:lin", &CLinearConverter::create, &CObject::registerHandlers);
    addCreator("ui:caption", &CCaption::create, &CCaption::registerHandlers);
    addCreator("ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers);
    addCreator("ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
    addCreator("ui:knob", &CKnob::create, &CKnob::registerHandlers);
    addCreator("ui:knob-labels", &CKnobLabels::create, &CKnobLabels::registerHandlers);
    addCreator("ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers);
    addCreator("ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers);
    addCreator("ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers);
    makeConverters();
    const std::string set = "../../../Gfx/Imagesets/knob.is", font = "../../../Gfx/Fonts/micro-sm.fnt";
    for (const auto* row = CApplication::Resources; row->data; ++row)
      if (set == row->name || font == row->name) CResourceReader::registerResourceBlock(CString(row->name), row->data);
    paletteFile = std::make_unique<CScopedResource>("test/Knob.plte", storedPalette(knobPaletteColors()));
    sharedParts.push_back(std::make_unique<CScopedResource>(
        "test/KnobImages.xml", markup::Writer().compile(node("", "", {}, {node("imageset", "knob", {{"file", set}})}))));
    sharedParts.push_back(std::make_unique<CScopedResource>(
        "test/KnobPalette.xml", markup::Writer().compile(node("", "", {}, {node("test:palette", "knob")}))));
    sharedParts.push_back(std::make_unique<CScopedResource>(
        "test/KnobFont.xml",
        markup::Writer().compile(node("", "", {}, {node("font", "micro-sm", {}, {node("core:object", "regular", {{"is-font-style", "true"}, {"file", font}})})}))));
    load("is", "test/KnobImages.xml");
    load("pal", "test/KnobPalette.xml");
    load("font", "test/KnobFont.xml");
    auto* paletteObject = dynamic_cast<CPaletteObject*>(CObject::SharedObject->findObject("pal.knob"));
    ASSERT_TRUE(paletteObject);
    CAttribute file;
    file.assignOptimal("test/Knob.plte");
    CErrorCode err = paletteObject->attrFile(file);
    ASSERT_FALSE(err) << lines(err);
    ASSERT_TRUE(dynamic_cast<CImageSetObject*>(CObject::SharedObject->findObject("is.knob"))->getImageSet());
  }

  static void load(const char* object, const char* document) {
    CObject* parent = CObject::SharedObject->findObject(object);
    ASSERT_TRUE(parent) << object;
    CErrorCode err = parent->loadXMLData(CString(document), false);
    ASSERT_FALSE(err) << lines(err);
  }

  /// The knob labels' caption template, as the interface's mark-up gives it.
  static markup::Node labelTemplate() {
    return runtimeTemplate("ui:knob-labels-label",
                           node("ui:caption", "", {{"text-alignment", "left"}, {"text-color", "/Text"}, {"placement", "inline"},
                                                   {"width", "compact"}, {"height", "compact"}, {"is-click-through", "true"},
                                                   {"color", "Panel"}, {"font-name", "shared::font.micro-sm"}}));
  }
  /// The swatch "color-swatch" of "Custom1" to "Custom8".
  static markup::Node swatch() {
    std::vector<markup::Node> entries;
    for (int i = 0; i < 8; ++i)
      entries.push_back(node("core:object", "c" + std::to_string(i),
                             {{"is-color", "true"}, {"index", std::to_string(i)}, {"color", "Custom" + std::to_string(i + 1)}}));
    return node("ui:color-swatch", "color-swatch", {}, std::move(entries));
  }
  /// The global settings: the drag factor 0.005, the wheel factor 0.2, radial mode and labels.
  static markup::Node settings(bool radial, bool showLabels) {
    char drag[32];
    std::snprintf(drag, sizeof drag, "%.17g", dragPrecisionFor(0.005));
    return node("ui:global-settings", "global-settings",
                {{"drag-precision", drag},
                 {"mouse-wheel-precision", "0"},
                 {"shift-key-precision", "0.5"},
                 {"radial-knob-mode", radial ? "true" : "false"},
                 {"show-knob-labels", showLabels ? "true" : "false"}});
  }
  /// The value list "scale" of the titles.
  static markup::Node scaleList(const std::vector<std::string>& titles) {
    std::vector<markup::Node> paragraphs;
    for (const std::string& title : titles) paragraphs.push_back(paragraphNode(title));
    return node("ui:value-list-manual", "scale", {}, std::move(paragraphs));
  }
  /// The seven titles of the plug-in's scales.
  static std::vector<std::string> sevenTitles() { return {"0", "17", "33", "50", "67", "83", "100"}; }

  /// The knob view "name" at (x, y): "knob-base" with more attributes, and with param as its
  /// interface parameter (a simple attribute at 0.25 with default 0.5 unless given).
  static markup::Node knobView(const std::string& name, int x, int y, Attributes more = {},
                               std::vector<std::string> titles = sevenTitles(), markup::Node* param = nullptr) {
    markup::Node uiParam = param ? *param
                                 : node("ui:ui-param", "ui-param",
                                        {{"is-simple-attr", "true"}, {"shared-attribute-value", "0.25"}, {"simple-def-value", "0.5"}});
    markup::Node labels = node("ui:knob-labels", "knob-labels",
                               {{"placement", "overlay"}, {"outer-border", "L-13 T-15"}, {"width", "96"}, {"height", "96"},
                                {"image-set", "shared::is.knob"}, {"image-set-range", "LabelBG"}, {"color", "KnobLabels"},
                                {"opacity", "0.0"}, {"z-index", "100000"}, {"unclip-level", "100"},
                                {"label-radius", "38"}, {"label-width", "16"}, {"label-height", "12"},
                                {"knob-labels-label-tag", "ui:knob-labels-label"}, {"pic-alignment-h", "left"},
                                {"pic-alignment-v", "top"}, {"is-decorative", "true"}, {"is-click-through", "true"},
                                {"is-dynamic", "true"}, {"has-view-states", "true"}},
                               {node("ui:view-state", "show", {{"state-name", "show"}, {"state-attrs", "opacity"}, {"opacity", "1.0"},
                                                                 {"duration", "0.2"}, {"morph-duration", "0.06"}}),
                                scaleList(titles)});
    markup::Node controller = node("ui:ui-param-controller", "ui-param-controller",
                                   {{"sensitivity", "1.0"}, {"update-fps", "0"}, {"ui-param", "^ui-param"},
                                    {"active-audio-groups", "^active-audio-groups"}, {"is-click-through", "true"},
                                    {"placement", "overlay"}, {"width", "0"}, {"height", "0"}});
    Attributes attrs = with(overlayAt(0, 0, 70, 74),
                            with({{"center-x", "0.5"}, {"center-y", "0.45"}, {"inner-radius", "0.27"}, {"outer-radius", "0.44"},
                                  {"zone-start", "0.89"}, {"zone-end", "0.60"}, {"color-index", "0"}, {"element", "{*/^ element}"},
                                  {"is-link-inversed", "false"}, {"color-swatch", "ui.color-swatch"}, {"knob-multichange", ""},
                                  {"linked-knob", ""}, {"active-audio-groups", ""}, {"multichange-groupsel", ""},
                                  {"color", "Knob"}, {"image-set", "shared::is.knob"}, {"image-set-range", ""},
                                  {"has-view-states", "true"}, {"is-dynamic", "true"}, {"is-intercepting", "true"},
                                  {"is-click-through", "false"}, {"duration", "0.0"}, {"morph-duration", "0.0"}},
                                 more));
    return node("ui:view", name, overlayAt(x, y, 70, 74, {{"element", "0"}}),
                {node("ui:knob", "knob-base", attrs, {std::move(labels), std::move(uiParam), std::move(controller)})});
  }

  /// Builds the window "main" holding the views (knobView("knob", 80, 90) when none are given)
  /// and more top-level objects, then lets the layout and the transitions settle.
  void buildKnobs(std::vector<markup::Node> views = {}, bool radial = false, bool showLabels = true,
                  std::vector<markup::Node> more = {}) {
    if (views.empty()) views.push_back(knobView("knob", 80, 90));
    std::vector<markup::Node> nodes = {labelTemplate(), valueListTemplate(), swatch(), settings(radial, showLabels)};
    for (markup::Node& extra : more) nodes.push_back(std::move(extra));
    nodes.push_back(windowNode("main", 0, 0, 240, 200, {{"palette", "knob"}, {"color", "Panel"}}, std::move(views)));
    buildWindows(std::move(nodes));
    // Mark-up drops "false" values, and the labels are shown by default.
    ok(globals()->setAttribute("show-knob-labels", showLabels ? "true" : "false", true));
    loop.pump();
    for (int i = 0; i < 10; ++i) pumpAfter(0.02);
  }

  CKnob* knob(const std::string& view = "knob") const { return get<CKnob>("ui.main." + view + ".knob-base"); }
  CKnobLabels* labels(const std::string& view = "knob") const { return get<CKnobLabels>("ui.main." + view + ".knob-base.knob-labels"); }
  CUIParam* param(const std::string& view = "knob") const { return get<CUIParam>("ui.main." + view + ".knob-base.ui-param"); }
  CUIParamController* controller(const std::string& view = "knob") const {
    return get<CUIParamController>("ui.main." + view + ".knob-base.ui-param-controller");
  }
  CGlobalSettings* globals() const { return get<CGlobalSettings>("ui.global-settings"); }
  /// The value the knob's parameter holds (its element 0 in the current group).
  double value(const std::string& view = "knob") const { return param(view)->getAutomationValue(0, -1)[0]; }
  /// Sets the simple attribute's value as a host write would.
  void setValue(double v, const std::string& view = "knob") {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    ok(param(view)->setAttrValue(CString(text), true));
  }
  /// The screen point of a knob's view point (dx, dy).
  CPoint at(const CView* v, double dx, double dy) const {
    const CPoint origin = mainWindow()->getWindowActualOrigin();
    return CPoint(origin.x + v->getDrawOriginX() + dx, origin.y + v->getDrawOriginY() + dy);
  }
  /// The screen point at distance and angle (degrees, 0 to the right, counter-clockwise on the
  /// screen) from a knob's centre.
  CPoint polar(const CKnob* k, double distance, double degrees) const {
    const double a = degrees * M_PI / 180;
    return at(k, k->getPixelCenterX() + distance * std::cos(a), k->getPixelCenterY() - distance * std::sin(a));
  }
  /// Mouse events with the modifiers.
  static CEventParams mods(bool ctrl = false, bool alt = false, bool shift = false) {
    CEventParams params;
    params["is-ctrl"] = ctrl ? 1 : 0;
    params["is-alt"] = alt ? 1 : 0;
    params["is-shift"] = shift ? 1 : 0;
    return params;
  }
  CErrorCode wheel(const CPoint& p, int delta, CEventParams more = {}) {
    more["delta"] = delta;
    return move(p.x, p.y, std::move(more));
  }
  /// One frame of the window's renderer, then the loop.
  void frame() {
    ok(mainWindow()->render());
    loop.pump();
  }

  std::unique_ptr<CScopedResource> paletteFile;
  std::vector<std::unique_ptr<CScopedResource>> sharedParts;
};

}  // namespace qen::test
