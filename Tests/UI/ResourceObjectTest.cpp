// The mark-up objects that load the resource sets: "file" on brush-set, image-set and palette
// objects, font objects and their style children, image look-up through the shared tree. The
// brush-set, image-set and font objects read their sets at the first use, not while the tree
// is built, and keep what that use gave.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../Core/CObjectTestSupport.h"
#include "../Other/ResourceSetTestSupport.h"
#include "Core/CApplication.h"
#include "Core/CConsoleCapture.h"
#include "Core/CResourceReader.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/Resources/ReloadResources.h"
#include "markup/MarkupWriter.h"

namespace qen::test {
namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Builds a mark-up node from its tag, name, attributes and children, leaving the last two members
// at false and empty; the empty tag and name at the top of a document are made the same way.
markup::Node node(std::string tag, std::string name, Attributes attributes = {},
                  std::vector<markup::Node> children = {}) {
  return markup::Node{std::move(tag), std::move(name), std::move(attributes), std::move(children), false, {}};
}

// A plain object child marked as a font style. isStyle may be "false" or a value that is not a
// boolean, such as "maybe", so that a test can show that such a child loads nothing.
markup::Node style(const char* name, const char* file, const char* isStyle = "true") {
  return node("core:object", name, {{"is-font-style", isStyle}, {"file", file}});
}

// A stored font with one sample image at glyph and the given ascent; the tests tell the files
// apart by the ascent (14, 15 or 10) and by the glyph that holds an image.
Bytes font(int glyph, int ascent) {
  CFont built;
  addSampleImage(built, glyph, {255}, 1);
  built.ascent = ascent;
  return stored(built);
}

// A stored image set with images only at the listed indices, and three ranges: "" at 1, "Active"
// at 5 and "Far" at 40. For {0, 1, 2, 7}, slot 5 is empty and 40 lies beyond the set; {1, 2} also
// lacks slot 0, which the fall-back test needs.
Bytes imageSet(std::initializer_list<int> indices) {
  CImageSet built;
  for (int index : indices) addSampleImage(built, index, {100}, 2);
  built.setRange("", 1, 1);
  built.setRange("Active", 5, 5);
  built.setRange("Far", 40, 40);
  return stored(built);
}

Bytes brushSet() {
  CBrushSet built;
  buildSampleBrushSet(built);
  return stored(built);
}

/// The object fixture (shared tree, private root, registry) with the creators of the resource
/// objects and sample resources; each test builds its own shared tree from a document it writes.
class ResourceObjects : public ObjectFixture {
 protected:
  // Each test starts with no shared tree, so no object of an earlier test is found. "font" gets
  // only CObject's handlers and so has no "file" setter, as the creators test checks for the
  // module's own row.
  void SetUp() override {
    ObjectFixture::SetUp();
    CObject::SharedObject.reset();
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    addCreator("brushset", &CBrushSetObject::create, &CBrushSetObject::registerHandlers);
    addCreator("imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers);
    addCreator("font", &CFontObject::create, &CObject::registerHandlers);
  }

  /// Builds the shared tree from a document holding children; returns the load's error.
  CErrorCode loadShared(std::vector<markup::Node> children) {
    // The document is kept in a member so its resource stays registered until the next load or the
    // end of the test; the top node has an empty tag and name, and the children are the tree's own
    // objects.
    document = std::make_unique<CScopedResource>("test/SharedData.xml",
                                                 markup::Writer().compile(node("", "", {}, std::move(children))));
    auto* shared = new CObject;
    // Resetting to the new tree drops any tree an earlier call built, together with its objects.
    CObject::SharedObject.reset(shared);
    shared->initRoot(nullptr);
    return shared->loadXMLData(CString("test/SharedData.xml"), true);
  }
  template <class T>
  T* shared(const char* name) {
    // Gives null when the name is not found or the object is of another type, so callers must
    // assert on the pointer; names are accepted with and without the "shared::" prefix.
    return dynamic_cast<T*>(CObject::SharedObject->findObject(name));
  }

  /// Makes and builds an object of tag under the private root while no shared tree exists, so
  /// that it ends read-only as the shared tree's objects are meant to.
  template <class T>
  T* makeReadOnly(const char* tag, const char* name, const char* file) {
    // With no shared tree present the object becomes read-only once it is built, which the
    // read-only test relies on.
    CObject::SharedObject.reset();
    CObject* child = nullptr;
    // The steps run in the same order as a tree's build: add, set "file", init, initAttrs,
    // initChilds. Each one yields an error code that is false on success.
    EXPECT_FALSE(root->addChild(child, tag, name, false));
    EXPECT_FALSE(child->setAttribute("file", file, false));
    EXPECT_FALSE(child->init());
    EXPECT_FALSE(child->initAttrs());
    EXPECT_FALSE(child->initChilds());
    return dynamic_cast<T*>(child);
  }

  /// A font object under a private root with one style child per entry (name, file), built
  /// up to but not including its initChilds.
  CFontObject* makeFont(const char* name, std::vector<std::pair<const char*, const char*>> styles) {
    // Unlike makeReadOnly, this stops before initChilds, so that the test can call it itself and
    // look at its error and at the slots it leaves.
    CObject* object = nullptr;
    EXPECT_FALSE(root->addChild(object, "font", name, false));
    for (const auto& entry : styles) {
      CObject* child = nullptr;
      EXPECT_FALSE(object->addChild(child, "core:object", entry.first, false));
      EXPECT_FALSE(child->setAttribute("is-font-style", "true", true));
      EXPECT_FALSE(child->setAttribute("file", entry.second, true));
    }
    return dynamic_cast<CFontObject*>(object);
  }

  // The scale in force while sets are read; the reload test puts a scale of 2 over it for its own
  // scope.
  CScopedInterfaceScale scale{1.0};
  // knob has an image in slot 0 and nozero has none; the two sets differ only there, which decides
  // findImage's fall-back.
  CScopedResource knob{"Gfx/Imagesets/knob.is", imageSet({0, 1, 2, 7})};
  CScopedResource noZero{"Gfx/Imagesets/nozero.is", imageSet({1, 2})};
  CScopedResource brushes{"Gfx/Brushes/brushes.bs", brushSet()};
  CScopedResource regular{"Gfx/Fonts/base.fnt", font('a', 14)};
  CScopedResource bold{"Gfx/Fonts/base_b.fnt", font('b', 15)};
  CScopedResource small{"Gfx/Fonts/small.fnt", font('c', 10)};
  std::unique_ptr<CScopedResource> document;
};

// The files named by the tree are registered only after the load, so a build that read them would
// fail and the assertion below would catch it.
TEST_F(ResourceObjects, TheSharedTreeLoadsEverySetOnceAtItsFirstUse) {
  // The tree names resources that do not exist yet: building it must read none of them.
  CErrorCode err = loadShared({
      node("core:object", "bs", {}, {node("brushset", "brushes", {{"file", "Gfx/Brushes/later.bs"}})}),
      node("core:object", "is", {}, {node("imageset", "knob", {{"file", "Gfx/Imagesets/later.is"}})}),
      node("core:object", "font", {},
           {node("font", "base", {},
                 {style("regular", "Gfx/Fonts/later.fnt"), style("bold", "Gfx/Fonts/later_b.fnt"),
                  style("superscript", "Gfx/Fonts/later_s.fnt")})}),
  });
  ASSERT_FALSE(err) << lines(err);
  CScopedResource laterBrushes{"Gfx/Brushes/later.bs", brushSet()};
  CScopedResource laterKnob{"Gfx/Imagesets/later.is", imageSet({0, 1, 2, 7})};
  CScopedResource laterRegular{"Gfx/Fonts/later.fnt", font('a', 14)};
  CScopedResource laterBold{"Gfx/Fonts/later_b.fnt", font('b', 15)};
  CScopedResource laterSmall{"Gfx/Fonts/later_s.fnt", font('c', 10)};
  // From here the capture shows that no use writes anything to the log.
  CConsoleCapture log;

  auto* brushObject = shared<CBrushSetObject>("shared::bs.brushes");
  ASSERT_TRUE(brushObject && brushObject->getBrushSet());
  EXPECT_EQ(brushObject->getBrushSet()->getBrushCount(), 6);
  EXPECT_TRUE(brushObject->getBrushSet()->getBrush(0)->isStampDataReferenced()) << "stamps used in place";

  auto* imageObject = shared<CImageSetObject>("is.knob");
  ASSERT_TRUE(imageObject && imageObject->getImageSet());
  EXPECT_TRUE(imageObject->getImageSet()->getImage(7)->getFirstLayer()->getData().isPixelBlockReferenced());

  auto* fontObject = shared<CFontObject>("font.base");
  ASSERT_TRUE(fontObject);
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleRegular)->ascent, 14);
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleBold)->ascent, 15);
  // The superscript slot is read from later_s.fnt, which was made with ascent 10.
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleSuperscript)->ascent, 10);
  // No style child names italic or bold-italic, so those slots stay empty.
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleItalic), nullptr);
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleBoldItalic), nullptr);
  EXPECT_TRUE(fontObject->getFont(CFontObject::StyleRegular)->getImage('a'));
  EXPECT_EQ(log.getLineCount(), 0);

  // Each set is read once: later uses give the same set, also with its resource gone.
  const CBrushSet* brushes = brushObject->getBrushSet();
  const CImageSet* knob = imageObject->getImageSet();
  const CFont* regular = fontObject->getFont(CFontObject::StyleRegular);
  // Removing the resources means a second read would fail; equal pointers below therefore show
  // that the sets were not read again.
  CResourceReader::MemoryResList.erase("Gfx/Imagesets/later.is");
  CResourceReader::MemoryResList.erase("Gfx/Fonts/later.fnt");
  EXPECT_EQ(brushObject->getBrushSet(), brushes);
  EXPECT_EQ(imageObject->getImageSet(), knob);
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleRegular), regular);
  EXPECT_EQ(log.getLineCount(), 0);
}

TEST_F(ResourceObjects, AnUnreadableResourceFailsItsFirstUseWithTheObjectsNameOnce) {
  ASSERT_FALSE(loadShared({node("core:object", "is", {},
                                {node("imageset", "knob", {{"file", "Gfx/Imagesets/gone.is"}}),
                                 node("brushset", "brushes", {{"file", "Gfx/Brushes/gone.bs"}})}),
                           node("font", "base", {}, {style("regular", "Gfx/Fonts/gone.fnt")})}))
      << "building the tree reads no resource";
  struct Case {
    const char* object;
    const char* location;
    // Checking the font by its image count, not by null: a failed load leaves a font with no
    // images in the slot (see AFontThatFailsStopsTheChildren).
    std::function<bool()> use;  // true when the use gave something
    std::function<const CErrorCodeInfo*()> error;
  };
  auto* images = shared<CImageSetObject>("is.knob");
  auto* brushes = shared<CBrushSetObject>("is.brushes");
  auto* fonts = shared<CFontObject>("base");
  ASSERT_TRUE(images && brushes && fonts);
  const Case cases[] = {
      {" // is.knob", "Sources/UI/Resources/CImageSetObject( ", [&] { return images->getImageSet() != nullptr; },
       [&] { return images->getLoadError(); }},
      {" // is.brushes", "Sources/UI/Resources/CBrushSetObject( ", [&] { return brushes->getBrushSet() != nullptr; },
       [&] { return brushes->getLoadError(); }},
      {" // base", "Sources/UI/Resources/CFontObject( ",
       [&] { return fonts->getFont(CFontObject::StyleRegular)->getImageCount() > 0; },
       [&] { return fonts->getLoadError(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // The error exists only once a use has tried to read.
    EXPECT_EQ(c.error(), nullptr) << "nothing read yet";
    CConsoleCapture log;
    EXPECT_FALSE(c.use());
    ASSERT_TRUE(c.error());
    const std::string record = text(c.error()->getLines());
    EXPECT_NE(record.find(c.location), std::string::npos) << record;
    EXPECT_NE(record.find(c.object), std::string::npos) << record;
    // The record is written to the log at that first use, and only then.
    std::string logged;
    // Joins each captured line with a newline; equality with the record shows that the log got
    // exactly the error's lines, at this first use.
    for (int i = 0; i < log.getLineCount(); ++i) logged += text(log.getLine(i)) + "\n";
    EXPECT_EQ(logged, record);
    EXPECT_FALSE(c.use());
    // A second use adds no lines, so the line count still equals the record's: the failure is not
    // retried or logged twice.
    EXPECT_EQ(log.getLineCount(), int(c.error()->lines.getItemCount())) << "the failure is kept, not tried again";
  }
}

TEST_F(ResourceObjects, AFailedLoadKeepsTheSetHeldBefore) {
  ASSERT_FALSE(loadShared({node("imageset", "knob", {{"file", "Gfx/Imagesets/knob.is"}})}));
  auto* imageObject = shared<CImageSetObject>("knob");
  CImageSet* before = imageObject->getImageSet();
  ASSERT_TRUE(before);

  // Setting the name returns no error; the read of the missing file happens at the next
  // getImageSet, which fails and keeps the set it had.
  EXPECT_FALSE(imageObject->setAttribute("file", "Gfx/Imagesets/gone.is", true)) << "naming reads nothing";
  EXPECT_EQ(imageObject->getImageSet(), before);
  ASSERT_TRUE(imageObject->getLoadError()) << "the load at that use failed";
  EXPECT_NE(text(imageObject->getLoadError()->getLines()).find(" // knob"), std::string::npos);
  // An empty name neither loads nor clears, so the earlier set stays.
  EXPECT_FALSE(imageObject->setAttribute("file", "", true)) << "an empty name loads nothing";
  EXPECT_EQ(imageObject->getImageSet(), before);
  EXPECT_FALSE(imageObject->setAttribute("file", "Gfx/Imagesets/nozero.is", true));
  EXPECT_NE(imageObject->getImageSet(), before);
  // For indices {1, 2} the count is 3, so the empty slot 0 is counted as well.
  EXPECT_EQ(imageObject->getImageSet()->getImageCount(), 3);
  // A successful load clears the error of the failed one.
  EXPECT_EQ(imageObject->getLoadError(), nullptr);
}

TEST_F(ResourceObjects, FirstUsesOnSeveralThreadsShareOneLoad) {
  ASSERT_FALSE(loadShared({node("imageset", "knob", {{"file", "Gfx/Imagesets/knob.is"}}),
                           node("font", "base", {}, {style("regular", "Gfx/Fonts/base.fnt")})}));
  auto* imageObject = shared<CImageSetObject>("knob");
  auto* fontObject = shared<CFontObject>("base");
  // Each of the eight threads makes the first use of both objects at about the same time; every
  // thread writes only its own element of the vectors, which were sized beforehand, and they are
  // read only after every join.
  constexpr int Threads = 8;
  std::vector<const CImageSet*> sets(Threads);
  std::vector<const CFont*> fonts(Threads);
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i)
    threads.emplace_back([&, i] {
      sets[i] = imageObject->getImageSet();
      fonts[i] = fontObject->getFont(CFontObject::StyleRegular);
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < Threads; ++i) {
    EXPECT_TRUE(sets[i] && sets[i] == imageObject->getImageSet()) << i;
    EXPECT_TRUE(fonts[i] && fonts[i] == fontObject->getFont(CFontObject::StyleRegular)) << i;
  }
}

TEST_F(ResourceObjects, AReloadReadsTheSetsAgainAtTheNextUseAtTheScaleSetThen) {
  ASSERT_FALSE(loadShared({node("imageset", "knob", {{"file", "Gfx/Imagesets/knob.is"}}),
                           node("brushset", "brushes", {{"file", "Gfx/Brushes/brushes.bs"}}),
                           node("font", "base", {}, {style("regular", "Gfx/Fonts/base.fnt")})}));
  auto* imageObject = shared<CImageSetObject>("knob");
  auto* brushObject = shared<CBrushSetObject>("brushes");
  auto* fontObject = shared<CFontObject>("base");
  const CImageSet* images = imageObject->getImageSet();
  const CBrushSet* brushes = brushObject->getBrushSet();
  ASSERT_TRUE(images && brushes && fontObject->getFont(CFontObject::StyleRegular));
  // The width of image 1 at scale 1, compared after the reload at scale 2.
  const int widthAtOne = images->getImage(1)->getFirstLayer()->getData().width;

  CScopedInterfaceScale doubled{2.0};
  // Only marks the tree; the sets are read again by the getImageSet and getBrushSet calls that
  // follow, at the scale in force then.
  reloadResourcesOnNextUse(*CObject::SharedObject);
  const CImageSet* reloaded = imageObject->getImageSet();
  ASSERT_TRUE(reloaded);
  EXPECT_NE(reloaded, images);
  EXPECT_NE(brushObject->getBrushSet(), brushes);
  EXPECT_GT(reloaded->getImage(1)->getFirstLayer()->getData().width, widthAtOne) << "the variant for scale 2";
  // The font is still read from base.fnt, so its ascent stays 14.
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleRegular)->ascent, 14);
}

TEST_F(ResourceObjects, AnEmptyFileCreatesNoSet) {
  // An empty "file" and no "file" at all both leave the set null.
  ASSERT_FALSE(loadShared({node("brushset", "brushes", {{"file", ""}}), node("imageset", "knob")}));
  EXPECT_EQ(shared<CBrushSetObject>("brushes")->getBrushSet(), nullptr);
  EXPECT_EQ(shared<CImageSetObject>("knob")->getImageSet(), nullptr);
}

TEST_F(ResourceObjects, FileOnAReadOnlyObjectChangesNothing) {
  auto* brushObject = makeReadOnly<CBrushSetObject>("brushset", "brushes", "Gfx/Brushes/brushes.bs");
  ASSERT_TRUE(brushObject);
  EXPECT_TRUE(brushObject->isReadOnly());
  const CBrushSet* before = brushObject->getBrushSet();
  // The set was loaded while the object was being built, before it became read-only.
  ASSERT_TRUE(before) << "file took effect while the object was read";
  CAttribute other;
  other = "Gfx/Fonts/base.fnt";
  // Returns no error, yet the held set stays the one loaded before.
  EXPECT_FALSE(brushObject->attrFile(other));
  EXPECT_EQ(brushObject->getBrushSet(), before);
}

TEST_F(ResourceObjects, PaletteObjectsLoadWhenAskedInCode) {
  CPalette built;
  buildSamplePalette(built);
  CScopedResource palette("test/colors.plte", stored(built));
  // Made directly, outside any tree: the palette is read only when attrFile is called.
  CPaletteObject object;
  CAttribute file;
  file = "";
  EXPECT_FALSE(object.attrFile(file));
  EXPECT_EQ(object.getPalette(), nullptr);
  file = "test/colors.plte";
  EXPECT_FALSE(object.attrFile(file));
  ASSERT_TRUE(object.getPalette());
  EXPECT_EQ(object.getPalette()->getColors().count, 6);
  file = "test/missing.plte";
  // A missing file gives an error and keeps the palette read before, with its 6 colours.
  EXPECT_TRUE(object.attrFile(file));
  EXPECT_EQ(object.getPalette()->getColors().count, 6);
}

TEST_F(ResourceObjects, FontChildrenThatAreNoStylesLoadNothing) {
  ASSERT_FALSE(loadShared({node(
      "font", "micro", {},
      {style("regular", "Gfx/Fonts/base.fnt", "false"), node("core:object", "bold", {{"file", "Gfx/Fonts/base_b.fnt"}}),
       style("italic", "Gfx/Fonts/base.fnt", "maybe")})}));
  auto* fontObject = shared<CFontObject>("micro");
  for (int slot = 0; slot < CFontObject::StyleCount; ++slot) EXPECT_EQ(fontObject->getFont(slot), nullptr) << slot;
}

TEST_F(ResourceObjects, AnUnknownStyleFailsAndKeepsTheFontsBefore) {
  CFontObject* fontObject = makeFont(
      "title",
      {{"regular", "Gfx/Fonts/base.fnt"}, {"heavy", "Gfx/Fonts/base_b.fnt"}, {"bold", "Gfx/Fonts/base_b.fnt"}});
  // The children are handled in order: "regular" is noted, "heavy" fails, and "bold" after it is
  // never reached.
  CErrorCode err = fontObject->initChilds();
  ASSERT_TRUE(err);
  // Compares only the first line of the error; the lines after it carry the object's name.
  EXPECT_EQ(lines(err).substr(0, lines(err).find('\n')), "Unknown font style 'heavy'.");
  EXPECT_NE(lines(err).find(" // title"), std::string::npos) << lines(err);
  EXPECT_TRUE(fontObject->getFont(CFontObject::StyleRegular));
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleBold), nullptr) << "later children are not read";
  // Through the mark-up reader the failure reaches the document's load.
  EXPECT_TRUE(loadShared({node("font", "title", {}, {style("heavy", "Gfx/Fonts/base_b.fnt")})}));
}

TEST_F(ResourceObjects, AFontThatFailsStopsTheChildren) {
  CFontObject* fontObject = makeFont("small", {{"bold", "Gfx/Fonts/none.fnt"}, {"regular", "Gfx/Fonts/base.fnt"}});
  // initChilds only notes each style's file, so the missing none.fnt causes no error yet.
  ASSERT_FALSE(fontObject->initChilds()) << "the styles are noted, no font is read";
  CConsoleCapture log;
  // The first getFont makes the read; its failure is logged and kept, and the slot holds a font
  // with no images.
  ASSERT_TRUE(fontObject->getFont(CFontObject::StyleBold)) << "the slot keeps the partly loaded font";
  ASSERT_TRUE(fontObject->getLoadError());
  EXPECT_NE(text(fontObject->getLoadError()->getLines()).find(" // small"), std::string::npos);
  EXPECT_GT(log.getLineCount(), 0) << "the failure is written to the log";
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleBold)->getImageCount(), 0);
  // base.fnt exists, but after the failed bold the regular style is not read.
  EXPECT_EQ(fontObject->getFont(CFontObject::StyleRegular), nullptr);
}

TEST_F(ResourceObjects, StyleNamesMapToTheirSlots) {
  struct Case {
    const char* name;
    int slot;
  };
  // The slots are fixed numbers: bold 0, bold-italic 1, italic 2, regular 3, superscript 4. The
  // match is case-sensitive, so "Regular" and the empty name give -1.
  for (const Case& c : {Case{"bold", 0}, Case{"bold-italic", 1}, Case{"italic", 2}, Case{"regular", 3},
                        Case{"superscript", 4}, Case{"Regular", -1}, Case{"", -1}})
    EXPECT_EQ(CFontObject::getStyleIndex(c.name), c.slot) << c.name;
}

TEST_F(ResourceObjects, FindImageFollowsRangesAndFallsBackToSlotZero) {
  ASSERT_FALSE(loadShared({
      node("core:object", "is", {},
           {node("imageset", "knob", {{"file", "Gfx/Imagesets/knob.is"}}),
            node("imageset", "nozero", {{"file", "Gfx/Imagesets/nozero.is"}}), node("imageset", "empty")}),
      node("font", "base", {}, {style("regular", "Gfx/Fonts/base.fnt")}),
  }));
  CImageSet* knobSet = shared<CImageSetObject>("is.knob")->getImageSet();
  CImageSet* noZeroSet = shared<CImageSetObject>("is.nozero")->getImageSet();
  CConsoleCapture log;
  // The empty range starts at 1, so the image found is image 1; the "shared::" prefix finds the
  // same object.
  EXPECT_EQ(CImageSetObject::findImage("is.knob", "", false), knobSet->getImage(1));
  EXPECT_EQ(CImageSetObject::findImage("shared::is.knob", "", false), knobSet->getImage(1));
  EXPECT_EQ(log.getLineCount(), 0);

  // An unknown range falls back to slot 0 even with the fall-back flag false, and logs one line.
  EXPECT_EQ(CImageSetObject::findImage("is.knob", "Missing", false), knobSet->getImage(0));
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_EQ(text(log.getLine(0)), "Range not found <Missing>");

  // A range that points at an empty slot gives null unless the flag is true; with the flag, both
  // the empty slot 5 and the index 40 beyond the set give slot 0.
  EXPECT_EQ(CImageSetObject::findImage("is.knob", "Active", false), nullptr) << "slot 5 is empty";
  EXPECT_EQ(CImageSetObject::findImage("is.knob", "Active", true), knobSet->getImage(0));
  EXPECT_EQ(CImageSetObject::findImage("is.knob", "Far", true), knobSet->getImage(0)) << "index beyond the set";
  // nozero has no slot 0, so the fall-back also gives null.
  EXPECT_EQ(CImageSetObject::findImage("is.nozero", "Active", true), nullptr) << "slot 0 is empty too";
  EXPECT_EQ(CImageSetObject::findImage("is.nozero", "", true), noZeroSet->getImage(1));
  // An image set object with no "file", a font object, a name that is not found and, after the
  // reset, a missing shared tree all give null.
  EXPECT_EQ(CImageSetObject::findImage("is.empty", "", true), nullptr) << "an object without set";
  EXPECT_EQ(CImageSetObject::findImage("base", "", true), nullptr) << "a font object";
  EXPECT_EQ(CImageSetObject::findImage("is.nothing", "", true), nullptr);
  CObject::SharedObject.reset();
  EXPECT_EQ(CImageSetObject::findImage("is.knob", "", true), nullptr) << "no shared tree";
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// Walks the module's creator table up to the row whose create is null and gives the first row
// whose tag matches, or null.
const CApplication::CCreatorRow* creatorRow(const char* tag) {
  for (const auto* row = CApplication::Creators; row->create; ++row)
    if (std::string(row->tag) == tag) return row;
  return nullptr;
}

TEST(ResourceObjectCreators, TheModuleCreatesTheResourceObjectsByTheirTags) {
  const auto* brushRow = creatorRow("brushset");
  const auto* imageRow = creatorRow("imageset");
  const auto* fontRow = creatorRow("font");
  ASSERT_TRUE(brushRow && imageRow && fontRow);
  // Brush and image set rows add the "file" setter on top of CObject's handlers, seen by the event
  // that CObject registers.
  for (const auto* row : {brushRow, imageRow}) {
    CObjectHandlers handlers;
    row->registerHandlers(handlers);
    EXPECT_NE(handlers.setters.find("file"), handlers.setters.end()) << row->tag;
    EXPECT_NE(handlers.events.find("release-child-bridged"), handlers.events.end()) << "CObject's own handlers too";
  }
  CObjectHandlers fontHandlers, defaults;
  fontRow->registerHandlers(fontHandlers);
  CObject::registerHandlers(defaults);
  // The font row registers as many setters as CObject does and no "file", since its files come
  // from its style children.
  EXPECT_EQ(fontHandlers.setters.count, defaults.setters.count) << "the font object has CObject's handlers";
  EXPECT_EQ(fontHandlers.setters.find("file"), fontHandlers.setters.end());

  // Each created object is held by a keeper for the rest of the test.
  CObjectKeeper<CObject*> brush(brushRow->create()), image(imageRow->create()), font(fontRow->create());
  EXPECT_TRUE(dynamic_cast<CBrushSetObject*>(brush.get()));
  EXPECT_TRUE(dynamic_cast<CImageSetObject*>(image.get()));
  EXPECT_TRUE(dynamic_cast<CFontObject*>(font.get()));
  // No row has the tag "palette"; palette objects come only from code, as in
  // PaletteObjectsLoadWhenAskedInCode.
  EXPECT_EQ(creatorRow("palette"), nullptr) << "nothing creates a palette object";
}

}  // namespace
}  // namespace qen::test
