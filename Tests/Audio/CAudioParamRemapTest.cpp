/*
 * Tests the "audio:param-remap" object and the collector's table of parameter-name remaps. Each
 * build writes a small mark-up document with one remap object below a root, registers its bytes as
 * a named resource, and loads it through the shared object, so parsing problems come back as the
 * load's error code. pairsOf and failure wrap build for objects that must load and objects that
 * must fail. The later tests skip the mark-up and drive the collector directly, covering use
 * counts, removal, chains and cycles of remapped names.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamRemapDef.h"
#include "Core/CConsoleCapture.h"
#include "Core/CMarkupTestSupport.h"
#include "Core/CResourceReader.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Attrs = std::vector<std::pair<std::string, std::string>>;

/// Remap definitions built from compiled mark-up, and a collector for the remap entries.
class CAudioParamRemapTest : public ParamRuntimeFixture {
 protected:
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    // Runs after the base setup and before any build, so that loading mark-up of this kind can
    // construct a CAudioParamRemapDef.
    addCreator("audio:param-remap", &CAudioParamRemapDef::create, &CObject::registerHandlers);
  }

  /// Builds one "audio:param-remap" object with attrs and, when text is given, that text
  /// content, below the shared tree; the building error goes to err.
  const CAudioParamRemapDef* build(Attrs attrs, const char* text, CErrorCode& err) {
    // registerResource is handed only a pointer and a size, so every document's bytes are kept for
    // the rest of the run; a deque keeps earlier elements in place when it grows, so pointers
    // already handed out stay valid.
    static std::deque<Bytes> documents;
    static int serial = 0;
    // The static serial makes each name unique in the process (remap0, remap1, ...), so findObject
    // never returns an object loaded by an earlier test.
    const std::string name = "remap" + std::to_string(serial++);
    std::vector<MarkupNode> content;
    // Without text no content child is written, and only the orig and new attributes can supply a
    // pair.
    if (text) content.push_back(object("content", "content", {{"value", text}}));
    documents.push_back(MarkupWriter().write(object("", "", {}, {object("audio:param-remap", name, attrs, content)})));
    const CString resource(("test-remap-" + name).c_str());
    CResourceReader::registerResource(resource, documents.back().data(), int(documents.back().size()));
    err = CObject::SharedObject->loadXMLData(resource, true);
    // dynamic_cast gives null when no object of that name was made or it is of another kind;
    // pairsOf checks for this.
    return dynamic_cast<const CAudioParamRemapDef*>(CObject::SharedObject->findObject(CString(name.c_str())));
  }
  /// The pairs of a remap object that must build.
  Pairs pairsOf(Attrs attrs, const char* text) {
    CErrorCode err;
    const CAudioParamRemapDef* remap = build(std::move(attrs), text, err);
    // A build error fails the test, but the pairs are still collected so that both failures show
    // up.
    EXPECT_FALSE(err) << lines(err);
    Pairs pairs;
    // A null object gives an empty list, so the comparison fails instead of dereferencing null.
    if (!remap) return pairs;
    for (int i = 0; i < remap->getRemaps().getItemCount(); ++i)
      pairs.emplace_back(narrow(remap->getRemaps()[i].first), narrow(remap->getRemaps()[i].second));
    return pairs;
  }
  /// The message of a remap object that must fail.
  std::string failure(Attrs attrs, const char* text) {
    CErrorCode err;
    build(std::move(attrs), text, err);
    return messageOf(std::move(err));
  }
};

TEST_F(CAudioParamRemapTest, TextItemsGiveTrimmedPairsInOrder) {
  const Pairs expected{{"a.x", "b"}, {"c", "^d.e"}};
  // Items may be separated by ';' or whitespace, and blanks, tabs and newlines around '=' are
  // trimmed.
  EXPECT_EQ(pairsOf({}, "a.x = b; c\t=\n^d.e"), expected);
  EXPECT_EQ(pairsOf({}, "a.x=b c=^d.e"), expected);
  // Empty items between or after semicolons are skipped rather than rejected.
  EXPECT_EQ(pairsOf({}, ";;a.x=b;; c=^d.e;"), expected);
  EXPECT_EQ(pairsOf({}, "a.x = b; c = ^d.e; "), expected);
}

TEST_F(CAudioParamRemapTest, AttributePairComesBeforeTextPairs) {
  // The attribute pair keeps its blanks (" o " stays " o "), while text items are trimmed, and it
  // comes first.
  EXPECT_EQ(pairsOf({{"orig", " o "}, {"new", "n"}}, "a=b"), (Pairs{{" o ", "n"}, {"a", "b"}}));
  EXPECT_EQ(pairsOf({{"orig", "modKadrin.signal"}, {"new", "signal"}}, nullptr),
            (Pairs{{"modKadrin.signal", "signal"}}));
  // Empty orig and new attributes add no pair, so only the text item appears.
  EXPECT_EQ(pairsOf({{"orig", ""}, {"new", ""}}, "group-solo = ^io-params.channel-group-solo;"),
            (Pairs{{"group-solo", "^io-params.channel-group-solo"}}));
}

TEST_F(CAudioParamRemapTest, MalformedItemsFail) {
  const char* const texts[] = {"a = b c = d", "a", "a=", "=b", "a=b=c", "a=b; =c", "a=b;c= "};
  for (const char* text : texts)
    EXPECT_EQ(failure({}, text), std::string("Invalid remapping string '") + text + "' defined.") << text;
}

TEST_F(CAudioParamRemapTest, ObjectWithoutPairsFails) {
  const std::string message = "No remappings defined.";
  EXPECT_EQ(failure({}, nullptr), message);
  EXPECT_EQ(failure({{"orig", "a"}}, nullptr), message);
  // Separators alone and an attribute pair with an empty side still count as no remappings.
  EXPECT_EQ(failure({{"orig", ""}, {"new", "b"}}, ";;"), message);
  CErrorCode err;
  build({}, nullptr, err);
  const std::string all = linesOf(std::move(err));
  // The error's lines also name the definition's source file, not only the message.
  EXPECT_NE(all.find("Sources/Audio/CAudioParamRemapDef( "), std::string::npos) << all;
}

TEST_F(CAudioParamRemapTest, EntriesCountTheirUses) {
  collector->addParamNameRemap("a", "b");
  // Adding the same pair twice keeps one entry and counts two uses.
  collector->addParamNameRemap("a", "b");
  ASSERT_NE(collector->getParamNameRemaps().findNode(CString("a")), nullptr);
  EXPECT_EQ(collector->getParamNameRemaps().findNode(CString("a"))->value.useCount, 2);
  // One removal drops one use; the entry survives until its count reaches zero.
  collector->removeParamNameRemap("a");
  EXPECT_TRUE(collector->isParamRemapped("a"));
  EXPECT_EQ(collector->getParamRemapped("a"), collector->getParam("b"));
  collector->removeParamNameRemap("a");
  EXPECT_FALSE(collector->isParamRemapped("a"));
  EXPECT_EQ(collector->getParamNameRemaps().count, 0);
  collector->removeParamNameRemap("a");  // not there: nothing happens
  // A name that is not remapped resolves to its own parameter.
  EXPECT_EQ(collector->getParamRemapped("a"), collector->getParam("a"));
}

TEST_F(CAudioParamRemapTest, EnteringANameAgainChangesItsMapping) {
  collector->addParamNameRemap("a", "b");
  // Re-entering a with another target switches it to c and adds a use, so one removal still leaves
  // a mapped to c.
  collector->addParamNameRemap("a", "c");
  EXPECT_EQ(collector->getParamRemapped("a"), collector->getParam("c"));
  collector->removeParamNameRemap("a");
  EXPECT_EQ(collector->getParamRemapped("a"), collector->getParam("c"));
}

TEST_F(CAudioParamRemapTest, ChainsAreFollowedToTheirEnd) {
  collector->addParamNameRemap("a", "b");
  collector->addParamNameRemap("b", "c");
  // Resolution follows a to b and on to c, the first name with no entry of its own.
  EXPECT_EQ(collector->getParamRemapped("a"), collector->getParam("c"));
  EXPECT_TRUE(collector->isParamRemapped("a"));
  EXPECT_TRUE(collector->isParamRemapped("b"));
  // Only names with an entry report as remapped, so the end of a chain does not.
  EXPECT_FALSE(collector->isParamRemapped("c"));
}

TEST_F(CAudioParamRemapTest, SelfMappingsAndCyclesEndWithALogLine) {
  collector->addParamNameRemap("self", "self");
  // A name mapped to itself does not report as remapped.
  EXPECT_FALSE(collector->isParamRemapped("self"));
  collector->addParamNameRemap("a", "b");
  collector->addParamNameRemap("b", "c");
  // c to b closes the cycle b, c, b.
  collector->addParamNameRemap("c", "b");
  struct Case {
    const char* name;
    const char* end;
  };
  // Resolution stops at the first name it meets a second time: self at once; a goes a, b, c and
  // meets b again; c goes c, b and meets c again.
  for (const Case& c : {Case{"self", "self"}, Case{"a", "b"}, Case{"c", "c"}}) {
    // A new capture for each case, so only that case's log line is counted.
    CConsoleCapture log;
    EXPECT_EQ(collector->getParamRemapped(c.name), collector->getParam(c.end)) << c.name;
    ASSERT_EQ(log.getLineCount(), 1) << c.name;
    EXPECT_NE(narrow(log.getLine(0)).find(std::string("'") + c.end + "'"), std::string::npos) << narrow(log.getLine(0));
  }
}

}  // namespace
}  // namespace qen::test
