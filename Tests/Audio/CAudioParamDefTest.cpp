/*
 * Tests for CAudioParamDef and CAudioParamAllocDef, created from attribute lists inside a shared
 * object tree that is first loaded from "SharedData.xml". That tree provides the converters named
 * as "shared::audio.paramcvt.*". Each definition is checked for its storage type, flags, value
 * ranges after conversion, converters per element, default storage, state names and error
 * messages. State names come either from inline text or from preset lists stored under an "@" key
 * through storeList. One test builds definitions from written markup and looks them up by their
 * qualified names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioPresetBank.h"
#include "AudioTestSupport.h"
#include "Core/CMarkupTestSupport.h"
#include "Core/CAppData.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"

namespace qen::test {
namespace {

using Attrs = std::vector<std::pair<const char*, const char*>>;

/// Definitions made in a shared tree that holds the plug-in's converters ("SharedData.xml").
class CAudioParamDefTest : public AudioFixture {
 protected:
  // Registers every resource row up to the one with null data, then loads "SharedData.xml" by
  // name, so the converters exist before any test defines a parameter.
  void SetUp() override {
    AudioFixture::SetUp();
    addApplicationCreators();
    for (const auto* row = CApplication::Resources; row->data; ++row)
      CResourceReader::registerResourceBlock(CString(row->name), row->data);
    CErrorCode err = CObject::SharedObject->loadXMLData("SharedData.xml", true);
    ASSERT_FALSE(err) << lines(err);
  }
  // Creates an "audio:param" object with the given attributes; when err is given, a failure is
  // reported there.
  CAudioParamDef* define(const char* name, Attrs attrs, CErrorCode* err = nullptr) {
    return create<CAudioParamDef>("audio:param", name, std::move(attrs), err);
  }
  // Returns only the message text of a failed definition, for exact comparison.
  std::string failure(const char* name, Attrs attrs) {
    CErrorCode err;
    define(name, std::move(attrs), &err);
    return messageOf(std::move(err));
  }
  static std::vector<std::string> texts(const CStructArray<CString, 32>& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.getItemCount(); ++i) result.push_back(narrow(list[i]));
    return result;
  }
  /// Writes an "alst" item of one bank whose presets carry the given names.
  static void storeList(const char* key, std::vector<const char*> presetNames, int banks = 1) {
    CAudioPresetBank bank;
    // Each preset gets the next name in order, so preset k becomes state k.
    bank.presets.setItemCount(int(presetNames.size()));
    for (int k = 0; k < bank.getItemCount(); ++k) bank[k].name = presetNames[std::size_t(k)];
    CWriteSeqBuffer payload(256);
    ASSERT_FALSE(payload.writeDWord32LE(banks));
    if (banks > 0) {
      ASSERT_FALSE(bank.exportData(payload));
    }
    CByteBuffer bytes;
    ASSERT_FALSE(payload.moveToBuffer(bytes));
    CErrorCode err = AppDataLocal.setData(key, bytes, nullptr, CompressedDataTag::AppDataList);
    ASSERT_FALSE(err) << lines(err);
  }
};

// Each row gives the expected type, flags, first minimum and maximum, and default after the
// converter has been applied.
TEST_F(CAudioParamDefTest, ThePlugInsDefinitionsLoadWithTheirFlagsAndDefaults) {
  struct Row {
    const char* name;
    Attrs attrs;
    int dtype;
    // Rows show that persistent or storable turns global on, as for "instance-name", and that
    // "enable", with neither set, stays non-global.
    bool singleGroup, singleElement, persistent, storable, global;
    // Example: "gain" from -36 to 0 with default -12 becomes 10^(-36/20) = 0.0158, 10^0 = 1 and
    // 10^(-12/20) = 0.2512; "percent" 50 becomes 0.5 and "time" 1000 becomes 1.0.
    double lo, hi;
    // For string and raw parameters, the minimum and maximum are 0 and 8388608 whatever the
    // attributes say.
    std::vector<double> defaults;  // float parameters
    const char* text;              // string parameters: the default text
    const char* converter;
  } rows[] = {
      {"param-enable-viz", {{"is-single-group", "true"}, {"is-single-element", "true"}, {"is-global", "true"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}, {"converter", "shared::audio.paramcvt.enum-enable"}},
       0, true, true, false, false, true, 0, 1, {0}, nullptr, "enum-enable"},
      {"signal", {{"visual-name", "Signal type"}, {"is-single-group", "true"}, {"is-storable", "true"}, {"min-values", "0"}, {"max-values", "2"}, {"def-values", "0"}, {"state-names", "Beep;Noise;Mute"}, {"converter", "shared::audio.paramcvt.enum"}},
       0, true, false, false, true, true, 0, 2, {0}, nullptr, "enum"},
      {"period", {{"visual-name", "Signal period"}, {"is-single-group", "true"}, {"is-storable", "true"}, {"min-values", "1"}, {"max-values", "90"}, {"def-values", "30.0"}, {"converter", "shared::audio.paramcvt.time-sec"}},
       0, true, false, false, true, true, 1, 90, {30}, nullptr, "time-sec"},
      {"freq", {{"is-single-group", "true"}, {"is-storable", "true"}, {"min-values", "60"}, {"max-values", "2000.0"}, {"def-values", "440.0"}, {"converter", "shared::audio.paramcvt.freq"}},
       0, true, false, false, true, true, 60, 2000, {440}, nullptr, "freq"},
      {"gain", {{"is-single-group", "true"}, {"is-storable", "true"}, {"min-values", "-36"}, {"max-values", "0"}, {"def-values", "-12.0"}, {"converter", "shared::audio.paramcvt.gain"}},
       0, true, false, false, true, true, 0.01584893192461114, 1.0, {0.25118864315095796}, nullptr, "gain"},
      {"variation", {{"is-single-group", "true"}, {"is-storable", "true"}, {"min-values", "0.0"}, {"max-values", "50.0"}, {"def-values", "25"}, {"converter", "shared::audio.paramcvt.percent"}},
       0, true, false, false, true, true, 0, 0.5, {0.25}, nullptr, "percent"},
      {"instance-name", {{"data-type", "string"}, {"is-single-group", "true"}, {"is-persistent", "true"}, {"def-values", " "}, {"converter", "shared::audio.paramcvt.text"}},
       1, true, false, true, false, true, 0, 8388608.0, {}, " ", "text"},
      {"preset-name", {{"data-type", "string"}, {"is-single-group", "true"}, {"is-single-element", "true"}, {"is-global", "true"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "Default"}, {"converter", "shared::audio.paramcvt.text"}},
       1, true, true, false, false, true, 0, 8388608.0, {}, "Default", "text"},
      {"meter-rmstime", {{"is-single-group", "true"}, {"is-single-element", "true"}, {"is-global", "true"}, {"min-values", "1"}, {"max-values", "1000"}, {"def-values", "2"}, {"converter", "shared::audio.paramcvt.time"}},
       0, true, true, false, false, true, 0.001, 1.0, {0.002}, nullptr, "time"},
      {"groupsel", {{"is-single-group", "true"}, {"is-single-element", "true"}, {"is-persistent", "true"}, {"is-storable", "true"}, {"min-values", "0"}, {"max-values", "7"}, {"def-values", "0"}, {"converter", "shared::audio.paramcvt.enum"}},
       0, true, true, true, false, true, 0, 7, {0}, nullptr, "enum"},
      {"palette", {{"data-type", "raw"}, {"is-single-group", "true"}, {"is-single-element", "true"}, {"is-global", "true"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}, {"converter", "shared::audio.paramcvt.real"}},
       2, true, true, false, false, true, 0, 8388608.0, {}, nullptr, "real"},
      {"enable", {{"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}, {"converter", "shared::audio.paramcvt.enum-enable"}},
       0, false, false, false, false, false, 0, 1, {0}, nullptr, "enum-enable"},
  };
  for (const Row& row : rows) {
    Attrs attrs = row.attrs;
    // Every row needs element-size 1, so it is prepended here rather than repeated in the table.
    attrs.insert(attrs.begin(), {"element-size", "1"});
    CErrorCode err;
    CAudioParamDef* def = define(row.name, attrs, &err);
    ASSERT_FALSE(err) << row.name << ": " << lines(err);
    const CAudioParamInfo& info = def->getParamInfo();
    EXPECT_EQ(info.storageInfo.dtype, row.dtype) << row.name;
    EXPECT_EQ(info.storageInfo.esize, 1) << row.name;
    EXPECT_EQ(info.storageInfo.isSingleGroup, row.singleGroup) << row.name;
    EXPECT_EQ(info.storageInfo.isSingleElement, row.singleElement) << row.name;
    EXPECT_EQ(info.isPersistent, row.persistent) << row.name;
    EXPECT_EQ(info.isStorable, row.storable) << row.name;
    EXPECT_EQ(info.isGlobal, row.global) << row.name;
    EXPECT_EQ(narrow(info.name), row.name) << row.name;
    EXPECT_DOUBLE_EQ(info.minValues[0], row.lo) << row.name;
    EXPECT_DOUBLE_EQ(info.maxValues[0], row.hi) << row.name;
    ASSERT_EQ(info.converters.getItemCount(), 1) << row.name;
    EXPECT_EQ(narrow(info.converters[0]->getName()), row.converter) << row.name;
    const CAudioParamStorage& defaults = info.defaultStorage;
    ASSERT_EQ(defaults.getGroupCount(), 1) << row.name;
    ASSERT_EQ(defaults.getElementCount(0), 1) << row.name;
    // Float defaults are the values themselves. Non-float defaults hold an id that toId turns into
    // a key for the defaults' data table.
    if (row.dtype == 0) {
      EXPECT_DOUBLE_EQ(defaults.getGroupValues(0)[0], row.defaults[0]) << row.name;
    } else if (row.text) {
      EXPECT_EQ(narrow(defaults.getData().getString(CAudioParamData::toId(defaults.getGroupValues(0)[0]))), row.text) << row.name;
    } else {
      // A raw parameter defaults to an existing but empty raw item, even though "def-values" is
      // "0".
      EXPECT_EQ(defaults.getData().getRawData(CAudioParamData::toId(defaults.getGroupValues(0)[0])).getCapacity(), 0) << row.name;
      EXPECT_TRUE(defaults.getData().hasItem(CAudioParamData::toId(defaults.getGroupValues(0)[0]))) << row.name;
    }
  }
}

TEST_F(CAudioParamDefTest, LayoutAndFlagRules) {
  // A missing size leaves an empty gap in the message, shown by its two spaces.
  EXPECT_EQ(failure("nosize", {{"converter", "shared::audio.paramcvt.real"}}), "Invalid element size  specified.");
  EXPECT_EQ(failure("zero", {{"element-size", "0"}}), "Invalid element size 0 specified.");
  // Only float parameters may have more than one element.
  EXPECT_EQ(failure("strings", {{"element-size", "2"}, {"data-type", "string"}}), "Invalid element size 2 for non-float data specified.");
  struct TypeCase {
    const char* text;
    int dtype;
  } types[] = {{"string", 1}, {"str", 1}, {"1", 1}, {"raw", 2}, {"2", 0}, {"float", 0}, {"", 0}};
  int n = 0;
  for (const TypeCase& t : types) {
    const std::string name = "type" + std::to_string(n++);
    CAudioParamDef* def = define(name.c_str(), {{"element-size", "1"}, {"data-type", t.text}, {"converter", "shared::audio.paramcvt.real"},
                                               {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
    EXPECT_EQ(def->getParamInfo().storageInfo.dtype, t.dtype) << t.text;
  }
  // With both flags set, persistent wins: storable is turned off and global is forced on.
  CAudioParamDef* both = define("both", {{"element-size", "1"}, {"is-persistent", "true"}, {"is-storable", "true"}, {"converter", "shared::audio.paramcvt.real"},
                                         {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
  EXPECT_TRUE(both->getParamInfo().isPersistent);
  EXPECT_FALSE(both->getParamInfo().isStorable);
  EXPECT_TRUE(both->getParamInfo().isGlobal);
  // Storable forces global even when "is-global" is "false".
  CAudioParamDef* storable = define("storable", {{"element-size", "1"}, {"is-storable", "true"}, {"is-global", "false"}, {"converter", "shared::audio.paramcvt.real"},
                                                 {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
  EXPECT_TRUE(storable->getParamInfo().isGlobal);
}

// Element n takes its converter from "converter", "converter2" and so on; names past the element
// size, such as "converter4", are never read.
TEST_F(CAudioParamDefTest, OneConverterPerPosition) {
  CAudioParamDef* three = define("three", {{"element-size", "3"}, {"converter", "shared::audio.paramcvt.real"}, {"converter2", "shared::audio.paramcvt.freq"},
                                           {"converter3", "shared::audio.paramcvt.percent"}, {"converter4", "shared::nothing"},
                                           {"min-values", "0 20 0"}, {"max-values", "1 20000 100"}, {"def-values", "0.5 440 50"}});
  const CAudioParamInfo& info = three->getParamInfo();
  EXPECT_EQ(texts(info.converterNames), (std::vector<std::string>{"shared::audio.paramcvt.real", "shared::audio.paramcvt.freq", "shared::audio.paramcvt.percent"}));
  // The percent converter maps the third maximum of 100 to 1.0 and its default of 50 to 0.5.
  EXPECT_EQ(info.maxValues[2], 1.0);
  EXPECT_EQ(info.defaultStorage.getGroupValues(0)[2], 0.5);
  CAudioParamDef* one = define("one", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"converter2", "shared::nothing"},
                                       {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"}});
  EXPECT_EQ(one->getParamInfo().converterNames.getItemCount(), 1);
  // An element with no converter attribute fails with an empty name in the message.
  EXPECT_EQ(failure("missing", {{"element-size", "2"}, {"converter", "shared::audio.paramcvt.real"}}), "Audio parameter converter '' not found.");
  // One minimum for two elements fails, and the message gives the count found and the count
  // needed.
  EXPECT_EQ(failure("short", {{"element-size", "2"}, {"converter", "shared::audio.paramcvt.real"}, {"converter2", "shared::audio.paramcvt.real"},
                              {"min-values", "0"}, {"max-values", "1 1"}}),
            "Not enough minimum values defined 1 (should be 2).");
}

// Values are split at any run of blanks; values beyond the element size are dropped, as 99 and 5
// are in the third case.
TEST_F(CAudioParamDefTest, ValueRangesAreReadBetweenAnyNumberOfBlanks) {
  struct Case {
    const char* lo;
    const char* hi;
    double lows[2], highs[2];
  } cases[] = {
      {"-1 20", "1 20000", {-1, 20}, {1, 20000}},
      {"  -1   20  ", " 1  20000", {-1, 20}, {1, 20000}},
      {"-1 20 99", "1 20000 5", {-1, 20}, {1, 20000}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "ranges" + std::to_string(n++);
    CAudioParamDef* def = define(name.c_str(), {{"element-size", "2"}, {"converter", "shared::audio.paramcvt.real"},
                                               {"converter2", "shared::audio.paramcvt.freq"}, {"min-values", c.lo},
                                               {"max-values", c.hi}, {"def-values", "0 440"}, {"param-registry", "reg"}});
    const CAudioParamInfo& info = def->getParamInfo();
    ASSERT_EQ(info.minValues.getItemCount(), 2) << c.lo;
    ASSERT_EQ(info.maxValues.getItemCount(), 2) << c.hi;
    for (int i = 0; i < 2; ++i) {
      EXPECT_DOUBLE_EQ(info.minValues[i], c.lows[i]) << c.lo;
      EXPECT_DOUBLE_EQ(info.maxValues[i], c.highs[i]) << c.hi;
    }
    EXPECT_EQ(narrow(info.registryName), "reg");
  }
  const Attrs twoReal = {{"element-size", "2"}, {"converter", "shared::audio.paramcvt.real"}, {"converter2", "shared::audio.paramcvt.real"}};
  Attrs blanksOnly = twoReal;
  blanksOnly.insert(blanksOnly.end(), {{"min-values", "   "}, {"max-values", "1 1"}});
  // Blanks alone give zero values, so the minimum check fails first.
  EXPECT_EQ(failure("blanks", blanksOnly), "Not enough minimum values defined 0 (should be 2).");
  Attrs shortMax = twoReal;
  shortMax.insert(shortMax.end(), {{"min-values", "0 0"}, {"max-values", " 1  "}});
  // The maximum list is checked only after the minimum list has passed.
  EXPECT_EQ(failure("shortmax", shortMax), "Not enough maximum values defined 1 (should be 2).");
}

// Inline names are split at ';' with empty entries skipped. In each entry the text before '|' is
// the name and the next part is the short name; blanks, tabs and line breaks are trimmed.
TEST_F(CAudioParamDefTest, InlineStateNames) {
  struct Case {
    const char* text;
    std::vector<std::string> names, shorts;
  } cases[] = {
      {";;Beep;;Noise;", {"Beep", "Noise"}, {"Beep", "Noise"}},
      {" Long name | Short ; Variation ", {"Long name", "Variation"}, {"Short", "Variati"}},
      {"Name|Abbreviation|ignored", {"Name"}, {"Abbrevi"}},
      {"||;A", {"||", "A"}, {"", "A"}},
      {"", {}, {}},
      {"\tTab\n|\r Sh \t", {"Tab"}, {"Sh"}},
      {"|Short", {"Short"}, {"Short"}},
      {"A||B|C", {"A"}, {"B"}},
      {" | ;x", {"", "x"}, {"", "x"}},
      {"Seven77|", {"Seven77"}, {"Seven77"}},
      {"Eight888", {"Eight888"}, {"Eight88"}},
      {"\xc4hnlich lang|\xc4h", {"\xc4hnlich lang"}, {"\xc4h"}},
      {"\xc4hnlich lang", {"\xc4hnlich lang"}, {"\xc4hnlich"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "states" + std::to_string(n++);
    CAudioParamDef* def = define(name.c_str(), {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.enum"}, {"min-values", "0"},
                                               {"max-values", "3"}, {"def-values", "0"}, {"state-names", c.text}});
    EXPECT_EQ(texts(def->getParamInfo().stateNames), c.names) << c.text;
    EXPECT_EQ(texts(def->getParamInfo().shortStateNames), c.shorts) << c.text;
  }
}

// A value starting with "@" reads names from the stored preset list under that key, one state per
// preset in bank order. An empty preset still yields an empty state.
TEST_F(CAudioParamDefTest, StateNamesFromASettingsList) {
  // In list entries ';' separates the name from the short name, and text up to the first ':' is
  // dropped, so "Blue;Bl" becomes "Blue" and "Bl".
  storeList("test-states", {"QNUS:Gray", "Blue;Bl", "QNUS: Long name ; Abbreviation ;x", "QNUS:"});
  CAudioParamDef* def = define("listed", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.enum"}, {"min-values", "0"},
                                          {"max-values", "3"}, {"def-values", "0"}, {"state-names", "@test-states"}});
  EXPECT_EQ(texts(def->getParamInfo().stateNames), (std::vector<std::string>{"Gray", "Blue", "Long name", ""}));
  EXPECT_EQ(texts(def->getParamInfo().shortStateNames), (std::vector<std::string>{"Gray", "Bl", "Abbrevi", ""}));
  // A list that stores zero banks gives no state names and no error.
  storeList("test-no-banks", {}, 0);
  CAudioParamDef* none = define("unlisted", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.enum"}, {"min-values", "0"},
                                             {"max-values", "3"}, {"def-values", "0"}, {"state-names", "@test-no-banks"}});
  EXPECT_EQ(none->getParamInfo().stateNames.getItemCount(), 0);
  // A key with no stored data fails, and the message quotes the whole attribute value.
  EXPECT_EQ(failure("nodata", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.enum"}, {"min-values", "0"}, {"max-values", "3"},
                               {"def-values", "0"}, {"state-names", "@/test-missing-key"}}),
            "No state names data available in '@/test-missing-key'.");
}

// Each case is one preset of a single stored bank, so the expected lists line up with the preset
// order.
TEST_F(CAudioParamDefTest, StateNamesFromTheNamesOfListedPresets) {
  struct Case {
    const char* presetName;
    const char *state, *shortName;
  } cases[] = {
      {"QNUS:Gray", "Gray", "Gray"},
      {"No colon", "No colon", "No colo"},
      {"QNUS:A:B;C", "A:B", "C"},
      {"QNUS:;;\tOne ;", "One", "One"},
      {":; ;", "", ""},
      {"QNUS:;;", "", ""},
      {"", "", ""},
      {"QNUS:\xc4hnlich lang", "\xc4hnlich lang", "\xc4hnlich"},
  };
  std::vector<const char*> names;
  std::vector<std::string> states, shorts;
  for (const Case& c : cases) {
    names.push_back(c.presetName);
    states.push_back(c.state);
    shorts.push_back(c.shortName);
  }
  storeList("test-state-table", names);
  CAudioParamDef* def = define("tabled", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.enum"}, {"min-values", "0"},
                                          {"max-values", "3"}, {"def-values", "0"}, {"state-names", "@test-state-table"}});
  EXPECT_EQ(texts(def->getParamInfo().stateNames), states);
  EXPECT_EQ(texts(def->getParamInfo().shortStateNames), shorts);
}

// "def-values" is required, and an empty value between two commas is a parsing error.
TEST_F(CAudioParamDefTest, DefaultValuesMustGiveAGroup) {
  EXPECT_EQ(failure("nodefs", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}}),
            "No default values specified.");
  EXPECT_EQ(failure("baddefs", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"},
                                {"def-values", "1,,2"}}),
            "Default values parsing error.");
  CErrorCode err;
  // The error lines carry a location that contains the definition's source path and the object's
  // name after "//".
  define("located", {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}}, &err);
  ASSERT_TRUE(err);
  EXPECT_NE(CRecorder::text(err->getLines()).find("Sources/Audio/CAudioParamDef( "), std::string::npos);
  EXPECT_NE(CRecorder::text(err->getLines()).find("// located"), std::string::npos);
}

// The markup puts the definitions inside object "mod", so they are found as "shared::mod.name" and
// their info name is "mod.signal".
TEST_F(CAudioParamDefTest, DefinitionsBuildFromMarkup) {
  const MarkupNode document = object("", "", {}, {object("core:object", "mod", {}, {
      object("audio:param", "signal", {{"element-size", "1"}, {"visual-name", "Signal type"}, {"is-single-group", "true"},
                                       {"is-storable", "true"}, {"min-values", "0"}, {"max-values", "2"}, {"def-values", "0"},
                                       {"state-names", "Beep;Noise;Mute"}, {"converter", "shared::audio.paramcvt.enum"}}),
      object("audio:param", "xy", {{"element-size", "2"}, {"converter", "shared::audio.paramcvt.real"},
                                   {"converter2", "shared::audio.paramcvt.freq"}, {"min-values", "-1 20"},
                                   {"max-values", "1 20000"}, {"def-values", "0 440,0.5 1k;1 60"}}),
      object("audio:param-alloc", "slot", {{"param-name", "signal"}, {"index", "3"}})})});
  // Static, so the pointer passed to registerResource stays valid after this test returns.
  static const Bytes bytes = MarkupWriter().write(document);
  CResourceReader::registerResource("test-param-definitions", bytes.data(), int(bytes.size()));
  CErrorCode err = CObject::SharedObject->loadXMLData("test-param-definitions", true);
  ASSERT_FALSE(err) << lines(err);
  const auto* signal = dynamic_cast<const CAudioParamDef*>(CObject::SharedObject->findObject("shared::mod.signal"));
  ASSERT_TRUE(signal);
  EXPECT_EQ(narrow(signal->getParamInfo().name), "mod.signal");
  EXPECT_EQ(narrow(signal->getParamInfo().visualName), "Signal type");
  EXPECT_EQ(texts(signal->getParamInfo().stateNames), (std::vector<std::string>{"Beep", "Noise", "Mute"}));
  const auto* xy = dynamic_cast<const CAudioParamDef*>(CObject::SharedObject->findObject("shared::mod.xy"));
  ASSERT_TRUE(xy);
  const CAudioParamStorage& defaults = xy->getParamInfo().defaultStorage;
  ASSERT_EQ(defaults.getGroupCount(), 2);
  EXPECT_EQ(std::vector<double>(defaults.getGroupValues(0), defaults.getGroupValues(0) + 4), (std::vector<double>{0, 440, 0.5, 1000}));
  EXPECT_EQ(std::vector<double>(defaults.getGroupValues(1), defaults.getGroupValues(1) + 2), (std::vector<double>{1, 60}));
  const auto* slot = dynamic_cast<const CAudioParamAllocDef*>(CObject::SharedObject->findObject("shared::mod.slot"));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->getIndex(), 3);
}

TEST_F(CAudioParamDefTest, ParameterSlots) {
  // An index given as text is read as a number; flags that are not given default to false.
  auto* slot = create<CAudioParamAllocDef>("audio:param-alloc", "slot", {{"param-name", "group-solo"}, {"index", "1"}, {"use-all-groups", "true"}});
  EXPECT_EQ(narrow(slot->getParamName()), "group-solo");
  EXPECT_EQ(slot->getIndex(), 1);
  EXPECT_TRUE(slot->getUseAllGroups());
  EXPECT_FALSE(slot->getUseAllElements());
  EXPECT_FALSE(slot->getIsSmoothUpdate());
  auto* first = create<CAudioParamAllocDef>("audio:param-alloc", "first", {{"param-name", "signal"}, {"use-all-elements", "true"}, {"is-smooth-update", "true"}});
  // Without "index" the slot index is 0.
  EXPECT_EQ(first->getIndex(), 0);
  EXPECT_TRUE(first->getUseAllElements() && first->getIsSmoothUpdate());
  CErrorCode err;
  // The same err is reused; messageOf takes it by move for each check.
  create("audio:param-alloc", "negative", {{"param-name", "period"}, {"index", "-1"}}, &err);
  EXPECT_EQ(messageOf(std::move(err)), "Invalid parameter's 'period' index '-1' specified.");
  // A slot with no "param-name" is rejected before its index is checked.
  create("audio:param-alloc", "unnamed", {{"index", "2"}}, &err);
  EXPECT_EQ(messageOf(std::move(err)), "Invalid parameter name specified.");
}

}  // namespace
}  // namespace qen::test
