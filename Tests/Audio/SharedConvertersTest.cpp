// The plug-in's shared tree ("SharedData.xml") holds the value converters of its parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Core/CApplication.h"
#include "Core/StreamTestSupport.h"

namespace qen::test {
namespace {

// Each test starts from a freshly initialised CApplication; the tests expect its init to fill the
// shared root that clean() empties, so no converter object survives from one test into the next.
class SharedConverters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptying the shared root and the creators before init keeps anything left by an earlier test
    // out of this application's setup.
    clean();
    app = new CApplication;
    CErrorCode err = app->init();
    ASSERT_FALSE(err) << linesOf(std::move(err));
  }
  void TearDown() override {
    if (app) app->release();
    // Clearing again after release leaves no shared objects or creators for the next test or
    // suite.
    clean();
  }
  static void clean() {
    CObject::SharedObject.reset();
    CObject::Creators.clear();  // the handler tables belong to CApplication::ObjectHandlers
  }
  template <class T>
  static const T* converter(const char* name) {
    // The lookup uses the full path "shared::audio.paramcvt.<name>", and dynamic_cast yields null
    // when the object is missing or of another class, so callers must check the result.
    return dynamic_cast<const T*>(CObject::SharedObject->findObject(CString("shared::audio.paramcvt.") + name));
  }

  CApplication* app = nullptr;
};

TEST_F(SharedConverters, TheNineConvertersAreThere) {
  ASSERT_TRUE(CObject::SharedObject.get());
  const CObject* folder = CObject::SharedObject->findObject("shared::audio.paramcvt");
  ASSERT_TRUE(folder);
  // The folder must hold exactly nine children, so an extra or missing converter in the shared
  // tree fails here even when every row below resolves.
  EXPECT_EQ(folder->getChilds().getItemCount(), 9);
  struct Row {
    const char* name;
    const CAudioParamConverter* object;
    const char* label;
    bool discrete;
  } rows[] = {
      {"gain", converter<CAudioParamConverterGain>("gain"), "dB", false},
      {"freq", converter<CAudioParamConverterFreq>("freq"), "Hz", false},
      {"text", converter<CAudioParamConverterText>("text"), "", true},
      {"real", converter<CAudioParamConverterReal>("real"), "", false},
      {"percent", converter<CAudioParamConverterPercent>("percent"), "%", false},
      {"time", converter<CAudioParamConverterTime>("time"), "ms", false},
      {"time-sec", converter<CAudioParamConverterTime>("time-sec"), "s", false},
      {"enum", converter<CAudioParamConverterEnum>("enum"), "", true},
      {"enum-enable", converter<CAudioParamConverterEnum>("enum-enable"), "", true},
  };
  for (const Row& row : rows) {
    // The assertion stops the loop before a null converter is dereferenced, and streaming the row
    // name shows which entry failed.
    ASSERT_TRUE(row.object) << row.name;
    EXPECT_EQ(narrow(row.object->getLabel()), row.label) << row.name;
    EXPECT_EQ(row.object->getIsDiscrete(), row.discrete) << row.name;
  }
  EXPECT_EQ(converter<CAudioParamConverterGain>("gain")->getDecimals(), 1);
  EXPECT_EQ(converter<CAudioParamConverterReal>("real")->getDecimals(), 2);
  EXPECT_EQ(converter<CAudioParamConverterTime>("time")->getScale(), 0.001);
  // Plain "enum" carries no state names of its own, so its texts must come from the parameter, as
  // the states in the round-trip rows show; "enum-enable" brings its own two.
  EXPECT_EQ(converter<CAudioParamConverterEnum>("enum")->getStateNames().getItemCount(), 0);
  EXPECT_EQ(converter<CAudioParamConverterEnum>("enum-enable")->getStateNames().getItemCount(), 2);
}

// With range 1 to 90, the seconds converter shows 30 with one decimal as "30.0", and the enable
// converter shows 1.0 as "On".
TEST_F(SharedConverters, TimeInSecondsReadsThirtyAsThirtyPointZero) {
  const auto* seconds = converter<CAudioParamConverterTime>("time-sec");
  ASSERT_TRUE(seconds);
  CAudioParamInfo period;
  // Index 0 of these value lists is the range that the conversions at element 0 read.
  period.minValues.add(1.0);
  period.maxValues.add(90.0);
  EXPECT_EQ(narrow(seconds->convertRealToString(period, 0, 30.0, nullptr, CAudioParamConverter::FormatNormal)), "30.0");
  const auto* enable = converter<CAudioParamConverterEnum>("enum-enable");
  CAudioParamInfo onOff;
  onOff.minValues.add(0.0);
  onOff.maxValues.add(1.0);
  EXPECT_EQ(narrow(enable->convertRealToString(onOff, 0, 1.0, nullptr, CAudioParamConverter::FormatNormal)), "On");
}

// Every text a parameter of the plug-in shows, over its whole range, in the modes hosts and the
// interface's read-outs use, reads back as a value that shows the same text: bare, and with the
// unit after it with or without a blank.
TEST_F(SharedConverters, EveryShownTextOfEveryParameterReadsBackTheSame) {
  // Each row gives the converter name, the range as mark-up text, and the state names put into
  // both the long and the short name lists.
  struct Row {
    const char* converter;
    const char* minimum;
    const char* maximum;
    std::vector<const char*> states;
  } rows[] = {
      {"enum", "0", "2", {"Beep", "Noise", "Mute"}},  // signal
      {"time-sec", "1", "90", {}},                    // period
      {"time-sec", "0.1", "1.5", {}},                 // duration
      {"freq", "60", "2000.0", {}},                   // freq
      {"gain", "-36", "0", {}},                       // gain
      {"percent", "0.0", "50.0", {}},                 // variation
      {"enum-enable", "0", "1", {}},                  // bypass, enables, host flags
      {"enum", "0", "1", {}},                         // ab-state
      {"enum", "0", "3", {}},                         // host-oversampling-mode
      {"enum", "0", "7", {}},                         // groupsel
      {"time", "1", "1000", {}},                      // meter-rmstime
      {"time", "0", "5000", {}},                      // meter-releasetime
      {"time", "100", "10000", {}},                   // meter-peaktime
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.converter) + " " + row.minimum + " to " + row.maximum);
    CAudioParamInfo info;
    info.converterNames.add(CString("shared::audio.paramcvt.") + row.converter);
    // Both parse calls return an error code that is empty on success, so ASSERT_FALSE stops the
    // row on any error.
    ASSERT_FALSE(info.parseConverterNames());
    ASSERT_FALSE(info.parseMinMaxValues(row.minimum, row.maximum));
    for (const char* state : row.states) {
      info.stateNames.add(CString(state));
      info.shortStateNames.add(CString(state));
    }
    const CAudioParamConverter* converter = info.getConverter(0);
    ASSERT_TRUE(converter);
    const std::string unit = narrow(converter->getLabel());
    // Sweeps 4001 automation positions, from k/4000 = 0 to 1 with both ends included; for example,
    // k = 2000 gives 0.5.
    for (int k = 0; k <= 4000; ++k) {
      const double real = converter->convertAutomationToReal(info, 0, k / 4000.0);
      for (const int mode : {CAudioParamConverter::FormatNormal, CAudioParamConverter::FormatHost,
                             CAudioParamConverter::FormatPrecise}) {
        const std::string shown = narrow(converter->convertRealToString(info, 0, real, nullptr, mode));
        // For a unitless converter the unit is "", so the three typed forms become the text, the
        // text with a trailing blank, and the text again.
        for (const std::string& typed : {shown, shown + " " + unit, shown + unit}) {
          bool ok = false;
          const double back = converter->convertStringToReal(info, 0, CString(typed.c_str()), &ok);
          ASSERT_TRUE(ok) << "'" << typed << "'";
          // The test compares shown texts rather than numbers, because rounding means the value
          // read back need not equal the real value, only display the same.
          ASSERT_EQ(narrow(converter->convertRealToString(info, 0, back, nullptr, mode)), shown)
              << "'" << typed << "' in mode " << mode;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qen::test
