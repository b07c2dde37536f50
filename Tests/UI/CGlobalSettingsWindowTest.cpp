// The global settings inside an interface: preferences of the global store reach them through
// shared attributes, drags read them, and window renderers find them.
#include <unistd.h>

#include "Core/CSharedAttribute.h"
#include "UI/CDragInfo.h"
#include "InputTestSupport.h"

namespace qen::test {
namespace {

// Builds a global-data object holding a global shared attribute, a settings object whose
// tablet-mode is bound to it, and one window whose knob the drag uses.
class GlobalSettingsInAnInterface : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    addCreator("core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers);
    // The process id makes the store entry's data-name distinct per process. Separate test
    // processes then do not share one tablet-mode value.
    key = "tablet-mode-" + std::to_string(::getpid());
    // The braced value binds the settings' tablet-mode to the shared attribute's tablet-mode.
    // Shift-key precision "0" yields a factor of 2/3 per the settings tests.
    buildWindows({node("core:object", "global-data", {},
                       {node("core:shared-attribute", "tablet-mode",
                             {{"is-global", "true"}, {"attribute", "tablet-mode"}, {"data-name", key},
                              {"def-value", "false"}})}),
                  node("ui:global-settings", "global-settings",
                       {{"tablet-mode", "{*/ui.global-data.tablet-mode tablet-mode}"}, {"shift-key-precision", "0"}}),
                  windowNode("main", 100, 50, 200, 100, {}, {eventView("knob", 10, 20, 30, 40)})});
    pointAt(400, 300);
  }
  CGlobalSettings* settings() const { return get<CGlobalSettings>("ui.global-settings"); }
  /// Writes the preference to the store and lets its update arrive.
  void store(const char* value) {
    ASSERT_FALSE(get<CSharedAttribute>("ui.global-data.tablet-mode")->setValue(value));
    // The change is expected to arrive within two passes of the loop, so both pumps are needed
    // before reading the settings.
    pumpAfter(0);
    pumpAfter(0);
  }

  std::string key;
};

TEST_F(GlobalSettingsInAnInterface, AStoreChangeOfTabletModeReachesTheSettingsAndTheDrags) {
  EXPECT_FALSE(settings()->getIsTabletMode());
  store("true");
  EXPECT_TRUE(settings()->getIsTabletMode());
  CDragInfo drag;
  // In tablet mode a drag must neither hide the cursor nor warp it. The empty CCursorWindow event
  // list shows no move was issued.
  ASSERT_FALSE(drag.start(view("ui.main.knob"), nullptr, true, true, true));
  pointAt(400, 320);
  drag.update(false);
  drag.stop();
  EXPECT_FALSE(desktop.isCursorHidden());
  EXPECT_TRUE(CCursorWindow::Events.empty()) << "the cursor stays where the pointer left it";
  store("false");
  EXPECT_FALSE(settings()->getIsTabletMode());
}

TEST_F(GlobalSettingsInAnInterface, AWindowRendererFindsTheSettings) {
  // The renderer must return the very object built under "ui.global-settings", not a copy.
  EXPECT_EQ(rendererOf("ui.main")->getGlobalSettings(), settings());
}

}  // namespace
}  // namespace qen::test
