#include <gtest/gtest.h>

#include "Core/CObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScriptFolder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The input file of the running test, in a folder of the process's own (ctest runs the tests of
// this file in parallel processes) that goes with the process.
std::string inputPath() {
  static const qen::test::ScriptFolder scratch("kadrin-markup");
  return scratch.path(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".xml";
}

// Runs the compiler on the given XML; returns its exit status and the bytes it wrote, and
// what it wrote to standard error when errors is given.
int compile(const std::string& xml, Bytes& out, std::string* errors = nullptr) {
  const std::string in = inputPath(), bin = in + ".bin", err = in + ".err";
  std::ofstream(in, std::ios::binary) << xml;
  std::remove(bin.c_str());
  const std::string command = std::string(KADRIN_MARKUP_TOOL) + " '" + in + "' '" + bin + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  std::ifstream result(bin, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>());
  if (errors) {
    std::ifstream messages(err);
    errors->assign(std::istreambuf_iterator<char>(messages), std::istreambuf_iterator<char>());
  }
  return status;
}

// Compiles the XML and returns the path of the binary document the compiler wrote; empty when
// it failed.
std::string compileToFile(const std::string& xml) {
  Bytes bytes;
  return compile(xml, bytes) == 0 ? inputPath() + ".bin" : std::string();
}

std::uint32_t read32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

std::string stringAt(const Bytes& b, std::uint32_t index) {
  const std::uint32_t offset = read32(b, 8 + 4 * index);
  return reinterpret_cast<const char*>(&b[8 + offset]);
}

TEST(MarkupCompiler, WritesTheSharedDataLayout) {
  Bytes bytes;
  ASSERT_EQ(compile(R"(<shared>
  <core:object name="whatsnew" version="2.7" date="07-feb-2015">
    <core:object name="p">Added VST3 support.</core:object>
  </core:object>
</shared>)", bytes), 0);
  ASSERT_GE(bytes.size(), 8u);
  const std::uint32_t n = read32(bytes, 0), pool = read32(bytes, 4);
  const char* expected[] = {"", "core:object", "whatsnew", "version", "2.7", "date", "07-feb-2015",
                            "p", "content", "value", "Added VST3 support."};
  ASSERT_EQ(n, std::size(expected));
  for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(stringAt(bytes, i), expected[i]) << i;

  // The string bytes lie back to back in ascending byte order.
  std::size_t size = 4 * n;
  std::vector<std::pair<std::uint32_t, std::string>> byOffset;
  for (std::uint32_t i = 0; i < n; ++i) {
    byOffset.emplace_back(read32(bytes, 8 + 4 * i), expected[i]);
    size += byOffset.back().second.size() + 1;
  }
  EXPECT_EQ(pool, size);
  std::sort(byOffset.begin(), byOffset.end());
  for (std::size_t i = 1; i < byOffset.size(); ++i) EXPECT_LT(byOffset[i - 1].second, byOffset[i].second);

  const Bytes tree(bytes.begin() + 8 + pool, bytes.end());
  const Bytes expectedTree = {
      0x00, 0x00, 0x00, 0x00,                          // tag word of the root
      0x00, 0x00, 0x00, 0x01, 0x00,                    // root: ordinary, 0 attributes, 1 child
      0x01, 0x00, 0x02, 0x00,                          // core:object "whatsnew"
      0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00,  // 2 attributes
      0x01, 0x00,                                      // 1 child
      0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,  // core:object "p", 1 child
      0x08, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x09, 0x00, 0x0a, 0x00, 0x00, 0x00,  // content
  };
  EXPECT_EQ(tree, expectedTree);
}

// The start of the shared definitions as the format's description shows it: a root with 14
// children, the first a release with four notes.
const char* const WorkedExample = R"(<shared>
  <core:object name="whatsnew" version="2.7" date="07-feb-2015">
    <core:object name="p">Added VST3 support.</core:object>
    <core:object name="p">Second note.</core:object>
    <core:object name="p">Third note.</core:object>
    <core:object name="p">Fourth note.</core:object>
  </core:object>
  <core:object name="c1"/><core:object name="c2"/><core:object name="c3"/><core:object name="c4"/>
  <core:object name="c5"/><core:object name="c6"/><core:object name="c7"/><core:object name="c8"/>
  <core:object name="c9"/><core:object name="c10"/><core:object name="c11"/><core:object name="c12"/>
  <template name="plugin" tag="core:object" a="1"><core:object name="audio-env"/></template>
</shared>)";

TEST(MarkupCompiler, WritesTheWorkedExampleByteForByte) {
  Bytes bytes;
  ASSERT_EQ(compile(WorkedExample, bytes), 0);
  const char* expected[] = {"", "core:object", "whatsnew", "version", "2.7", "date", "07-feb-2015",
                            "p", "content", "value", "Added VST3 support."};
  for (std::uint32_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(stringAt(bytes, i), expected[i]) << i;
  const std::uint32_t pool = read32(bytes, 4);
  const Bytes start(bytes.begin() + 8 + pool, bytes.begin() + 8 + pool + 48);
  const Bytes expectedStart = {
      0x00, 0x00, 0x00, 0x00,                                            // tag word of the root
      0x00, 0x00, 0x00, 0x0e, 0x00,                                      // root: 0 attributes, 14 children
      0x01, 0x00, 0x02, 0x00,                                            // core:object "whatsnew"
      0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00,  // version, date
      0x04, 0x00,                                                        // 4 children
      0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,              // core:object "p", 1 child
      0x08, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x09, 0x00, 0x0a, 0x00, 0x00, 0x00,  // content
  };
  EXPECT_EQ(start, expectedStart);
}

std::string text(const qen::CString& s) { return reinterpret_cast<const char*>(s.convertToASCII().narrowData()); }

TEST(MarkupCompiler, TheLoaderReadsTheWorkedExampleBack) {
  const std::string path = compileToFile(WorkedExample);
  ASSERT_FALSE(path.empty());

  qen::CObject::registerHandlers(qen::CObject::DefHandlers);
  auto* shared = new qen::CObject;
  shared->initRoot(nullptr);
  qen::CObject::SharedObject.reset(shared);
  qen::CErrorCode err = shared->loadXMLData(path.c_str(), true);
  ASSERT_FALSE(err) << text(err->getLines());
  std::remove(path.c_str());

  const auto& children = shared->getChilds();
  ASSERT_EQ(children.getItemCount(), 14);
  qen::CObject* whatsnew = shared->findObject("whatsnew");
  ASSERT_TRUE(whatsnew);
  EXPECT_EQ(text(whatsnew->getStringAttribute("version")), "2.7");
  EXPECT_EQ(text(whatsnew->getStringAttribute("date")), "07-feb-2015");
  const char* notes[] = {"whatsnew.p.content", "whatsnew.p#1.content", "whatsnew.p#2.content", "whatsnew.p#3.content"};
  const char* texts[] = {"Added VST3 support.", "Second note.", "Third note.", "Fourth note."};
  for (int i = 0; i < 4; ++i) {
    qen::CObject* note = shared->findObject(notes[i]);
    ASSERT_TRUE(note) << notes[i];
    EXPECT_EQ(text(note->getTag()), "content");
    EXPECT_EQ(text(note->getStringAttribute("value")), texts[i]);
  }
  EXPECT_TRUE(shared->findObject("c12"));
  EXPECT_TRUE(shared->isTemplateAvailable("plugin"));

  // A plug-in instance makes its objects from the shared template under a root of its own.
  auto* instance = new qen::CObject;
  instance->initRoot(nullptr);
  qen::CObject* plugin = nullptr;
  ASSERT_FALSE(instance->createChild(plugin, "plugin", "plugin", true));
  EXPECT_EQ(text(plugin->getStringAttribute("a")), "1");
  EXPECT_TRUE(instance->findObject("plugin.audio-env"));
  instance->release();
  qen::CObject::SharedObject.reset();
}

TEST(MarkupCompiler, WritesTemplateNodesWithTheirBody) {
  Bytes bytes;
  ASSERT_EQ(compile(R"(<shared><template name="plugin" tag="core:object" a="1"><core:object name="x"/></template></shared>)", bytes), 0);
  const std::uint32_t pool = read32(bytes, 4);
  // strings: "" template plugin core:object a 1 x
  EXPECT_EQ(stringAt(bytes, 1), "template");
  EXPECT_EQ(stringAt(bytes, 2), "plugin");
  EXPECT_EQ(stringAt(bytes, 3), "core:object");
  const Bytes tree(bytes.begin() + 8 + pool, bytes.end());
  const Bytes expectedTree = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,  // root
      0x01, 0x00, 0x02, 0x00,                                // record: template "plugin"
      0x01, 0x03, 0x00, 0x16, 0x00, 0x00, 0x00,              // mark, tag, body length 22
      0x03, 0x00, 0x00, 0x00,                                // body tag word
      0x00, 0x01, 0x00, 0x04, 0x00, 0x05, 0x00,              // a = 1
      0x01, 0x00, 0x03, 0x00, 0x06, 0x00,                    // child core:object "x"
      0x00, 0x00, 0x00, 0x00, 0x00,                          // empty node
  };
  EXPECT_EQ(tree, expectedTree);
}

TEST(MarkupCompiler, RejectsBrokenDocuments) {
  Bytes bytes;
  EXPECT_NE(compile("<shared><core:object name='a'></shared>", bytes), 0);
  EXPECT_NE(compile("<shared><template name='t'/></shared>", bytes), 0) << "template without tag";
  EXPECT_NE(compile("", bytes), 0);
}

// A document of the given depth, the document element being level 1, one element per line;
// the innermost element holds text when withText is set (its "content" child is one level more).
std::string nested(int depth, bool withText = false) {
  std::string xml;
  for (int level = 1; level <= depth; ++level) xml += "<core:object name='n'>\n";
  if (withText) xml += "text";
  for (int level = 1; level <= depth; ++level) xml += "</core:object>";
  return xml;
}

TEST(MarkupCompiler, RefusesNestingBeyondTheLoadersLimit) {
  struct Case {
    const char* what;
    std::string xml;
    bool accepted;
    int badLine;
  } const cases[] = {
      {"200 levels", nested(200), true, 0},
      {"256 levels", nested(256), true, 0},
      {"255 levels and text", nested(255, true), true, 0},
      {"256 levels and text", nested(256, true), false, 257},
      {"257 levels", nested(257), false, 257},
      {"300 levels", nested(300), false, 257},
      {"40000 levels", nested(40000), false, 257},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes;
    std::string errors;
    const int status = compile(c.xml, bytes, &errors);
    if (c.accepted) {
      EXPECT_EQ(status, 0) << errors;
      EXPECT_FALSE(bytes.empty());
    } else {
      EXPECT_NE(status, 0);
      EXPECT_EQ(errors, inputPath() + ": line " + std::to_string(c.badLine) + ": nested deeper than 256 levels\n");
      EXPECT_TRUE(bytes.empty()) << "nothing is written";
    }
  }
}

TEST(MarkupCompiler, TheLoaderReadsTheDeepestDocumentItAccepts) {
  const std::string path = compileToFile(nested(255, true));
  ASSERT_FALSE(path.empty());
  qen::CObject::registerHandlers(qen::CObject::DefHandlers);
  auto* root = new qen::CObject;
  root->initRoot(nullptr);
  qen::CErrorCode err = root->loadXMLData(path.c_str(), true);
  std::remove(path.c_str());
  EXPECT_FALSE(err) << text(err->getLines());
  std::string name = "n";
  for (int level = 3; level <= 255; ++level) name += ".n";
  EXPECT_TRUE(root->findObject((name + ".content").c_str()));
  root->release();
}

}  // namespace
