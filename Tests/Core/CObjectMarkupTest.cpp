/*
 * Checks how CObject::loadXMLData turns a binary mark-up document into an object tree, from an
 * embedded resource or from a file. Each document is built with MarkupWriter, and some tests then
 * damage chosen bytes. The tests check the tree that results, how attributes and setters are
 * applied, how template bodies are kept and later instantiated, and how named parts are deferred
 * until first use. They also check the exact error text for broken documents. DamagedMarkup
 * repeats loads over many damaged inputs and only counts outcomes, so any read outside the buffer
 * would show up as a crash rather than a failed expectation.
 */
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CMarkupTestSupport.h"
#include "CObjectTestSupport.h"
#include "Core/CObjectTemplateData.h"
#include "Core/CResourceReader.h"
#include "Core/MarkupLimits.h"
#include "ScriptFolder.h"
#include "TreeDump.h"

namespace qen::test {
namespace {

// Fixture that adds two ways of handing a document to loadXMLData: as a registered resource name,
// or as a path on disk.
class ObjectMarkup : public ObjectFixture {
 protected:
  /// Registers the bytes as an embedded resource (kept alive by the test) and returns its name.
  std::string embed(const Bytes& bytes) {
    // The counter is static, so it is shared by every test in the process and no two registrations
    // ever get the same name, even in loops that embed thousands of variants.
    static int counter = 0;
    const std::string name = "test-markup-" + std::to_string(++counter);
    // The reader is given only a pointer and a length, so the copy must stay in `embedded` until
    // the fixture is destroyed.
    embedded.push_back(std::make_unique<Bytes>(bytes));
    CResourceReader::registerResource(CString(name.c_str()), embedded.back()->data(), int(bytes.size()));
    return name;
  }
  /// Writes the bytes to a file of the test's own and returns its path.
  std::string file(const Bytes& bytes) {
    // Every call writes the same path and truncates it, so a new call replaces the previous
    // document.
    const std::string path = scratch.path("markup.bin");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  std::string attr(CObject* o, const char* name) { return str(o->getStringAttribute(name)); }
  // A leading "." makes the dotted path resolve from `o` itself rather than from wherever
  // findObject would otherwise start.
  CObject* child(CObject* o, const char* name) { return o->findObject(CString(".") + name); }

  std::vector<std::unique_ptr<Bytes>> embedded;
  const ScriptFolder scratch{"kadrin-markup"};
};

// Document used by most tests: a plain part with nested children and a multi-byte attribute, a
// template "tpl" for test:recorder with one inner child, and a recorder "rec" with three
// attributes. The outer object with an empty tag and name is the document's root node.
MarkupNode sample() {
  return object("", "", {},
                {object("core:object", "whatsnew", {{"version", "2.7"}, {"date", "07-feb-2015"}},
                        {object("core:object", "p", {}, {object("content", "content", {{"value", "Added VST3 support."}})}),
                         object("core:object", "p", {{"lang", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"}})}),
                 templ("tpl", "test:recorder", {{"a", "t"}, {"b", "t"}},
                       {object("core:object", "inner", {{"x", "1"}})}),
                 object("test:recorder", "rec", {{"a", "1"}, {"b", "2"}, {"c", "3"}})});
}

TEST_F(ObjectMarkup, EmbeddedDocumentBuildsTheTree) {
  // loadXMLData returns an error code that is false on success.
  ASSERT_FALSE(root->loadXMLData(embed(MarkupWriter().write(sample())).c_str(), false));
  CObject* whatsnew = child(root, "whatsnew");
  ASSERT_TRUE(whatsnew);
  EXPECT_EQ(attr(whatsnew, "version"), "2.7");
  EXPECT_EQ(attr(whatsnew, "date"), "07-feb-2015");
  EXPECT_EQ(str(whatsnew->getTag()), "core:object");
  ASSERT_EQ(whatsnew->getChilds().getItemCount(), 2);
  EXPECT_EQ(attr(child(root, "whatsnew.p.content"), "value"), "Added VST3 support.");
  // "p#1" is the second "p" under whatsnew; the first took the plain name. The UTF-8 bytes must
  // come back as five wide characters, which the next three checks confirm by length and by the
  // first and last code units.
  const CString& wide = child(root, "whatsnew.p#1")->getStringAttribute("lang");
  ASSERT_EQ(wide.getLength(), 5);
  EXPECT_EQ(wide[0], 0xE9u);
  EXPECT_EQ(wide[4], 0x20ACu);
  // Stage 4 means the loaded children ran every init step even though the object loaded into ran
  // none.
  EXPECT_EQ(whatsnew->getInitStage(), 4);
  EXPECT_EQ(root->getInitStage(), 0) << "doInit false runs no step on the object loaded into";
}

TEST_F(ObjectMarkup, SettersRunLastQueuedFirst) {
  ASSERT_FALSE(root->loadXMLData(embed(MarkupWriter().write(sample())).c_str(), true));
  auto* rec = dynamic_cast<CRecorder*>(child(root, "rec"));
  ASSERT_TRUE(rec);
  // Attributes were given in the order a, b, c, yet the recorder logs them c, b, a: the setters
  // run from the last queued to the first.
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"c=3", "b=2", "a=1"}));
  EXPECT_EQ(root->getInitStage(), 4);
}

TEST_F(ObjectMarkup, FalseAndEmptyValuesOnlyOverwriteExistingAttributes) {
  const MarkupNode doc = object("", "", {},
                                {object("core:object", "o",
                                        {{"x", "false"}, {"y", ""}, {"z", "False"}, {"w", "1"}, {"w", "false"}})});
  ASSERT_FALSE(root->loadXMLData(embed(MarkupWriter().write(doc)).c_str(), false));
  CObject* o = child(root, "o");
  // A value of "false" or an empty value creates no attribute on an object that lacks one.
  EXPECT_FALSE(o->findAttribute("x"));
  EXPECT_FALSE(o->findAttribute("y"));
  // The comparison is case-sensitive: "False" is kept as ordinary text.
  EXPECT_EQ(attr(o, "z"), "False");
  // "w" already existed from "1", so the later "false" overwrites it instead of being dropped.
  EXPECT_EQ(attr(o, "w"), "false");
}

TEST_F(ObjectMarkup, TemplateObjectsKeepTheirBodyUnread) {
  ASSERT_FALSE(root->loadXMLData(embed(MarkupWriter().write(sample())).c_str(), false));
  CObject* tpl = child(root, "tpl");
  ASSERT_TRUE(tpl);
  ASSERT_TRUE(tpl->getTemplateData());
  EXPECT_EQ(str(tpl->getTemplateData()->tag), "test:recorder");
  // An embedded document stays in memory, so the template can point into it rather than copy its
  // body.
  EXPECT_TRUE(tpl->getTemplateData()->inPlace);
  // The template's own attributes and children are not applied to the template object; they are
  // read only when it is instantiated.
  EXPECT_FALSE(tpl->findAttribute("a"));
  EXPECT_EQ(tpl->getChilds().getItemCount(), 0);
  EXPECT_EQ(tpl->getInitStage(), 4);
  EXPECT_TRUE(root->isTemplateAvailable("tpl"));
}

TEST_F(ObjectMarkup, TemplatesAreInstantiatedWithCallerAttributesWinning) {
  ASSERT_FALSE(root->loadXMLData(embed(MarkupWriter().write(sample())).c_str(), false));
  CRecorder* made = nullptr;
  {
    CEventParams attrs, preset;
    attrs["a"].assignOptimal(CString("call"));
    preset["b"].assignOptimal(CString("preset"));
    preset["c"].assignOptimal(CString("preset"));
    CErrorCode err = root->createChild(made, "tpl", "made", true, &attrs, &preset);
    ASSERT_FALSE(err) << lines(err);
  }
  ASSERT_TRUE(made);
  // Precedence seen here: caller attributes beat the template's, and the template's beat the
  // preset. So a=call, b=t (template over preset), and c=preset because the template has no c.
  EXPECT_EQ(attr(made, "a"), "call");
  EXPECT_EQ(attr(made, "b"), "t");
  EXPECT_EQ(attr(made, "c"), "preset");
  EXPECT_EQ(str(made->getTag()), "test:recorder");
  EXPECT_EQ(attr(child(made, "inner"), "x"), "1");
  // A second instance reads the body again.
  CObject* again = nullptr;
  ASSERT_FALSE(root->createChild(again, "tpl", "made", true));
  // The name "made" is already taken, so the second instance gets the first free suffix.
  EXPECT_EQ(str(again->getFullName()), "made#1");
  EXPECT_EQ(attr(again, "a"), "t");
}

TEST_F(ObjectMarkup, TwoTemplatesOfOneNameAreBothKept) {
  const MarkupNode doc =
      object("", "", {}, {templ("t", "core:object", {{"n", "first"}}), templ("t", "core:object", {{"n", "second"}})});
  ASSERT_FALSE(root->loadXMLData(embed(MarkupWriter().write(doc)).c_str(), false));
  EXPECT_EQ(root->getTemplates().count, 2);
  CObject *first = nullptr, *second = nullptr;
  ASSERT_FALSE(root->createChild(first, "t", "a", true));
  // The duplicate template is reached through the same #n suffix naming that children use.
  ASSERT_FALSE(root->createChild(second, "t#1", "b", true));
  EXPECT_EQ(attr(first, "n"), "first");
  EXPECT_EQ(attr(second, "n"), "second");
}

TEST_F(ObjectMarkup, FileDocumentTemplatesOutliveTheLoad) {
  const std::string path = file(MarkupWriter().write(sample()));
  ASSERT_FALSE(root->loadXMLData(path.c_str(), false));
  // Removing the file before instantiating shows the template body was copied out during the load,
  // which the false inPlace confirms.
  std::remove(path.c_str());
  CObject* tpl = child(root, "tpl");
  ASSERT_TRUE(tpl && tpl->getTemplateData());
  EXPECT_FALSE(tpl->getTemplateData()->inPlace);
  EXPECT_EQ(attr(child(root, "whatsnew.p.content"), "value"), "Added VST3 support.");
  CObject* made = nullptr;
  ASSERT_FALSE(root->createChild(made, "tpl", "made", true));
  EXPECT_EQ(attr(made, "b"), "t");
  EXPECT_EQ(attr(child(made, "inner"), "x"), "1");
}

TEST_F(ObjectMarkup, RootTagWordIsNotInterpreted) {
  Bytes bytes = MarkupWriter().write(sample());
  // Bytes 4 to 6 hold the string block's size, read little-endian; the tree begins 8 header bytes
  // after that block. For example, a block of 0x50 bytes puts the tree at offset 0x58.
  const std::size_t tree = 8 + (bytes[4] | (bytes[5] << 8) | (bytes[6] << 16));
  // The tree's first word is the tag word; it is overwritten with an arbitrary value that the
  // loader must ignore.
  bytes[tree] = 0x07;
  ASSERT_FALSE(root->loadXMLData(embed(bytes).c_str(), false));
  EXPECT_TRUE(child(root, "whatsnew"));
}

TEST_F(ObjectMarkup, AFailingChildIsReleasedAndEarlierSiblingsStay) {
  const MarkupNode doc = object("", "", {},
                                {object("core:object", "before"), object("test:recorder", "bad", {{"fail", "1"}}),
                                 object("core:object", "after")});
  CErrorCode err = root->loadXMLData(embed(MarkupWriter().write(doc)).c_str(), false);
  ASSERT_TRUE(err);
  // The recorder's setter fails for the attribute "fail", and its error text is passed out through
  // the load.
  EXPECT_NE(lines(err).find("Setter failed."), std::string::npos);
  EXPECT_TRUE(child(root, "before"));
  // The failing child is released, and building stops there, so its later sibling is never made.
  EXPECT_FALSE(child(root, "bad"));
  EXPECT_FALSE(child(root, "after"));
}

TEST_F(ObjectMarkup, UnknownDocumentFailsWithTheReadersError) {
  CErrorCode err = root->loadXMLData("no-such-document.xml", false);
  ASSERT_TRUE(err);
  // The reader's own message reaches the caller unchanged.
  EXPECT_NE(lines(err).find("Unable to open file 'no-such-document.xml' for reading"), std::string::npos) << lines(err);
}

TEST_F(ObjectMarkup, BytesAfterTheRootNodeAreAnError) {
  Bytes bytes = MarkupWriter().write(sample());
  // One trailing zero byte is enough: the whole document must be used up exactly by the root node.
  bytes.push_back(0);
  CErrorCode err = root->loadXMLData(embed(bytes).c_str(), false);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Malformed mark-up: bytes after the root node."), std::string::npos);
}

// List of part names to defer, ended by nullptr.
const char* const DeferWhatsNew[] = {"whatsnew", nullptr};

TEST_F(ObjectMarkup, DeferredPartsAreBuiltAtTheirFirstUseAsTheyWouldBeAtOnce) {
  const std::string name = embed(MarkupWriter().write(sample()));
  ASSERT_FALSE(root->loadXMLData(name.c_str(), true));
  // The tree from a load without deferral is the reference the deferred load must match.
  const std::string whole = dumpTree(*root);

  CObject* later = new CObject;
  later->initRoot(nullptr);
  ASSERT_FALSE(later->loadXMLData(name.c_str(), true, DeferWhatsNew));
  CObject* whatsnew = later->getNamedChild("whatsnew");
  ASSERT_TRUE(whatsnew);
  // The naming generation changes whenever objects are named, so an unchanged value shows nothing
  // new was built.
  const std::uint64_t before = CObject::getNamingGeneration();
  EXPECT_EQ(attr(whatsnew, "version"), "2.7");
  EXPECT_EQ(whatsnew->getInitStage(), 4);
  // Reading an attribute or the init stage of a deferred part does not build its children.
  EXPECT_EQ(CObject::getNamingGeneration(), before) << "its children are not built yet";
  // Resolving a path through the part builds its children, which then moves the generation.
  EXPECT_EQ(attr(child(later, "whatsnew.p.content"), "value"), "Added VST3 support.");
  EXPECT_NE(CObject::getNamingGeneration(), before);
  EXPECT_EQ(dumpTree(*later), whole);
  later->release();
}

TEST_F(ObjectMarkup, OnlyEmbeddedPlainObjectsAreDeferred) {
  // A part read from a file, or of another tag than "core:object", is built at once.
  const MarkupNode doc = object("", "", {}, {object("test:recorder", "whatsnew", {}, {object("core:object", "p")})});
  const std::uint64_t before = CObject::getNamingGeneration();
  ASSERT_FALSE(root->loadXMLData(embed(MarkupWriter().write(doc)).c_str(), false, DeferWhatsNew));
  // The file load also names a part "whatsnew", which already exists from the first load, so it
  // becomes "whatsnew#1", and its second "p" is "p#1".
  ASSERT_FALSE(root->loadXMLData(file(MarkupWriter().write(sample())).c_str(), false, DeferWhatsNew));
  const std::uint64_t loaded = CObject::getNamingGeneration();
  EXPECT_GT(loaded, before);
  EXPECT_TRUE(root->findObject(".whatsnew.p"));
  EXPECT_TRUE(root->findObject(".whatsnew#1.p#1"));
  // An unchanged generation after both lookups proves neither part had been left deferred.
  EXPECT_EQ(CObject::getNamingGeneration(), loaded) << "everything was built by the loads";
}

// Four threads race to build one deferred part, half by counting its children and half by looking
// up the last child. Each must see the part complete, and it must hold exactly 200 children, not
// extra copies. The test repeats twenty times to give the race more chances.
TEST_F(ObjectMarkup, ThreadsMeetingAtADeferredPartBuildItOnce) {
  std::vector<MarkupNode> notes;
  for (int i = 0; i < 200; ++i) notes.push_back(object("core:object", "p", {{"n", std::to_string(i)}}));
  const std::string name =
      embed(MarkupWriter().write(object("", "", {}, {object("core:object", "whatsnew", {}, notes)})));
  for (int round = 0; round < 20; ++round) {
    CObject* r = new CObject;
    r->initRoot(nullptr);
    ASSERT_FALSE(r->loadXMLData(name.c_str(), true, DeferWhatsNew));
    CObject* part = r->getNamedChild("whatsnew");
    ASSERT_TRUE(part);
    std::atomic<int> complete{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        // Odd threads look up the last child by name; even threads count every child.
        const bool found = t % 2 ? part->getNamedChild("p#199") != nullptr : part->getChilds().getItemCount() == 200;
        if (found) ++complete;
      });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(complete.load(), 4);
    EXPECT_EQ(part->getChilds().getItemCount(), 200);
    r->release();
  }
}

TEST_F(ObjectMarkup, ADamagedDeferredPartFailsAsItWouldAtOnce) {
  const Bytes good =
      MarkupWriter().write(object("", "", {}, {object("core:object", "whatsnew", {{"a", "b"}}, {object("core:object", "p")})}));
  // Only byte 4 is read because this small document's string block is under 256 bytes.
  const std::size_t tree = 8 + good[4];
  // Every byte of the part changed every way: the load fails with the same lines or builds the
  // same tree, deferred or not.
  for (std::size_t at = tree + 9; at < good.size(); ++at) {
    for (unsigned char flip : {0x01, 0x10, 0x80, 0xFF}) {
      Bytes bytes = good;
      bytes[at] ^= flip;
      const std::string name = embed(bytes);
      std::string outcome[2];
      // Index 0 loads everything at once and index 1 defers "whatsnew"; both outcomes are reduced
      // to text so they can be compared directly.
      for (int deferred = 0; deferred < 2; ++deferred) {
        CObject* r = new CObject;
        r->initRoot(nullptr);
        CErrorCode err = r->loadXMLData(name.c_str(), true, deferred ? DeferWhatsNew : nullptr);
        outcome[deferred] = err ? lines(err) : dumpTree(*r);
        r->release();
      }
      EXPECT_EQ(outcome[1], outcome[0]) << "byte " << at << " ^ " << int(flip);
    }
  }
}

TEST_F(ObjectMarkup, MalformedDocumentsFailWithTheirReason) {
  const Bytes good = MarkupWriter().write(object("", "", {}, {object("core:object", "o", {{"a", "b"}})}));
  // The tree: tag word, root (mark, 0 attributes, 1 child), the child's tag and name, its node
  // (mark at +13, attribute count at +14, the pair at +16, child count at +20).
  const std::size_t tree = 8 + good[4];
  // Each case overwrites bytes at one offset and names the text the error must contain.
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<unsigned char> bytes;
    const char* reason;
  };
  // Offset 0 holds the string count and offset 4 the string block size; offset 8 starts the offset
  // table. An offset of 0 points into that table rather than at string data, so it counts as out
  // of range too. 0x40 is larger than this document's few strings.
  const Case cases[] = {
      {"negative string count", 0, {0xFF, 0xFF, 0xFF, 0xFF}, "sizes out of range"},
      {"pool larger than the document", 4, {0xFF, 0xFF, 0, 0}, "sizes out of range"},
      {"offset outside the block", 8, {0xFF, 0, 0, 0}, "string offset out of range"},
      {"offset into the offset table", 8, {0, 0, 0, 0}, "string offset out of range"},
      {"attribute name index", tree + 16, {0x40, 0}, "string index out of range"},
      {"child tag index", tree + 9, {0x40, 0}, "string index out of range"},
      {"attribute count", tree + 14, {0xFF, 0xFF}, "cut off in the attributes"},
      {"child count", tree + 7, {0x05, 0}, "cut off in a child"},
  };
  for (const auto& c : cases) {
    Bytes bytes = good;
    // The replacement overwrites the bytes in place, keeping the document's length.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(c.at));
    CObject* r = new CObject;
    r->initRoot(nullptr);
    CErrorCode err = r->loadXMLData(embed(bytes).c_str(), false);
    EXPECT_TRUE(err) << c.what;
    EXPECT_NE(lines(err).find(c.reason), std::string::npos) << c.what << ": " << lines(err);
    r->release();
  }
}

TEST_F(ObjectMarkup, ATemplateTagOutOfRangeFails) {
  Bytes bytes = MarkupWriter().write(object("", "", {}, {templ("t", "core:object")}));
  // The tree: tag word, root (mark, 0 attributes, 1 child), the record's tag and name, then
  // the template mark at +13 and its tag index at +14.
  const std::size_t tree = 8 + bytes[4];
  // 0x40 is past the end of the one-template document's string table.
  bytes[tree + 14] = 0x40;
  CErrorCode err = root->loadXMLData(embed(bytes).c_str(), false);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Malformed mark-up: string index out of range."), std::string::npos) << lines(err);
  // The template record that failed is not left behind as a child.
  EXPECT_FALSE(child(root, "t"));
}

TEST_F(ObjectMarkup, TheLastStringMayNotRunOffTheBlock) {
  Bytes bytes = MarkupWriter().write(object("", "", {}, {object("core:object", "zz")}));
  // "zz" is the last string of the block: drop its ending zero from the block.
  const std::uint32_t size = bytes[4] | (bytes[5] << 8);
  bytes[4] = std::uint8_t(size - 1);
  // Removing the block's last byte, its final terminator, keeps the tree right after the shortened
  // block, so only the missing terminator is wrong.
  bytes.erase(bytes.begin() + 8 + size - 1);
  CErrorCode err = root->loadXMLData(embed(bytes).c_str(), false);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("string not terminated"), std::string::npos) << lines(err);
}

// A document cut at any length, or with any byte changed, either fails with an error or loads a
// valid tree, through memory and through a file; its templates then instantiate or fail alike.
class DamagedMarkup : public ObjectMarkup {
 protected:
  // Loads with init, then tries to instantiate every template the load left, counting loads,
  // failures and successful instances. Whatever the outcome, the root is released, so damaged
  // input is also exercised through release.
  void loadAndUse(const std::string& name) {
    CObject* r = new CObject;
    r->initRoot(nullptr);
    CErrorCode err = r->loadXMLData(name.c_str(), true);
    if (!err) {
      for (auto it = r->getTemplates().begin(); it != r->getTemplates().end(); ++it) {
        CObject* made = nullptr;
        // A failed instance is not an error for this helper; only successes are counted.
        CErrorCode made_err = r->createChild(made, it.key(), "made", true);
        if (!made_err) ++instantiated;
      }
      ++loaded;
    } else {
      ++failed;
    }
    r->release();
  }
  int loaded = 0, failed = 0, instantiated = 0;
};

TEST_F(DamagedMarkup, EveryCutFails) {
  const Bytes good = MarkupWriter().write(sample());
  // Lengths run from 0 up to one byte short of the whole document, so each prefix is cut off
  // somewhere.
  for (std::size_t length = 0; length < good.size(); ++length) {
    const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(length));
    loadAndUse(embed(cut));
    loadAndUse(file(cut));
  }
  EXPECT_EQ(loaded, 0);
  // Every prefix fails through both the resource and the file path, hence two failures per length.
  EXPECT_EQ(failed, int(2 * good.size()));
}

TEST_F(DamagedMarkup, FlippedBytesNeverReadOutOfBounds) {
  const Bytes good = MarkupWriter().write(sample());
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (unsigned char flip : {0x01, 0x10, 0x80, 0xFF}) {
      Bytes bytes = good;
      bytes[at] ^= flip;
      loadAndUse(embed(bytes));
      // The file path is exercised only for the 0xFF flip to limit disk writes.
      if (flip == 0xFF) loadAndUse(file(bytes));
    }
  }
  // Some flips must break the document, some must leave it loadable, and some loaded templates
  // must still instantiate, so the loop covers all three paths.
  EXPECT_GT(failed, 0);
  EXPECT_GT(loaded, 0);
  EXPECT_GT(instantiated, 0);
}

TEST_F(ObjectMarkup, AttributesThatDoubleEachOtherFailAtTheSubstitutionCap) {
  // 29 attributes in 366 bytes of mark-up, each twice the one before: the last would hold
  // 2^32 characters. The one that passes 1 MiB fails the load and names itself.
  std::vector<std::pair<std::string, std::string>> attributes = {{"a", "xxxxxxxxxxxxxxxx"}};
  // Names run a to z for 0 to 25, then aa, ab, ac for 26 to 28.
  auto nameOf = [](int i) { return i < 26 ? std::string(1, char('a' + i)) : "a" + std::string(1, char('a' + i - 26)); };
  for (int i = 1; i < 29; ++i) {
    const std::string previous = "{" + nameOf(i - 1) + "}";
    attributes.emplace_back(nameOf(i), previous + previous);
  }
  const std::string name = embed(MarkupWriter().write(object("", "", {}, {object("core:object", "bomb", attributes)})));
  CString text;
  // Attribute i holds 16 × 2^i characters. "q" (i = 16) holds exactly 1048576, which the cap still
  // allows; "r" (i = 17) holds 2097152, the first above it, so the error names "r".
  ASSERT_TRUE(isError(root->loadXMLData(CString(name.c_str()), true), text, false));
  EXPECT_NE(str(text).find("References in the value of 'r' make it longer than 1048576 characters."), std::string::npos)
      << str(text);
}

TEST_F(ObjectMarkup, NestingIsReadUpToTheFormatsLimit) {
  // The document's root node is level 1; the mark-up compiler refuses what this refuses.
  for (const int depth : {MaxMarkupDepth, MaxMarkupDepth + 1}) {
    SCOPED_TRACE(depth);
    MarkupNode node = object("core:object", "n");
    // The loop adds depth − 2 wrappers to the innermost node, giving depth − 1 nested nodes; with
    // the document's root node that makes `depth` levels.
    for (int level = depth - 1; level > 1; --level) node = object("core:object", "n", {}, {node});
    const std::string document = embed(MarkupWriter().write(object("", "", {}, {node})));
    // Each depth loads into its own fresh target, so the two loads do not share names.
    CObject* target = make(root, "core:object", depth > MaxMarkupDepth ? "deeper" : "deepest");
    CString text;
    const bool failed = isError(target->loadXMLData(CString(document.c_str()), true), text, false);
    EXPECT_EQ(failed, depth > MaxMarkupDepth) << str(text);
    if (failed) {
      EXPECT_NE(str(text).find("nodes nested too deeply"), std::string::npos) << str(text);
    }
  }
}

}  // namespace
}  // namespace qen::test
