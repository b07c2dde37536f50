// Pictures in colour: the maker's logo (a round mark with a wave and the name, set in DejaVu
// Sans Bold), and the ten product pictures of the product list, plain mock-ups of plug-in
// panels that show no real product.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "artwork/ArtworkTables.h"
#include "artwork/CFontRasterizer.h"
#include "artwork/CImageSetMaker.h"
#include "artwork/FontBuilder.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

using namespace shape;

namespace {

constexpr double Pi = 3.14159265358979323846;
const CTone White = CTone::rgb(255, 255, 255);

/// The maker's name as the logo writes it.
constexpr const char* LogoName = "quenvar";

/// The logo at size factor f (1 large, 0.5 small) and scale s: the mark, a disc 40 across with
/// a wave through it, then the name, its lower case as tall as the mark's middle third.
CImagePainter logoPicture(const CArtworkSources& sources, double f) {
  return [&sources, f](double s, CImageDraft& image) -> CErrorCode {
    const double k = f * s;
    CFontRasterizer rasterizer;
    if (auto err = rasterizer.openFace(sources.faceFolder + "/DejaVuSans-Bold.ttf")) return err;
    if (auto err = rasterizer.setSize(int(std::lround(26 * k)), int(std::lround(6 * k)), int(std::lround(20 * k))))
      return err;
    std::vector<CGlyphRaster> glyphs(std::char_traits<char>::length(LogoName));
    double textWidth = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (auto err = rasterizer.rasterize(LogoName[i], glyphs[i])) return err;
      textWidth += std::round(glyphs[i].advance);
    }
    const double textLeft = 52 * k;
    auto canvas = std::make_shared<CArtCanvas>();
    if (auto err = canvas->create(int(std::ceil(textLeft + textWidth + 4 * k)), scaledPixels(48, k))) return err;

    const double c = 24 * k, r = 20 * k;
    const CTone teal = CTone::rgb(38, 172, 168), blue = CTone::rgb(44, 92, 176);
    canvas->fill(disc(c, c, r), CPaint([=](double x, double y) {
                   return CTone::mix(teal, blue, std::clamp((x + y - 2 * (c - r)) / (4 * r), 0.0, 1.0));
                 }));
    std::vector<CPoint> wave;
    for (int i = 0; i <= 40; ++i) {
      const double t = i / 40.0;
      wave.emplace_back(c + (t - 0.5) * 30 * k, c - 7 * k * std::sin(3 * Pi * (t - 0.5)));
    }
    if (auto err = canvas->stroke(wave, 2.6 * k, White)) return err;

    double pen = textLeft;
    const int baseline = int(std::lround(32 * k));
    for (const CGlyphRaster& glyph : glyphs) {
      CImageLayer layer;
      if (auto err = compileGlyph(layer, glyph, 0)) return err;
      canvas->drawLayer(layer, int(std::lround(pen)), baseline, CTone::rgb(100, 112, 130));
      pen += std::round(glyph.advance);
    }
    image = {wholeLayer(canvas)};
    return {};
  };
}

/// A muted accent colour of product i.
CTone accentOf(int i) {
  double r, g, b;
  CColor::getSpectrumColor(std::fmod(0.07 + i * 0.1, 1.0), r, g, b);
  return CTone::mix(CTone::grey(120), CTone::rgb(int(r * 255), int(g * 255), int(b * 255)), 0.7);
}

/// A knob of the mock-ups: a disc with a rim and a pointer at the value (0 … 1).
CErrorCode mockKnob(CArtCanvas& canvas, double cx, double cy, double r, double value, const CTone& accent) {
  canvas.fill(arc(cx, cy, r + 3, 1.2, 0.89, 0.71), CTone::rgb(70, 74, 80));
  canvas.fill(arc(cx, cy, r + 3, 1.2, 0.89, 0.71 * value), accent);
  canvas.fill(disc(cx, cy, r), CTone::rgb(205, 208, 212));
  canvas.fill(disc(cx, cy, r - 1.5), CTone::rgb(178, 182, 188));
  const CVertex d = direction(0.89 + 0.71 * value);
  return canvas.stroke({{cx + d.x * r * 0.3, cy + d.y * r * 0.3}, {cx + d.x * r * 0.85, cy + d.y * r * 0.85}}, 2,
                       CTone::rgb(40, 42, 46));
}

/// A dark display with a grid.
void mockDisplay(CArtCanvas& canvas, double left, double top, double right, double bottom) {
  canvas.fill(roundedRect(left, top, right, bottom, 4), CTone::rgb(24, 27, 31));
  for (double x = left + 20; x < right - 4; x += 20)
    canvas.fillRect({int(x), int(top) + 3, 1, int(bottom - top) - 6}, CTone::rgb(60, 66, 72), 0.6);
  for (double y = top + 17; y < bottom - 4; y += 17)
    canvas.fillRect({int(left) + 3, int(y), int(right - left) - 6, 1}, CTone::rgb(60, 66, 72), 0.6);
}

/// Product picture i (0 … 9): a panel in the product's accent colour with a title bar and one
/// of three layouts, its details varied by i.
CErrorCode paintProduct(CArtCanvas& canvas, int i) {
  const double w = canvas.getWidth(), h = canvas.getHeight();
  const CTone accent = accentOf(i), dark = CTone::rgb(30, 32, 36);
  const CTone top = CTone::mix(dark, accent, 0.35), bottom = CTone::mix(dark, accent, 0.12);
  canvas.fill(roundedRect(0, 0, w, h, 0), CPaint([=](double, double y) { return CTone::mix(top, bottom, y / h); }));
  canvas.fillRect({0, 0, int(w), 18}, CTone::rgb(18, 20, 23), 0.7);
  for (int dot = 0; dot < 3; ++dot) canvas.fill(disc(10 + 9 * dot, 9, 2.5), CTone::mix(accent, White, 0.3 * dot));
  canvas.fill(roundedRect(48, 6, 48 + 60 + 7 * i, 12, 3), CTone::rgb(200, 204, 210), 0.6);

  const int layout = i % 3;
  if (layout == 0) {
    // A response curve over a grid, and a row of knobs.
    mockDisplay(canvas, 12, 26, w - 12, 96);
    std::vector<CPoint> curve;
    for (int x = 16; x <= int(w) - 16; x += 2) {
      const double t = (x - 16) / (w - 32);
      curve.emplace_back(x, 61 - 22 * std::exp(-std::pow((t - 0.25 - 0.05 * i) * 6, 2)) +
                                18 * std::exp(-std::pow((t - 0.7) * 8, 2)) - 6 * std::sin(Pi * t));
    }
    if (auto err = canvas.stroke(curve, 2, accent)) return err;
    for (int knob = 0; knob < 4; ++knob)
      if (auto err = mockKnob(canvas, 36 + knob * 56, 122, 12, 0.2 + 0.18 * ((knob + i) % 5), accent)) return err;
  } else if (layout == 1) {
    // Level bars and two large knobs.
    mockDisplay(canvas, 12, 26, 118, h - 12);
    for (int bar = 0; bar < 8; ++bar) {
      const double level = 0.3 + 0.6 * std::fabs(std::sin(1.7 * bar + 0.9 * i));
      const double barTop = (h - 16) - level * (h - 48);
      canvas.fill(roundedRect(18 + bar * 12, barTop, 26 + bar * 12, h - 16, 1),
                  CPaint([=](double, double y) { return CTone::mix(CTone::mix(accent, White, 0.4), accent, (y - barTop) / 60); }));
    }
    if (auto err = mockKnob(canvas, 152, 72, 18, 0.35 + 0.05 * i, accent)) return err;
    if (auto err = mockKnob(canvas, 206, 72, 18, 0.75 - 0.04 * i, accent)) return err;
    canvas.fill(roundedRect(130, 112, 228, 130, 4), CTone::mix(dark, accent, 0.5));
  } else {
    // A waveform and three sliders.
    mockDisplay(canvas, 12, 26, w - 12, 84);
    std::vector<CPoint> wave;
    for (int x = 16; x <= int(w) - 16; ++x) {
      const double t = (x - 16) / (w - 32);
      wave.emplace_back(x, 55 + 20 * std::sin(2 * Pi * (3 + i % 4) * t) * std::exp(-2.5 * t) * std::cos(9 * Pi * t));
    }
    if (auto err = canvas.stroke(wave, 1.5, accent)) return err;
    for (int slider = 0; slider < 3; ++slider) {
      const double y = 102 + slider * 17, value = 0.25 + 0.2 * ((slider * 3 + i) % 4);
      canvas.fill(roundedRect(20, y - 2, w - 20, y + 2, 2), CTone::rgb(60, 64, 70));
      canvas.fill(roundedRect(20, y - 2, 20 + value * (w - 40), y + 2, 2), accent);
      canvas.fill(roundedRect(14 + value * (w - 40), y - 6, 26 + value * (w - 40), y + 6, 3), CTone::rgb(210, 213, 218));
    }
  }
  return {};
}

}  // namespace

CErrorCode buildLogoSet(const CArtworkSources& sources, CImageSet& set) {
  CImageSetMaker maker(set, 4);
  if (auto err = maker.add(0, logoPicture(sources, 1.0))) return err;
  if (auto err = maker.add(1, logoPicture(sources, 0.5))) return err;
  maker.setRanges({{"", 0, 0}, {"Small", 1, 1}});
  return {};
}

CErrorCode buildScreenshotSet(CImageSet& set) {
  // Stored at scale 1.0 only, as the product card shows them.
  CImageSetMaker maker(set, 4, {1.0});
  for (int i = 0; i < int(std::size(ScreenshotTitles)); ++i) {
    if (auto err = maker.addPicture(i + 1, 240, 150, [i](CArtCanvas& canvas, double) { return paintProduct(canvas, i); }))
      return err;
    maker.setRange(ScreenshotTitles[i], i + 1, i + 1);
  }
  return {};
}

}  // namespace qen::artwork
