// The global settings the view layer's drags read: the fine-adjustment factor from
// "shift-key-precision" and tablet mode.
#include "UI/CGlobalSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace qen {
namespace {

// Each case gets a fresh settings object, so the zero read before assignment is the untouched
// initial factor. The cases show that "1" gives 0.1 and "0.5" gives about 0.2582. The unparsable
// "many" is accepted and gives the same 2/3 as "0".
TEST(GlobalSettings, TheShiftPrecisionGivesTheFineAdjustmentFactor) {
  struct Case {
    const char* precision;
    double factor;
  } cases[] = {{"0.5", 0.25820}, {"1", 0.1}, {"0", 2.0 / 3.0}, {"many", 2.0 / 3.0}};
  for (const Case& c : cases) {
    // create() hands back a pointer that is cast to CGlobalSettings. The unique_ptr deletes it at
    // the end of each pass, so no factor carries over into the next case.
    std::unique_ptr<CGlobalSettings> settings(static_cast<CGlobalSettings*>(CGlobalSettings::create()));
    EXPECT_EQ(settings->getShiftFactor(), 0);
    CAttribute value;
    value.assignOptimal(CString(c.precision));
    // A zero error code means the setter took the value. Even the non-number "many" must not be
    // rejected here.
    ASSERT_FALSE(settings->attrShiftKeyPrecision(value));
    // The tolerance is absolute, 1e-5, which suits factors of this size. The streamed precision
    // names the failing case.
    EXPECT_NEAR(settings->getShiftFactor(), c.factor, 1e-5) << c.precision;
  }
}

TEST(GlobalSettings, TabletModeFollowsItsAttribute) {
  std::unique_ptr<CGlobalSettings> settings(static_cast<CGlobalSettings*>(CGlobalSettings::create()));
  EXPECT_FALSE(settings->getIsTabletMode());
  CAttribute value;
  value.assignOptimal(CString("true"));
  ASSERT_FALSE(settings->attrTabletMode(value));
  EXPECT_TRUE(settings->getIsTabletMode());
}

// One table covers all three precision attributes. For drag, "0" and "x" both give 0.05 and "1"
// gives 0.001. For the mouse wheel, "x" gives 0.2 and "1" gives 0.005.
TEST(GlobalSettings, ThePrecisionsGiveTheirFactors) {
  struct Case {
    const char* attribute;
    const char* value;
    double factor;
  } cases[] = {
      {"drag-precision", "0.8", 0.0021867},       {"drag-precision", "0", 0.05},
      {"drag-precision", "1", 0.001},             {"drag-precision", "x", 0.05},
      {"mouse-wheel-precision", "0.5", 0.031623}, {"mouse-wheel-precision", "1", 0.005},
      {"mouse-wheel-precision", "x", 0.2},        {"shift-key-precision", "0.5", 0.25820},
      {"shift-key-precision", "1", 0.1},          {"shift-key-precision", "x", 2.0 / 3.0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CGlobalSettings> settings(static_cast<CGlobalSettings*>(CGlobalSettings::create()));
    CAttribute value;
    value.assignOptimal(CString(c.value));
    const std::string name = c.attribute;
    // Only the first two names are matched explicitly. Any other string, including a misspelt one,
    // falls through to the shift-key setter.
    CErrorCode err = name == "drag-precision"          ? settings->attrDragPrecision(value)
                     : name == "mouse-wheel-precision" ? settings->attrMouseWheelPrecision(value)
                                                       : settings->attrShiftKeyPrecision(value);
    ASSERT_FALSE(err);
    // The getter is chosen by the same name test as the setter, so each case reads back the factor
    // it just set.
    const double factor = name == "drag-precision"          ? settings->getDragFactor()
                          : name == "mouse-wheel-precision" ? settings->getWheelFactor()
                                                            : settings->getShiftFactor();
    // The tolerance is relative: for 0.001 it allows ±1e-7, and for 0.2 it allows ±2e-5. Small
    // factors are therefore checked as tightly as large ones.
    EXPECT_NEAR(factor, c.factor, c.factor * 1e-4) << c.attribute << " " << c.value;
  }
}

TEST(GlobalSettings, MembersStartAtTheirInitialValuesAndFollowTheirAttributes) {
  std::unique_ptr<CGlobalSettings> settings(static_cast<CGlobalSettings*>(CGlobalSettings::create()));
  EXPECT_EQ(settings->getDragFactor(), 0);
  EXPECT_EQ(settings->getWheelFactor(), 0);
  EXPECT_EQ(settings->getFramesPerSecond(), 0);
  EXPECT_FALSE(settings->getIsRadialKnobMode());
  EXPECT_FALSE(settings->getIsMouseWheelOnLists());
  EXPECT_TRUE(settings->getIsShowKnobLabels());
  EXPECT_TRUE(settings->getIsShowVirtualKeyboard());
  EXPECT_EQ(settings->getOversamplingLevel(), 0);
  CAttribute on;
  on.assignOptimal(CString("true"));
  CAttribute off;
  // "x" is no bool, and the setters accept it and read it as false. That is how this object
  // switches the two default-true flags off.
  off.assignOptimal(CString("x"));
  CAttribute number;
  number.assignOptimal(CString("40"));
  // The same "40" feeds both frames-per-second and oversampling-level. Neither setter changes it,
  // as the expected 40s show.
  ASSERT_FALSE(settings->attrFramesPerSecond(number));
  ASSERT_FALSE(settings->attrOversamplingLevel(number));
  ASSERT_FALSE(settings->attrRadialKnobMode(on));
  ASSERT_FALSE(settings->attrIsMouseWheelOnLists(on));
  ASSERT_FALSE(settings->attrShowKnobLabels(off));
  ASSERT_FALSE(settings->attrShowVirtualKeyboard(off));
  EXPECT_EQ(settings->getFramesPerSecond(), 40);
  EXPECT_EQ(settings->getOversamplingLevel(), 40);
  EXPECT_TRUE(settings->getIsRadialKnobMode());
  EXPECT_TRUE(settings->getIsMouseWheelOnLists());
  EXPECT_FALSE(settings->getIsShowKnobLabels()) << "a value that is no bool reads false";
  EXPECT_FALSE(settings->getIsShowVirtualKeyboard());
}

// registerHandlers fills handlers.setters keyed by attribute name. Only the presence of these ten
// names is checked; extra entries would go unnoticed.
TEST(GlobalSettings, TheModuleRegistersEveryPreferenceAttribute) {
  CObjectHandlers handlers;
  CGlobalSettings::registerHandlers(handlers);
  for (const char* name : {"drag-precision", "frames-per-second", "is-mouse-wheel-on-lists", "mouse-wheel-precision",
                           "oversampling-level", "radial-knob-mode", "shift-key-precision", "show-knob-labels",
                           "show-virtual-keyboard", "tablet-mode"})
    EXPECT_NE(handlers.setters.find(CString(name)), handlers.setters.end()) << name;
}

}  // namespace
}  // namespace qen
