// A wheel step the host asks for (the editor view's onWheel): "mouse-wheel" on the renderer at
// the pointer the input record knows, with the buttons and modifiers the desktop holds now.
#include <string>
#include <vector>

#include "InputTestSupport.h"

namespace qen::test {
namespace {

/// A renderer that records the parameters of each "mouse-wheel" and fails it on request.
class CWheelWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CWheelWindow; }
  CErrorCode onMouseWheel(CEventParams& params) override {
    std::string line;
    for (const char* name : {"delta", "x", "y", "is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"}) {
      auto found = params.find(name);
      line += std::string(name) + "=" + (found == params.end() ? "?" : std::to_string(int(found.value().getDouble(0)))) + " ";
    }
    Steps.push_back(line);
    if (Fail) return QEN_ERR({}, getFullName(), "@qenstr_Test_wheel_Failed The window refused the step.");
    return {};
  }
  static inline std::vector<std::string> Steps;
  static inline bool Fail = false;
};

class RendererWheel : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    CWheelWindow::Steps.clear();
    CWheelWindow::Fail = false;
    addCreator("ui:window-renderer", &CWheelWindow::create, &CWindowRenderer::registerHandlers);
    buildWindows({windowNode("main", 0, 0, 300, 200)});
  }
  CWindowRenderer* window() const { return rendererOf("ui.main"); }
};

TEST_F(RendererWheel, AHostsStepGoesToThePointerWithTheButtonsAndModifiersHeldNow) {
  pointAt(40, 50);
  desktop.setPointerPosition(900, 700);  // the host's step carries no position: not asked
  desktop.setModifiers({true, false, true});
  desktop.setButtons({true, false});
  EXPECT_TRUE(window()->handleMouseWheel(true));
  desktop.setModifiers({false, true, false});
  desktop.setButtons({false, true});
  EXPECT_TRUE(window()->handleMouseWheel(false));
  EXPECT_EQ(CWheelWindow::Steps,
            (std::vector<std::string>{
                "delta=-1 x=40 y=50 is-button-l=1 is-button-r=0 is-alt=1 is-ctrl=0 is-shift=1 ",
                "delta=1 x=40 y=50 is-button-l=0 is-button-r=1 is-alt=0 is-ctrl=1 is-shift=0 "}));
}

TEST_F(RendererWheel, AFailedStepIsLoggedAndStillCountsAsHandled) {
  CWheelWindow::Fail = true;
  EXPECT_TRUE(window()->handleMouseWheel(true));
  bool logged = false;
  for (const std::string& line : logLines(log)) logged = logged || line.find("The window refused the step.") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace qen::test
