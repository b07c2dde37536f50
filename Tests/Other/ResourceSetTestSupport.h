#pragma once
// Helpers of the resource-set tests: the interface scale for one test, embedded resources
// registered for one test, byte buffers as vectors, sample sets built with the sets' own
// builders, and the checks that a loaded set holds only data a renderer may trust.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Application.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"
#include "Other/CBrushSet.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"

namespace qen::test {

using Bytes = std::vector<unsigned char>;

inline std::string text(const CString& s) { return reinterpret_cast<const char*>(s.convertToASCII().narrowData()); }
inline std::string lines(const CErrorCode& err) { return err ? text(err->getLines()) : std::string(); }

inline Bytes toBytes(const CByteBuffer& buffer) {
  return Bytes(buffer.getData(), buffer.getData() + buffer.getCapacity());
}
inline void fromBytes(const Bytes& bytes, CByteBuffer& buffer) {
  buffer.adopt(nullptr, 0);
  buffer.allocinit(int(bytes.size()));
  if (!bytes.empty()) std::memcpy(buffer.getData(), bytes.data(), bytes.size());
}

/// The stored form of a set, written with storeSet(buffer).
inline Bytes stored(const CDataSet& set) {
  CByteBuffer buffer;
  CErrorCode err = set.storeSet(buffer);
  EXPECT_FALSE(err) << lines(err);
  return toBytes(buffer);
}

/// Loads a set from bytes through loadSet(buffer).
inline CErrorCode loadFromBytes(CDataSet& set, const Bytes& bytes) {
  CByteBuffer buffer;
  fromBytes(bytes, buffer);
  return set.loadSet(buffer);
}

/// Sets the interface scale while it lives.
class CScopedInterfaceScale {
 public:
  explicit CScopedInterfaceScale(double scale) : saved(LocalSettings) { LocalSettings = scale; }
  ~CScopedInterfaceScale() { LocalSettings = saved; }

 private:
  const double saved;
};

/// Registers bytes (kept in a block of exactly their size) as an embedded resource while it lives.
class CScopedResource {
 public:
  CScopedResource(const char* resourceName, const Bytes& content)
      : name(resourceName), bytes(new unsigned char[content.empty() ? 1 : content.size()]) {
    if (!content.empty()) std::memcpy(bytes, content.data(), content.size());
    CResourceReader::registerResource(name, bytes, int(content.size()));
  }
  ~CScopedResource() {
    // A later registration of the same name (a newer document of the test) stays registered.
    auto it = CResourceReader::MemoryResList.find(name);
    if (it != CResourceReader::MemoryResList.end() && it.value().data == bytes) CResourceReader::MemoryResList.erase(name);
    delete[] bytes;
  }
  CScopedResource(const CScopedResource&) = delete;
  CScopedResource& operator=(const CScopedResource&) = delete;
  /// True when p points into the resource.
  bool holds(const void* p, int size) const {
    auto* c = static_cast<const unsigned char*>(p);
    return c >= bytes && c + size <= bytes + length();
  }
  int length() const { return CResourceReader::MemoryResList[name].getSize(); }
  /// Keeps earlier (an older resource, usually of the same name) and whatever it keeps alive while
  /// this one lives; its bytes stay valid, though a newer registration of the name wins.
  void keepAlive(std::unique_ptr<CScopedResource> earlier) { kept = std::move(earlier); }

 private:
  const CString name;
  unsigned char* bytes;
  std::unique_ptr<CScopedResource> kept;
};

/// A picture of w × h pixels, blue, green, red, alpha, all set to (grey, grey, grey, alpha).
inline Bytes picture(int w, int h, int grey, int alpha) {
  Bytes pixels;
  for (int i = 0; i < w * h; ++i)
    pixels.insert(pixels.end(), {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(alpha)});
  return pixels;
}

/// The scale keys of the embedded sets.
constexpr double SampleScales[] = {0.8, 1.0, 1.25};

/// Side of the sample pictures at a scale: 8, 10 or 13, so the variant in use can be told.
inline int sampleSide(double scale) { return int(scale * 10 + 0.5); }

/// Adds an image of one layer per entry of layerGreys, compiled at every sample scale from a
/// picture with a transparent first row, a translucent and an opaque half.
inline void addSampleImage(CImageSet& set, int index, std::initializer_list<int> layerGreys, int bytesPerPixel) {
  CImage* image = set.createImage(index);
  ASSERT_TRUE(image);
  int colorNumber = 0;
  for (int grey : layerGreys) {
    CImageLayer* layer = image->addLayer();
    ASSERT_TRUE(layer);
    for (double scale : SampleScales) {
      const int side = sampleSide(scale);
      Bytes pixels = picture(side, side, grey, 255);
      for (int x = 0; x < side; ++x) pixels[4 * x + 3] = 0;                 // first row transparent
      for (int x = 0; x < side / 2; ++x) pixels[4 * (side + x) + 3] = 128;  // a translucent run
      CErrorCode err =
          layer->compile(colorNumber, pixels.data(), side, side, 32, -1, -2, 1, 1, 0.0, bytesPerPixel, scale);
      ASSERT_FALSE(err) << lines(err);
    }
    ++colorNumber;
  }
}

/// An image set with images 1, 2 (two layers) and 5, ranges "" (1..2) and "Active" (5).
inline void buildSampleImageSet(CImageSet& set) {
  addSampleImage(set, 1, {200}, 2);
  addSampleImage(set, 2, {100, 50}, 4);
  addSampleImage(set, 5, {30}, 1);
  set.setRange("", 1, 2);
  set.setRange("Active", 5, 5);
}

/// A brush of nominal width with precision 2 at the sample scales; stamp size s = scale-dependent.
inline CBrush* sampleBrush(double nominalWidth) {
  auto* brush = new CBrush;
  brush->setNominal(nominalWidth, 2);
  for (double scale : SampleScales) {
    const int side = sampleSide(scale) / 4;  // 2, 2, 3
    Bytes stamps(std::size_t(side * side * 16));
    for (std::size_t i = 0; i < stamps.size(); ++i) stamps[i] = std::uint8_t(i * 7 + side);
    brush->setVariant(scale, side, (nominalWidth * scale + 1) / 2, stamps.data(), int(stamps.size()));
  }
  return brush;
}

/// Brushes of the embedded set's nominal widths.
inline void buildSampleBrushSet(CBrushSet& set) {
  for (double width : {0.0, 1.5, 2.0, 2.25, 2.5, 3.5}) set.addBrush(sampleBrush(width));
}

/// A palette with "Default", "Accent|0" .. "Accent|3", the gradient Accent of 4 and "Plain".
inline void buildSamplePalette(CPalette& palette) {
  CColor color;
  color.assignLinear(10, 20, 30);
  palette.setColor("Default", color);
  for (int i = 0; i < 4; ++i) {
    color.assign(40 * i, 100, 200, 0.5, 0.25 * i, 0);
    palette.setColor(CString("Accent|") + CString::itos(i), color);
  }
  color.assignARGBIntLinear(0x7F102030);
  palette.setColor("Plain", color);
  palette.setGradient("Accent", 4);
}

/// One kind of set: how to make an empty one and how to fill it with the sample content.
struct CSetKind {
  const char* name;
  std::function<std::unique_ptr<CDataSet>()> make;
  std::function<void(CDataSet&)> fill;

  /// The stored form of the sample set of this kind.
  Bytes storedSample() const {
    auto set = make();
    fill(*set);
    return stored(*set);
  }
};

/// Every kind of set with its sample content.
inline const std::vector<CSetKind>& setKinds() {
  static const std::vector<CSetKind> kinds = {
      {"image set", [] { return std::make_unique<CImageSet>(); },
       [](CDataSet& s) { buildSampleImageSet(static_cast<CImageSet&>(s)); }},
      {"font", [] { return std::make_unique<CFont>(); },
       [](CDataSet& s) {
         auto& font = static_cast<CFont&>(s);
         buildSampleImageSet(font);
         font.ascent = 10, font.descent = 3, font.capHeightOffset = 3;
       }},
      {"brush set", [] { return std::make_unique<CBrushSet>(); },
       [](CDataSet& s) { buildSampleBrushSet(static_cast<CBrushSet&>(s)); }},
      {"palette", [] { return std::make_unique<CPalette>(); },
       [](CDataSet& s) { buildSamplePalette(static_cast<CPalette&>(s)); }},
  };
  return kinds;
}

/// Fails the test unless every layer of the set holds only checked data: a pixel block, when
/// there is one, whose rows match the layer; sizes not negative; 1, 2 or 4 bytes per pixel.
inline void expectTrustworthy(const CImageSet& set) {
  for (int i = 0; i < set.getImageCount(); ++i) {
    const CImage* image = set.getImage(i);
    if (!image) continue;
    for (int k = 0; k < image->getLayerCount(); ++k) {
      const CImageLayerData& data = image->getLayer(k)->getData();
      ASSERT_GE(data.width, 0);
      ASSERT_GE(data.height, 0);
      ASSERT_TRUE(data.bytesPerPixel == 1 || data.bytesPerPixel == 2 || data.bytesPerPixel == 4);
      if (data.getPixelBlock()) {
        ASSERT_TRUE(CImageLayerData::isValidPixelBlock(data.getPixelBlock(), data.getPixelBlockSize(), data.width,
                                                       data.height, data.bytesPerPixel))
            << "image " << i << " layer " << k;
      } else {
        ASSERT_TRUE(data.textureReference >= 0 || data.width == 0 || data.height == 0)
            << "image " << i << " layer " << k;
      }
    }
  }
}

/// The same for brushes: precision 0..22 and stamps only with a size of at least 1.
inline void expectTrustworthy(const CBrushSet& set) {
  for (int i = 0; i < set.getBrushCount(); ++i) {
    const CBrush* brush = set.getBrush(i);
    ASSERT_GE(brush->getPrecision(), 0);
    ASSERT_LE(brush->getPrecision(), CBrush::MaxPrecision);
    if (brush->getStamps()) {
      ASSERT_GE(brush->getStampSize(), 1);
    } else {
      ASSERT_EQ(brush->getStampSize(), 0);
    }
  }
}

}  // namespace qen::test
