// Kadrin's editor on a screen that doubles its pixels: the host's content scale factor, given
// through the view's content-scale interface, multiplies the user's interface scale, so that
// the editor opens at twice its size with text and knobs drawn for the doubled scale. With
// KADRIN_INTERFACE_PICTURE set to a file name prefix both editors are written there (binary PPM).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Application.h"
#include "KadrinInterfaceSupport.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

using namespace Steinberg;

namespace qen::test {
namespace {

class KadrinContentScale : public KadrinInterfaceFixture {
 protected:
  /// A new editor of the controller, given factor (0: none) before it is attached.
  CAudioWrapperVST3Editor* attachWithFactor(float factor) {
    CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
    if (!editor) return nullptr;
    if (factor > 0) {
      FUnknownPtr<IPlugViewContentScaleSupport> scaling(static_cast<IPlugView*>(editor));
      EXPECT_TRUE(scaling);
      if (!scaling) return nullptr;
      EXPECT_EQ(scaling->setContentScaleFactor(factor), kResultTrue);
    }
    EXPECT_TRUE(attachTo(editor, reinterpret_cast<void*>(std::uintptr_t(0x400001))));
    runLoop.pumpAll();
    mainEditor = editor;
    return editor;
  }
  static std::pair<int, int> viewSize(CAudioWrapperVST3Editor* editor) {
    ViewRect rect;
    EXPECT_EQ(editor->getSize(&rect), kResultTrue);
    return {rect.getWidth(), rect.getHeight()};
  }
  /// The height of the capital H of the shared small font as loaded now.
  static int capitalHeight() {
    auto* fonts = dynamic_cast<CFontObject*>(CObject::SharedObject->findObject(CString("font.small")));
    const CFont* font = fonts ? fonts->getFont(CFontObject::StyleRegular) : nullptr;
    const CImage* glyph = font ? font->getImage('H') : nullptr;
    return glyph ? glyph->getFirstLayer()->getData().height : -1;
  }
  /// The width of the knob's first image as loaded now.
  static int knobWidth() {
    const CImage* knob = CImageSetObject::findImage(CString("shared::is.knob"), CString(""), true);
    return knob ? knob->getFirstLayer()->getData().width : -1;
  }
};

TEST_F(KadrinContentScale, AFactorOfTwoBeforeAttachedOpensTheEditorAtTwiceItsSizeDrawnForThatScale) {
  LocalSettings = 1.0;
  startKadrin();
  controller = makeController();

  CAudioWrapperVST3Editor* plain = attachWithFactor(0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(viewSize(plain), std::make_pair(446, 163));
  const int plainCapital = capitalHeight();
  const int plainKnob = knobWidth();
  ASSERT_GT(plainCapital, 0);
  ASSERT_GT(plainKnob, 0);
  draw(plain->getMainWindow(), "-content-scale-1x");
  releaseEditor(plain);

  CAudioWrapperVST3Editor* doubled = attachWithFactor(2.0f);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->getAppliedContentScale(), 2.0);
  EXPECT_EQ(viewSize(doubled), std::make_pair(892, 326));
  // The host sized its window by the doubled size the view reported before it was attached,
  // and is asked for no other.
  EXPECT_TRUE(frame.lastRequest.getWidth() == 0 || frame.lastRequest.getWidth() == 892) << frame.lastRequest.getWidth();
  const CMemorySurface& surface = draw(doubled->getMainWindow(), "-content-scale-2x");
  EXPECT_EQ(surface.getWidth(), 892);
  EXPECT_EQ(surface.getHeight(), 326);
  // Text and knobs come from the artwork drawn for scale 2, not from a smaller one enlarged.
  EXPECT_EQ(capitalHeight(), 2 * plainCapital);
  EXPECT_NEAR(knobWidth(), 2 * plainKnob, 1);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});

  // Closed, the user's own scale is back for whoever opens next.
  releaseEditor(doubled);
  EXPECT_EQ(LocalSettings, 1.0);
  EXPECT_EQ(capitalHeight(), plainCapital);
}

// The host sizes its window by getSize before it attaches the view: once the view accepted the
// factor, it reports the scaled size. A factor beyond any screen's is taken as the nearest the
// interface takes (50 % to 400 %), so that no size made from it overflows.
TEST_F(KadrinContentScale, AFactorAcceptedBeforeAttachedScalesTheSizeTheViewReports) {
  LocalSettings = 1.0;
  startKadrin();
  controller = makeController();
  const struct {
    float factor;
    std::pair<int, int> size;
  } cases[] = {{2.0f, {892, 326}}, {1.5f, {669, 245}}, {1.0f, {446, 163}},
               {1e7f, {1784, 652}}, {1e30f, {1784, 652}}, {1e-6f, {223, 82}}};
  for (const auto& c : cases) {
    CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
    ASSERT_TRUE(editor);
    FUnknownPtr<IPlugViewContentScaleSupport> scaling(static_cast<IPlugView*>(editor));
    ASSERT_TRUE(scaling);
    ASSERT_EQ(scaling->setContentScaleFactor(c.factor), kResultTrue) << c.factor;
    ASSERT_EQ(viewSize(editor), c.size) << c.factor;
    ASSERT_TRUE(attachTo(editor, reinterpret_cast<void*>(std::uintptr_t(0x400001))));
    runLoop.pumpAll();
    const std::pair<int, int> opened = viewSize(editor);
    EXPECT_NEAR(opened.first, c.size.first, 1) << c.factor;
    EXPECT_NEAR(opened.second, c.size.second, 1) << c.factor;
    releaseEditor(editor);
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinContentScale, AFactorGivenWhileOpenIsRefusedAndAppliesAtTheNextOpening) {
  LocalSettings = 1.25;
  startKadrin();
  controller = makeController();
  CAudioWrapperVST3Editor* editor = attachWithFactor(0);
  ASSERT_TRUE(editor);
  const std::pair<int, int> user = viewSize(editor);
  FUnknownPtr<IPlugViewContentScaleSupport> scaling(static_cast<IPlugView*>(editor));
  ASSERT_TRUE(scaling);
  EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultFalse) << "refused while open, kept for the next opening";
  runLoop.pumpAll();
  EXPECT_EQ(viewSize(editor), user) << "an open interface keeps its scale";
  EXPECT_EQ(scaling->setContentScaleFactor(0.0f), kResultFalse);
  EXPECT_EQ(scaling->setContentScaleFactor(-1.0f), kResultFalse);

  ASSERT_EQ(editor->removed(), kResultOk);
  ASSERT_TRUE(attachTo(editor, reinterpret_cast<void*>(std::uintptr_t(0x400001))));
  runLoop.pumpAll();
  EXPECT_EQ(editor->getAppliedContentScale(), 2.0);
  EXPECT_EQ(LocalSettings, 2.5);
  const std::pair<int, int> doubled = viewSize(editor);
  EXPECT_NEAR(doubled.first, 2 * user.first, 1);
  EXPECT_NEAR(doubled.second, 2 * user.second, 1);
  ASSERT_EQ(editor->removed(), kResultOk);
  EXPECT_EQ(LocalSettings, 1.25);
  releaseEditor(editor);

  // A new view of the instance, as a host makes at the next opening, opens at the factor too.
  CAudioWrapperVST3Editor* next = attachWithFactor(0);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->getAppliedContentScale(), 2.0);
  EXPECT_EQ(viewSize(next), doubled);
  releaseEditor(next);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
