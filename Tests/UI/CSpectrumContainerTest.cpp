// The spectrum container: its set-up, the spectrum children of the main, underlay, import and
// static records, the colour, slot and underlay parameters, the import and static label lists
// and slot names from the visualisation exchange, a container without exchange or swatch, and
// freezing, snapshots and reference curves in the static slots.
#include "ParamBindingTestSupport.h"
#include "SpectrumWaveTestSupport.h"
#include "UI/Controls/CButton.h"
#include "UI/CColorSwatch.h"
#include "UI/CSpectrumData.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CSpectrumContainer.h"

namespace qen::test {
namespace {

// Each test loads a root view "main" holding the templates, two label lists, a swatch and the
// container "box". The viz exchange is made beside "main" and the window's shared data and palette
// beside them. The fixture defines a five-element parameter and bridges "colors" and "slots" to
// it, so a ui:ui-param with bridge ui.colors or ui.slots sees five elements. "group" and "multi"
// go to other plugin parameters.
class SpectrumContainer : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("test:spectrum", &CSpectrum::create, &CSpectrum::registerHandlers);
    addCreator("test:spectrum-container", &CSpectrumContainer::create, &CSpectrumContainer::registerHandlers);
    addCreator("ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers);
    addCreator("ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "core:object", "palette");
    five = define("plugin.five", named(floatInfo("plugin.five", "1,2,3,4,5"), "Five"));
    bridge("colors", "plugin.five");
    bridge("slots", "plugin.five");
    bridge("group", "plugin.single");
    bridge("multi", "plugin.multi");
  }
  /// The neighbours: exchange, swatch (1 "Panel", 2 "Dial") and the two label lists.
  std::vector<markup::Node> neighbours(bool withExchange = true, bool withSwatch = true) {
    // spec-tpl is the usual spectrum template, with a viz name, export slot -1 and a swatch path.
    // bare-tpl has no viz name and is used where building must fail. label-tpl is what import and
    // static labels are made from.
    std::vector<markup::Node> nodes = {
        runtimeTemplate("spec-tpl", node("test:spectrum", "spectrum", {{"viz-name", "spec-viz"}, {"export-slot", "-1"}, {"color-swatch", "ui.main.swatch"}})),
        runtimeTemplate("bare-tpl", node("test:spectrum", "spectrum")),
        runtimeTemplate("label-tpl", node("core:object", "label")),
        node("core:object", "imports"),
        node("core:object", "statics")};
    if (withSwatch)
      nodes.push_back(node("ui:color-swatch", "swatch", {},
                           {node("core:object", "c1", {{"is-color", "true"}, {"index", "1"}, {"color", "Panel"}}),
                            node("core:object", "c2", {{"is-color", "true"}, {"index", "2"}, {"color", "Dial"}})}));
    return nodes;
  }
  /// Loads the neighbours and the container "ui.main.box" with the attributes and children.
  CErrorCode load(Attributes attributes, std::vector<markup::Node> children = {}, bool withExchange = true,
                  bool withSwatch = true) {
    // Releasing the earlier "main" lets a test load again, as the case loops do. The exchange is
    // kept, made or released to match withExchange.
    if (CObject* earlier = ui->findObject(CString(".main"))) earlier->release();
    CObject* exchange = ui->findObject(CString(".viz-exchange"));
    if (exchange && !withExchange) exchange->release();
    if (!exchange && withExchange) make(ui, "ui:viz-exchange", "viz-exchange");
    CEventParams attrs = paramsOf({{"is-root-view", "true"}, {"width", "300"}, {"height", "100"}});
    CView* main = nullptr;
    CErrorCode err = ui->createChild(main, "ui:view", "main", false, &attrs);
    if (err) return err;
    std::vector<markup::Node> nodes = neighbours(withExchange, withSwatch);
    // The container is appended after its neighbours, so the templates, lists and swatch it names
    // already exist when it loads.
    nodes.push_back(node("test:spectrum-container", "box", attributes, std::move(children)));
    return loadViews(*main, document, std::move(nodes));
  }
  // A failed load is reported, but box() is still returned and may be null.
  CSpectrumContainer* build(Attributes attributes, std::vector<markup::Node> children = {}) {
    CErrorCode err = load(std::move(attributes), std::move(children));
    EXPECT_FALSE(err) << lines(err);
    return box();
  }
  CSpectrumContainer* box() const { return dynamic_cast<CSpectrumContainer*>(ui->findObject(CString(".main.box"))); }
  CObject* list(const char* name) const { return ui->findObject(CString((std::string(".main.") + name).c_str())); }
  /// The spectrum children of the container still in its tree (after the loop ran releases).
  int spectrumChildren() {
    // Released children leave the tree only when the loop runs, so it is pumped before counting.
    // Only CSpectrum children are counted.
    loop.pump();
    int n = 0;
    for (int i = 0; i < box()->getChilds().getItemCount(); ++i)
      n += dynamic_cast<CSpectrum*>(box()->getChilds()[i].get()) ? 1 : 0;
    return n;
  }
  static markup::Node uiParam(const char* name, const char* bridgeName) {
    return node("ui:ui-param", name, {{"bridge", std::string("ui.") + bridgeName}});
  }
  CUIParam* childParam(const char* name) const {
    return dynamic_cast<CUIParam*>(box()->findObject(CString((std::string(".") + name).c_str())));
  }
  // Each write is one start-set-finish change, which triggers the container's update for that
  // parameter.
  static void write(CUIParam* p, int element, double value) {
    p->startChange();
    p->setRealValue(element, value);
    p->finishChange();
  }

  CAudioParam* five = nullptr;
  std::unique_ptr<CScopedResource> document;
};

// The main child is built from the template, with z-index "100 ^". There is no companion and no
// underlay.
TEST_F(SpectrumContainer, ASpectrumTagAloneGivesOneMainChild) {
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}});
  ASSERT_TRUE(c);
  EXPECT_EQ(spectrumChildren(), 1);
  EXPECT_TRUE(c->getMainSpectrum().spectrum);
  EXPECT_FALSE(c->getMainSpectrum().extraSpectrum);
  EXPECT_FALSE(c->getUnderlaySpectrum().isActive);
  EXPECT_EQ(narrow(c->getMainSpectrum().spectrum->getStringAttribute("z-index")), "100 ^");
}

TEST_F(SpectrumContainer, WithoutASpectrumTagBuildingFails) {
  // The error text must name the container's source file and the object's path.
  CErrorCode err = load({});
  ASSERT_TRUE(err);
  const std::string text = lines(err);
  EXPECT_NE(text.find("Sources/UI/Controls/CSpectrumContainer("), std::string::npos) << text;
  EXPECT_NE(text.find("main.box"), std::string::npos) << text;
}

TEST_F(SpectrumContainer, CompanionsAndTheUnderlay) {
  // viz-name-extra adds a companion at opacity 0.55 beside the main spectrum, giving 2 children.
  // Adding group-selector-extra also makes the underlay and its own companion, giving 4. The
  // underlay's group-selector is the given path.
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}, {"viz-name-extra", "extra-viz"}});
  EXPECT_EQ(spectrumChildren(), 2);
  ASSERT_TRUE(c->getMainSpectrum().extraSpectrum);
  EXPECT_EQ(narrow(c->getMainSpectrum().extraSpectrum->getVizName()), "extra-viz");
  EXPECT_DOUBLE_EQ(c->getMainSpectrum().extraSpectrum->getDrawOpacity(), 0.55);
  EXPECT_FALSE(c->getUnderlaySpectrum().isActive);
  c = build({{"spectrum-tag", "spec-tpl"}, {"viz-name-extra", "extra-viz"}, {"group-selector-extra", "ui.other"}});
  EXPECT_EQ(spectrumChildren(), 4);
  EXPECT_TRUE(c->getUnderlaySpectrum().isActive);
  EXPECT_EQ(narrow(c->getUnderlaySpectrum().vizNameExtra), "extra-viz");
  EXPECT_EQ(narrow(c->getUnderlaySpectrum().spectrum->getStringAttribute("group-selector")), "ui.other");
}

TEST_F(SpectrumContainer, RecordCountsComeFromTheSetUpOnly) {
  // Imports start inactive with export slot -1, and statics start static and inactive. None of
  // them has a child yet, so only the main spectrum counts. Setting the counts or use-underlay
  // later returns no error but changes nothing.
  CSpectrumContainer* c =
      build({{"spectrum-tag", "spec-tpl"}, {"import-slot-count", "3"}, {"static-spectrum-count-max", "4"}});
  ASSERT_EQ(c->getImportSpectrums().getItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(c->getImportSpectrums()[i].isActive);
    EXPECT_EQ(c->getImportSpectrums()[i].exportSlot, -1);
  }
  ASSERT_EQ(c->getStaticSpectrums().getItemCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(c->getStaticSpectrums()[i].isStatic && !c->getStaticSpectrums()[i].isActive);
  EXPECT_EQ(spectrumChildren(), 1);
  ASSERT_FALSE(c->setAttribute("import-slot-count", 7, true));
  ASSERT_FALSE(c->setAttribute("use-underlay", 1, true));
  EXPECT_EQ(c->getImportSlotCount(), 3);
  EXPECT_FALSE(c->getUseUnderlay());
}

TEST_F(SpectrumContainer, ColoursGrowTheImportsAndSlotsMakeTheirChildren) {
  // The colour parameter has five elements, main, underlay and three imports. import-slot-count 1
  // therefore grows to 3 records. The main child's color-index becomes 1 once rebuilt.
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}, {"import-slot-count", "1"}},
                                {uiParam("ui-param-import-color", "colors")});
  ASSERT_EQ(childParam("ui-param-import-color")->getElementCount(-1), 5);
  // Elements 1, 2, 3, 4, 5: main 1, underlay 2, imports 3, 4, 5.
  EXPECT_EQ(c->getMainSpectrum().colorIndex, 1);
  EXPECT_EQ(c->getUnderlaySpectrum().colorIndex, 2);
  ASSERT_EQ(c->getImportSpectrums().getItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c->getImportSpectrums()[i].colorIndex, 3 + i);
    EXPECT_FALSE(c->getImportSpectrums()[i].isActive);
  }
  EXPECT_EQ(c->getMainSpectrum().spectrum->getIntAttribute("color-index"), 1);
}

TEST_F(SpectrumContainer, SlotChangesReleaseAndRecreateTheChildren) {
  // Element 0 of the slots parameter drives import 0. A value v exports slot v - 1, so 2 gives
  // slot 1 and 5 gives slot 4. Each active import gets a companion, so one import plus main gives
  // 4 children. Writing 0 releases both import children. import0 refers to the record, which stays
  // in place while its spectrum pointers change.
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}, {"viz-name-extra", "extra-viz"}},
                                {uiParam("ui-param-import-color", "colors"), uiParam("ui-param-import-slots", "slots")});
  CUIParam* slots = childParam("ui-param-import-slots");
  write(slots, 0, 2);
  for (int i = 1; i < 5; ++i) write(slots, i, 0);
  EXPECT_EQ(spectrumChildren(), 4);
  CSpectrumContainer::CSpectrumStruct& import0 = c->getImportSpectrums()[0];
  ASSERT_TRUE(import0.spectrum);
  EXPECT_EQ(import0.spectrum->getIntAttribute("export-slot"), 1);
  write(slots, 0, 5);
  EXPECT_EQ(spectrumChildren(), 4);
  ASSERT_TRUE(import0.spectrum && import0.extraSpectrum);
  EXPECT_EQ(import0.spectrum->getIntAttribute("export-slot"), 4);
  EXPECT_EQ(narrow(import0.spectrum->getStringAttribute("z-index")), "1 ^");
  write(slots, 0, 0);
  EXPECT_FALSE(import0.spectrum);
  EXPECT_FALSE(import0.extraSpectrum);
  EXPECT_EQ(spectrumChildren(), 2);
}

TEST_F(SpectrumContainer, AnUnderlayColourNeedsItsGroupParameter) {
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}, {"use-underlay", "true"}});
  // The parameter's first update is the colour update, which fails without the group parameter.
  CErrorCode err;
  // The parameter is added after building. The error must name the missing group parameter. The
  // main record already took colour 1, but its child still carries color-index 0, since the
  // rebuild never ran.
  param(c, "ui-param-import-color", {{"bridge", "ui.colors"}}, &err);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find underlay group UI parameter."), std::string::npos) << lines(err);
  EXPECT_EQ(c->getMainSpectrum().colorIndex, 1);
  EXPECT_EQ(c->getMainSpectrum().spectrum->getIntAttribute("color-index"), 0) << "nothing was rebuilt";
}

TEST_F(SpectrumContainer, TheUnderlayTakesTheMainColourOfItsGroup) {
  // A group value of 0 gives the underlay colour 0. A value of 2 makes it take the colour
  // parameter's value, read with getRealValue(0, 1) and rounded by adding 0.5.
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}, {"use-underlay", "true"}},
                                {uiParam("ui-param-spec-underlay-group", "group"), uiParam("ui-param-import-color", "multi")});
  CUIParam* group = childParam("ui-param-spec-underlay-group");
  write(group, 0, 0);
  EXPECT_EQ(c->getUnderlaySpectrum().colorIndex, 0);
  write(group, 0, 2);
  EXPECT_EQ(c->getUnderlaySpectrum().colorIndex,
            int(childParam("ui-param-import-color")->getRealValue(0, 1) + 0.5));
}

TEST_F(SpectrumContainer, ClearingAllLeavesAnInactiveUnderlayAlone) {
  // Without an active underlay, clearing all returns no error and leaves the main spectrum with no
  // channel.
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}});
  ASSERT_FALSE(c->clearAllSpectrums());
  EXPECT_EQ(c->getMainSpectrum().spectrum->getChannelCount(), 0);
}

TEST_F(SpectrumContainer, ATemplateWithoutAVizNameFailsEveryLiveChild) {
  // A live child needs a viz name. bare-tpl has none, so the load fails with that message.
  CErrorCode err = load({{"spectrum-tag", "bare-tpl"}});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Visual object name is not defined."), std::string::npos) << lines(err);
}

TEST_F(SpectrumContainer, ShiftTextsAreReadAsNumbersOrZero) {
  struct Case {
    const char* text;
    double value;
  };
  // A comma or a point may separate the decimals. Trailing text, a trailing point or an empty text
  // gives the default, 0.
  for (const Case& c : {Case{"-3,5", -3.5}, Case{"-3.5", -3.5}, Case{"3 dB", 0}, Case{"1.", 0}, Case{"", 0}})
    EXPECT_DOUBLE_EQ(CString(c.text).getDouble(0), c.value) << c.text;
}

class SpectrumContainerImports : public SpectrumContainer {
 protected:
  /// Names the export slots as the audio side would.
  void slotNames(const std::vector<std::pair<int, std::string>>& names) {
    // The body holds 32-bit little-endian integers: the count, then for each name its slot, its
    // byte length and its bytes, with no terminator. For example, {0, "Bass"} becomes 00 00 00 00,
    // 04 00 00 00, then the four letters, after the count. It goes straight to the exchange's
    // handler, and the loop is pumped so that the container's updates run.
    Bytes body;
    auto putInt = [&](int v) {
      for (int i = 0; i < 4; ++i) body.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    };
    putInt(int(names.size()));
    for (const auto& [slot, name] : names) {
      putInt(slot);
      putInt(int(name.size()));
      body.insert(body.end(), name.begin(), name.end());
    }
    CMemoryReader reader(body.data(), int(body.size()));
    CErrorCode err = dynamic_cast<CVizExchange*>(ui->findObject(CString(".viz-exchange")))->onExportSlotNames(reader);
    ASSERT_FALSE(err) << lines(err);
    loop.pump();
  }
  std::vector<std::string> labels() {
    // Each label of the imports list is read as "title/colour", after pumping so that label
    // changes have landed.
    loop.pump();
    std::vector<std::string> result;
    CObject* l = list("imports");
    for (int i = 0; i < l->getChilds().getItemCount(); ++i)
      result.push_back(narrow(l->getChilds()[i]->getStringAttribute("title")) + "/" +
                       narrow(l->getChilds()[i]->getStringAttribute("color")));
    return result;
  }
};

TEST_F(SpectrumContainerImports, SlotNamesGiveTitlesAndColours) {
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"},
                                 {"export-specimport-list", "^imports"},
                                 {"export-label-tag", "label-tpl"},
                                 {"color-swatch", "^swatch"},
                                 {"is-always-show-import-spectrums", "true"}},
                                {uiParam("ui-param-import-color", "colors"), uiParam("ui-param-import-slots", "slots")});
  ASSERT_TRUE(c);
  // Slot values 1, 2 and 3 export slots 0, 1 and 2. "Drums|color=2" gives title "Drums" and swatch
  // colour 2, "Dial". A part that is not a colour key, or a colour that is not a number, leaves
  // the whole name as the title and no colour. Elements 3 and 4 stay 0, so there are only three
  // labels.
  slotNames({{0, "Drums|color=2"}, {1, "Drums|x"}, {2, "Drums|color=x"}});
  CUIParam* slots = childParam("ui-param-import-slots");
  write(slots, 0, 1);
  write(slots, 1, 2);
  write(slots, 2, 3);
  write(slots, 3, 0);
  write(slots, 4, 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Drums/Dial", "Drums|x/", "Drums|color=x/"}));
}

TEST_F(SpectrumContainerImports, ANewSlotNameRecoloursWithColoursFromNames) {
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"},
                                 {"export-specimport-list", "^imports"},
                                 {"export-label-tag", "label-tpl"},
                                 {"color-swatch", "^swatch"},
                                 {"is-extract-import-color-from-slot-name", "true"},
                                 {"is-always-show-import-spectrums", "true"}},
                                {uiParam("ui-param-import-color", "colors"), uiParam("ui-param-import-slots", "slots")});
  CUIParam* slots = childParam("ui-param-import-slots");
  write(slots, 0, 1);
  for (int i = 1; i < 5; ++i) write(slots, i, 0);
  // With is-extract-import-color-from-slot-name, the name's colour becomes the record's colour
  // index. A later name with another colour recolours both the record and its spectrum child.
  slotNames({{0, "Bass|color=2"}});
  EXPECT_EQ(c->getImportSpectrums()[0].colorIndex, 2);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Bass/Dial"}));
  slotNames({{0, "Bass|color=1"}});
  EXPECT_EQ(c->getImportSpectrums()[0].colorIndex, 1);
  EXPECT_EQ(c->getImportSpectrums()[0].spectrum->getIntAttribute("color-index"), 1);
}

TEST_F(SpectrumContainerImports, TheShowSwitchOrTheAttributeFillsTheList) {
  // The show switch is bridged to "group". At 0 the list is empty unless the always-show attribute
  // is set. At 1 it holds a label for each of the five import records.
  for (bool always : {false, true}) {
    build({{"spectrum-tag", "spec-tpl"},
           {"export-specimport-list", "^imports"},
           {"export-label-tag", "label-tpl"},
           {"color-swatch", "^swatch"},
           {"is-always-show-import-spectrums", always ? "true" : "false"}},
          {uiParam("ui-param-import-color", "colors"), uiParam("ui-param-import-slots", "slots"),
           uiParam("ui-param-show-import-spectrums", "group")});
    CUIParam* show = childParam("ui-param-show-import-spectrums");
    write(show, 0, 0);
    EXPECT_EQ(labels().size(), always ? 5u : 0u) << always;
    write(show, 0, 1);
    EXPECT_EQ(labels().size(), 5u) << always;
  }
}

TEST_F(SpectrumContainerImports, ColourValuesRoundHalvesAwayFromZero) {
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}}, {uiParam("ui-param-import-color", "colors")});
  // Colour values round halves away from zero: 2.5 gives 3 and 2.49 gives 2. The spectrum child's
  // color-index follows the record.
  write(childParam("ui-param-import-color"), 0, 2.5);
  EXPECT_EQ(c->getMainSpectrum().colorIndex, 3);
  write(childParam("ui-param-import-color"), 0, 2.49);
  EXPECT_EQ(c->getMainSpectrum().colorIndex, 2);
  EXPECT_EQ(c->getMainSpectrum().spectrum->getIntAttribute("color-index"), 2);
}

TEST_F(SpectrumContainerImports, AListMadeLaterIsFilledAtItsViewReady) {
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"},
                                 {"export-specimport-list", "^later"},
                                 {"export-label-tag", "label-tpl"},
                                 {"color-swatch", "^swatch"},
                                 {"is-always-show-import-spectrums", "true"}},
                                {uiParam("ui-param-import-color", "colors"), uiParam("ui-param-import-slots", "slots")});
  // Slots and colours both have five elements, so there are five import records. The list "later"
  // does not exist at build time. Once a view of that name is made and the loop runs, it receives
  // one label per import.
  ASSERT_EQ(c->getImportSpectrums().getItemCount(), 5);
  CEventParams attrs = paramsOf({{"width", "10"}, {"height", "10"}});
  CView* later = nullptr;
  CErrorCode err = ui->findObject(CString(".main"))->createChild(later, "ui:view", "later", false, &attrs);
  ASSERT_FALSE(err) << lines(err);
  loop.pump();
  EXPECT_EQ(later->getChilds().getItemCount(), 5) << "one label per active import";
}

TEST_F(SpectrumContainerImports, WithoutExchangeAndSwatchEveryUpdateRunsAndLogs) {
  CConsoleCapture capture;
  // The load succeeds without the exchange and the swatch. Labels are still made, with an empty
  // title and colour ("/"). Updating the slot names returns no error, but the log must name both
  // the exchange and the swatch.
  CErrorCode err = load({{"spectrum-tag", "spec-tpl"},
                         {"export-specimport-list", "^imports"},
                         {"export-label-tag", "label-tpl"},
                         {"color-swatch", "^swatch"},
                         {"is-extract-import-color-from-slot-name", "true"},
                         {"is-always-show-import-spectrums", "true"}},
                        {uiParam("ui-param-import-color", "colors"), uiParam("ui-param-import-slots", "slots")}, false,
                        false);
  ASSERT_FALSE(err) << lines(err);
  CUIParam* slots = childParam("ui-param-import-slots");
  write(slots, 0, 1);
  EXPECT_EQ(labels().front(), "/");
  ASSERT_FALSE(box()->onUpdateSlotNames());
  const std::string text = logText(capture);
  EXPECT_NE(text.find("viz-exchange"), std::string::npos) << text;
  EXPECT_NE(text.find("swatch"), std::string::npos) << text;
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// Adds bridges for the static enable switches, the name and shift texts, and the raw spectrum
// data. Both the name and the shift parameters use "texts".
class SpectrumContainerStatics : public SpectrumContainer {
 protected:
  void SetUp() override {
    SpectrumContainer::SetUp();
    bridge("enable", "plugin.multi");
    bridge("texts", "plugin.text");
    bridge("data", "plugin.raw");
  }
  /// The container with one static record and the static parameters (all five unless told).
  CSpectrumContainer* buildStatics(bool allFive = true, std::vector<markup::Node> labels = {}) {
    // The shift parameter is the fifth. Leaving it out shows that the four others alone activate
    // nothing.
    std::vector<markup::Node> params = {uiParam("ui-param-static-color", "colors"),
                                        uiParam("ui-param-static-data", "data"),
                                        uiParam("ui-param-static-enable", "enable"),
                                        uiParam("ui-param-static-name", "texts")};
    if (allFive) params.push_back(uiParam("ui-param-static-shift", "texts"));
    CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"},
                                   {"static-spectrum-count-max", "1"},
                                   {"export-specstatic-list", "^statics"},
                                   {"export-label-tag", "label-tpl"},
                                   {"color-swatch", "^swatch"}},
                                  std::move(params));
    // Extra labels are made directly in the statics list after the build. Only their names are
    // used.
    for (markup::Node& label : labels) make(list("statics"), "core:object", label.name.c_str());
    return c;
  }
  /// Stores a flat spectrum into element 0 of the data parameter.
  void storeSpectrum() {
    // The record has 9 values of 0.1 at 48000 Hz with length 16, that is 2 * (9 - 1). It is stored
    // through CSpectrumData under "Mono"/"M", and the bytes are moved into element 0 of the data
    // parameter.
    CAudioVizDataSpectrum record;
    record.setValueCount(9);
    for (int i = 0; i < 9; ++i) record.values[i] = 0.1;
    record.sampleRate = 48000;
    record.fftSize = 16;
    CSpectrumData data;
    ASSERT_TRUE(data.set(record, CString("Mono"), CString("M"), true));
    CByteBuffer bytes;
    CErrorCode err = data.storeSet(bytes);
    ASSERT_FALSE(err) << lines(err);
    childParam("ui-param-static-data")->moveRawDataValue(0, 0, bytes);
  }
  CErrorCode update() { return box()->updateStaticSpectrums(); }
  std::vector<std::string> statics() {
    std::vector<std::string> result;
    CObject* l = list("statics");
    // Each label is read as "name:title/colour".
    for (int i = 0; i < l->getChilds().getItemCount(); ++i)
      result.push_back(narrow(l->getChilds()[i]->getName()) + ":" + narrow(l->getChilds()[i]->getStringAttribute("title")) +
                       "/" + narrow(l->getChilds()[i]->getStringAttribute("color")));
    return result;
  }
};

TEST_F(SpectrumContainerStatics, FourOfFiveParametersDoNothing) {
  // With the shift parameter missing, the update returns no error but leaves the static record
  // inactive and without a spectrum.
  CSpectrumContainer* c = buildStatics(false);
  ASSERT_FALSE(update());
  EXPECT_FALSE(c->getStaticSpectrums()[0].isActive);
  EXPECT_FALSE(c->getStaticSpectrums()[0].spectrum);
}

TEST_F(SpectrumContainerStatics, AStaticSpectrumGetsALabelOnlyWithDataAndShown) {
  // With all five parameters the static record is active. Its spectrum is static, has no viz name
  // and has no companion. A label appears only once data is stored. The title "alpha" comes from
  // the texts parameter, which also feeds the shift, and "alpha" reads as 0. Enable 0 hides the
  // spectrum and removes the label.
  CSpectrumContainer* c = buildStatics();
  CSpectrumContainer::CSpectrumStruct& record = c->getStaticSpectrums()[0];
  ASSERT_TRUE(record.isActive);
  ASSERT_TRUE(record.spectrum);
  EXPECT_TRUE(record.spectrum->getIsStatic());
  EXPECT_EQ(narrow(record.spectrum->getVizName()), "");
  EXPECT_FALSE(record.extraSpectrum);
  EXPECT_TRUE(statics().empty()) << "no data, no label";
  storeSpectrum();
  ASSERT_FALSE(update());
  EXPECT_EQ(statics(), (std::vector<std::string>{"label:alpha/Panel"}));
  EXPECT_DOUBLE_EQ(record.gainShift, 0) << "'alpha' is no number";
  write(childParam("ui-param-static-enable"), 0, 0);
  EXPECT_EQ(record.spectrum->getIntAttribute("is-hidden"), 1);
  EXPECT_TRUE(statics().empty());
}

TEST_F(SpectrumContainerStatics, SurplusLabelsGoFromTheFront) {
  // Five pre-made labels face a single static spectrum. The surplus is taken from the front, so
  // "l5" is kept and gets the title and colour.
  buildStatics(true, {node("core:object", "l1"), node("core:object", "l2"), node("core:object", "l3"),
                      node("core:object", "l4"), node("core:object", "l5")});
  storeSpectrum();
  ASSERT_FALSE(update());
  EXPECT_EQ(statics(), (std::vector<std::string>{"l5:alpha/Panel"}));
}

}  // namespace
}  // namespace qen::test

// ---- freezing and snapshots ----

namespace qen::test {
namespace {

class SpectrumFreeze : public SpectrumContainerStatics {
 protected:
  void SetUp() override {
    SpectrumContainerStatics::SetUp();
    addCreator("test:button", &CButton::create, &CButton::registerHandlers);
  }
  /// The container with main, underlay, their companions, two imports and one static slot,
  /// and the buttons "ui.main.freeze" and (no button) "ui.main.imports".
  CSpectrumContainer* buildAll() {
    CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"},
                                   {"viz-name-extra", "extra-viz"},
                                   {"group-selector-extra", "ui.other"},
                                   {"import-slot-count", "2"},
                                   {"static-spectrum-count-max", "1"},
                                   {"export-specstatic-list", "^statics"},
                                   {"export-label-tag", "label-tpl"},
                                   {"color-swatch", "^swatch"}},
                                  {uiParam("ui-param-import-slots", "slots"), uiParam("ui-param-static-color", "colors"),
                                   uiParam("ui-param-static-data", "data"), uiParam("ui-param-static-enable", "enable"),
                                   uiParam("ui-param-static-name", "texts"), uiParam("ui-param-static-shift", "texts")});
    if (!c) return nullptr;
    CObject* button = nullptr;
    CErrorCode err = ui->findObject(CString(".main"))->createChild(button, "test:button", "freeze", false);
    EXPECT_FALSE(err) << lines(err);
    CUIParam* slots = childParam("ui-param-import-slots");
    write(slots, 0, 1);
    write(slots, 1, 2);
    loop.pump();
    return c;
  }
  /// A freeze request; a null text leaves the parameter out.
  static CEventParams request(const char* source, const char* state, const char* index = nullptr) {
    // Each given text becomes a string parameter, so a request can lack source, state or index.
    CEventParams params;
    if (source) params[CString("source")].assignOptimal(CString(source));
    if (state) params[CString("state")].assignOptimal(CString(state));
    if (index) params[CString("index")].assignOptimal(CString(index));
    return params;
  }
  /// The frozen flags of main, main's companion, underlay, its companion, import 0 and 1 (and
  /// their companions).
  std::vector<bool> frozen() {
    // Eight flags, in the order main, underlay, import 0 and import 1, each followed by its
    // companion. A missing spectrum counts as not frozen.
    CSpectrumContainer* c = box();
    std::vector<bool> out;
    for (CSpectrumContainer::CSpectrumStruct* r :
         {&c->getMainSpectrum(), &c->getUnderlaySpectrum(), &c->getImportSpectrums()[0], &c->getImportSpectrums()[1]}) {
      out.push_back(r->spectrum && r->spectrum->getIsFrozen());
      out.push_back(r->extraSpectrum && r->extraSpectrum->getIsFrozen());
    }
    return out;
  }
  /// Gives the spectrum one active channel of 65 values of magnitude and builds its sum.
  static void giveSum(CSpectrum* spectrum, double magnitude) {
    // The one channel has 65 values, which fits the length of 128 at 48000 Hz. It is marked
    // active, and updateGraph builds the spectrum's sum from it.
    CAudioVizDataSpectrum record;
    record.setValueCount(65);
    for (int i = 0; i < 65; ++i) record.values[i] = magnitude;
    record.sampleRate = 48000;
    record.fftSize = 128;
    spectrum->setChannelCount(1);
    ASSERT_TRUE(spectrum->getMainBuilder().channelSpectra[0].assign(record));
    spectrum->getMainBuilder().channelActive[0] = true;
    spectrum->updateGraph();
  }
  // Decodes element 0 of the static data parameter. The result is null when nothing is stored.
  std::unique_ptr<CDecodedSpectrum> staticData() { return decode(childParam("ui-param-static-data")->getRawDataValue(0, 0)); }
};

TEST_F(SpectrumFreeze, AViewFreezesOnStateFalseAndThawsWithItsPendingClearOnTrue) {
  buildAll();
  CSpectrum* s = box()->getMainSpectrum().spectrum;
  // State "false" freezes the spectrum and stores the source button's name. A clear asked for
  // while frozen is held as pending. State "true" thaws it and runs that clear. With no state the
  // request still freezes, and reading the state adds a state node to the request.
  CEventParams freeze = request("ui.main.freeze", "false");
  ASSERT_FALSE(s->runEvent(CString("freeze"), freeze));
  EXPECT_TRUE(s->getIsFrozen());
  EXPECT_EQ(narrow(s->getFreezeButtonName()), "ui.main.freeze");
  s->onClear();
  EXPECT_TRUE(s->getIsClearPending());
  CEventParams thaw = request("ui.main.freeze", "true");
  ASSERT_FALSE(s->runEvent(CString("freeze"), thaw));
  EXPECT_FALSE(s->getIsFrozen());
  EXPECT_FALSE(s->getIsClearPending()) << "the clear ran";
  CEventParams bare = request("ui.main.freeze", nullptr);
  ASSERT_FALSE(s->runEvent(CString("freeze"), bare));
  EXPECT_TRUE(s->getIsFrozen()) << "a missing state reads as false";
  EXPECT_TRUE(bare.findNode(CString("state"))) << "the read added it";
}

TEST_F(SpectrumFreeze, ASourceThatNamesNoButtonFailsAndChangesNothing) {
  struct Case {
    const char* source;
    const char* message;
  };
  buildAll();
  CSpectrum* s = box()->getMainSpectrum().spectrum;
  // The source must name an existing button. A missing object and a plain object fail with
  // different messages, both from the spectrum's source file. Neither changes the frozen flag or
  // the stored button name.
  for (const Case& c : {Case{"ui.main.nowhere", "Unable to find object 'ui.main.nowhere'"},
                        Case{"ui.main.imports", "Incompatible type of object 'ui.main.imports'"}}) {
    CEventParams params = request(c.source, "false");
    CErrorCode err = s->runEvent(CString("freeze"), params);
    ASSERT_TRUE(err);
    EXPECT_NE(lines(err).find(c.message), std::string::npos) << lines(err);
    EXPECT_NE(lines(err).find("Sources/UI/Controls/CSpectrum("), std::string::npos) << lines(err);
    EXPECT_FALSE(s->getIsFrozen());
    EXPECT_EQ(narrow(s->getFreezeButtonName()), "");
  }
}

TEST_F(SpectrumFreeze, TheContainerPassesTheRequestToTheSpectraTheIndexChooses) {
  struct Case {
    const char* index;
    std::vector<bool> frozen;
  };
  // Index -1 reaches main, underlay and both companions. No index reaches import 0 and its
  // companion, and "1" reaches import 1. "2" matches no import, so nothing freezes, and the
  // request still returns no error.
  const Case cases[] = {{"-1", {true, true, true, true, false, false, false, false}},
                        {nullptr, {false, false, false, false, true, true, false, false}},
                        {"1", {false, false, false, false, false, false, true, true}},
                        {"2", {false, false, false, false, false, false, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index ? c.index : "none");
    buildAll();
    CEventParams params = request("ui.main.freeze", "false", c.index);
    ASSERT_FALSE(box()->runEvent(CString("freeze"), params));
    EXPECT_EQ(frozen(), c.frozen);
    EXPECT_FALSE(box()->getStaticSpectrum(0)->getIsFrozen()) << "static spectra are never frozen";
  }
}

TEST_F(SpectrumFreeze, TheContainerStopsAtTheFirstFailure) {
  buildAll();
  // The bad source fails at the first spectrum the request reaches. The error comes from the
  // container's source file and nothing is frozen.
  CEventParams params = request("ui.main.nowhere", "false", "-1");
  CErrorCode err = box()->runEvent(CString("freeze"), params);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Sources/UI/Controls/CSpectrumContainer("), std::string::npos) << lines(err);
  EXPECT_EQ(frozen(), std::vector<bool>(8, false));
}

TEST_F(SpectrumFreeze, StaticSpectraAreFoundByIndexWithinTheirCount) {
  CSpectrumContainer* c = buildAll();
  // Only indices from 0 to the static count minus one give a spectrum. -1 and 1 give null.
  EXPECT_EQ(c->getStaticSpectrum(0), c->getStaticSpectrums()[0].spectrum.get());
  EXPECT_TRUE(c->getStaticSpectrum(0));
  EXPECT_FALSE(c->getStaticSpectrum(-1));
  EXPECT_FALSE(c->getStaticSpectrum(1));
}

TEST_F(SpectrumFreeze, ASnapshotOfTheMainSumLandsInTheStaticSlotAndIsShown) {
  CSpectrumContainer* c = buildAll();
  // The enable switch is set to 0 first, to show that a snapshot switches it on. Without a sum the
  // container is not ready, and a snapshot returns no error but stores nothing. The main spectrum
  // then gets a sum; the companion named by the true argument has none.
  write(childParam("ui-param-static-enable"), 0, 0);
  EXPECT_FALSE(c->isReadyToTakeSnapshot(false));
  ASSERT_FALSE(c->takeSnapshot(0, false));
  EXPECT_FALSE(staticData()) << "no sum, nothing stored";
  giveSum(c->getMainSpectrum().spectrum, 0.25);
  EXPECT_TRUE(c->isReadyToTakeSnapshot(false));
  EXPECT_FALSE(c->isReadyToTakeSnapshot(true)) << "the companion has no sum";
  // The snapshot stores the main sum as the static slot's data and sets the enable switch to 1.
  // The static spectrum then shows the stored channel. Stored levels match within one CodeStep.
  ASSERT_FALSE(c->takeSnapshot(0, false));
  loop.pump();
  EXPECT_DOUBLE_EQ(childParam("ui-param-static-enable")->getRealValue(0, -1), 1.0);
  auto stored = staticData();
  ASSERT_TRUE(stored);
  EXPECT_NEAR(levelOf(stored->record.values[10]), levelOf(0.25), CodeStep);
  CSpectrum* shown = c->getStaticSpectrum(0);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->getMainBuilder().channelActive[0]);
  EXPECT_EQ(shown->getIntAttribute("is-hidden"), 0);
  EXPECT_NEAR(levelOf(shown->getMainBuilder().channelSpectra[0].values[10]), levelOf(0.25), CodeStep);
}

TEST_F(SpectrumFreeze, ReferenceCurvesMeetTheirLevels) {
  // Every type gives 2049 values at 44100 Hz, length 4096, mode 2 and duration 60. Value 0 equals
  // value 1. Value 93 is 93 * 44100 / 4096 ≈ 1001.29 Hz, near the -45 dB that every type meets
  // around 1000 Hz. The tolerance there is wider because the bin is not exactly 1000 Hz. Types
  // outside 0 to 5 are refused.
  struct Case {
    int index;
    double levels[6];
  };
  // Types 0 .. 5 at value 93 (1001.29 Hz), 2048 (22050 Hz) and 1 (10.77 Hz).
  const Case cases[] = {{93, {-45, -45, -45, -45, -45, -45}},
                        {2048, {-45, -58.39, -71.78, -55.61, -57.43, -57.54}},
                        {1, {-45, -25.39, -5.78, -113.13, -81.58, -58.31}}};
  for (int type = 0; type < 6; ++type) {
    CAudioVizDataSpectrum record;
    ASSERT_TRUE(CSpectrumContainer::makePredefinedCurve(type, record));
    ASSERT_EQ(record.getValueCount(), 2049);
    EXPECT_EQ(record.values[0], record.values[1]);
    EXPECT_EQ(record.sampleRate, 44100);
    EXPECT_EQ(record.fftSize, 4096);
    EXPECT_EQ(record.spectrumMode, 2);
    EXPECT_EQ(record.duration, 60.0);
    for (const Case& c : cases) {
      const double tolerance = c.index == 93 ? 0.02 : 0.005;
      EXPECT_NEAR(record.values[c.index], c.levels[type], tolerance) << "type " << type << " value " << c.index;
    }
  }
  CAudioVizDataSpectrum none;
  EXPECT_FALSE(CSpectrumContainer::makePredefinedCurve(6, none));
  EXPECT_FALSE(CSpectrumContainer::makePredefinedCurve(-1, none));
}

TEST_F(SpectrumFreeze, APredefinedSnapshotStoresTheCurveAndShowsTheSlot) {
  CSpectrumContainer* c = buildAll();
  write(childParam("ui-param-static-enable"), 0, 0);
  // Types 6 and -1 return no error but store nothing and leave the enable switch off.
  for (int type : {6, -1}) {
    ASSERT_FALSE(c->predefSnapshot(0, type));
    EXPECT_FALSE(staticData()) << type;
    EXPECT_DOUBLE_EQ(childParam("ui-param-static-enable")->getRealValue(0, -1), 0.0);
  }
  // Type 0 is stored with group "1" and names "C". Its 2049 levels all lie at -45, within half a
  // code step. The slot is switched on and its spectrum shows the channel.
  ASSERT_FALSE(c->predefSnapshot(0, 0));
  loop.pump();
  auto stored = staticData();
  ASSERT_TRUE(stored);
  EXPECT_EQ(narrow(stored->group), "1");
  EXPECT_EQ(narrow(stored->names), "C");
  ASSERT_EQ(stored->record.getValueCount(), 2049);
  for (int i = 0; i < 2049; ++i) ASSERT_NEAR(levelOf(stored->record.values[i]), -45.0, CodeStep / 2 + 1e-9) << i;
  EXPECT_DOUBLE_EQ(childParam("ui-param-static-enable")->getRealValue(0, -1), 1.0);
  EXPECT_TRUE(c->getStaticSpectrum(0)->getMainBuilder().channelActive[0]);
}

TEST_F(SpectrumFreeze, WithoutTheStaticDataParameterSnapshotsDoNothing) {
  // Without the static data parameter, both kinds of snapshot return no error, store nothing and
  // leave the enable switch at 0.
  CSpectrumContainer* c = build({{"spectrum-tag", "spec-tpl"}, {"static-spectrum-count-max", "1"}},
                                {uiParam("ui-param-static-enable", "enable")});
  giveSum(c->getMainSpectrum().spectrum, 0.5);
  write(childParam("ui-param-static-enable"), 0, 0);
  ASSERT_FALSE(c->takeSnapshot(0, false));
  ASSERT_FALSE(c->predefSnapshot(0, 1));
  EXPECT_DOUBLE_EQ(childParam("ui-param-static-enable")->getRealValue(0, -1), 0.0);
}

}  // namespace
}  // namespace qen::test
