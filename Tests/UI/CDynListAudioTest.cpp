// The audio dynamic lists: the export-slot list in its export and import forms, long and short,
// with slot names and colour marks from the visualisation exchange and the colour swatch; the
// activity of its slot parameter, and the parameters its base requires.
#include "ParamBindingTestSupport.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynListAudioExportSlots.h"
#include "UI/CVizExchange.h"

namespace qen::test {
namespace {

using Lines = std::vector<std::string>;

// Each test builds its lists under ui through the test-only tag, with the single audio parameter
// "plugin.export-slot" reachable through the bridge that every list's slot parameter names.
class CDynListAudioTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("test:dynlist-export-slots", &CDynListAudioExportSlots::create,
               &CDynListAudioExportSlots::registerHandlers);
    addCreator("ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers);
    addCreator("ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers);
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    // The bounds "0" and "48" match the 49 items numbered() builds: "---" for value 0 and one item
    // for each slot value 1 to 48.
    describe(info, 1, "0", "48", "0");
    info.name = CString("plugin.export-slot");
    define("plugin.export-slot", named(info, "Export slot"));
    // Lists name this bridge "ui.slot-bridge" and bind their slot parameter to
    // "plugin.export-slot" through it.
    bridge("slot-bridge", "plugin.export-slot");
  }
  /// The exchange "ui.viz-exchange" on the tree's client.
  CVizExchange* exchange() {
    // Tests that build no exchange get unnamed slots and a logged null-pointer message, so the
    // lists read slot names from this exchange.
    CEventParams attrs;
    attrs[CString("interface-client")] = "^interface-client";
    CVizExchange* made = nullptr;
    CErrorCode err = ui->createChild(made, "ui:viz-exchange", "viz-exchange", false, &attrs);
    // EXPECT rather than ASSERT because fatal gtest assertions need a void function; on failure
    // made is still returned and may be null.
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  /// The swatch "ui.swatch" whose index 2 is "Custom3".
  void swatch() {
    // Index 2 maps to "Custom3"; a colour mark with any other index, such as 5, finds no colour
    // and leaves the text after "Color:" empty.
    std::vector<markup::Node> nodes{node(
        "ui:color-swatch", "swatch", {},
        {node("core:object", "c", {{"is-color", "true"}, {"index", "2"}, {"color", "Custom3"}})})};
    CErrorCode err = loadViews(*ui, document, std::move(nodes));
    ASSERT_FALSE(err) << lines(err);
  }
  /// Names the export slots as the audio side does: (slot, name) pairs.
  void slotNames(const std::vector<std::pair<int, const char*>>& names) {
    ByteBuilder message;
    // The message is the tag, the pair count as i32, then slot as i32 and name as string for each
    // pair. Slots are zero-based: slot 0 named "Kick" becomes the item of value 1.
    message.str("export-slot-names").i32(int(names.size()));
    for (const auto& [slot, name] : names) message.i32(slot).str(name);
    sendToClient(-1, message.bytes);
  }
  /// A list "ui.<name>" made by the tests' own tag, with the attributes and, unless told
  /// otherwise, its slot parameter on the bridge "ui.slot-bridge" after a parameter of another
  /// name; the building error goes to err when given.
  CDynListAudioExportSlots* list(const char* name, Attributes attributes, bool withParam = true,
                                 CErrorCode* err = nullptr) {
    // This parameter comes first and binds the same bridge, yet findParamEntry(1) stays null, so
    // only the exact name "ui-param-export-slot" attaches.
    std::vector<markup::Node> children{node("ui:ui-param", "ui-param-other", {{"bridge", "ui.slot-bridge"}})};
    // Leaving it out makes building fail with the required-parameter error checked in
    // TheSlotParameterIsRequired.
    if (withParam) children.push_back(node("ui:ui-param", "ui-param-export-slot", {{"bridge", "ui.slot-bridge"}}));
    CErrorCode result =
        loadViews(*ui, document, {node("test:dynlist-export-slots", name, std::move(attributes), std::move(children))});
    // With err given, a failed build is the caller's to check, as when the required parameter is
    // left out.
    if (err)
      *err = std::move(result);
    else
      EXPECT_FALSE(result) << lines(result);
    // The list is looked up under ui by the name given; dynamic_cast yields null if the object
    // found is of another type.
    return dynamic_cast<CDynListAudioExportSlots*>(ui->findObject(CString(".") + CString(name)));
  }
  /// The items of list 0 with a "!" after each disabled one and "=<value>" after each whose
  /// value differs from -1.
  static Lines items(CDynListAudioExportSlots* l, bool isShortForm) {
    CStructArray<CString, 32> generated;
    // Texts come from getListItems and marks from findListItem by the same index, so both must
    // describe list 0 in the same order.
    l->getListItems(0, generated, isShortForm);
    Lines result;
    for (int i = 0; i < generated.getItemCount(); ++i) {
      const CDynList::CListItem& mark = l->findListItem(0, i);
      std::string item = narrow(generated[i]);
      // Example: in the export long form, slot 0 named "Kick" gives "Kick!=1", which is disabled
      // and has value 1.
      if (mark.isDisabled) item += "!";
      if (mark.value != -1) item += "=" + std::to_string(mark.value);
      result.push_back(item);
    }
    return result;
  }
  /// "---=0" and the numbers 1 to 48 as items of their own value, with replacements.
  static Lines numbered(const std::map<int, std::string>& replaced) {
    // Example: numbered({{1, "Kick!"}}) gives "---=0", "Kick!=1", "2=2" and so on up to "48=48".
    Lines result{"---=0"};
    for (int i = 1; i <= 48; ++i) {
      auto found = replaced.find(i);
      result.push_back((found == replaced.end() ? std::to_string(i) : found->second) + "=" + std::to_string(i));
    }
    return result;
  }

  // Handed to every loadViews call and owned by the fixture, so it lives for the whole test.
  std::unique_ptr<CScopedResource> document;
};

// In the long form, named slots are listed but disabled; the short form shows only the numbers,
// with every item enabled.
TEST_F(CDynListAudioTest, AnExportListShowsNamedSlotsDisabledInItsLongFormOnly) {
  exchange();
  slotNames({{0, "Kick"}, {4, "Snare"}});
  CDynListAudioExportSlots* l = list("export", {});
  EXPECT_EQ(items(l, false), numbered({{1, "Kick!"}, {5, "Snare!"}}));
  EXPECT_EQ(items(l, true), numbered({}));
}

TEST_F(CDynListAudioTest, AnImportListShowsOnlyNamedSlots) {
  exchange();
  slotNames({{0, "Kick"}, {4, "Snare"}});
  // Unnamed slots are left out entirely, and each named item's value is still its zero-based slot
  // plus one.
  CDynListAudioExportSlots* l = list("import", {{"is-import", "true"}});
  EXPECT_TRUE(l->getIsImport());
  EXPECT_EQ(items(l, false), (Lines{"---=0", "Kick=1", "Snare=5"}));
  EXPECT_EQ(items(l, true), (Lines{"---=0", "Kick=1", "Snare=5"})) << "import lists have no short form";
}

TEST_F(CDynListAudioTest, AColourMarkInASlotNameBecomesTheSwatchColour) {
  exchange();
  swatch();
  // Slot 1 carries a valid index, slot 2 a non-numeric one that keeps the whole name, and slot 3
  // an index the swatch lacks.
  slotNames({{1, "Gain|color=2"}, {2, "Gain|color=x"}, {3, "Trim|color=5"}});
  const char* color = "Gain [IMG=is.button#Color:Custom3]";
  CDynListAudioExportSlots* import = list("import", {{"is-import", "true"}, {"color-swatch", "ui.swatch"}});
  EXPECT_EQ(items(import, false),
            (Lines{"---=0", std::string(color) + "=2", "Gain|color=x=3", "Trim [IMG=is.button#Color:]=4"}));
  CDynListAudioExportSlots* exporter = list("export", {{"color-swatch", "ui.swatch"}});
  // Item 2 is slot 1; the export form puts the disabled mark after the same coloured text.
  EXPECT_EQ(items(exporter, false)[2], std::string(color) + "!=2");
  CDynListAudioExportSlots* bare = list("bare", {{"is-import", "true"}});
  // Without a swatch the name still becomes an image tag, only with nothing after "Color:".
  EXPECT_EQ(items(bare, false)[1], "Gain [IMG=is.button#Color:]=2") << "no swatch, no colour name";
}

TEST_F(CDynListAudioTest, ColourIndexesAreReadAfterTheLastBar) {
  CVizExchange* viz = exchange();
  // The mark must be "color=" after the last "|": "a|b|color=0" keeps "a|b", while "colour=1" and
  // "color=x" leave the name whole.
  slotNames({{0, "Input|color=3"}, {1, "Gain|color=x"}, {2, "a|b|color=0"}, {3, "Plain"}, {4, "Hue|colour=1"}});
  struct Case {
    int slot;
    const char* name;
    int index;
  } cases[] = {{0, "Input", 3}, {1, "Gain|color=x", -1}, {2, "a|b", 0}, {3, "Plain", -1}, {4, "Hue|colour=1", -1},
               {9, "", -1}};
  for (const Case& c : cases) {
    CString name;
    // Index starts at 7 so each case proves getColorNameFromSlot writes -1 itself when no mark is
    // found, including the never-named slot 9, which gives an empty name.
    int index = 7;
    CDynListAudioExportSlots::getColorNameFromSlot(viz, c.slot, name, index);
    EXPECT_EQ(narrow(name), c.name) << c.slot;
    EXPECT_EQ(index, c.index) << c.slot;
  }
  CString name("old");
  int index = 7;
  // A null exchange clears both outputs rather than leaving "old" and 7.
  CDynListAudioExportSlots::getColorNameFromSlot(nullptr, 0, name, index);
  EXPECT_EQ(narrow(name), "");
  EXPECT_EQ(index, -1);
}

TEST_F(CDynListAudioTest, WithoutExchangeEverySlotIsUnnamed) {
  CConsoleCapture log;
  CDynListAudioExportSlots* exporter = list("export", {});
  CDynListAudioExportSlots* import = list("import", {{"is-import", "true"}});
  EXPECT_EQ(items(exporter, false), numbered({}));
  // Without names the export form still lists every slot, while the import form, which shows only
  // named slots, keeps just "---".
  EXPECT_EQ(items(import, false), Lines{"---=0"});
  EXPECT_NE(logText(log).find("NULL pointer usage detected!"), std::string::npos) << logText(log);
}

TEST_F(CDynListAudioTest, DeactivatingTheSlotParameterEmptiesTheListAndIsAnnouncedOnce) {
  exchange();
  CDynListAudioExportSlots* l = list("export", {});
  CEventTally* updates = tally(l, "dynamic-list-updated");
  CUIParam* slot = dynamic_cast<CUIParam*>(l->findObject(".ui-param-export-slot"));
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(l->getAreRequiredParamsActive());
  // Deactivating the required parameter empties the list and announces it; a second call finds
  // nothing changed and stays silent.
  l->deactivateParam(slot);
  EXPECT_EQ(updates->seen.size(), 1u);
  EXPECT_TRUE(items(l, false).empty());
  l->deactivateParam(slot);
  EXPECT_EQ(updates->seen.size(), 1u) << "no change, no announcement";
  l->activateParam(slot);
  EXPECT_EQ(updates->seen.size(), 2u);
  // Reactivation rebuilds all 49 items and announces once more.
  EXPECT_EQ(items(l, false).size(), 49u);
}

TEST_F(CDynListAudioTest, NewSlotNamesAreAnnouncedAndDropTheMarks) {
  exchange();
  CDynListAudioExportSlots* l = list("export", {});
  (void)items(l, false);
  ASSERT_TRUE(l->hasListCache(0));
  CEventTally* updates = tally(l, "dynamic-list-updated");
  slotNames({{0, "Kick"}});
  EXPECT_EQ(updates->seen.size(), 1u);
  // New names clear the cached marks, so the next read shows "Kick" with its disabled mark.
  EXPECT_FALSE(l->hasListCache(0));
  EXPECT_EQ(items(l, false)[1], "Kick!=1");
}

TEST_F(CDynListAudioTest, ValueChangesOfTheSlotParameterAreAnnounced) {
  exchange();
  CDynListAudioExportSlots* l = list("export", {});
  CEventTally* updates = tally(l, "dynamic-list-updated");
  // A second parameter on the same bridge changes the slot value from outside the list.
  CUIParam* writer = param(host("writer"), "w", {{"bridge", "^^slot-bridge"}});
  writer->startChange();
  writer->setRealValue(0, 3.0);
  writer->finishChange();
  // Only non-emptiness is checked because more than one report arrives for the one change.
  EXPECT_FALSE(updates->seen.empty()) << "the bridge's own change and the audio side's echo each report";
}

TEST_F(CDynListAudioTest, TheSlotParameterIsRequired) {
  exchange();
  CErrorCode err;
  list("bare", {}, false, &err);
  ASSERT_TRUE(err);
  // rfind from position 0 tests that the error text starts with this line.
  EXPECT_EQ(lines(err).rfind("Required UI parameter 'ui-param-export-slot' is not attached.\n", 0), 0u) << lines(err);
}

TEST_F(CDynListAudioTest, ParametersOfOtherNamesAttachNothing) {
  exchange();
  CDynListAudioExportSlots* l = list("export", {});
  // Entry 0 is the slot parameter, required and required to be active; the other-named parameter
  // gets no second entry.
  const CDynListAudio::CParamListItem* entry = l->findParamEntry(0);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->param, nullptr);
  EXPECT_EQ(narrow(entry->param->getName()), "ui-param-export-slot");
  EXPECT_EQ(narrow(entry->name), "ui-param-export-slot");
  EXPECT_TRUE(entry->isRequired);
  EXPECT_TRUE(entry->isActivityRequired);
  EXPECT_EQ(l->findParamEntry(1), nullptr);
}

}  // namespace
}  // namespace qen::test
