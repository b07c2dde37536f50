// Kadrin's own interface on a real X display (Xvfb): the editor builds it from the embedded
// mark-up inside a host's window and the server shows the main window's frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "XvfbDisplay.h"

using namespace Steinberg;

namespace qen::test {
namespace {

class KadrinInterfaceOnX11 : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    ASSERT_TRUE(display.isReady()) << display.getError();
    CAudioWrapperVST3Editor::setDisplayOpener(previousOpener);
    startKadrin();
  }
  bool waitFor(const std::function<bool()>& condition) {
    const double limit = CTestRunLoop::now() + 20.0;
    for (;;) {
      XSync(display.getHost(), False);
      for (CX11Connection* connection : CX11Connection::getConnections()) connection->sync();
      runLoop.pump(10);
      if (condition()) return true;
      if (CTestRunLoop::now() > limit) return false;
      while (XPending(display.getHost()) > 0) {
        XEvent ignored;
        XNextEvent(display.getHost(), &ignored);
      }
    }
  }
  /// With KADRIN_INTERFACE_PICTURE set, writes what the server shows of the window as a PPM.
  void writePicture(Window window, int width, int height) {
    const char* base = std::getenv("KADRIN_INTERFACE_PICTURE");
    if (!base) return;
    const std::vector<unsigned char> pixels = display.readBack(window, 0, 0, width, height);
    ASSERT_EQ(pixels.size(), std::size_t(4 * width * height));
    std::FILE* file = std::fopen((std::string(base) + "-x11.ppm").c_str(), "wb");
    ASSERT_TRUE(file);
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      const unsigned char rgb[3] = {pixels[i + 2], pixels[i + 1], pixels[i]};
      std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
  }

  CXvfbDisplay display;
};

TEST_F(KadrinInterfaceOnX11, ShowsTheMainWindowsFrameInsideTheHostsWindow) {
  CAudioWrapperVST3Editor* editor = makeEditor(makeController(), &frame);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(attachTo(editor, display.getParentHandle()));
  for (const std::string& line : takeLog())
    for (const char* fault : {"not found", "NULL pointer", "Creating CObject", "Event handler", "does not exist"})
      EXPECT_EQ(line.find(fault), std::string::npos) << line;
  auto* window = dynamic_cast<CX11Window*>(editor->getMainWindow()->getPlatformWindow());
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->isTopLevel());
  EXPECT_EQ(window->getWidth(), 446);
  EXPECT_EQ(window->getHeight(), 163);
  // The frame is drawn: the middle of the window is neither the server's black nor unpainted.
  EXPECT_TRUE(waitFor([&] {
    const std::vector<unsigned char> pixel = display.readBack(display.getParent(), 223, 81, 1, 1);
    return pixel.size() == 4 && (pixel[0] | pixel[1] | pixel[2]) != 0;
  }));
  writePicture(display.getParent(), 446, 163);
  EXPECT_EQ(editor->removed(), kResultOk);
}

}  // namespace
}  // namespace qen::test
