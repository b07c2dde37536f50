// Where an own window goes beside the window it was opened from and the editor: the places on
// the small screens a user meets, computed without a desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/CWindowPlacement.h"

namespace qen::test {
namespace {

std::string describe(const CPoint& corner) { return std::to_string(int(corner.x)) + "," + std::to_string(int(corner.y)); }

double covered(const CPoint& corner, double width, double height, const std::vector<CRectangle>& keep) {
  double sum = 0;
  for (const CRectangle& rect : keep) {
    const double w = std::min(corner.x + width, rect.right()) - std::max(corner.x, rect.x);
    const double h = std::min(corner.y + height, rect.bottom()) - std::max(corner.y, rect.y);
    if (w > 0 && h > 0) sum += w * h;
  }
  return sum;
}

// The settings (opened beside the editor) and the editor on 1024x768 and 1280x800 screens, and a
// window opened from the settings.
TEST(WindowPlacement, AWindowGoesBesideItsOpenerAndTheEditorWhereThereIsRoomElseCoversTheLeastOfThem) {
  const struct {
    const char* name;
    CRectangle area;
    CRectangle opener;
    CRectangle editor;
    double width, height;
    bool isBeside;       // room beside both
    double mostCovered;  // else at most this much of them covered
  } cases[] = {
      // Lined up with the editor's left edge below it the window would cover the settings; at the
      // screen's left edge it covers nothing.
      {"global settings, 1024x768", {0, 0, 1024, 768}, {564, 0, 460, 672}, {192, 151, 446, 163}, 420, 350, true, 0},
      // No place covers neither: least of both, less than below the editor (192,314) does.
      {"colour editor, 1024x768", {0, 0, 1024, 768}, {564, 0, 460, 672}, {192, 151, 446, 163}, 810, 410, false,
       246.0 * 410.0},
      {"colour editor, 1280x800", {0, 0, 1280, 800}, {638, 128, 460, 672}, {192, 132, 446, 163}, 810, 410, false,
       172.0 * 410.0},
      {"colour editor, 1920x1080", {0, 0, 1920, 1080}, {638, 132, 460, 672}, {192, 132, 446, 163}, 810, 410, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CRectangle> keep{c.opener, c.editor};
    CPoint corner(c.opener.x, c.opener.y);
    const bool isBeside = CWindowPlacement::findBeside(keep, c.area, c.width, c.height, corner);
    EXPECT_EQ(isBeside, c.isBeside) << describe(corner);
    if (!isBeside) corner = CWindowPlacement::coverLeast(keep, c.area, corner, c.width, c.height);
    const CRectangle placed(corner.x, corner.y, c.width, c.height);
    EXPECT_TRUE(placed.x >= c.area.x && placed.y >= c.area.y && placed.right() <= c.area.right() &&
                placed.bottom() <= c.area.bottom())
        << describe(corner);
    EXPECT_LE(covered(corner, c.width, c.height, keep), c.mostCovered) << describe(corner);
  }
}

}  // namespace
}  // namespace qen::test
