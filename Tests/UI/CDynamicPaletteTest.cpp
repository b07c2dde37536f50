// The run-time colour scheme against a test audio side: colour look-ups by name and hover
// name, the colour list, the scheme in the palette parameter (edits, loads, undo, damaged
// records) and the palette cache in the local settings store (round trip, damaged caches).
#include <cmath>

#include "Core/CAppData.h"
#include "Core/CConsoleCapture.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"
#include "PaletteTestSupport.h"
#include "ParamBindingTestSupport.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"
#include "UI/CStyle.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"

namespace qen::test {
namespace {

/// A colour of the test scheme.
markup::Node color(std::string name, Attributes attributes, std::vector<markup::Node> children = {}) {
  // Children given here become colours nested under this one. They reach the palette with "^^" and
  // their parent colour with "^" in attribute expressions.
  return node("ui:dynamic-color", std::move(name), std::move(attributes), std::move(children));
}

class DynamicPaletteTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    useOwnLocalStore();
    ParamBindingFixture::SetUp();
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:dynamic-color", &CDynamicColor::create, &CDynamicColor::registerHandlers);
    addCreator("ui:dynamic-palette", &CDynamicPalette::create, &CObject::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    // Empties the palette cache, so no cache left by another test feeds a palette built here.
    storeCache(Bytes());
    // The colour-scheme parameter: one raw element that presets store and undo restores.
    CAudioParamInfo& info = named(textInfo("plugin.scheme", {}), "Colours");
    // One raw element in a single group. The defaults below hold an empty raw value, so a fresh
    // parameter carries an element with no bytes rather than no element.
    info.storageInfo = layoutOf(1, CAudioParamStorageInfo::Raw);
    info.storageInfo.isSingleGroup = true;
    info.isStorable = true;
    info.defaultStorage.setInfo(info.storageInfo);
    Change defaults(CAudioParamStorage::NewLayoutGroup, 0, Values(), true, info.storageInfo);
    // The value is pushed before the record points at values.data(), so the pointer is taken after
    // the vector has its final size.
    defaults.values.push_back(defaults.table.addEmptyRawData());
    defaults.record.count = 1;
    defaults.record.values = defaults.values.data();
    info.defaultStorage.setElements(defaults);
    define("plugin.scheme", info);
    settle();
    // The bridge is made after settle, so the parameter definition is in place when the palette's
    // parameter binds to it.
    bridge("palette-bridge", "plugin.scheme");
  }
  void TearDown() override {
    // ui may be null if set-up stopped early. The palette is released before the base tear-down
    // takes the interface down.
    if (CObject* p = ui ? ui->findObject(".palette") : nullptr) p->release();
    // Releasing a palette can write its cache to the store, so the cache is emptied again
    // afterwards.
    storeCache(Bytes());
    ParamBindingFixture::TearDown();
  }

  /// The scheme: a group heading, the editable hoverable Panel with a derived PanelText and an
  /// alias PanelAlias, the editable Knob (16 steps) and the fixed Fixed.
  std::vector<markup::Node> scheme() {
    return {
        node("ui:ui-param", "ui-param-palette", {{"bridge", "^^palette-bridge"}}),
        node("ui:value-list-manual", "colors"),
        node("core:object", "group", {{"title", "Main"}}),
        color("Panel",
              {{"palette", "^"}, {"gradient-size", "1"}, {"is-hoverable", "true"}, {"is-editable", "true"},
               {"title", "Panel colour"}, {"tone", "808080"}, {"contrast", "0.5"}, {"opacity", "1.0"}},
              {color("PanelText", {{"palette", "^^"}, {"gradient-size", "1"}, {"tone", "{*/^ tone}"},
                                   {"contrast", "{*/^ contrast}"}, {"opacity", "1.0"}, {"brightness", "20"}}),
               color("PanelAlias", {{"palette", "^^"}, {"is-copy-parent-color", "true"}})}),
        color("Knob", {{"palette", "^"}, {"gradient-size", "16"}, {"is-editable", "true"}, {"title", "Knob"},
                       {"tone", "fe5555"}, {"tone2", "000000"}, {"contrast", "0.5"}, {"opacity", "1.0"}}),
        color("Fixed", {{"palette", "^"}, {"gradient-size", "1"}, {"title", "Fixed"}, {"tone", "102030"},
                        {"contrast", "0.5"}, {"opacity", "1.0"}}),
    };
  }
  /// Loads a palette "ui.palette" of those children; returns the error.
  CErrorCode loadPalette(std::vector<markup::Node> children) {
    // The palette's colour list is its own child "colors", which every scheme here provides.
    return loadViews(*ui, document, {node("ui:dynamic-palette", "palette", {{"color-list", ".colors"}}, std::move(children))});
  }
  /// The palette of the test scheme with every colour computed from its mark-up settings (the
  /// parameter holds a scheme without entries).
  CDynamicPalette* build() {
    CErrorCode err = loadPalette(scheme());
    EXPECT_FALSE(err) << lines(err);
    // Handing over a scheme with no entries starts a load from the parameter, which computes every
    // colour from its mark-up settings. Before it, the colours still answer the default colour.
    if (palette()) setScheme(EmptyScheme);
    return palette();
  }
  // Version 1, then an empty name, which ends the entry list, as the expected scheme in the edit
  // test shows.
  inline static const Bytes EmptyScheme = ByteBuilder().i32(1).str("").bytes;
  CDynamicPalette* palette() const { return dynamic_cast<CDynamicPalette*>(ui->findObject(".palette")); }
  CDynamicColor* colorOf(const char* name) const {
    return dynamic_cast<CDynamicColor*>(ui->findObject(CString(".palette.") + name));
  }
  CUIParam* paletteParam() const { return dynamic_cast<CUIParam*>(ui->findObject(".palette.ui-param-palette")); }

  /// Hands bytes to the palette parameter as one change of its own, as a preset load would.
  void setScheme(const Bytes& bytes) {
    CByteBuffer buffer;
    // allocinit fails for a size of zero, so the assertion accepts an empty scheme. The buffer
    // then stays empty and is still handed over.
    ASSERT_TRUE(buffer.allocinit(int(bytes.size())) || bytes.empty());
    for (std::size_t i = 0; i < bytes.size(); ++i) buffer[int(i)] = bytes[i];
    CUIParam* p = paletteParam();
    // Start, move and finish wrap the buffer as one change of the parameter.
    p->startChange(false, -1, nullptr);
    p->moveRawDataValue(0, 0, buffer);
    p->finishChange();
  }
  Bytes schemeValue() const {
    const CByteBuffer* raw = paletteParam()->getRawDataValue(0, 0);
    // A parameter without a raw value reads as no bytes.
    return raw ? bytesOf(*raw) : Bytes();
  }
  static void storeCache(const Bytes& bytes) {
    CByteBuffer buffer;
    if (!bytes.empty()) { ASSERT_TRUE(buffer.allocinit(int(bytes.size()))); }
    for (std::size_t i = 0; i < bytes.size(); ++i) buffer[int(i)] = bytes[i];
    CErrorCode err = AppDataLocal.setData("ui-palette-cache", buffer, nullptr, CompressedDataTag::AppDataRaw);
    ASSERT_FALSE(err) << linesOf(std::move(err));
  }
  static Bytes storedCache() {
    CByteBuffer buffer;
    AppDataLocal.getData("ui-palette-cache", buffer, CompressedDataTag::AppDataRaw, true);
    return bytesOf(buffer);
  }
  static Bytes cacheBytes(const CDynamicPalette* p) {
    CVectorOutput out;
    p->writeCache(out);
    return out.bytes;
  }
  /// One scheme entry.
  static ByteBuilder& entry(ByteBuilder& b, const char* name, double brightness, double contrast, double opacity,
                            int tone, int tone2, int tone3) {
    // An entry is the name, then brightness, contrast and opacity as doubles, then three tones as
    // 32-bit ints, with -1 for an unused tone.
    return b.str(name).f64(brightness).f64(contrast).f64(opacity).i32(tone).i32(tone2).i32(tone3);
  }
  static bool sameTable(const CColor* a, const CColor& b) {
    // Unlike a step comparison, this ignores the opacity. Every colour of the test scheme has
    // opacity 1.0, which assigned also uses.
    return a && a->getTable() && b.getTable() && std::memcmp(a->getTable(), b.getTable(), CColor::TableBytes) == 0;
  }
  static CColor assigned(int r, int g, int b, double contrast, double brightness) {
    CColor c;
    c.assign(r, g, b, contrast, 1.0, brightness);
    return c;
  }

  // Captures console lines, so tests can check which colour names and damaged caches are logged.
  CConsoleCapture log;
  std::unique_ptr<CScopedResource> document;
};

TEST(DynamicPaletteCreators, TheModuleCreatesPalettesAndColoursByTheirTags) {
  EXPECT_TRUE(moduleCreates<CDynamicPalette>("ui:dynamic-palette"));
  EXPECT_TRUE(moduleCreates<CDynamicColor>("ui:dynamic-color"));
  EXPECT_TRUE(moduleCreates<CStyle>("ui:style"));
}

TEST_F(DynamicPaletteTest, NamesHoverNamesAndAliasesResolveToTheirColours) {
  CDynamicPalette* p = build();
  ASSERT_TRUE(p);
  // 808080 gives 128 per channel. The hover name adds brightness 10 and PanelText its own
  // brightness 20.
  const CColor* panel = p->findColor("Panel", 0);
  EXPECT_TRUE(sameTable(panel, assigned(128, 128, 128, 0.5, 0)));
  EXPECT_TRUE(sameTable(p->findColor("Panel_Hover", 0), assigned(128, 128, 128, 0.5, 10)));
  EXPECT_TRUE(sameTable(p->findColor("PanelText", 0), assigned(128, 128, 128, 0.5, 20)));
  // PanelText is not hoverable, so its hover name answers the colour itself.
  EXPECT_EQ(p->findColor("PanelText_Hover", 0), p->findColor("PanelText", 0)) << "not hoverable";
  // The alias answers the very object of its parent, and its hover name the parent's hover colour.
  EXPECT_EQ(p->findColor("PanelAlias", 0), panel);
  EXPECT_EQ(p->findColor("PanelAlias_Hover", 0), p->findColor("Panel_Hover", 0));
  // Knob has sixteen steps from fe5555 to black. Position 8/15 is step 8: 254 × 7/15 rounds to 119
  // and 85 × 7/15 to 40.
  EXPECT_TRUE(sameTable(p->findColor("Knob", 8.0 / 15), assigned(119, 40, 40, 0.5, 0)));
  log.clear();
  // An unknown name answers the default colour and logs one line naming the palette's path.
  EXPECT_EQ(p->findColor("Nothing", 0), p->getDefaultColor());
  EXPECT_EQ(logText(log), "Color not found: 'Nothing' // ui.palette\n");
  EXPECT_TRUE(sameTable(p->getDefaultColor(), assigned(69, 69, 69, 0.5, 0)));
}

TEST_F(DynamicPaletteTest, ColoursNotComputedYetAnswerTheDefaultColourUntilASchemeLoads) {
  // Without the empty scheme that build hands over, the colours exist but none has been computed.
  ASSERT_FALSE(loadPalette(scheme()));
  CDynamicPalette* p = palette();
  for (const char* name : {"Panel", "Panel_Hover", "Knob", "PanelAlias"})
    EXPECT_EQ(p->findColor(name, 0), p->getDefaultColor()) << name;
  // Names that are registered but not yet computed answer the default colour without logging them
  // as unknown.
  EXPECT_EQ(logText(log).find("Color not found"), std::string::npos) << "registered names are no unknown names";
  CEventTally* updates = tally(p, "dynamic-palette-updated");
  // The first scheme load computes the colours and announces the update.
  setScheme(EmptyScheme);
  EXPECT_TRUE(sameTable(p->findColor("Panel", 0), assigned(128, 128, 128, 0.5, 0)));
  EXPECT_FALSE(updates->seen.empty());
}

TEST_F(DynamicPaletteTest, ColoursFailToBuildWithoutGradientSizeOrParentColour) {
  struct Case {
    markup::Node colour;
    const char* message;
  } cases[] = {
      {color("NoSize", {{"palette", "^"}}), "Gradient size not defined."},
      {color("Orphan", {{"palette", "^"}, {"is-copy-parent-color", "true"}}), "Parent dynamic color not found."},
  };
  for (Case& c : cases) {
    CErrorCode err = loadPalette({node("ui:value-list-manual", "colors"), c.colour});
    ASSERT_TRUE(err);
    bool found = false;
    // The expected message may be any line of the error, so every line is searched.
    for (int i = 0; i < err->lines.getItemCount(); ++i) found = found || narrow(err->lines[i]) == c.message;
    EXPECT_TRUE(found) << lines(err);
    // A failed load may still leave a palette object, so it is released and the next case starts
    // clean.
    if (CObject* made = palette()) made->release();
  }
}

TEST_F(DynamicPaletteTest, TheColourListShowsEditableColoursAndGroupHeadings) {
  build();
  auto* list = dynamic_cast<CValueList*>(ui->findObject(".palette.colors"));
  ASSERT_TRUE(list);
  const auto& values = list->getValues(true);
  // Only the group heading and the two editable colours are listed. Fixed, PanelText and
  // PanelAlias are not editable and do not appear.
  ASSERT_EQ(values.getItemCount(), 3);
  // The heading carries the disabled prefix, so it cannot be chosen. A colour entry is its title,
  // then ";" and its name.
  EXPECT_EQ(narrow(values[0]), narrow(CTextWrapper::DisabledPrefix) +
                                   "[IMG=is.button#Color:Invisible] [B]Main[/B][IMG=is.button#IconCMD:Invisible]");
  EXPECT_EQ(narrow(values[1]), "[IMG=is.button#Color:Panel] Panel colour;Panel");
  EXPECT_EQ(narrow(values[2]), "[IMG=is.button#Color:Knob] Knob;Knob");
}

TEST_F(DynamicPaletteTest, AnEditWritesTheWholeSchemeAsOneChangeAndAnnounces) {
  CDynamicPalette* p = build();
  CEventTally* updates = tally(p, "dynamic-palette-updated");
  // Drains messages already sent, so the check below sees only those of the edit.
  sent();
  ASSERT_FALSE(colorOf("Panel")->setAttribute("tone", "ff0000", true));
  ByteBuilder expected;
  // The whole scheme is written in name order. PanelAlias appears with Panel's new values, while
  // Fixed and PanelText have no entry. Knob's second tone 000000 is stored as 0 and its unused
  // third as -1.
  expected.i32(1);
  entry(expected, "Knob", 0, 0.5, 1.0, 0xfe5555, 0, -1);
  entry(expected, "Panel", 0, 0.5, 1.0, 0xff0000, -1, -1);
  entry(expected, "PanelAlias", 0, 0.5, 1.0, 0xff0000, -1, -1);
  expected.str("");
  EXPECT_EQ(schemeValue(), expected.bytes);
  const std::vector<std::string> messages = sent();
  ASSERT_FALSE(messages.empty());
  // The edit is wrapped as one undoable change: the first message opens the undo data and the last
  // submits it.
  EXPECT_EQ(messages.front().rfind("create-undo-data", 0), 0u) << messages.front();
  EXPECT_EQ(messages.back().rfind("submit-undo-data", 0), 0u) << messages.back();
  EXPECT_GE(updates->seen.size(), 1u);
  EXPECT_TRUE(sameTable(p->findColor("PanelText", 0), assigned(255, 0, 0, 0.5, 20))) << "derived colours follow";
  EXPECT_TRUE(p->getIsCacheDirty());
}

TEST_F(DynamicPaletteTest, UndoingAnEditOnTheAudioSideReloadsTheScheme) {
  CDynamicPalette* p = build();
  CVectorOutput original;
  // A scheme load only sets the colours it names, so the parameter first gets a scheme that names
  // Panel with 808080. Without it, the undo would restore a scheme that leaves Panel at ff0000.
  ASSERT_FALSE(p->writeScheme(original));
  setScheme(original.bytes);
  ASSERT_FALSE(colorOf("Panel")->setAttribute("tone", "ff0000", true));
  settle();
  std::vector<std::string> order;
  CEventTally* updates = tally(p, "dynamic-palette-updated");
  CEventTally* fromParam = tally(p, "palette-updated-from-param");
  CStructArray<CString, 32> names;
  int position = 0;
  undo->getUndoHistory(names, position);
  ASSERT_GT(position, 0);
  // Steps back one place in the undo history, to the state before the edit.
  undo->setUndoHistoryPos(position - 1, true);
  settle();
  EXPECT_EQ(narrow(colorOf("Panel")->getStringAttribute("tone")), "808080");
  EXPECT_TRUE(sameTable(p->findColor("Panel", 0), assigned(128, 128, 128, 0.5, 0)));
  EXPECT_FALSE(updates->seen.empty());
  EXPECT_FALSE(fromParam->seen.empty());
}

TEST_F(DynamicPaletteTest, ASchemeLoadSetsEditableColoursAndSkipsTheRest) {
  CDynamicPalette* p = build();
  CEventTally* updates = tally(p, "dynamic-palette-updated");
  CEventTally* fromParam = tally(p, "palette-updated-from-param");
  ByteBuilder b;
  b.i32(1);
  // Fixed is not editable and Nobody is no colour, so both are skipped. Knob's contrast is no
  // number, so Knob is skipped and logged.
  entry(b, "Fixed", 0, 0.5, 1.0, 0xffffff, -1, -1);
  entry(b, "Knob", 5, NAN, 1.0, 0x00ff00, -1, -1);
  entry(b, "Nobody", 0, 0.5, 1.0, 0x00ff00, -1, -1);
  // Panel takes every value, including the second tone. The unused third tone reads back as an
  // empty attribute.
  entry(b, "Panel", 2.5, 0.25, 0.5, 0x0000ff, 0x010203, -1);
  b.str("");
  setScheme(b.bytes);
  EXPECT_EQ(narrow(colorOf("Panel")->getStringAttribute("tone")), "0000ff");
  EXPECT_EQ(narrow(colorOf("Panel")->getStringAttribute("tone2")), "010203");
  EXPECT_EQ(narrow(colorOf("Panel")->getStringAttribute("tone3")), "");
  EXPECT_EQ(colorOf("Panel")->getDoubleAttribute("brightness"), 2.5);
  EXPECT_EQ(narrow(colorOf("Fixed")->getStringAttribute("tone")), "102030") << "not editable";
  EXPECT_EQ(narrow(colorOf("Knob")->getStringAttribute("tone")), "fe5555") << "a contrast that is no number";
  bool logged = false;
  for (int i = 0; i < log.getLineCount(); ++i)
    logged = logged || narrow(log.getLine(i)).find("the contrast of colour 'Knob' is nan, outside 0 to 1") != std::string::npos;
  EXPECT_TRUE(logged) << "the skipped colour is named in the log";
  // PanelText follows Panel's tone and its contrast of 0.25, but keeps its own brightness 20.
  EXPECT_TRUE(sameTable(p->findColor("PanelText", 0), assigned(0, 0, 255, 0.25, 20)));
  EXPECT_FALSE(updates->seen.empty());
  EXPECT_FALSE(fromParam->seen.empty());
  // The loading flag is cleared once the load ends, so later edits are again written to the
  // parameter.
  EXPECT_FALSE(p->getIsLoadingFromParam());
}

TEST_F(DynamicPaletteTest, ASchemeRecordLoadsWithoutTouchingTheParameter) {
  CDynamicPalette* p = build();
  const Bytes before = schemeValue();
  CEventTally* updates = tally(p, "dynamic-palette-updated");
  ByteBuilder b;
  b.i32(1);
  entry(b, "Panel", 0, 0.5, 1.0, 0x0000ff, -1, -1);
  b.str("");
  CByteBuffer record;
  ASSERT_TRUE(record.allocinit(int(b.bytes.size())));
  for (std::size_t i = 0; i < b.bytes.size(); ++i) record[int(i)] = b.bytes[i];
  // loadScheme applies a record directly, without going through the parameter.
  ASSERT_FALSE(p->loadScheme(record));
  EXPECT_EQ(narrow(colorOf("Panel")->getStringAttribute("tone")), "0000ff");
  EXPECT_TRUE(sameTable(p->findColor("PanelText", 0), assigned(0, 0, 255, 0.5, 20))) << "derived colours follow";
  EXPECT_FALSE(updates->seen.empty());
  EXPECT_EQ(schemeValue(), before) << "the parameter keeps its scheme";
}

TEST_F(DynamicPaletteTest, ACutSchemeFailsYetLeavesEveryColourReadyAndAnnounced) {
  CDynamicPalette* p = build();
  ByteBuilder b;
  b.i32(1);
  entry(b, "Panel", 2.5, 0.25, 0.5, 0x0000ff, -1, -1);
  b.str("");
  const Bytes whole = b.bytes;
  // Tries every prefix from one byte up to all but the last byte of a one-entry scheme.
  for (std::size_t length = 1; length < whole.size(); ++length) {
    setScheme(Bytes(whole.begin(), whole.begin() + long(length)));
    // The tally starts after setScheme, whose own load also announces. It therefore counts only
    // the announcements of the load below, and exactly one is expected even when that load fails.
    CEventTally* updates = tally(p, "dynamic-palette-updated");
    EXPECT_TRUE(isError(p->loadFromUIParam())) << length;
    EXPECT_FALSE(p->getIsLoadingFromParam()) << length;
    EXPECT_TRUE(colorOf("Panel")->getIsColorReady()) << length;
    EXPECT_TRUE(colorOf("Knob")->getIsColorReady()) << length;
    EXPECT_EQ(updates->seen.size(), 1u) << length;
    // A fresh tally is made for each length, so each one is released here.
    updates->release();
  }
}

TEST_F(DynamicPaletteTest, TheCacheRoundTripsAndSparesTheComputation) {
  CDynamicPalette* first = build();
  ASSERT_FALSE(colorOf("Panel")->setAttribute("tone", "336699", true));
  const Bytes written = cacheBytes(first);
  // The stored cache equals what writeCache gives, so the cache reaches the store when the palette
  // is released after an edit.
  first->release();
  EXPECT_EQ(storedCache(), written);
  CMemoryReader reader(written.data(), int(written.size()));
  int version = 0, count = 0;
  // The cache starts with a version and a record count, and each record starts with a colour name.
  ASSERT_FALSE(reader.readInt32(version));
  ASSERT_FALSE(reader.readInt32(count));
  EXPECT_EQ(version, 1);
  // The alias shares its parent's colour, so it adds no record of its own.
  EXPECT_EQ(count, 4) << "Fixed, Knob, Panel, PanelText";
  CString name;
  ASSERT_FALSE(reader.readString(name));
  EXPECT_EQ(narrow(name), "Fixed") << "records in name order";

  // The second palette reads the stored cache. Its records equal the first palette's and it is not
  // dirty.
  CDynamicPalette* second = build();
  EXPECT_EQ(cacheBytes(second), written);
  EXPECT_FALSE(second->getIsCacheDirty());
  second->release();
  EXPECT_EQ(storedCache(), written) << "a palette without changes leaves the cache alone";
}

TEST_F(DynamicPaletteTest, DamagedOrForeignCachesLoadNothingAndThePaletteStillBuilds) {
  CDynamicPalette* first = build();
  ASSERT_FALSE(colorOf("Panel")->setAttribute("tone", "336699", true));
  const Bytes written = cacheBytes(first);
  first->release();
  // The cases are a header of another version and a cache cut after its first 100 bytes. Neither
  // may stop the palette from building.
  for (const Bytes& stored : {ByteBuilder().i32(2).i32(5).bytes, Bytes(written.begin(), written.begin() + 100)}) {
    storeCache(stored);
    log.clear();
    CErrorCode err = loadPalette(scheme());
    ASSERT_FALSE(err) << lines(err);
    ASSERT_TRUE(palette());
    palette()->release();
  }
  EXPECT_NE(logText(log).find("Sources/UI/CDynamicPalette"), std::string::npos) << "the damaged cache is logged";

  CDynamicPalette* p = build();
  const Bytes before = cacheBytes(p);
  // Every prefix, the empty one included, must fail and leave the palette's records exactly as
  // they were.
  for (std::size_t length = 0; length < written.size(); ++length) {
    CMemoryReader reader(written.data(), int(length));
    EXPECT_TRUE(isError(p->readCache(reader))) << length;
    ASSERT_EQ(cacheBytes(p), before) << "the records stay as they were, cut at " << length;
  }
  storeCache(ByteBuilder().i32(1).i32(-1).bytes);
  // A negative count and a count the remaining bytes cannot hold are errors.
  EXPECT_TRUE(isError(p->loadFromCache())) << "a negative count";
  storeCache(ByteBuilder().i32(1).i32(1000000).bytes);
  EXPECT_TRUE(isError(p->loadFromCache())) << "more records than the bytes can hold";
  storeCache(ByteBuilder().i32(2).bytes);
  // A cache of another version is no error, but it loads no record.
  EXPECT_FALSE(p->loadFromCache()) << "another version loads nothing";
  EXPECT_EQ(cacheBytes(p), before);
}

}  // namespace
}  // namespace qen::test
