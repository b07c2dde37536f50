// The colour picker in a headless window, built with the interface's names: the field and the
// strip with their markers and the fill from the product's "colorpicker" image set, the palette
// "ui.palette" with a few editable colours and its list, the hexadecimal read-out and two plain
// interface parameters standing for the contrast and opacity sliders. The update timer ticks
// through the manual main loop's clock.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PaletteTestSupport.h"
#include "ReadOutTestSupport.h"
#include "SurfacePictureSupport.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CPicture.h"

namespace qen::test {
namespace {

/// A palette colour that counts the writes of "tone", "contrast" and "opacity" and fails the
/// write of "tone" while its "fail-tone" is "1".
class CCountingColor : public CDynamicColor {
 public:
  static CObject* create() { return new CCountingColor; }
  // Registers the base colour's handlers first and then "tone", "contrast" and "opacity", so
  // writes of these three go through counted before reaching the base's _attrColorParamChange.
  static void registerHandlers(CObjectHandlers& handlers) {
    CDynamicColor::registerHandlers(handlers);
    handlers.regAttr("tone", &counted<0>);
    handlers.regAttr("contrast", &counted<1>);
    handlers.regAttr("opacity", &counted<2>);
  }
  // Kind indexes writes: 0 counts tone writes, 1 contrast writes and 2 opacity writes.
  template <int Kind>
  static CErrorCode counted(CObject* object, CAttribute& attribute) {
    auto* self = static_cast<CCountingColor*>(object);
    // The count rises before the failure check, so a refused tone write is still counted.
    ++self->writes[Kind];
    // Kind is a compile-time constant, so only the tone instantiation reads "fail-tone"; while it
    // is "1" the write returns the error and the value is never passed on to
    // _attrColorParamChange.
    if (Kind == 0 && self->getStringAttribute("fail-tone") == "1")
      return QEN_ERR({}, self->getFullName(), "@qenstr_Test_tone_Failed The colour refused its tone.");
    return _attrColorParamChange(object, attribute);
  }
  // Tests read these counters directly, for example writes[0] before and after a tick, to check
  // how many tone writes happened.
  int writes[3] = {0, 0, 0};
};

/// The host of a slider's interface parameter ".ui-param-x" (the control surface's layer).
class CSliderGroup : public CView, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;
  static CObject* create() { return new CSliderGroup; }
  // The base init runs first, and any error from it is returned before the parameter is
  // registered, so a failed view never registers ".ui-param-x".
  CErrorCode init() override {
    if (auto err = CView::init()) return err;
    registerUIParam(CString(".ui-param-x"), true);
    return {};
  }
};

// Window offsets of the field (200, 30) and the strip (480, 30). The field is 256 by 256 and the
// strip 32 by 256, so points in the field lie within GradX..GradX+256 and the strip starts 280
// pixels right of the field's left edge.
constexpr int GradX = 200, GradY = 30, SpecX = 480, SpecY = 30;

class ColorPicker : public ReadOutFixture {
 protected:
  // The local store and palette cache are reset before the base setup so no palette survives from
  // an earlier test; the creators are added afterwards so buildPicker's markup can name these
  // tags.
  void SetUp() override {
    useOwnLocalStore();
    clearPaletteCache();
    ReadOutFixture::SetUp();
    addCreator("test:color", &CCountingColor::create, &CCountingColor::registerHandlers);
    addCreator("test:slider-group", &CSliderGroup::create, &CView::registerHandlers);
    addCreator("ui:color-fill", &CColorFill::create, &CView::registerHandlers);
    addCreator("ui:color-picker", &CColorPicker::create, &CColorPicker::registerHandlers);
    addCreator("ui:dynamic-palette", &CDynamicPalette::create, &CObject::registerHandlers);
    addCreator("ui:picture", &CPicture::create, &CView::registerHandlers);
  }
  void TearDown() override {
    // The interface tree is released before the palette cache is cleared, and only if "ui" was
    // built, because not every test builds it.
    if (CObject* ui = root->findObject("ui")) ui->release();
    clearPaletteCache();
    ReadOutFixture::TearDown();
  }

  /// Loads the product's "colorpicker" image set at the current interface scale as
  /// "shared::is.colorpicker".
  void loadArtwork() {
    // The image-set file is looked up by name in the application's embedded resources and its
    // block is registered. The small markup resource then refers to the file under that same name.
    const std::string file = "../../../Gfx/Imagesets/colorpicker.is";
    for (const auto* row = CApplication::Resources; row->data; ++row)
      if (file == row->name) CResourceReader::registerResourceBlock(CString(row->name), row->data);
    // artPart keeps the compiled markup resource alive for the rest of the test, and the shared
    // "is" object loads it from there.
    artPart = std::make_unique<CScopedResource>(
        "test/PickerArt.xml",
        markup::Writer().compile(node("", "", {}, {node("imageset", "colorpicker", {{"file", file}})})));
    CErrorCode err = CObject::SharedObject->findObject("is")->loadXMLData(CString("test/PickerArt.xml"), false);
    // ASSERT_FALSE in a void helper only returns from loadArtwork, and the calling test continues.
    ASSERT_FALSE(err) << lines(err);
  }

  static markup::Node color(const std::string& name, const std::string& tone, const std::string& contrast,
                            const std::string& opacity) {
    // Each colour is editable, titled by its own name and has gradient size 1. The tone is a
    // hexadecimal string; contrast and opacity are given as decimal text.
    return node("test:color", name,
                {{"palette", "^"}, {"gradient-size", "1"}, {"is-editable", "true"}, {"title", name}, {"tone", tone},
                 {"contrast", contrast}, {"opacity", opacity}});
  }
  static markup::Node picture(const std::string& name, int x, int y, int width, int height, const std::string& range,
                              Attributes more = {}, std::vector<markup::Node> children = {}) {
    // Every picture draws from the shared colorpicker image set, and range picks the part. The
    // pictures are click-through, so presses fall to the picker; the pairs in more are combined
    // with these through with.
    return node("ui:picture", name,
                overlayAt(x, y, width, height,
                          with({{"image-set", "shared::is.colorpicker"},
                                {"image-set-range", range},
                                {"color", "Knob"},
                                {"is-click-through", "true"}},
                               more)),
                std::move(children));
  }
  static markup::Node slider(const std::string& name, const std::string& value) {
    // The four levels of nesting make the parameter's path end in
    // ".view.control-surface.group.ui-param-x", which is what the picker's contrast-param and
    // opacity-param attributes expect. The value gives the slider's starting position.
    return node("ui:view", name, {},
                {node("ui:view", "view", {},
                      {node("ui:view", "control-surface", {},
                            {node("test:slider-group", "group", {},
                                  {node("ui:ui-param", "ui-param-x",
                                        {{"is-simple-attr", "true"}, {"shared-attribute-value", value}})})})})});
  }

  /// The palette, the list and the picker "ui.main.picker" with the interface's names; the
  /// list starts with the selection.
  void buildPicker(int selected = -1, std::vector<std::string> extraItems = {}, bool settle = true) {
    // The artwork must be loaded before the windows are built, because the pictures name
    // "shared::is.colorpicker".
    loadArtwork();
    std::vector<markup::Node> items;
    // Extra items become paragraphs of a separate list. When there are any, the picker and the
    // list use "ui.extra-list" in place of the palette's own list.
    for (const std::string& item : extraItems) items.push_back(paragraphNode(item));
    std::vector<markup::Node> nodes = readOutTemplates();
    nodes.push_back(valueListTemplate());
    nodes.push_back(node("ui:global-settings", "global-settings"));
    // The palette's list order is Knob, the "Lights" group heading, Panel, Text, so paragraph 2 is
    // Panel and not the second colour.
    nodes.push_back(node("ui:dynamic-palette", "palette", {{"color-list", ".color-list"}},
                         {node("ui:value-list-manual", "color-list"), color("Knob", "00ff00", "0.3", "0.8"),
                          node("core:object", "group", {{"title", "Lights"}}), color("Panel", "454545", "0.5", "1"),
                          color("Text", "c08040", "0.6", "0.4")}));
    if (!extraItems.empty())
      nodes.push_back(node("ui:value-list-manual", "extra-list", {}, std::move(items)));
    // Paths starting with a dot are resolved under the picker. For example,
    // ".color-frame.editbox.readout" is the object readout() fetches as
    // "ui.main.picker.color-frame.editbox.readout".
    Attributes pickerAttrs = {{"color-fill", ".grad-frame.grad.color-fill"},
                              {"color-list", extraItems.empty() ? "ui.palette.color-list" : "ui.extra-list"},
                              {"color-list-object", ".color-selector.list"},
                              {"color-readout", ".color-frame.editbox.readout"},
                              {"contrast-param", ".color-frame.contrast-slider.view.control-surface.group.ui-param-x"},
                              {"grad", ".grad-frame.grad"},
                              {"grad-selector", ".grad-frame.grad.selector"},
                              {"opacity-param", ".color-frame.opacity-slider.view.control-surface.group.ui-param-x"},
                              {"spec", ".spec-frame.spec"},
                              {"spec-selector", ".spec-frame.spec.selector"},
                              {"update-timer", ".update-timer"},
                              {"is-intercepting", "true"},
                              {"is-click-through", "0"}};
    // The field's selector is 31 by 31, so centring it on a point puts its left or top border 15
    // pixels before that point: the top-left corner gives -15 and the right edge 256 - 15 = 241.
    std::vector<markup::Node> pickerChildren = {
        node("ui:update-timer", "update-timer", {{"fps", "60"}}),
        node("ui:view", "color-selector", overlayAt(10, 10, 150, 200),
             {textView("list", 0, 0, 150, 200,
                       {{"text-source", extraItems.empty() ? "ui.palette.color-list" : "ui.extra-list"},
                        {"is-paragraph-selectable", "true"},
                        {"selected-paragraph", std::to_string(selected)}})}),
        node("ui:view", "color-frame", overlayAt(10, 220, 150, 80),
             {node("ui:view", "editbox", overlayAt(0, 0, 80, 20), {readOut("readout", 0, 0, 80, 20)}),
              slider("contrast-slider", "0.5"), slider("opacity-slider", "1.0")}),
        node("ui:view", "grad-frame", overlayAt(GradX, GradY, 256, 256, {{"is-click-through", "true"}}),
             {picture("grad", 0, 0, 256, 256, "GradWhite", {},
                      {picture("black", 0, 0, 256, 256, "GradBlack"),
                       node("ui:color-fill", "color-fill",
                            overlayAt(0, 0, 256, 256, {{"z-index", "-1 ^"}, {"is-click-through", "true"}})),
                       picture("selector", 0, 0, 31, 31, "GradSelector")})}),
        node("ui:view", "spec-frame", overlayAt(SpecX, SpecY, 32, 256, {{"is-click-through", "true"}}),
             {picture("spec", 0, 0, 32, 256, "Spectrum", {},
                      {node("ui:picture", "selector",
                            {{"placement", "top"}, {"width", "32"}, {"height", "512"},
                             {"image-set", "shared::is.colorpicker"}, {"image-set-range", "SpectrumSelector"},
                             {"color", "Knob"}, {"is-click-through", "true"}})})})};
    // The window is coloured with the palette's "Panel" and the picker covers all of its 560 by
    // 320 pixels.
    nodes.push_back(windowNode("main", 0, 0, 560, 320, {{"color", "Panel"}},
                               {node("ui:color-picker", "picker", with(overlayAt(0, 0, 560, 320), pickerAttrs),
                                     std::move(pickerChildren))}));
    buildWindows(std::move(nodes));
    // One pump lets the windows process their creation before layoutAll resolves the picker's
    // delayed operations.
    loop.pump();
    layoutAll();
    // The timer group's first tick comes one pump after its start: from here on every tick()
    // is one tick.
    if (settle) {
      // Each pump advances the clock by 0.02 s, more than the 1/60 s of a 60 fps timer, so after
      // these two warm-up pumps each tick() gives exactly one timer tick.
      pumpAfter(0.02);
      pumpAfter(0.02);
    }
    // The log is cleared so each test sees only the lines its own actions produce.
    log.clear();
  }
  void layoutAll() {
    // Runs the picker's pending operations now so marker borders can be read without waiting for a
    // frame.
    CErrorCode err = picker()->updateDelayedOperations();
    EXPECT_FALSE(err) << lines(err);
  }

  CColorPicker* picker() const { return get<CColorPicker>("ui.main.picker"); }
  CReadOut* readout() const { return get<CReadOut>("ui.main.picker.color-frame.editbox.readout"); }
  CTextView* list() const { return get<CTextView>("ui.main.picker.color-selector.list"); }
  CCountingColor* colorNamed(const std::string& name) const { return get<CCountingColor>("ui.palette." + name); }
  CUIParam* param(const std::string& slider) const {
    return get<CUIParam>("ui.main.picker.color-frame." + slider + ".view.control-surface.group.ui-param-x");
  }
  // Borders are read from the view's area, in the same units the marker tests compare against.
  CViewArea* areaOf(const std::string& name) const { return get<CView>("ui.main.picker." + name)->getViewArea(); }
  double border(const std::string& name, CViewArea::EVariable variable) const { return areaOf(name)->getValue(variable); }
  std::string readoutText() const { return text(readout()->getStringAttribute("title")); }
  std::string attr(CObject* object, const char* name) const { return text(object->getStringAttribute(name)); }

  /// One tick of the update timer (and whatever else is due).
  void tick() { pumpAfter(0.02); }
  /// The screen point of (x, y) in the picker's window.
  CPoint screen(double x, double y) {
    // Press, move and release take screen coordinates, so the window's actual origin is added to
    // the window-relative point.
    const CPoint origin = mainWindow()->getWindowActualOrigin();
    return CPoint(origin.x + x, origin.y + y);
  }
  void pressAt(double x, double y) {
    const CPoint p = screen(x, y);
    ok(press(p.x, p.y));
  }
  void moveTo(double x, double y) {
    const CPoint p = screen(x, y);
    ok(move(p.x, p.y));
  }
  void releaseAt(double x, double y) {
    const CPoint p = screen(x, y);
    ok(release(p.x, p.y));
  }
  /// Selects paragraph index in the list as a click does.
  void select(int index) {
    // The editor's selection changes first and the event follows, the same order a click produces;
    // the picker reacts to the event and not to the selection alone.
    list()->getEditor()->selectParagraph(index);
    ok(list()->sendEvent("selected-paragraph-changed", false));
  }
  /// Types text into the read-out as its editing reports it.
  void typeHex(const std::string& typed) {
    // The title is set first and "text-changed" is sent after it, so the picker reads the typed
    // text when it handles the event.
    ok(readout()->setAttribute(CString("title"), CString(typed.c_str()), true));
    ok(readout()->sendEvent("text-changed", false));
  }

  std::unique_ptr<CScopedResource> artPart;
};

TEST(ColorPickerCreators, TheModuleCreatesThePickerByItsTag) {
  bool made = false;
  // The table ends at the first row with no create function. Every object made for the tag is
  // deleted again, and made reflects the last matching row.
  for (const auto* row = CApplication::Creators; row->create; ++row) {
    if (std::string(row->tag) != "ui:color-picker") continue;
    CObject* object = row->create();
    made = dynamic_cast<CColorPicker*>(object) != nullptr;
    delete object;
  }
  EXPECT_TRUE(made);
}

TEST_F(ColorPicker, StartsRedWithTheFieldMarkerTopLeftAndEveryWriteMarked) {
  // Built without a selection and without the settling ticks, so the picker's own starting state
  // is visible.
  buildPicker(-1, {}, false);
  CColorPicker* p = picker();
  ASSERT_TRUE(p);
  // The start is hue 1, saturation 0, value 1: the marker sits at the field's top-left (-15, -15)
  // and the strip marker at -256 × 1.
  EXPECT_DOUBLE_EQ(p->getHue(), 1.0);
  EXPECT_DOUBLE_EQ(p->getSaturation(), 0.0);
  EXPECT_DOUBLE_EQ(p->getValue(), 1.0);
  // With no colour to import from, all three values are marked for writing.
  EXPECT_TRUE(p->getIsReadoutDirty() && p->getIsContrastDirty() && p->getIsOpacityDirty()) << "nothing selected";
  EXPECT_DOUBLE_EQ(border("grad-frame.grad.selector", CViewArea::outerBorderLeft), -15);
  EXPECT_DOUBLE_EQ(border("grad-frame.grad.selector", CViewArea::outerBorderTop), -15);
  EXPECT_DOUBLE_EQ(border("spec-frame.spec.selector", CViewArea::outerBorderTop), -256);
  int r, g, b;
  get<CColorFill>("ui.main.picker.grad-frame.grad.color-fill")->getFillColor().getRGB(r, g, b, 255);
  CColor red;
  // The expected fill goes through the same CColor conversion with contrast 0.5 and opacity 1, so
  // the check does not depend on how that conversion alters the RGB.
  red.assign(255, 0, 0, 0.5, 1.0, 0);
  int er, eg, eb;
  red.getRGB(er, eg, eb, 255);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({er, eg, eb}));
}

TEST_F(ColorPicker, APressAtTheFieldsTopLeftIsWhiteAndOnItsBottomEdgeBlackWhateverTheHue) {
  buildPicker(0);
  // The same results at five strip positions show that the field's corners do not depend on the
  // hue.
  for (double stripY : {0.0, 40.0, 128.0, 200.0, 255.0}) {
    SCOPED_TRACE(stripY);
    pressAt(SpecX + 10, SpecY + stripY);
    releaseAt(SpecX + 10, SpecY + stripY);
    pressAt(GradX, GradY);
    releaseAt(GradX, GradY);
    tick();
    // One tick writes the picked colour to the selected Knob, so its tone matches the read-out.
    EXPECT_EQ(readoutText(), "ffffff");
    EXPECT_EQ(attr(colorNamed("Knob"), "tone"), "ffffff");
    for (double x : {0.0, 77.0, 256.0}) {
      // y = 256 is the field's bottom edge, and x values 0, 77 and 256 all give black because
      // value 0 ignores saturation.
      pressAt(GradX + x, GradY + 256);
      releaseAt(GradX + x, GradY + 256);
      tick();
      EXPECT_EQ(readoutText(), "000000") << x;
    }
  }
}

TEST_F(ColorPicker, TheStripsEndsWithTheFieldMarkerTopRightAreRed) {
  buildPicker(0);
  // Both ends of the strip, y = 0 and y = 256, are red, and the top-right corner gives full
  // saturation and value: ff0000.
  for (double stripY : {0.0, 256.0}) {
    pressAt(SpecX + 5, SpecY + stripY);
    releaseAt(SpecX + 5, SpecY + stripY);
    pressAt(GradX + 256, GradY);
    releaseAt(GradX + 256, GradY);
    tick();
    EXPECT_EQ(readoutText(), "ff0000") << stripY;
  }
}

TEST_F(ColorPicker, ImportingPlacesTheMarkersFromTheTone) {
  struct Case {
    int paragraph;  // in the palette's list: Knob, the heading, Panel, Text
    double hue, saturation, value;
  } cases[] = {{0, 1.0 / 3, 1.0, 1.0}, {2, 0.0, 0.0, 69.0 / 255}};
  buildPicker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paragraph);
    select(c.paragraph);
    EXPECT_NEAR(picker()->getHue(), c.hue, 1e-9);
    EXPECT_NEAR(picker()->getSaturation(), c.saturation, 1e-9);
    EXPECT_NEAR(picker()->getValue(), c.value, 1e-9);
    // For Panel the field marker's top is 256 × (186/255) - 15 ≈ 171.73, and its left is 0 × 256 -
    // 15 = -15.
    EXPECT_NEAR(border("spec-frame.spec.selector", CViewArea::outerBorderTop), -256 * c.hue, 1e-3);
    EXPECT_NEAR(border("grad-frame.grad.selector", CViewArea::outerBorderLeft), c.saturation * 256 - 15, 1e-3);
    EXPECT_NEAR(border("grad-frame.grad.selector", CViewArea::outerBorderTop), 256 * (1 - c.value) - 15, 1e-3);
    // Importing from the palette clears all three write marks, so a selection alone writes nothing
    // back.
    EXPECT_FALSE(picker()->getIsReadoutDirty() || picker()->getIsContrastDirty() || picker()->getIsOpacityDirty());
  }
}

TEST_F(ColorPicker, MarkersAndFillFollowTheInterfaceScale) {
  // Scale 1.25 applies to the whole build, so markers, fill and press coordinates all scale
  // together.
  CScopedInterfaceScale scaled(1.25);
  buildPicker(0);
  const double s = 1.25;
  // Knob is 00ff00: hue 1/3, the field's top-right corner.
  EXPECT_NEAR(border("spec-frame.spec.selector", CViewArea::outerBorderTop), -256 * (1.0 / 3) * s, 1e-3);
  // Knob's saturation 1 puts the marker's left at (256 - 15) × 1.25 = 301.25.
  EXPECT_NEAR(border("grad-frame.grad.selector", CViewArea::outerBorderLeft), (256 - 15) * s, 1e-3);
  EXPECT_NEAR(border("grad-frame.grad.selector", CViewArea::outerBorderTop), -15 * s, 1e-3);
  CColor green;
  green.assign(0, 255, 0, 0.5, 1.0, 0);
  int r, g, b, er, eg, eb;
  green.getRGB(er, eg, eb, 255);
  get<CColorFill>("ui.main.picker.grad-frame.grad.color-fill")->getFillColor().getRGB(r, g, b, 255);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({er, eg, eb}));
  // A press in the middle of the field, in view pixels.
  pressAt(GradX * s + 128 * s, GradY * s + 64 * s);
  releaseAt(GradX * s + 128 * s, GradY * s + 64 * s);
  const double sat = picker()->getSaturation(), value = picker()->getValue();
  EXPECT_NEAR(sat, 0.5, 0.005);
  EXPECT_NEAR(value, 0.75, 0.005);
  EXPECT_NEAR(border("grad-frame.grad.selector", CViewArea::outerBorderLeft), (sat * 256 - 15) * s, 1e-3);
  EXPECT_NEAR(border("grad-frame.grad.selector", CViewArea::outerBorderTop), (256 * (1 - value) - 15) * s, 1e-3);
  CErrorCode err = rendererOf("ui.main")->render();
  ASSERT_FALSE(err) << lines(err);
  loop.pump();
  // The rendered surface is written out as a picture for looking at, and nothing in the test
  // checks it.
  writeSurfacePicture(headlessSurface(rendererOf("ui.main")), "KADRIN_PICTURES", "color-picker-125");
}

TEST_F(ColorPicker, OnlyOneToSixHexadecimalDigitsAreAColour) {
  buildPicker(0);
  // "fff" is the number 4095: red 0, green 15, blue 255, not a shorthand.
  typeHex("fff");
  // Typed text that parses reaches the tone as typed, without being expanded.
  EXPECT_EQ(attr(colorNamed("Knob"), "tone"), "fff");
  // The palette's update event makes the picker import again; for (0, 15/255, 1) the maximum is 1
  // and the minimum 0, so saturation and value are both 1.
  ok(get<CObject>("ui.palette")->sendEvent("palette-updated-from-param", false));
  double h, s, v;
  CColorPicker::convertRGB2HSV(0, 15 / 255.0, 1.0, h, s, v);
  EXPECT_NEAR(picker()->getHue(), h, 1e-9);
  EXPECT_NEAR(picker()->getSaturation(), 1.0, 1e-9);
  EXPECT_NEAR(picker()->getValue(), 1.0, 1e-9);

  // Knob is reset to green and selected again so the rejected inputs below have a known colour to
  // leave alone.
  ok(colorNamed("Knob")->setAttribute(CString("tone"), CString("00ff00"), true));
  select(0);
  const int writes = colorNamed("Knob")->writes[0];
  // Eight digits, seven digits, empty text and a non-hex character are all refused: no write is
  // counted and the markers keep hue 1/3.
  for (const char* bad : {"ffffffff", "1234567", "", "12x"}) {
    SCOPED_TRACE(bad);
    typeHex(bad);
    EXPECT_EQ(attr(colorNamed("Knob"), "tone"), "00ff00") << "the tone stays";
    EXPECT_EQ(colorNamed("Knob")->writes[0], writes);
    ok(picker()->updateGradSpecFromReadout());
    EXPECT_NEAR(picker()->getHue(), 1.0 / 3, 1e-9) << "the markers stay";
    EXPECT_NEAR(picker()->getSaturation(), 1.0, 1e-9);
  }
  int color = 0;
  EXPECT_TRUE(CColorPicker::parseColorText(CString("ffffff"), color));
  EXPECT_EQ(color, 0xffffff);
  // A single uppercase digit parses, giving 0xA = 10.
  EXPECT_TRUE(CColorPicker::parseColorText(CString("A"), color));
  EXPECT_EQ(color, 10);
}

TEST_F(ColorPicker, DragsStayOnTheEdgesAndOthersGoToTheView) {
  buildPicker(0);
  pressAt(GradX + 100, GradY + 100);
  // A drag from inside the field to a point past its right and top edges is clamped to saturation
  // 1 and value 1, putting the marker at (241, -15).
  moveTo(GradX + 400, GradY - 50);
  EXPECT_TRUE(picker()->getIsDragging());
  EXPECT_DOUBLE_EQ(picker()->getSaturation(), 1.0);
  EXPECT_DOUBLE_EQ(picker()->getValue(), 1.0);
  EXPECT_NEAR(border("grad-frame.grad.selector", CViewArea::outerBorderLeft), 256 - 15, 1e-3);
  EXPECT_NEAR(border("grad-frame.grad.selector", CViewArea::outerBorderTop), -15, 1e-3);
  // Past the left and bottom edges the drag clamps to saturation 0 and value 0.
  moveTo(GradX - 30, GradY + 300);
  EXPECT_DOUBLE_EQ(picker()->getSaturation(), 0.0);
  EXPECT_DOUBLE_EQ(picker()->getValue(), 0.0);
  releaseAt(GradX - 30, GradY + 300);
  EXPECT_FALSE(picker()->getIsDragging());

  pressAt(SpecX + 10, SpecY + 200);
  // Above the strip the hue clamps to 1 and the marker's top to -256, even though the pointer has
  // left the strip sideways.
  moveTo(SpecX + 100, SpecY - 40);
  EXPECT_DOUBLE_EQ(picker()->getHue(), 1.0);
  EXPECT_NEAR(border("spec-frame.spec.selector", CViewArea::outerBorderTop), -256, 1e-3);
  releaseAt(SpecX + 100, SpecY - 40);

  // The tick writes the dragged colour, clearing the read-out mark before the next check.
  tick();
  ASSERT_FALSE(picker()->getIsReadoutDirty());
  const double hue = picker()->getHue();
  // x = 270 lies between the field's right edge (256) and the strip's left edge (280), so no drag
  // starts.
  pressAt(GradX + 270, GradY + 100);  // between the field and the strip
  EXPECT_FALSE(picker()->getIsDragging());
  moveTo(GradX + 100, GradY + 100);
  releaseAt(GradX + 100, GradY + 100);
  EXPECT_FALSE(picker()->getIsReadoutDirty()) << "a drag begun outside both pictures moves nothing";
  EXPECT_DOUBLE_EQ(picker()->getHue(), hue);
  // Saturation stays at the 0 left by the earlier field drag, showing the later move into the
  // field changed nothing.
  EXPECT_DOUBLE_EQ(picker()->getSaturation(), 0.0);
}

TEST_F(ColorPicker, EntriesThatNameNoColourLeaveTheEditedColourAlone) {
  // Entry 0 selects Knob at build time. Entries 1 and 2 and the empty selection -1 keep Knob,
  // while entry 3 switches to Panel.
  buildPicker(0, {"[IMG=is.button#Color:Knob] Knob;Knob", "a;b;Panel", "Heading", "[IMG=x] Panel;Panel"});
  ASSERT_EQ(picker()->getEditedColor(), colorNamed("Knob"));
  for (int index : {1, 2, -1}) {
    SCOPED_TRACE(index);
    select(index);
    EXPECT_EQ(picker()->getEditedColor(), colorNamed("Knob"));
    EXPECT_EQ(readoutText(), "00ff00");
  }
  select(3);
  EXPECT_EQ(picker()->getEditedColor(), colorNamed("Panel"));
  EXPECT_EQ(readoutText(), "454545");
}

TEST_F(ColorPicker, EachValueIsWrittenAtMostOncePerTick) {
  buildPicker(0);
  CCountingColor* knob = colorNamed("Knob");
  // The contrast slider holds 1 - contrast (1 - 0.3 = 0.7), while the opacity slider holds the
  // opacity directly (0.8).
  EXPECT_EQ(param("contrast-slider")->getDoubleAttribute("shared-attribute-value"), 1 - 0.3);
  EXPECT_EQ(param("opacity-slider")->getDoubleAttribute("shared-attribute-value"), 0.8);
  tick();
  // The baseline is taken after a tick so the writes made by the first import and tick are
  // excluded.
  const int before[3] = {knob->writes[0], knob->writes[1], knob->writes[2]};
  EXPECT_FALSE(picker()->getIsReadoutDirty());

  pressAt(GradX + 10, GradY + 10);
  for (int i = 0; i < 5; ++i) moveTo(GradX + 20 + 10 * i, GradY + 30 + 5 * i);
  releaseAt(GradX + 60, GradY + 50);
  // Only the last automation value counts: contrast slider 0.35 becomes contrast 1 - 0.35 = 0.65,
  // and opacity becomes 0.5.
  for (double v : {0.1, 0.2, 0.35}) param("contrast-slider")->setAutomationValue(0, CSubDouble(v));
  for (double v : {0.9, 0.5}) param("opacity-slider")->setAutomationValue(0, CSubDouble(v));
  EXPECT_EQ(knob->writes[0], before[0]) << "nothing is written between ticks";
  EXPECT_EQ(knob->writes[1], before[1]);
  EXPECT_EQ(knob->writes[2], before[2]);
  // One tick writes each changed value exactly once, however many moves or slider changes came
  // before it.
  tick();
  EXPECT_EQ(knob->writes[0], before[0] + 1);
  EXPECT_EQ(knob->writes[1], before[1] + 1);
  EXPECT_EQ(knob->writes[2], before[2] + 1);
  EXPECT_EQ(attr(knob, "tone"), readoutText());
  EXPECT_NEAR(knob->getDoubleAttribute("contrast"), 0.65, 1e-9);
  EXPECT_NEAR(knob->getDoubleAttribute("opacity"), 0.5, 1e-9);
  // A tick with nothing marked writes nothing.
  tick();
  EXPECT_EQ(knob->writes[0], before[0] + 1) << "nothing marked, nothing written";

  // Typed text bypasses the timer: the tone is written during typeHex itself.
  typeHex("123456");
  EXPECT_EQ(knob->writes[0], before[0] + 2) << "typing writes at once";
  EXPECT_EQ(attr(knob, "tone"), "123456");
}

TEST_F(ColorPicker, ThePalettesReloadImportsAgain) {
  buildPicker(0);
  // Knob is changed from outside the picker, and the click then marks the read-out for writing.
  ok(colorNamed("Knob")->setAttribute(CString("tone"), CString("454545"), true));
  ok(colorNamed("Knob")->setAttribute(CString("contrast"), 0.25, true));
  ok(colorNamed("Knob")->setAttribute(CString("opacity"), 0.5, true));
  pressAt(GradX + 10, GradY + 10);
  releaseAt(GradX + 10, GradY + 10);
  ASSERT_TRUE(picker()->getIsReadoutDirty());
  // Reloading the palette re-imports Knob and drops the click's pending write. The contrast slider
  // becomes 1 - 0.25 = 0.75, and the value 69/255 comes from 454545.
  ok(get<CObject>("ui.palette")->sendEvent("palette-updated-from-param", false));
  EXPECT_EQ(readoutText(), "454545");
  EXPECT_DOUBLE_EQ(param("contrast-slider")->getDoubleAttribute("shared-attribute-value"), 0.75);
  EXPECT_DOUBLE_EQ(param("opacity-slider")->getDoubleAttribute("shared-attribute-value"), 0.5);
  EXPECT_FALSE(picker()->getIsReadoutDirty() || picker()->getIsContrastDirty() || picker()->getIsOpacityDirty());
  EXPECT_NEAR(picker()->getValue(), 69.0 / 255, 1e-9);
}

TEST_F(ColorPicker, AColourThatIsGoneLogsTargetNullAndTheTickSucceeds) {
  buildPicker(0);
  // Knob is released while still selected, so the next write has no target.
  colorNamed("Knob")->release();
  pressAt(GradX + 10, GradY + 10);
  releaseAt(GradX + 10, GradY + 10);
  log.clear();
  // The timer is called directly so the log holds only this tick. It succeeds, logs "target null",
  // and still clears the read-out mark.
  ok(picker()->onUpdateTimer());
  const std::vector<std::string> lines = logged();
  bool found = false;
  for (const std::string& line : lines) found = found || line == "target null // ui.main.picker";
  EXPECT_TRUE(found) << ::testing::PrintToString(lines);
  EXPECT_FALSE(picker()->getIsReadoutDirty());
}

TEST_F(ColorPicker, AFailedToneWriteStillLetsTheMarkersFollowTheReadOut) {
  buildPicker(0);
  // The third argument false sets the flag while the tone still holds its previous value.
  ok(colorNamed("Knob")->setAttribute(CString("fail-tone"), CString("1"), false));
  pressAt(GradX + 10, GradY + 10);
  releaseAt(GradX + 10, GradY + 10);
  // The refused tone write makes the tick return the error, and the picker does not stay in its
  // updating state afterwards.
  CErrorCode err = picker()->onUpdateTimer();
  EXPECT_TRUE(err);
  EXPECT_FALSE(picker()->getIsUpdatingColor());
  ok(readout()->setAttribute(CString("title"), CString("00ff00"), true));
  // After the failure the read-out still drives the markers, and 00ff00 gives hue 1/3.
  ok(picker()->updateGradSpecFromReadout());
  EXPECT_NEAR(picker()->getHue(), 1.0 / 3, 1e-9);
}

TEST_F(ColorPicker, TheFramebufferShowsTheHueUnderTheTwoImages) {
  buildPicker(0);
  CErrorCode err = rendererOf("ui.main")->render();
  ASSERT_FALSE(err) << lines(err);
  loop.pump();
  const CMemorySurface& surface = headlessSurface(rendererOf("ui.main"));
  writeSurfacePicture(surface, "KADRIN_PICTURES", "color-picker");
  // Knob is 00ff00: the field's top-right corner is the fill's pure green, its top-left white,
  // its bottom black; below the top the black image darkens the fill.
  auto rgb = [&](int x, int y) {
    // Pixels are read as 0xRRGGBB, with bits above 24 ignored by the masks.
    const std::uint32_t v = surface.getPixel(x, y);
    return std::vector<int>{int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
  };
  CColor green;
  green.assign(0, 255, 0, 0.5, 1.0, 0);
  int er, eg, eb;
  green.getRGB(er, eg, eb, 255);
  // Points are taken one or two pixels inside the field so edge blending does not affect them.
  EXPECT_EQ(rgb(GradX + 254, GradY + 1), (std::vector<int>{er, eg, eb}));
  EXPECT_EQ(rgb(GradX + 1, GradY + 1), (std::vector<int>{255, 255, 255}));
  // Halfway down, the black image darkens pure green to about half (127 ± 3) and red stays 0.
  const std::vector<int> darker = rgb(GradX + 254, GradY + 128);
  EXPECT_EQ(darker[0], 0);
  EXPECT_NEAR(darker[1], 127, 3);
  EXPECT_EQ(rgb(GradX + 128, GradY + 255), (std::vector<int>{0, 0, 0}));
}

}  // namespace
}  // namespace qen::test
