// The global settings the view layer's drags read: the fine-adjustment factor from
// "shift-key-precision" and tablet mode.
#include "UI/CGlobalSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace qen {
namespace {

TEST(GlobalSettings, TheShiftPrecisionGivesTheFineAdjustmentFactor) {
  struct Case {
    const char* precision;
    double factor;
  } cases[] = {{"0.5", 0.25820}, {"1", 0.1}, {"0", 2.0 / 3.0}, {"many", 2.0 / 3.0}};
  for (const Case& c : cases) {
    std::unique_ptr<CGlobalSettings> settings(static_cast<CGlobalSettings*>(CGlobalSettings::create()));
    EXPECT_EQ(settings->getShiftFactor(), 0);
    CAttribute value;
    value.assignOptimal(CString(c.precision));
    ASSERT_FALSE(settings->attrShiftKeyPrecision(value));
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

}  // namespace
}  // namespace qen
