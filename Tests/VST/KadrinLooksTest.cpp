// What Kadrin's windows look like where they looked unfinished, checked on the real interface
// mark-up: the hints line at the top on a panel of its own clear of the title bar, knob scales
// whose captions differ, stay inside their panel and clear of the knob's value arc at every
// scale, with one precision per scale, check-box labels level with their boxes,
// the title bar's texts inside their buttons at every scale, and a hint for every button. With
// KADRIN_INTERFACE_PICTURE set to a file name prefix the windows are written there (binary PPM).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Core/Application.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageLayerData.h"
#include "Other/CLinearBitmap.h"
#include "KadrinWindowsSupport.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CPicture.h"

namespace qen::test {
namespace {

/// Calls visit on view and every view below it that is no window of its own.
template <class F>
void forEachViewOf(CView* view, const F& visit) {
  visit(view);
  for (int i = 0; i < view->getChilds().getItemCount(); ++i) {
    auto* child = dynamic_cast<CView*>(view->getChilds()[i].get());
    if (child && !child->getBoolAttribute("is-root-view")) forEachViewOf(child, visit);
  }
}

bool inside(const CRectangle& inner, const CRectangle& outer, double slack = 0) {
  return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
         inner.x + inner.width <= outer.x + outer.width + slack &&
         inner.y + inner.height <= outer.y + outer.height + slack;
}

std::string describe(const CRectangle& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

const char* const KnobNames[] = {"knob-period", "knob-duration", "knob-freq", "knob-gain", "knob-variation"};

/// The pixels a layer covers, however faintly, drawn with its point at (0, 0).
std::vector<CPointInt> coveredPixels(const CImageLayer* layer) {
  std::vector<CPointInt> covered;
  const CImageLayerData& data = layer->getData();
  CLinearBitmap bitmap;
  if (data.width <= 0 || data.height <= 0 || bitmap.resize(data.width, data.height) || !bitmap.getPixels())
    return covered;
  std::memset(bitmap.getPixels(), 0, std::size_t(bitmap.getStride()) * std::size_t(data.height));
  CColor white;
  white.assignLinear(255, 255, 255);
  bitmap.drawImageLayer(layer, -data.x, -data.y, CRectangleInt(0, 0, data.width, data.height), &white, 1.0, false);
  for (int y = 0; y < data.height; ++y)
    for (int x = 0; x < data.width; ++x) {
      const unsigned char* p = bitmap.getPixels() + y * bitmap.getStride() + 4 * x;
      if (p[0] || p[1] || p[2]) covered.emplace_back(data.x + x, data.y + y);
    }
  return covered;
}

/// The rectangle of the pixels a caption's glyphs cover, placed as the caption draws them.
CRectangle inkBoxOf(const CCaption* caption) {
  const CFont* font = caption->getRegularFont();
  const CViewArea* area = caption->getViewArea();
  if (!font || !area) return {};
  const CRectangle& total = area->getTotalArea();
  const double ascent = std::round(font->ascent * LocalSettings), descent = std::round(font->descent * LocalSettings);
  const double width = area->getValue(CViewArea::compactSizeX), height = area->getValue(CViewArea::compactSizeY);
  const auto onPixel = [](double v) { return std::round(std::round(v * 10) * 0.1); };
  double pen = caption->getAlignment() == 0 ? total.x + (total.width - width) * 0.5 : total.x;
  const double baseline = onPixel(total.y + ascent + (height - ascent - descent) * 0.5);
  CRectangle ink;
  const CString& title = caption->getTitle();
  for (int i = 0; i < title.getLength(); ++i) {
    const CImage* glyph = font->getImage(int(title[i]));
    if (!glyph) continue;
    for (const CPointInt& p : coveredPixels(glyph->getFirstLayer()))
      ink.expandBy(CRectangle(onPixel(pen) + p.x, baseline + p.y, 1, 1));
    pen += glyph->getFirstLayer()->getData().advance;
  }
  return ink;
}

/// How far from (cx, cy) the knob's value arc reaches: the farthest pixel its first picture's
/// body-and-arc layer covers, to the pixel's far side.
double arcOuterRadius(const CKnob* knob, double cx, double cy) {
  const CImage* image = knob->getImageNoContext(0, true);
  if (!image || !image->getFirstLayer()) return 0;
  const CPointInt& origin = knob->getImagePosition();
  double reach = 0;
  for (const CPointInt& p : coveredPixels(image->getFirstLayer()))
    reach = std::max(reach, std::hypot(origin.x + p.x + 0.5 - cx, origin.y + p.y + 0.5 - cy) + 0.5);
  return reach;
}

constexpr std::size_t NotBelowTen = std::size_t(-1);

/// The decimals a scale mark shows when its number is below ten (1.1k counts as 1.1), else
/// NotBelowTen.
std::size_t decimalsBelowTen(std::string text) {
  if (!text.empty() && text.back() == 'k') text.pop_back();
  if (std::abs(std::atof(text.c_str())) >= 10) return NotBelowTen;
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? 0 : text.size() - dot - 1;
}

class KadrinLooks : public KadrinWindowsFixture {
 protected:
  CView* view(CObject* from, const char* path) { return dynamic_cast<CView*>(from->findObject(CString(path))); }
  /// The pixels a caption's text takes across, from its compact width.
  static double textWidthOf(const CCaption* caption) {
    return caption->getDoubleAttribute("compact-width") * LocalSettings;
  }
};

TEST_F(KadrinLooks, TheHintsLineAtTheTopLiesOnItsOwnPanelClearOfTheTitleBar) {
  ASSERT_TRUE(open());
  clickOn("ui.main-window.title-bar.button-hints");
  CView* line = view(mainRoot(), ".window-status.frame");
  ASSERT_TRUE(line);
  const CRectangle bar = view(mainRoot(), ".title-bar")->getLastTotalArea();
  const CPoint onBottom = centreOf("ui.main-window.window-status.frame");
  pointerAt(int(onBottom.x), int(onBottom.y), 0, false);
  settle();
  const CPoint knob = centreOf("ui.main-window.knob-gain.knob-base");
  pointerAt(int(knob.x), int(knob.y), 0, false);
  settle();
  ASSERT_EQ(narrow(line->getStringAttribute("placement")), "top");
  draw(mainRoot(), "-hints-top");
  // Up there it lies on its own panel over the whole title bar: no control of the bar shows
  // beside or through it.
  const CRectangle area = line->getLastTotalArea();
  EXPECT_TRUE(inside(bar, area)) << describe(bar) << " under " << describe(area);
  EXPECT_TRUE(line->getBoolAttribute("has-borders")) << "the line draws its panel";
  EXPECT_FALSE(view(mainRoot(), ".title-bar")->getViewArea()->getIsVisible()) << "no hidden button takes the pointer";
  // And back at the bottom it is the thin line again.
  pointerAt(int(area.x + area.width / 2), int(area.y + area.height / 2), 0, false);
  settle();
  EXPECT_EQ(narrow(line->getStringAttribute("placement")), "bottom");
  EXPECT_LT(line->getLastTotalArea().height, bar.height);
  EXPECT_TRUE(view(mainRoot(), ".title-bar")->getViewArea()->getIsVisible());
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinLooks, EveryKnobScaleShowsDistinctCaptionsInsideItsPanel) {
  ASSERT_TRUE(open());
  for (const char* knob : {"knob-period", "knob-duration", "knob-freq", "knob-gain", "knob-variation"}) {
    SCOPED_TRACE(knob);
    CView* base = view(mainRoot(), (std::string(".") + knob + ".knob-base").c_str());
    ASSERT_TRUE(base);
    auto* labels = dynamic_cast<CKnobLabels*>(base->findObject(CString(".knob-labels")));
    ASSERT_TRUE(labels);
    auto* scale = dynamic_cast<CValueList*>(labels->findObject(CString(".scale")));
    ASSERT_TRUE(scale);
    const CStructArray<CString, 32> values = scale->getValues(false);
    std::set<std::string> distinct;
    std::string all;
    for (int i = 0; i < values.getItemCount(); ++i) {
      distinct.insert(narrow(values[i]));
      all += narrow(values[i]) + " ";
    }
    EXPECT_EQ(int(distinct.size()), values.getItemCount()) << all;
    const CRectangle panel = labels->getLastTotalArea();
    for (int i = 0; i < labels->getChilds().getItemCount(); ++i) {
      auto* caption = dynamic_cast<CCaption*>(labels->getChilds()[i].get());
      if (!caption) continue;
      const CRectangle box = caption->getLastTotalArea();
      const double width = textWidthOf(caption);
      EXPECT_GE(box.width + 0.5, width) << narrow(caption->getTitle()) << ": the caption holds its whole text";
      const CRectangle text(box.x + (box.width - width) / 2, box.y, width, box.height);
      EXPECT_TRUE(inside(text, panel, 0.5)) << narrow(caption->getTitle()) << " " << describe(text) << " in "
                                            << describe(panel);
    }
  }
  const CPoint duration = centreOf("ui.main-window.knob-duration.knob-base");
  pointerAt(int(duration.x), int(duration.y), 0, false);
  for (int i = 0; i < 20; ++i) runLoop.pump(30);
  draw(mainRoot(), "-knob-scale-duration");
  const CPoint freq = centreOf("ui.main-window.knob-freq.knob-base");
  pointerAt(int(freq.x), int(freq.y), 0, false);
  for (int i = 0; i < 20; ++i) runLoop.pump(30);
  draw(mainRoot(), "-knob-scale-freq");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinLooks, CheckBoxLabelsStandLevelWithTheirBoxes) {
  ASSERT_TRUE(open());
  CView* global = openWindow("ui:win-global-settings");
  ASSERT_TRUE(global);
  draw(global, "-global-settings");
  int boxes = 0;
  forEachViewOf(global, [&](CView* v) {
    auto* box = dynamic_cast<CButton*>(v);
    if (!box || !box->getBoolAttribute("is-checkbox")) return;
    ++boxes;
    auto* label = dynamic_cast<CCaption*>(box->findObject(CString(".label")));
    ASSERT_TRUE(label) << narrow(box->getFullName());
    const CFont* font = label->getRegularFont();
    ASSERT_TRUE(font);
    // The middle of the capitals, where the caption draws them, against the middle of the box.
    const double ascent = std::round(font->ascent * LocalSettings), descent = std::round(font->descent * LocalSettings);
    const double textHeight = label->getDoubleAttribute("compact-height") * LocalSettings;
    const double baseline = label->getLastTotalArea().y + ascent + (textHeight - ascent - descent) * 0.5;
    const CImageLayerData& glyph = font->getImage('H')->getFirstLayer()->getData();
    const double capitalsMiddle = baseline + glyph.y + glyph.height / 2.0;
    const CRectangle boxArea = box->getLastTotalArea();
    const double boxMiddle = boxArea.y + boxArea.height / 2.0;
    EXPECT_NEAR(capitalsMiddle, boxMiddle, 1.5) << narrow(box->getFullName());
  });
  EXPECT_GE(boxes, 4);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The settings say when a chosen interface scale applies, beside the choice and clear of it.
TEST_F(KadrinLooks, TheInterfaceScaleSaysItAppliesOnReopeningBesideTheChoice) {
  ASSERT_TRUE(open());
  CView* settings = openWindow("ui:win-settings");
  ASSERT_TRUE(settings);
  auto* note = dynamic_cast<CCaption*>(view(settings, ".scale-note"));
  ASSERT_TRUE(note);
  EXPECT_EQ(narrow(note->getTitle()), "Applies on reopening");
  const CRectangle buttons = view(settings, ".ui-scale")->getLastTotalArea();
  const CRectangle window = settings->getLastTotalArea();
  const CRectangle box = note->getLastTotalArea();
  EXPECT_GE(box.width + 0.5, textWidthOf(note)) << "the whole text";
  EXPECT_TRUE(inside(box, window)) << describe(box);
  double lastButton = buttons.x;
  forEachViewOf(view(settings, ".ui-scale"), [&](CView* v) {
    if (dynamic_cast<CButton*>(v)) lastButton = std::max(lastButton, v->getLastTotalArea().x + v->getLastTotalArea().width);
  });
  EXPECT_GE(box.x, lastButton) << "right of the scale buttons";
  draw(settings, "-settings-scale-note");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// What's New tells of this year's changes first: the keyboard, the content scale, the LV2 form.
TEST_F(KadrinLooks, WhatsNewTellsOfTheKeyboardTheContentScaleAndTheLV2Form) {
  ASSERT_TRUE(open());
  CView* whatsNew = openWindow("ui:win-whatsnew");
  ASSERT_TRUE(whatsNew);
  auto* text = dynamic_cast<CTextView*>(view(whatsNew, ".frame.text"));
  ASSERT_TRUE(text);
  std::string newest;
  for (const std::string& paragraph : paragraphTexts(text)) {
    if (!newest.empty() && paragraph.find("Version") != std::string::npos) break;
    newest += paragraph + "\n";
  }
  for (const char* word : {"LV2", "Keyboard", "content scale"})
    EXPECT_NE(newest.find(word), std::string::npos) << word << " in\n" << newest;
  draw(whatsNew, "-whats-new");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

class KadrinLooksScale : public KadrinLooks, public ::testing::WithParamInterface<double> {};

TEST_P(KadrinLooksScale, TheTitleBarsTextsFitTheirButtonsAndTheButtonsTheBar) {
  ASSERT_TRUE(open(GetParam()));
  draw(mainRoot(), ("-title-bar-" + std::to_string(int(GetParam() * 100))).c_str());
  CView* bar = view(mainRoot(), ".title-bar.panel");
  ASSERT_TRUE(bar);
  const CRectangle panel = bar->getLastTotalArea();
  forEachViewOf(view(mainRoot(), ".title-bar"), [&](CView* v) {
    auto* button = dynamic_cast<CButton*>(v);
    if (!button || !button->getViewArea()->getIsVisible()) return;
    const std::string name = narrow(button->getFullName());
    EXPECT_TRUE(inside(button->getLastTotalArea(), panel)) << name << " " << describe(button->getLastTotalArea())
                                                           << " in " << describe(panel);
    // The status line shows the nearest hint up from the view under the mouse.
    bool hasHint = false;
    for (const CViewBasePlacement* v = button; v && !hasHint; v = v->getParentView()) hasHint = !v->getHint().isEmpty();
    EXPECT_TRUE(hasHint) << name << " has a hint";
    if (auto* caption = dynamic_cast<CCaption*>(button->findObject(CString(".caption")))) {
      EXPECT_LE(textWidthOf(caption), button->getLastTotalArea().width - 2) << name;
    }
  });
  // The A/B button's pill is drawn as large as the button at every scale, also where no artwork
  // was made for the scale, so that its letters stand inside it.
  CView* ab = view(mainRoot(), ".title-bar.button-ab");
  ASSERT_TRUE(ab);
  const CImage* pill = ab->getImageNoContext(0, true);
  ASSERT_TRUE(pill);
  const CImageLayerData& drawn = pill->getFirstLayer()->getData();
  EXPECT_NEAR(drawn.boxWidth, ab->getLastTotalArea().width, 1.0) << "the pill across the button";
  EXPECT_NEAR(drawn.boxHeight, ab->getLastTotalArea().height, 1.0) << "the pill down the button";
  // The A/B button's letters: each within its half.
  for (const char* letter : {".title-bar.button-ab.labels.a", ".title-bar.button-ab.labels.b"}) {
    auto* text = dynamic_cast<CTextView*>(view(mainRoot(), letter));
    ASSERT_TRUE(text);
    CTextWrapper* wrapper = text->getWrapper();
    const CTextWrapper::CLine& line = wrapper->getParagraph(0)->lines[0];
    const CRectangle area = text->getLastTotalArea();
    const double left = text->getDrawOriginX() + line.left;
    EXPECT_GE(left, area.x) << letter << " " << describe(area) << " left " << left << " width " << line.width
                            << " origin " << text->getDrawOriginX() << " line.left " << line.left << " labels "
                            << describe(view(mainRoot(), ".title-bar.button-ab.labels")->getLastTotalArea()) << " button "
                            << describe(view(mainRoot(), ".title-bar.button-ab")->getLastTotalArea());
    EXPECT_LE(left + line.width, area.x + area.width) << letter;
    const CRectangle button = view(mainRoot(), ".title-bar.button-ab")->getLastTotalArea();
    EXPECT_LE(left + line.width, button.x + button.width - 2 * GetParam()) << letter << " clear of the button's edge";
    EXPECT_LE(left + line.width, button.x + drawn.x + drawn.width - 2 * GetParam()) << letter << " inside the pill";
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// Every caption of every knob's scale, where its glyphs' pixels are drawn, keeps a pixel clear of
// the knob's value arc (its outer radius read from the knob's picture at this scale), inside the
// window and apart from its neighbours; and a scale's marks below ten show one precision.
TEST_P(KadrinLooksScale, EveryKnobScaleCaptionLiesClearOfTheArcInsideTheWindowAndApartFromItsNeighbours) {
  const double scale = GetParam();
  ASSERT_TRUE(open(scale));
  const CRectangle window = mainRoot()->getLastTotalArea();
  for (const char* name : KnobNames) {
    SCOPED_TRACE(name);
    auto* knob = dynamic_cast<CKnob*>(view(mainRoot(), (std::string(".") + name + ".knob-base").c_str()));
    ASSERT_TRUE(knob);
    auto* labels = dynamic_cast<CKnobLabels*>(knob->findObject(CString(".knob-labels")));
    ASSERT_TRUE(labels);
    const CRectangle area = knob->getLastTotalArea();
    const double cx = area.x + knob->getPixelCenterX(), cy = area.y + knob->getPixelCenterY();
    const double arc = arcOuterRadius(knob, cx, cy);
    EXPECT_GT(arc, 20 * scale) << "the arc read from the knob's picture";
    std::vector<CRectangle> boxes;
    std::set<std::size_t> decimals;
    std::string all;
    for (int i = 0; i < labels->getChilds().getItemCount(); ++i) {
      auto* caption = dynamic_cast<CCaption*>(labels->getChilds()[i].get());
      if (!caption) continue;
      const std::string title = narrow(caption->getTitle());
      all += title + " ";
      decimals.insert(decimalsBelowTen(title));
      const CRectangle ink = inkBoxOf(caption);
      boxes.push_back(ink);
      const double dx = std::max({0.0, ink.x - cx, cx - ink.right()});
      const double dy = std::max({0.0, ink.y - cy, cy - ink.bottom()});
      EXPECT_GE(std::hypot(dx, dy), arc + 1) << title << " " << describe(ink) << " on the arc of radius " << arc;
      EXPECT_TRUE(inside(ink, window)) << title << " " << describe(ink) << " in " << describe(window);
    }
    EXPECT_EQ(boxes.size(), 7u) << all;
    decimals.erase(NotBelowTen);
    EXPECT_LE(decimals.size(), 1u) << all;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      const CRectangle &a = boxes[i - 1], &b = boxes[i];
      const double gap = std::max({b.x - a.right(), a.x - b.right(), b.y - a.bottom(), a.y - b.bottom()});
      EXPECT_GE(gap, 1.0) << all << ": captions " << i - 1 << " and " << i << " " << describe(a) << " " << describe(b);
    }
  }
  // The scales as the user sees them, the pointer over Duration's knob and over Freq's.
  for (const char* name : {"knob-duration", "knob-freq", "knob-period"}) {
    const CPoint centre = centreOf(std::string("ui.main-window.") + name + ".knob-base");
    pointerAt(int(centre.x), int(centre.y), 0, false);
    for (int i = 0; i < 20; ++i) runLoop.pump(30);
    draw(mainRoot(), ("-scale-" + std::string(name) + "-" + std::to_string(int(std::lround(scale * 100)))).c_str());
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Scales, KadrinLooksScale, ::testing::Values(0.8, 1.0, 1.25, 1.5, 2.0, 2.5),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return "Scale" + std::to_string(int(info.param * 100));
                         });

}  // namespace
}  // namespace qen::test
