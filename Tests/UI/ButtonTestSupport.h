#pragma once
// Buttons in real headless windows: a log object that the buttons' view commands report to, a
// test image set whose ranges tell every look apart by its grey, the button's view states
// selecting those ranges, and a fixture with the button creators, the global settings and the
// popup machinery (window opener and closer) of the popup tests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/CSharedAttribute.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "PopupTestSupport.h"
#include "SurfacePictureSupport.h"
#include "UI/CDynListValueList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CPluginControl.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"

namespace qen::test {

/// "test:log": its event "log" records "what" followed by every other parameter as
/// " name=value" (in key order).
class CCommandLog : public CObject {
 public:
  static CObject* create() { return new CCommandLog; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("log", &_onLog);
  }
  static CErrorCode _onLog(CObject* object, CEventParams& params) {
    auto* self = static_cast<CCommandLog*>(object);
    std::string line;
    auto what = params.find("what");
    if (what != params.end()) line = text(what.value().getString());
    for (auto it = params.begin(); it != params.end(); ++it)
      if (it.key() != "what") line += " " + text(it.key()) + "=" + text(it.value().getString());
    self->entries.push_back(line);
    return {};
  }
  /// The entries so far, emptied.
  std::vector<std::string> take() { return std::exchange(entries, {}); }

  std::vector<std::string> entries;
};

/// The looks of the test image set: the first image of each range and its grey. Every range
/// holds two images, 12 × 10 and 14 × 8 pixels.
struct CButtonLook {
  const char* range;
  int first;
  int grey;
};
inline constexpr CButtonLook ButtonLooks[] = {
    {"", 0, 40}, {"Hover", 2, 80}, {"Pushed", 4, 110}, {"Active", 6, 140}, {"B", 8, 170}};

/// The test image set: per look image first (12 × 10, its grey) and first + 1 (14 × 8, grey
/// + 10), one layer of colour number 0 each.
inline Bytes buttonTestImageSet() {
  CImageSet built;
  for (const CButtonLook& look : ButtonLooks) {
    for (int i = 0; i < 2; ++i) {
      const int width = i ? 14 : 12, height = i ? 8 : 10, grey = look.grey + 10 * i;
      CImage* image = built.createImage(look.first + i);
      CImageLayer* layer = image ? image->addLayer() : nullptr;
      EXPECT_TRUE(layer);
      if (!layer) return {};
      const Bytes pixels = picture(width, height, grey, 255);
      CErrorCode err = layer->compile(0, pixels.data(), width, height, 32, 0, 0, 0, 0, 0.0, 2, 1.0);
      EXPECT_FALSE(err) << lines(err);
    }
    if (*look.range) built.setRange(look.range, look.first, look.first + 1);
  }
  return stored(built);
}

/// The button's view states, each selecting a range of the test image set: "hover", "active",
/// "b-state", then "pushed" and "temp-pushed" (so the pushed look wins).
inline std::vector<markup::Node> buttonStates() {
  auto range = [](const char* name, const char* stateName, const char* rangeName) {
    return state(name, stateName, {{"state-attrs", "image-set-range"}, {"image-set-range", rangeName}, {"duration", "0"}});
  };
  return {range("st-hover", "hover", "Hover"), range("st-active", "active", "Active"), range("st-b", "b-state", "B"),
          range("st-pushed", "pushed", "Pushed"), range("st-temp", "temp-pushed", "Pushed")};
}

/// The parameter holder "ui.p-<what>" of the log's entries.
inline markup::Node logParams(const std::string& what) {
  return node("core:object", "p-" + what, {}, {node("ui:param-data", "d", {{"attr", "what"}, {"value", what}})});
}

/// A view command on onEvent that logs onEvent (forwarding the parameters named by forward).
inline markup::Node logCommand(const std::string& onEvent, const std::string& forward = "") {
  Attributes attributes = {{"run-event", "log"}, {"run-event-target", "ui.log"}, {"run-event-params", "ui.p-" + onEvent}};
  if (!forward.empty()) attributes.push_back({"run-event-forward-params", forward});
  return command("cmd-" + onEvent, onEvent, attributes);
}

/// The button events the tests log.
inline const std::vector<std::string>& loggedButtonEvents() {
  static const std::vector<std::string> events = {"mouse-press",   "mouse-press-r",  "mouse-release", "mouse-release-r",
                                                  "mouse-cancel",  "mouse-cancel-r", "mouse-enter",   "mouse-exit",
                                                  "mouse-xbutton-release", "popup-result"};
  return events;
}

/// The view commands logging every button event (extra buttons with "xbutton", popup results
/// with "index" and "combine-changes").
inline std::vector<markup::Node> logCommands() {
  std::vector<markup::Node> commands;
  for (const std::string& event : loggedButtonEvents())
    commands.push_back(logCommand(event, event == "mouse-xbutton-release" ? "xbutton"
                                         : event == "popup-result"        ? "index combine-changes"
                                                                          : ""));
  return commands;
}

/// Windows with buttons: the popup fixture plus the creators of the buttons, the global
/// settings, interface parameters, shared attributes, value lists and the log, the test image
/// set "shared::is.buttons", and the global settings object "ui.global-settings".
class ButtonFixture : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    addCreator("core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers);
    addCreator("test:log", &CCommandLog::create, &CCommandLog::registerHandlers);
    addCreator("ui:button-ab", &CButtonAB::create, &CButtonAB::registerHandlers);
    addCreator("ui:button-base", &CButton::create, &CButton::registerHandlers);
    addCreator("ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers);
    addCreator("ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
    addCreator("ui:plugin-control", &CPluginControl::create, &CPluginControl::registerHandlers);
    addCreator("ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    imageFile = std::make_unique<CScopedResource>("test/Buttons.is", buttonTestImageSet());
    sharedPart = std::make_unique<CScopedResource>(
        "test/ButtonImages.xml",
        markup::Writer().compile(node("", "", {}, {node("imageset", "buttons", {{"file", "test/Buttons.is"}})})));
    CObject* is = CObject::SharedObject->findObject("is");
    ASSERT_TRUE(is);
    CErrorCode err = is->loadXMLData(CString("test/ButtonImages.xml"), false);
    ASSERT_FALSE(err) << lines(err);
  }

  /// The objects every button window needs beside it: the log, its parameter holders, the
  /// global settings (wheel on lists unless wheelOnLists is false; the mark-up loader drops
  /// attributes of the value "false", so the tests write "0") and the drop-down's
  /// dynamic-list template.
  std::vector<markup::Node> support(bool withSettings = true, bool wheelOnLists = true) const {
    std::vector<markup::Node> nodes = {node("test:log", "log")};
    for (const std::string& event : loggedButtonEvents()) nodes.push_back(logParams(event));
    if (withSettings)
      nodes.push_back(node("ui:global-settings", "global-settings", {{"is-mouse-wheel-on-lists", wheelOnLists ? "true" : "0"}}));
    nodes.push_back(templateOf("ui:dynlist-value-list", node("ui:dynlist-value-list", "dynlist")));
    return nodes;
  }

  /// A button "ui.main.b" at (10, 20) of 40 × 24 with the logging commands and the view
  /// states, the attributes more and the children extra, in the main window (200 × 100),
  /// followed there by siblings; nodes go beside the window.
  CButton* buildButton(Attributes more = {}, std::vector<markup::Node> extra = {}, std::vector<markup::Node> nodes = {},
                       bool withSettings = true, const char* tag = "ui:button-base",
                       std::vector<markup::Node> siblings = {}) {
    std::vector<markup::Node> children = logCommands();
    for (markup::Node& s : buttonStates()) children.push_back(std::move(s));
    for (markup::Node& e : extra) children.push_back(std::move(e));
    Attributes attributes = with(overlayAt(10, 20, 40, 24, {{"image-set", "shared::is.buttons"},
                                                            {"color", "Grey"},
                                                            {"has-view-states", "true"},
                                                            {"ui-style-shadow-hidden", "0"},
                                                            {"dynlist-value-list-tag", "ui:dynlist-value-list"}}),
                                 more);
    std::vector<markup::Node> all = support(withSettings);
    for (markup::Node& n : nodes) all.push_back(std::move(n));
    siblings.insert(siblings.begin(), node(tag, "b", std::move(attributes), std::move(children)));
    all.push_back(popupWindowNode("main", 50, 60, 200, 100, {{"color", "Panel"}}, std::move(siblings)));
    buildPopups(std::move(all));
    loop.pump();
    log().take();
    return button();
  }

  /// Loads the product's button artwork of the build as "shared::is.art-button",
  /// "shared::is.art-checkbox" and "shared::is.art-buttonab".
  void loadArtwork() {
    std::vector<markup::Node> sets;
    for (const char* name : {"button", "checkbox", "buttonab"}) {
      const std::string file = std::string("../../../Gfx/Imagesets/") + name + ".is";
      for (const auto* row = CApplication::Resources; row->data; ++row)
        if (file == row->name) CResourceReader::registerResourceBlock(CString(row->name), row->data);
      sets.push_back(node("imageset", std::string("art-") + name, {{"file", file}}));
    }
    artPart = std::make_unique<CScopedResource>("test/ButtonArt.xml", markup::Writer().compile(node("", "", {}, sets)));
    CErrorCode err = CObject::SharedObject->findObject("is")->loadXMLData(CString("test/ButtonArt.xml"), false);
    ASSERT_FALSE(err) << lines(err);
  }
  /// The framebuffer of the main window after a frame was rendered and painted.
  const CMemorySurface& renderMain() {
    CErrorCode err = rendererOf("ui.main")->render();
    EXPECT_FALSE(err) << lines(err);
    loop.pump();
    return headlessSurface(rendererOf("ui.main"));
  }

  /// The test palette's "Grey" (the colour of the test buttons) at shade, as 0x00RRGGBB.
  std::uint32_t greyShade(int shade) const {
    const CPalette* pal = dynamic_cast<CPaletteObject*>(CObject::SharedObject->findObject("pal.test"))->getPalette();
    int r, g, b;
    pal->findColor("Grey", 0).getRGB(r, g, b, shade);
    return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
  }

  CButton* button() const { return get<CButton>("ui.main.b"); }
  CCommandLog& log() const { return *get<CCommandLog>("ui.log"); }
  /// Runs a button event with the parameters and expects success.
  void run(const char* event, std::vector<std::pair<std::string, double>> values = {}) {
    CEventParams params;
    // Whole numbers travel as integers, as the window sends them.
    for (const auto& [name, value] : values) {
      if (value == double(int(value)))
        params[CString(name.c_str())] = int(value);
      else
        params[CString(name.c_str())] = value;
    }
    CErrorCode err = button()->runEvent(CString(event), params);
    EXPECT_FALSE(err) << lines(err);
  }
  /// The button's view states of the test, as a blank-separated list in a fixed order.
  std::string states() const {
    std::string result;
    for (const char* name : {"hover", "pushed", "active", "temp-pushed", "b-state"})
      if (button()->isStateSet(CString(name))) result += (result.empty() ? "" : " ") + std::string(name);
    return result;
  }
  std::string attr(const char* name) const { return text(button()->getStringAttribute(name)); }

  std::unique_ptr<CScopedResource> imageFile, sharedPart, artPart;
};

}  // namespace qen::test
