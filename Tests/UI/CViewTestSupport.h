#pragma once
// Concrete views under the interface's "ui" object, an event bridge as in the product's mark-up:
// the shared window data "ui.window-shared-data" that every view finds, a window stand-in
// "ui.win" that records what the views ask of it (fixtures with real windows leave it out), a
// drawn test view with a clock the test sets, a shared tree with the palette "pal.test", the
// image set "is.test" and the embedded brush set, and sectors to draw into. Every concrete-view
// test builds its tree through ConcreteViews.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../Core/CObjectTestSupport.h"
#include "../Other/ResourceSetTestSupport.h"
#include "Core/CApplication.h"
#include "Core/CConsoleCapture.h"
#include "Core/CResourceReader.h"
#include "Other/CLinearBitmap.h"
#include "UI/CSector.h"
#include "UI/CStdEventBridge.h"
#include "UI/CView.h"
#include "UI/CViewColorSlot.h"
#include "UI/CViewColors.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"
#include "ViewTestSupport.h"
#include "markup/MarkupWriter.h"

namespace qen::test {

/// The window renderer of the test trees (tag "ui:window-renderer"): records "content-ready" and
/// "update-window-bounds"; its "render" comes from the test.
class CTestWindow : public CObject {
 public:
  static CObject* create() { return new CTestWindow; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("content-ready", &record<&CTestWindow::contentReady>);
    handlers.regEvent("update-window-bounds", &record<&CTestWindow::boundsUpdates>);
  }
  int contentReady = 0;
  int boundsUpdates = 0;

 private:
  template <int CTestWindow::*Count>
  static CErrorCode record(CObject* object) {
    ++(static_cast<CTestWindow*>(object)->*Count);
    return {};
  }
};

/// A concrete view on the test clock. Its draw fills the standard region with colour 0 at
/// shade 255 unless a test gives it another body; it counts its preparations and wheel events.
class CDrawnView : public CView {
 public:
  using CDrawBody = std::function<void(const CDrawnView&, CSector&)>;

  static CObject* create() { return new CDrawnView; }
  double getTime() override { return Now; }
  bool prepareDraw() override {
    ++preparations;
    return prepareAnswer;
  }
  CErrorCode onMouseWheel(CEventParams&) override {
    ++wheels;
    return {};
  }
  void draw(CSector& sector) const override {
    if (body)
      body(*this, sector);
    else
      drawFilledRect(sector, getDefaultClipRegion(), getDrawColor(sector, 0), 255);
  }

  /// The clock of every drawn view, in seconds.
  static inline double Now = 0;
  CDrawBody body;
  bool prepareAnswer = true;
  int preparations = 0;
  int wheels = 0;
};

/// A drawn view.
inline markup::Node drawn(std::string name, Attributes attributes = {}, std::vector<markup::Node> children = {}) {
  return node("test:drawn", std::move(name), std::move(attributes), std::move(children));
}

/// A drawn overlay view at (x, y) of its parent, of width × height.
inline markup::Node drawnAt(std::string name, int x, int y, int width, int height, Attributes more = {},
                            std::vector<markup::Node> children = {}) {
  return drawn(std::move(name), overlayAt(x, y, width, height, more), std::move(children));
}

/// A drawn root view of width × height with the window "ui.win" and the palette "test".
inline markup::Node drawnRoot(std::string name, int width, int height, Attributes more = {},
                              std::vector<markup::Node> children = {}) {
  return drawn(std::move(name),
               with({{"is-root-view", "true"}, {"window", "ui.win"}, {"palette", "test"},
                     {"width", std::to_string(width)}, {"height", std::to_string(height)}},
                    more),
               std::move(children));
}

/// One colour of the test palette, a linear ramp to (r, g, b).
struct CPaletteEntry {
  const char* name;
  int r, g, b;
};

/// The stored form of a palette of the entries, each a linear ramp to its colour.
inline Bytes storedPalette(const std::vector<CPaletteEntry>& entries) {
  CPalette built;
  for (const CPaletteEntry& entry : entries) {
    CColor color;
    color.assignLinear(entry.r, entry.g, entry.b);
    built.setColor(entry.name, color);
  }
  return stored(built);
}

/// The colours of "pal.test".
inline const std::vector<CPaletteEntry>& testPaletteColors() {
  static const std::vector<CPaletteEntry> colors = {
      {"Default", 1, 2, 3},          {"Panel", 200, 10, 10},       {"Panel_Hover", 10, 200, 10},
      {"Panel_Active", 10, 10, 200}, {"Knob", 40, 40, 40},         {"KnobText", 50, 50, 50},
      {"Knob_Hover", 60, 60, 60},    {"KnobText_Hover", 70, 70, 70}, {"Accent_Hover", 80, 90, 100},
      {"Disabled", 120, 120, 120},   {"DisabledText", 130, 130, 130}, {"Grey", 128, 128, 128},
      {"Dial", 11, 22, 33},          {"Tick", 44, 55, 66},
  };
  return colors;
}

/// Adds an image of layers layers, each a 10 × 10 alpha picture with a 10 × 10 box, opaque but
/// for a transparent first column, layer i tinted by slot i.
inline void addPlainImage(CImageSet& set, int index, int layers) {
  CImage* image = set.createImage(index);
  ASSERT_TRUE(image);
  Bytes pixels = picture(10, 10, 255, 255);
  for (int y = 0; y < 10; ++y) pixels[4 * (10 * y) + 3] = 0;
  for (int i = 0; i < layers; ++i) {
    CImageLayer* layer = image->addLayer();
    ASSERT_TRUE(layer);
    CErrorCode err = layer->compile(i, pixels.data(), 10, 10, 32, 0, 0, 0, 0, 0.0, 1, 1.0);
    ASSERT_FALSE(err) << lines(err);
  }
}

/// An image set with image 0 of one layer, image 1 of three layers and the range "Alt"
/// starting at image 1.
inline Bytes testImageSet() {
  CImageSet built;
  addPlainImage(built, 0, 1);
  addPlainImage(built, 1, 3);
  built.setRange("Alt", 1, 1);
  return stored(built);
}

/// The embedded brush set of the build.
inline const char* embeddedBrushes() { return "../../../Gfx/Brushes/brushes.bs"; }

/// A sector of the grid at (column, row) drawn whole, its screen bitmap (all four bytes of every
/// pixel) set to (20, 30, 40, 0) and the target.
inline std::unique_ptr<CSector> makeSector(int column, int row) {
  auto sector = std::make_unique<CSector>();
  EXPECT_FALSE(sector->init());
  sector->sectorIndex = CPointInt(column, row);
  sector->sectorRect = CRectangleInt(column * CSector::Size, row * CSector::Size, CSector::Size, CSector::Size);
  sector->drawArea = CRectangleInt(0, 0, CSector::Size, CSector::Size);
  CLinearBitmap& screen = sector->screenBitmap;
  std::memset(screen.getPixels(), 0, std::size_t(screen.getStride()) * std::size_t(screen.getHeight()));
  CColor background;
  background.assignLinear(20, 30, 40);
  sector->screenBitmap.drawFilledRect(sector->drawArea, &background, 255, 1.0);
  sector->targetBitmap = &sector->screenBitmap;
  return sector;
}

/// The three colour bytes of a pixel.
inline std::vector<int> pixel(const CLinearBitmap& bitmap, int x, int y) {
  const unsigned char* p = bitmap.getPixels() + y * bitmap.getStride() + 4 * x;
  return {p[0], p[1], p[2]};
}

/// True when both bitmaps hold the same bytes.
inline ::testing::AssertionResult sameBitmaps(const CLinearBitmap& a, const CLinearBitmap& b) {
  if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
    return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      if (std::memcmp(a.getPixels() + y * a.getStride() + 4 * x, b.getPixels() + y * b.getStride() + 4 * x, 4) != 0)
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

/// The object fixture with the view creators, the shared resources (the palette objects
/// "pal.test" and "pal.empty", which holds none, the image set "is.test" and the brush set
/// "brushes") and a log capture; build() loads views under "ui", after the shared window data
/// and the window "ui.win".
class ConcreteViews : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CDrawnView::Now = 0;
    addCreator("brushset", &CBrushSetObject::create, &CBrushSetObject::registerHandlers);
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    addCreator("imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers);
    addCreator("test:drawn", &CDrawnView::create, &CView::registerHandlers);
    addCreator("test:palette", [] { return static_cast<CObject*>(new CPaletteObject); }, &CObject::registerHandlers);
    addCreator("ui:param-data", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:view-color-slot", &CViewColorSlot::create, &CObject::registerHandlers);
    addCreator("ui:view-command", &CViewCommand::create, &CObject::registerHandlers);
    addCreator("ui:view-state", &CViewState::create, &CObject::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    if (withStandInWindow) addCreator("ui:window-renderer", &CTestWindow::create, &CTestWindow::registerHandlers);
    buildSharedTree();
    log.clear();
  }

  /// Loads the nodes under a new "ui", after the shared window data "window-shared-data" and
  /// the window "win" (a "ui" of an earlier load is released first); returns the error.
  CErrorCode load(std::vector<markup::Node> nodes) {
    if (CObject* earlier = root->findObject("ui")) earlier->release();
    if (withStandInWindow) nodes.insert(nodes.begin(), node("ui:window-renderer", "win"));
    nodes.insert(nodes.begin(), node("ui:window-shared-data", "window-shared-data", {}, sharedDataChildren));
    return loadViews(*root, document, {node("ui:ui-event-bridge", "ui", {}, std::move(nodes))});
  }
  /// Loads the nodes, expects success and forgets the log lines of the load.
  void build(std::vector<markup::Node> nodes) {
    CErrorCode err = load(std::move(nodes));
    ASSERT_FALSE(err) << lines(err);
    log.clear();
  }
  /// The object of that full name as a T.
  template <class T = CDrawnView>
  T* get(const std::string& name) const {
    return dynamic_cast<T*>(root->findObject(CString(name.c_str())));
  }
  CTestWindow* window() const { return get<CTestWindow>("ui.win"); }
  /// One frame's "render" from the window.
  CErrorCode render() { return window()->sendEvent("render", false); }
  /// Works off the pending layout of the view's tree.
  void layout(CView* anyView) {
    CErrorCode err = anyView->updateDelayedOperations();
    ASSERT_FALSE(err) << lines(err);
  }
  /// The log lines captured since the last build.
  std::vector<std::string> logged() const { return logLines(log); }
  /// The palette of "pal.test".
  const CPalette* palette() const {
    return dynamic_cast<CPaletteObject*>(CObject::SharedObject->findObject("pal.test"))->getPalette();
  }
  /// The palette's colour of name.
  const CColor* paletteColor(const char* name) const { return &palette()->findColor(name, 0); }

  /// The shared window data of the last load.
  CWindowSharedData* sharedData() const { return get<CWindowSharedData>("ui.window-shared-data"); }

  CConsoleCapture log;
  CScopedInterfaceScale scale{1.0};
  std::unique_ptr<CScopedResource> document;
  /// Set by fixtures that build real windows (before SetUp): no stand-in window, and the tag
  /// "ui:window-renderer" is theirs to register.
  bool withStandInWindow = true;
  /// The children of the shared window data (its window opener and closer), set by fixtures
  /// that need them.
  std::vector<markup::Node> sharedDataChildren;

 private:
  void buildSharedTree() {
    for (const auto* row = CApplication::Resources; row->data; ++row)
      if (std::string(row->name) == embeddedBrushes()) CResourceReader::registerResourceBlock(CString(row->name), row->data);
    paletteFile = std::make_unique<CScopedResource>("test/Palette.plte", storedPalette(testPaletteColors()));
    imageFile = std::make_unique<CScopedResource>("test/Images.is", testImageSet());
    sharedDocument = std::make_unique<CScopedResource>(
        "test/Shared.xml",
        markup::Writer().compile(node("", "", {},
                                      {node("core:object", "pal", {}, {node("test:palette", "test"), node("test:palette", "empty")}),
                                       node("core:object", "is", {}, {node("imageset", "test", {{"file", "test/Images.is"}})}),
                                       node("brushset", "brushes", {{"file", embeddedBrushes()}})})));
    CErrorCode err = CObject::SharedObject->loadXMLData(CString("test/Shared.xml"), false);
    ASSERT_FALSE(err) << lines(err);
    auto* paletteObject = dynamic_cast<CPaletteObject*>(CObject::SharedObject->findObject("pal.test"));
    ASSERT_TRUE(paletteObject);
    CAttribute file;
    file.assignOptimal("test/Palette.plte");
    err = paletteObject->attrFile(file);
    ASSERT_FALSE(err) << lines(err);
  }

  std::unique_ptr<CScopedResource> paletteFile;
  std::unique_ptr<CScopedResource> imageFile;
  std::unique_ptr<CScopedResource> sharedDocument;
};

}  // namespace qen::test
