/*
 * Tests resetting, exporting and importing an audio parameter's values. The helpers build a stored
 * form (the name as a stream string, then a storage's stored bytes), fill float storages group by
 * group, copy bytes into a CByteBuffer and pass them to importStorage, and read current values and
 * default elements back through a CAudioParamSync. Cases compare resetElement, which takes the
 * group defaults, with resetToDefaults, which takes the default elements, and then cover whole and
 * partial imports, the new-layout group, undo slices, listener notifications, clamping,
 * single-element definitions, locked parameters and unreadable forms, which must leave everything
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CConsoleCapture.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

using CAudioParamResetTest = ParamRuntimeFixture;

/// The exported form of storage under name: the name as a stream string, then the stored form.
Bytes form(const char* name, const CAudioParamStorage& storage, int row = -1) {
  // With row -1 every group is stored; a row of zero or more stores only that group, which an
  // import then reads as a single group.
  return ByteBuilder().str(name).raw(stored(storage, row)).bytes;
}

/// A float storage (positions 0..100 in the fixture's descriptions) holding the given groups.
void fill(CAudioParamStorage& storage, const std::vector<Values>& groups, int esize = 1) {
  // The layout is set first because setElements drops changes whose layout differs from the
  // storage's.
  storage.setInfo(layoutOf(esize));
  for (int g = 0; g < int(groups.size()); ++g) {
    // Each change starts at element 0 and truncates, so group g ends up holding exactly groups[g].
    Change change(g, 0, groups[std::size_t(g)], true, layoutOf(esize));
    storage.setElements(change);
  }
}

/// A byte buffer holding bytes.
void toBuffer(const Bytes& bytes, CByteBuffer& out) {
  // An ASSERT in a void helper returns only from this helper; the calling test goes on with an
  // empty buffer.
  ASSERT_TRUE(out.allocinit(int(bytes.size())));
  // The copy is skipped for empty input, since data() of an empty vector may be null.
  if (!bytes.empty()) std::memcpy(out.getData(), bytes.data(), bytes.size());
}

/// Imports bytes into param with the given arguments.
CErrorCode importBytes(CAudioParam* param, const Bytes& bytes, bool toDefaults, int group, int element,
                       bool truncate = false, const CAudioParamDist& dist = {}) {
  CByteBuffer in;
  toBuffer(bytes, in);
  return param->importStorage(in, nullptr, toDefaults, dist, group, element, truncate);
}

/// Every group of param's current values.
std::vector<Values> groupsOf(CAudioParam* param) {
  CAudioParamSync sync(param, nullptr);
  std::vector<Values> groups;
  for (int g = 0; g < sync.getStorage().getGroupCount(); ++g) groups.push_back(valuesOf(sync.getStorage(), g));
  return groups;
}

/// The default elements of param's current values.
Values defaultsOf(CAudioParam* param) {
  CAudioParamSync sync(param, nullptr);
  const CAudioParamStorage& values = sync.getStorage();
  const double* defaults = values.getDefElements();
  // The count is in elements, so it is multiplied by esize to get the number of doubles.
  return Values(defaults, defaults + values.getDefElementCount() * values.getInfo().esize);
}

/// The log lines captured so far.
std::vector<std::string> logOf(const CConsoleCapture& log) {
  std::vector<std::string> lines;
  for (int i = 0; i < log.getLineCount(); ++i) lines.push_back(narrow(log.getLine(i)));
  return lines;
}

TEST_F(CAudioParamResetTest, ResetElementOfAllGroupsEmptiesGroupsWithoutDefaults) {
  // "1,2" gives group 0 the defaults 1 and 2, which are also the default elements; groups 1 and 2
  // have no group defaults.
  CAudioParam* p = defineFloat("p", "1,2");
  Change g0(0, 0, {7}, true), g1(1, 0, {8, 8}, true), g2(2, 0, {9}, true);
  for (const Change* c : {&g0, &g1, &g2}) apply(p, *c);
  // With group -1 each group returns whole to its group defaults even though element 0 is given:
  // group 0 goes from {7} back to {1, 2}, and groups 1 and 2, which have no defaults, are emptied.
  p->resetElement(-1, 0, nullptr, CAudioParamDist(), false);
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{1, 2}, {}, {}}));
  // Readers of an emptied group see the default elements.
  CAudioParamSync sync(p, nullptr);
  // Group 2 is empty, so element 1 is read from default element 1, giving 2.
  EXPECT_EQ(sync.getStorage().getElementValue(2, 1, -1), 2);
}

TEST_F(CAudioParamResetTest, ResetElementTakesTheGroupDefaults) {
  struct Case {
    const char* what;
    int group, element;
    bool fromFirst;
    std::vector<Values> expected;
  };
  // Defaults: group 0 holds 5, 6, 7, 8; group 1 holds 9. Before each case: {1, 1, 1}, {2}, {3}.
  const Case cases[] = {
      {"whole group 0", 0, -1, false, {{5, 6, 7, 8}, {2}, {3}}},
      {"whole group 1", 1, -1, false, {{1, 1, 1}, {9}, {3}}},
      {"group 2 has no defaults", 2, -1, false, {{1, 1, 1}, {2}, {}}},
      {"element with its own default", 0, 1, false, {{1, 6, 1}, {2}, {3}}},
      {"element beyond the group defaults", 1, 2, false, {{1, 1, 1}, {2, 6, 7}, {3}}},
      {"element from group 0, element 0", 1, 0, true, {{1, 1, 1}, {5}, {3}}},
      {"group beyond the count", 3, -1, false, {{1, 1, 1}, {2}, {3}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    // Each case needs a fresh parameter, so n gives each one its own name. Worked case "element
    // beyond the group defaults": group 1 holds {2} and has the defaults {9}; resetting element 2
    // fills element 1 with default element 1 (6) and element 2 with default element 2 (7), giving
    // {2, 6, 7}.
    CAudioParam* p = defineFloat(name.c_str(), "5,6,7,8;9");
    Change g0(0, 0, {1, 1, 1}, true), g1(1, 0, {2}, true), g2(2, 0, {3}, true);
    for (const Change* change : {&g0, &g1, &g2}) apply(p, *change);
    // With fromFirst the element is taken from element 0 of group 0's defaults (5) rather than
    // from its own group's; a group past the count changes nothing.
    p->resetElement(c.group, c.element, nullptr, CAudioParamDist(), c.fromFirst);
    EXPECT_EQ(groupsOf(p), c.expected) << c.what;
  }
}

TEST_F(CAudioParamResetTest, ResetToDefaultsTakesTheDefaultElements) {
  struct Case {
    const char* what;
    int group, element;
    bool truncate;
    std::vector<Values> expected;
  };
  // Default elements 5, 6, 7, 8. Before each case: {1, 1}, {2, 2}.
  const Case cases[] = {
      {"all groups", -1, 0, false, {{5, 6, 7, 8}, {}}},
      {"whole group 0", 0, -1, false, {{5, 6, 7, 8}, {2, 2}}},
      {"whole other group", 1, -1, false, {{1, 1}, {}}},
      {"element of a new group", 2, 3, false, {{1, 1}, {2, 2}, {5, 6, 7, 5}}},
      {"element, truncating", 1, 0, true, {{1, 1}, {5}}},
      {"element, not truncating", 1, 0, false, {{1, 1}, {5, 2}}},
      {"new layout", CAudioParamStorage::NewLayoutGroup, -1, false, {{5, 6, 7, 8}}},
      {"new layout of one element", CAudioParamStorage::NewLayoutGroup, 0, false, {{5}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    CAudioParam* p = defineFloat(name.c_str(), "5,6,7,8");
    Change g0(0, 0, {1, 1}, true), g1(1, 0, {2, 2}, true);
    apply(p, g0);
    apply(p, g1);
    // Group -1 puts the default elements into group 0 and empties the rest; a whole other group is
    // emptied. For a single element, truncate decides whether the group is cut after it ({5}) or
    // keeps the rest ({5, 2}). In the case of a new group at element 3, the gap takes 5, 6, 7 and
    // element 3 takes 5.
    p->resetToDefaults(c.group, c.element, c.truncate, nullptr, CAudioParamDist());
    EXPECT_EQ(groupsOf(p), c.expected) << c.what;
  }
}

TEST_F(CAudioParamResetTest, ResetToDefaultsExtendsTheDefaultElementsByOne) {
  struct Case {
    const char* what;
    const char* described;
    Values before;
    Values after;
  };
  const Case cases[] = {
      {"from the description", "5,6,7", {5, 6}, {5, 6, 7}},
      {"from element 0 when the description is as short", "5,6", {1, 2}, {1, 2, 5}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    CAudioParam* p = defineFloat(name.c_str(), c.described);
    // A new-layout change makes its values the default elements, so after it there are two of
    // them: {5, 6} or {1, 2}.
    Change layout(CAudioParamStorage::NewLayoutGroup, 0, c.before, true);
    apply(p, layout);
    // Element 2 equals the current default count, the one extension that is accepted. The new
    // element is the description's element 2 when it has one (7); otherwise it is the
    // description's element 0, so {1, 2} becomes {1, 2, 5}.
    p->resetToDefaults(CAudioParamStorage::NewLayoutGroup, 2, false, nullptr, CAudioParamDist());
    EXPECT_EQ(defaultsOf(p), c.after) << c.what;
    EXPECT_EQ(groupsOf(p), (std::vector<Values>{c.after})) << c.what;
  }
}

TEST_F(CAudioParamResetTest, ResetToDefaultsExtendsTextDefaultsWithTheDescriptionsItem) {
  // Text parameters extend the same way: after the layout {"x", "y"}, the new element 2 is the
  // description's third item, "c".
  CAudioParam* t = define("t", textInfo("t", {"a", "b", "c"}));
  Change layout = Change::texts(CAudioParamStorage::NewLayoutGroup, 0, {"x", "y"}, true);
  apply(t, layout);
  t->resetToDefaults(CAudioParamStorage::NewLayoutGroup, 2, false, nullptr, CAudioParamDist());
  CAudioParamSync sync(t, nullptr);
  EXPECT_EQ(textsOf(sync.getStorage(), 0), (Texts{"x", "y", "c"}));
  EXPECT_EQ(sync.getStorage().getDefElementCount(), 3);
}

TEST_F(CAudioParamResetTest, UnexpectedExtensionIsLoggedAndChangesNothing) {
  CAudioParam* p = defineFloat("p", "5,6,7");
  // Settling first means that pendingCount and the listener measure only the reset.
  settle();
  CRecordingListener listener(collector, p);
  CConsoleCapture log;
  // The description already gives three default elements, so asking to extend at element 2 logs
  // the expected count, 3, and leaves the defaults, listeners and pending work untouched.
  p->resetToDefaults(CAudioParamStorage::NewLayoutGroup, 2, false, nullptr, CAudioParamDist());
  EXPECT_EQ(logOf(log), (std::vector<std::string>{"Unexpected Element 2 (expected 3), param 'p'. // p"}));
  EXPECT_TRUE(listener.seen.empty());
  EXPECT_EQ(defaultsOf(p), (Values{5, 6, 7}));
  EXPECT_EQ(pendingCount(), 0);

  CAudioParamStorage blob;
  fill(blob, {{9}});
  log.clear();
  // An import into the new-layout group at element 2 makes the same check: it logs and changes
  // nothing, yet still returns no error.
  EXPECT_FALSE(importBytes(p, form("p", blob), false, CAudioParamStorage::NewLayoutGroup, 2));
  EXPECT_EQ(logOf(log), (std::vector<std::string>{"Unexpected LoadElement 2 (expected 3). // p"}));
  EXPECT_TRUE(listener.seen.empty());
}

TEST_F(CAudioParamResetTest, ResetOfAParameterWithoutDescriptionDoesNothing) {
  // getParam gives a parameter even for a name with no description; every reset of it does nothing
  // and notifies no one.
  CAudioParam* p = collector->getParam("undefined");
  CRecordingListener listener(collector, p);
  p->resetElement(-1, -1, nullptr, CAudioParamDist(), false);
  p->resetToDefaults(-1, -1, false, nullptr, CAudioParamDist());
  p->resetToDefaults(0, 0, false, nullptr, CAudioParamDist());
  EXPECT_TRUE(listener.seen.empty());
}

TEST_F(CAudioParamResetTest, ExportWritesTheNameAndTheStoredValues) {
  CAudioParam* p = defineFloat("p", "1,2;3");
  CByteBuffer out;
  // The exported bytes are the form helper's output for the described defaults {1, 2} and {3};
  // exporting row 1 stores only group 1.
  p->exportStorage(out, nullptr, -1);
  CAudioParamStorage expected;
  fill(expected, {{1, 2}, {3}});
  // getCapacity is taken as the exported length.
  EXPECT_EQ(Bytes(out.getData(), out.getData() + out.getCapacity()), form("p", expected));
  CByteBuffer row;
  p->exportStorage(row, nullptr, 1);
  EXPECT_EQ(Bytes(row.getData(), row.getData() + row.getCapacity()), form("p", expected, 1));

  CByteBuffer none;
  collector->getParam("undefined")->exportStorage(none, nullptr, -1);
  // A parameter without a description exports nothing, leaving the buffer empty.
  EXPECT_EQ(none.getCapacity(), 0);
}

TEST_F(CAudioParamResetTest, ExportedValuesImportIntoAnotherParameter) {
  CAudioParam* source = defineFloat("source", "1,2;3");
  Change edit(1, 0, {40, 50}, true);
  apply(source, edit);
  CByteBuffer out;
  source->exportStorage(out, nullptr, -1);
  CAudioParam* target = defineFloat("target", "9");
  // Importing the whole form replaces every group with the source's, including its edited group 1,
  // but the target keeps its own default elements.
  EXPECT_FALSE(target->importStorage(out, nullptr, false, CAudioParamDist(), -1, -1, false));
  EXPECT_EQ(groupsOf(target), (std::vector<Values>{{1, 2}, {40, 50}}));
  // The default elements are the target's own.
  EXPECT_EQ(defaultsOf(target), (Values{9}));
}

TEST_F(CAudioParamResetTest, ImportOfOneStoredRowSetsTheTargetGroup) {
  CAudioParamStorage blob;
  // Row 4 holds {11, 12, 13}; importing it into group 1 replaces only that group and sends one
  // truncating notification from p.
  fill(blob, {{0}, {0}, {0}, {0}, {11, 12, 13}});
  CAudioParam* p = defineFloat("p", "1;2");
  CRecordingListener listener(collector, p);
  EXPECT_FALSE(importBytes(p, form("p", blob, 4), false, 1, -1));
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{1}, {11, 12, 13}}));
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.seen[0].source, p);
  EXPECT_TRUE(listener.seen[0].truncating);
}

TEST_F(CAudioParamResetTest, ImportOfOneGroupPlacesTheFirstLoadedElement) {
  struct Case {
    const char* what;
    int group, element;
    bool truncate;
    std::vector<Values> expected;
    Values defaults;
  };
  // Stored {20, 30}; before each case the parameter holds {1, 1, 1} with defaults 5, 6.
  const Case cases[] = {
      {"one element", 0, 1, false, {{1, 20, 1}}, {5, 6}},
      {"one element, truncating", 0, 1, true, {{1, 20}}, {5, 6}},
      {"element of a new group", 1, 2, false, {{1, 1, 1}, {5, 6, 20}}, {5, 6}},
      {"new layout", CAudioParamStorage::NewLayoutGroup, -1, false, {{20, 30}}, {20, 30}},
      {"new layout of one element", CAudioParamStorage::NewLayoutGroup, 0, false, {{20}}, {20}},
      {"default elements extended", CAudioParamStorage::NewLayoutGroup, 2, false, {{5, 6, 20}}, {5, 6, 20}},
  };
  CAudioParamStorage blob;
  fill(blob, {{20, 30}});
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    // "5,6" gives the defaults 5 and 6 while each case starts from {1, 1, 1}. With an element
    // given, only the first stored element (20) is placed; for a new group 1 at element 2, the gap
    // takes 5 and 6. Importing into the new-layout group also makes the imported values the
    // default elements, and at element 2 the defaults grow to {5, 6, 20}.
    CAudioParam* p = defineFloat(name.c_str(), "5,6");
    Change before(0, 0, {1, 1, 1}, true);
    apply(p, before);
    EXPECT_FALSE(importBytes(p, form("p", blob), false, c.group, c.element, c.truncate)) << c.what;
    EXPECT_EQ(groupsOf(p), c.expected) << c.what;
    EXPECT_EQ(defaultsOf(p), c.defaults) << c.what;
  }
}

TEST_F(CAudioParamResetTest, ImportWithoutStoredElementsResetsLikeResetToDefaults) {
  struct Case {
    int group, element;
    bool truncate;
  };
  // Each case is run twice, with a form holding one empty group and a form holding no groups;
  // either way the import must end as resetToDefaults with the same arguments ends.
  const Case cases[] = {{2, 3, false}, {0, -1, false}, {1, 0, true}, {CAudioParamStorage::NewLayoutGroup, 0, false}};
  CAudioParamStorage empty;
  fill(empty, {{}});
  CAudioParamStorage noGroups;
  noGroups.setInfo(layoutOf());
  int n = 0;
  for (const CAudioParamStorage* blob : {&empty, &noGroups}) {
    for (const Case& c : cases) {
      // n grows once per pair, so the imported and reset parameters share a suffix.
      const std::string imported = "i" + std::to_string(n), reset = "r" + std::to_string(n++);
      CAudioParam* i = defineFloat(imported.c_str(), "5,6,7,8");
      CAudioParam* r = defineFloat(reset.c_str(), "5,6,7,8");
      Change before(1, 0, {1, 1}, true);
      apply(i, before);
      apply(r, before);
      // The stored name "x" matches neither parameter, and the import still succeeds.
      EXPECT_FALSE(importBytes(i, form("x", *blob), false, c.group, c.element, c.truncate));
      r->resetToDefaults(c.group, c.element, c.truncate, nullptr, CAudioParamDist());
      EXPECT_EQ(groupsOf(i), groupsOf(r)) << c.group << "/" << c.element;
    }
  }
}

TEST_F(CAudioParamResetTest, ImportOfFewerGroupsAnnouncesAndRecordsTheVanishedGroups) {
  CAudioParam* p = defineFloat("p", "1;2;3");
  CRecordingListener listener(collector, p);
  CAudioParamStorage blob;
  fill(blob, {{40}});
  CAudioParamUndoData undo;
  // Three groups become one: all three groups are notified as truncating with counts 1, 0 and 0,
  // and undo records a slice for each group, holding its old value g + 1 and its new count.
  EXPECT_FALSE(importBytes(p, form("p", blob), false, -1, -1, false, CAudioParamDist(&undo, nullptr, false)));
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{40}}));
  ASSERT_EQ(listener.seen.size(), 3u);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(listener.seen[std::size_t(g)].group, g);
    EXPECT_TRUE(listener.seen[std::size_t(g)].truncating);
    EXPECT_EQ(listener.seen[std::size_t(g)].count, g == 0 ? 1 : 0);
  }
  const auto& slices = undo.parameters[CString("p")].slices;
  ASSERT_EQ(slices.getItemCount(), 3);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(slices[g].group, g);
    EXPECT_EQ(slices[g].oldCount, 1);
    EXPECT_EQ(slices[g].oldValues[0], g + 1);
    EXPECT_EQ(slices[g].newCount, g == 0 ? 1 : 0) << "group " << g;
  }
}

TEST_F(CAudioParamResetTest, ImportOfMoreGroupsRecordsTheNewGroupsAsEmptyBefore) {
  CAudioParam* p = defineFloat("p", "1");
  CAudioParamStorage blob;
  fill(blob, {{40}, {50, 60}});
  CAudioParamUndoData undo;
  // The new group 1 is recorded as holding nothing before and two elements after.
  EXPECT_FALSE(importBytes(p, form("p", blob), false, -1, -1, false, CAudioParamDist(&undo, nullptr, false)));
  const auto& slices = undo.parameters[CString("p")].slices;
  ASSERT_EQ(slices.getItemCount(), 2);
  EXPECT_EQ(slices[1].group, 1);
  EXPECT_EQ(slices[1].oldCount, 0);
  EXPECT_EQ(slices[1].newCount, 2);
  undo.loadOriginalState(collector);
  // Loading the original state puts back {1} and leaves group 1 in place but empty.
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{1}, {}}));
}

TEST_F(CAudioParamResetTest, ImportIntoDefaultsIsSilent) {
  CAudioParam* p = defineFloat("p", "1;2");
  settle();
  CRecordingListener listener(collector, p);
  CAudioParamStorage blob;
  fill(blob, {{30}, {40}, {50}});
  // Importing into the defaults changes only the group defaults, including a third group, and
  // notifies no one and queues nothing; the current values stay {1} and {2} until the resetElement
  // that follows brings in the imported defaults.
  EXPECT_FALSE(importBytes(p, form("p", blob), true, -1, -1));
  EXPECT_TRUE(listener.seen.empty());
  EXPECT_EQ(pendingCount(), 0);
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{1}, {2}}));
  EXPECT_EQ(valuesOf(p->getGroupDefaults(), 2), (Values{50}));
  p->resetElement(-1, -1, nullptr, CAudioParamDist(), false);
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{30}, {40}, {50}}));
}

TEST_F(CAudioParamResetTest, LoadedValuesArriveClamped) {
  CAudioParamStorage blob;
  // The fixture's descriptions cover 0 to 100, so -5 loads as 0 and 500 as 100, whether the import
  // targets every group, one group or the group defaults.
  fill(blob, {{-5, 500}, {50}});
  CAudioParam* all = defineFloat("all", "1");
  EXPECT_FALSE(importBytes(all, form("all", blob), false, -1, -1));
  EXPECT_EQ(groupsOf(all), (std::vector<Values>{{0, 100}, {50}}));
  CAudioParam* one = defineFloat("one", "1");
  EXPECT_FALSE(importBytes(one, form("one", blob), false, 0, -1));
  EXPECT_EQ(groupsOf(one), (std::vector<Values>{{0, 100}}));
  CAudioParam* defaults = defineFloat("defaults", "1");
  EXPECT_FALSE(importBytes(defaults, form("defaults", blob), true, -1, -1));
  EXPECT_EQ(valuesOf(defaults->getGroupDefaults(), 0), (Values{0, 100}));
}

// A single-element definition has room for one element a group: a stored form with more (made
// by hand or by another plug-in) keeps each group's first, on every road an import takes, and
// its check reads it so. A definition without the flag keeps every element.
TEST_F(CAudioParamResetTest, ImportKeepsTheFirstElementOfEachGroupForASingleElementDefinition) {
  CAudioParamStorage blob;
  fill(blob, {{10, 20, 30}, {40, 50}, {}});
  struct Case {
    const char* what;
    bool single;
    bool toDefaults;
    int group;
    std::vector<Values> expected;
  } cases[] = {
      {"every group", true, false, -1, {{10}, {40}, {}}},
      {"one group", true, false, 0, {{10}}},
      {"the group defaults", true, true, -1, {{10}, {40}, {}}},
      {"every group, no flag", false, false, -1, {{10, 20, 30}, {40, 50}, {}}},
      {"one group, no flag", false, false, 0, {{10, 20, 30}}},
  };
  int made = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(++made);
    CAudioParamInfo& info = floatInfo(name.c_str(), "1");
    // The flag is set before define, so the parameter is defined with it.
    info.storageInfo.isSingleElement = c.single;
    CAudioParam* p = define(name.c_str(), info);
    CByteBuffer in;
    toBuffer(form(name.c_str(), blob), in);
    CAudioParamImportRead read;
    // checkImport reads the form into read without changing p; group 0 of what it loaded already
    // holds one element with the flag and all three without it.
    ASSERT_FALSE(p->checkImport(in, nullptr, c.toDefaults, c.group, nullptr, &read)) << c.what;
    EXPECT_EQ(read.loaded.getElementCount(0), c.single ? 1 : 3) << c.what;
    ASSERT_FALSE(importBytes(p, form(name.c_str(), blob), c.toDefaults, c.group, -1)) << c.what;
    if (c.toDefaults) {
      ASSERT_EQ(p->getGroupDefaults().getGroupCount(), int(c.expected.size())) << c.what;
      for (int g = 0; g < int(c.expected.size()); ++g)
        EXPECT_EQ(valuesOf(p->getGroupDefaults(), g), c.expected[std::size_t(g)]) << c.what;
    } else {
      EXPECT_EQ(groupsOf(p), c.expected) << c.what;
    }
    // What the audio side gets is what the values hold.
    settle();
    if (!c.toDefaults) {
      // Only the current values reach the audio side, so defaults-only imports are not checked
      // here.
      EXPECT_EQ(valuesOf(p->getAudioValues(), 0), c.expected[0]) << c.what;
    }
  }
}

TEST_F(CAudioParamResetTest, ImportTakesTheCheckedReadOnlyWhileTheParameterIsDescribedAsChecked) {
  CAudioParamStorage blob;
  fill(blob, {{-5, 500}, {50}});
  CByteBuffer in;
  toBuffer(form("p", blob), in);
  CAudioParam* p = defineFloat("p", "1");
  CAudioParamImportRead read;
  // The checked read holds the clamped values and isRead is set; the import takes it over and
  // clears isRead.
  ASSERT_FALSE(p->checkImport(in, nullptr, false, -1, nullptr, &read));
  ASSERT_TRUE(read.isRead);
  EXPECT_FALSE(p->importStorage(in, nullptr, false, CAudioParamDist(), -1, -1, false, &read));
  EXPECT_FALSE(read.isRead);
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{0, 100}, {50}}));
  // Described anew between the check and the import: the import reads by the new ranges.
  ASSERT_FALSE(p->checkImport(in, nullptr, false, -1, nullptr, &read));
  infos.push_back(std::make_unique<CAudioParamInfo>());
  CAudioParamInfo& narrower = *infos.back();
  describe(narrower, 1, "0", "10", "1");
  narrower.name = CString("narrower");
  narrower.isStorable = true;
  p->assignParamInfo(narrower, nullptr, CAudioParamDist());
  // Between the check and this import the description changed to a range of 0 to 10, so the import
  // reads the form again: 500 and 50 both become 10.
  EXPECT_FALSE(p->importStorage(in, nullptr, false, CAudioParamDist(), -1, -1, false, &read));
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{0, 10}, {10}}));
}

TEST_F(CAudioParamResetTest, LockedParameterImportsNothingAndSucceeds) {
  CAudioParam* p = defineFloat("p", "1");
  // A locked parameter reports success for any input, even two bytes that are not a form, and
  // keeps its values and group defaults.
  p->setLocked(true, nullptr);
  CAudioParamStorage blob;
  fill(blob, {{40}});
  for (bool toDefaults : {false, true}) {
    EXPECT_FALSE(importBytes(p, form("p", blob), toDefaults, -1, -1));
    EXPECT_FALSE(importBytes(p, {1, 2}, toDefaults, 0, 0));
  }
  EXPECT_EQ(groupsOf(p), (std::vector<Values>{{1}}));
  EXPECT_EQ(valuesOf(p->getGroupDefaults(), 0), (Values{1}));
}

TEST_F(CAudioParamResetTest, UnreadableFormFailsAndChangesNothing) {
  CAudioParamStorage good;
  fill(good, {{40}, {50}});
  const Bytes whole = form("p", good);
  const Bytes cut(whole.begin(), whole.end() - 4);
  CAudioParamStorage wide;
  fill(wide, {{40, 41}}, 2);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {{"empty", {}}, {"name cut", {9, 0, 0, 0, 'p'}}, {"values cut", cut},
                        {"other element size", form("p", wide)}};
  for (const Case& c : cases) {
    for (bool toDefaults : {false, true}) {
      for (int group : {-1, 0, CAudioParamStorage::NewLayoutGroup}) {
        CAudioParam* p = collector->getParam("p");
        // p is defined only while it has no description, so every later pass checks the same
        // parameter that the earlier failed imports left untouched.
        if (!p->getInfo()) p = defineFloat("p", "1;2;3");
        CRecordingListener listener(collector, p);
        CAudioParamUndoData undo;
        CErrorCode err = importBytes(p, c.bytes, toDefaults, group, -1, false, CAudioParamDist(&undo, nullptr, false));
        ASSERT_TRUE(err) << c.what;
        // Each failure names the reset source file and changes no values or group defaults,
        // records no undo slice and notifies no listener, for every target group and for
        // defaults-only imports alike.
        EXPECT_NE(linesOf(std::move(err)).find("Sources/Audio/CAudioParamReset( "), std::string::npos) << c.what;
        EXPECT_EQ(groupsOf(p), (std::vector<Values>{{1}, {2}, {3}})) << c.what;
        EXPECT_EQ(valuesOf(p->getGroupDefaults(), 1), (Values{2})) << c.what;
        EXPECT_EQ(p->getGroupDefaults().getGroupCount(), 3) << c.what;
        EXPECT_FALSE(undo.hasSlices()) << c.what;
        EXPECT_TRUE(listener.seen.empty()) << c.what;
      }
    }
  }
}

TEST_F(CAudioParamResetTest, FailureNamesTheParameter) {
  CAudioParam* p = defineFloat("mod.p", "1");
  CErrorCode err = importBytes(p, {}, false, -1, -1);
  // The failure's lines end with the parameter's full name, as the log lines elsewhere do.
  EXPECT_NE(linesOf(std::move(err)).find("// mod.p"), std::string::npos);
}

}  // namespace
}  // namespace qen::test
