/*
 * Tests how CAudioParam applies, announces and stores changes, using the helpers of
 * ParamRuntimeFixture. Each test defines float, text or raw parameters, applies Change records
 * directly or through setters, and reads the results back. Results come from a CAudioParamSync
 * scope's storage, a CRecordingListener's update list, the fixture's pending-event count, an undo
 * record or host automation bridges. Listeners are created after any set-up changes, and settle()
 * runs before pending counts are checked, so each check sees only the step under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamUndoData.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

using CAudioParamTest = ParamRuntimeFixture;

TEST_F(CAudioParamTest, LockedParameterIgnoresChanges) {
  CAudioParam* p = defineFloat("p", "1");
  // Flushes the pending changes of the definition, so the later zero pending count covers only
  // what happens while locked.
  settle();
  CRecordingListener listener(collector, p);
  // While locked, neither apply nor setSingleElement changes the value, queues an event or
  // notifies the listener.
  p->setLocked(true, nullptr);
  Change change(0, 0, {5}, true);
  apply(p, change);
  p->setSingleElement(6, nullptr, nullptr);
  EXPECT_EQ(current(p, 0), (Values{1}));
  EXPECT_EQ(pendingCount(), 0);
  EXPECT_TRUE(listener.seen.empty());
  p->setLocked(false, nullptr);
  p->setSingleElement(6, nullptr, nullptr);
  EXPECT_EQ(current(p, 0), (Values{6}));
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.seen[0].source, p);
}

// Group 0 is first set to {1}; then 9 is written at element 3, past the group's end. The gap is
// filled from default elements at the same positions. Defaults "5,6,7,8" give {6,7,9}, while the
// single default "5" is repeated, giving {5,5,9}. The update covers elements 1 to 3, and the group
// ends as {1} followed by those values.
TEST_F(CAudioParamTest, ChangeBeyondTheGroupEndIsWidenedByDefaultElements) {
  struct Case {
    const char* defaults;
    Values seen;
  };
  const Case cases[] = {{"5,6,7,8", {6, 7, 9}}, {"5", {5, 5, 9}}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    CAudioParam* p = defineFloat(name.c_str(), c.defaults);
    Change one(0, 0, {1}, true);
    apply(p, one);
    // Created after the first apply, so only the widening change is recorded.
    CRecordingListener listener(collector, p);
    Change beyond(0, 3, {9}, false);
    apply(p, beyond);
    ASSERT_EQ(listener.seen.size(), 1u) << c.defaults;
    EXPECT_EQ(listener.seen[0].first, 1);
    EXPECT_EQ(listener.seen[0].count, 3);
    EXPECT_EQ(listener.seen[0].values, c.seen) << c.defaults;
    Values expected{1};
    expected.insert(expected.end(), c.seen.begin(), c.seen.end());
    EXPECT_EQ(current(p, 0), expected);
  }
}

// Group 1 becomes {"x"}, and "z" at element 3 makes the gap at elements 1 and 2 copy the default
// items "b" and "c".
TEST_F(CAudioParamTest, WideningATextParameterCopiesTheDefaultItems) {
  CAudioParam* p = define("t", textInfo("t", {"a", "b", "c"}));
  Change one = Change::texts(1, 0, {"x"}, true);
  apply(p, one);
  Change beyond = Change::texts(1, 3, {"z"}, false);
  apply(p, beyond);
  CAudioParamSync sync(p, nullptr);
  EXPECT_EQ(textsOf(sync.getStorage(), 1), (Texts{"x", "b", "c", "z"}));
}

TEST_F(CAudioParamTest, LayoutChangeLeavesOneGroup) {
  // Semicolons in the defaults separate groups, so this parameter starts with three groups.
  CAudioParam* p = defineFloat("p", "1;2;3");
  CAudioParamSync sync(p, nullptr);
  EXPECT_EQ(sync.getStorage().getGroupCount(), 3);
  // A change aimed at NewLayoutGroup replaces the whole layout with one group that holds the given
  // values.
  Change layout(CAudioParamStorage::NewLayoutGroup, 0, {4, 5}, true);
  p->setElements(layout, &sync, CAudioParamDist());
  EXPECT_EQ(sync.getStorage().getGroupCount(), 1);
  EXPECT_EQ(valuesOf(sync.getStorage(), 0), (Values{4, 5}));
}

TEST_F(CAudioParamTest, AssignParamInfoTakesTheDefaultsOnceAndANewLayoutAgain) {
  CAudioParamInfo& info = floatInfo("p", "1,2;3");
  CAudioParam* p = define("p", info);
  Change edit(1, 0, {9}, true);
  apply(p, edit);
  settle();
  CRecordingListener listener(collector, p);
  // Assigning the info already in use keeps the edited group 1 and sends no update.
  p->assignParamInfo(info, nullptr, CAudioParamDist());
  EXPECT_TRUE(listener.seen.empty());
  EXPECT_EQ(current(p, 1), (Values{9}));

  // Element size 2 makes each space-separated pair one element, so there are three groups of one
  // element each.
  CAudioParamInfo& wider = floatInfo("p", "1 2;3 4;5 6", 2);
  p->assignParamInfo(wider, nullptr, CAudioParamDist());
  EXPECT_EQ(p->getInfo(), &wider);
  // The new layout is announced as three updates, the first aimed at NewLayoutGroup; the storage
  // and group defaults both take the new values.
  ASSERT_EQ(listener.seen.size(), 3u);
  EXPECT_EQ(listener.seen[0].group, CAudioParamStorage::NewLayoutGroup);
  CAudioParamSync sync(p, nullptr);
  EXPECT_EQ(sync.getStorage().getInfo().esize, 2);
  EXPECT_EQ(sync.getStorage().getGroupCount(), 3);
  EXPECT_EQ(valuesOf(sync.getStorage(), 1), (Values{3, 4}));
  EXPECT_EQ(p->getGroupDefaults().getGroupCount(), 3);
  EXPECT_EQ(valuesOf(p->getGroupDefaults(), 2), (Values{5, 6}));
  EXPECT_EQ(p->getGroupDefaults().getDefElementCount(), 1);
}

// The "^" name is resolved only for a parameter whose element size is 1; a pair-sized parameter or
// an unknown registry name leaves no registry.
TEST_F(CAudioParamTest, LinksTheEnumerationRegistryOfFloatParametersOfOnePosition) {
  auto* reg = make<CTestRegistry>(root, "test:registry", "enum-reg");
  CAudioParamInfo& single = floatInfo("a", "0");
  single.registryName = "^enum-reg";
  CAudioParamInfo& pair = floatInfo("b", "0 0", 2);
  pair.registryName = "^enum-reg";
  CAudioParamInfo& missing = floatInfo("c", "0");
  missing.registryName = "^no-such-registry";
  EXPECT_EQ(define("a", single)->getEnumRegistry(), reg);
  EXPECT_EQ(define("b", pair)->getEnumRegistry(), nullptr);
  EXPECT_EQ(define("c", missing)->getEnumRegistry(), nullptr);
}

TEST_F(CAudioParamTest, ItemSettersApplyOnlyToTheirKind) {
  CAudioParam* f = defineFloat("f", "1");
  CAudioParam* t = define("t", textInfo("t", {"a"}));
  CAudioParamInfo& rawInfo = textInfo("r", {});
  rawInfo.storageInfo.dtype = CAudioParamStorageInfo::Raw;
  // Raw default of one element: an id of a new empty raw entry in the change's table, with the
  // record's count and values pointer set to match.
  Change rawDefault(CAudioParamStorage::NewLayoutGroup, 0, {}, true, rawInfo.storageInfo);
  rawDefault.values.push_back(rawDefault.table.addEmptyRawData());
  rawDefault.record.count = 1;
  rawDefault.record.values = rawDefault.values.data();
  rawInfo.defaultStorage.setElements(rawDefault);
  CAudioParam* r = define("r", rawInfo);
  // Allocates exactly strlen bytes with no terminator, so the buffer's capacity equals the text
  // length.
  const auto fill = [](CByteBuffer& bytes, const char* text) {
    bytes.allocinit(int(std::strlen(text)));
    std::memcpy(bytes.getData(), text, std::strlen(text));
  };

  // A string setter on a float parameter is ignored, while on the text parameter it appends "y" as
  // element 1.
  f->setStringElement(0, 0, "x", nullptr, nullptr, CAudioParamDist());
  EXPECT_EQ(current(f, 0), (Values{1}));
  t->setStringElement(0, 1, "y", nullptr, nullptr, CAudioParamDist());
  CAudioParamSync ts(t, nullptr);
  EXPECT_EQ(textsOf(ts.getStorage(), 0), (Texts{"a", "y"}));

  CByteBuffer bytes;
  fill(bytes, "abc");
  // The raw move takes the buffer even on a text parameter (capacity becomes 0) but leaves the
  // texts unchanged.
  t->moveRawDataElement(0, 0, bytes, nullptr, nullptr, CAudioParamDist());
  EXPECT_EQ(bytes.getCapacity(), 0);
  EXPECT_EQ(textsOf(ts.getStorage(), 0), (Texts{"a", "y"}));

  CByteBuffer raw;
  fill(raw, "xyz");
  r->moveRawDataElement(2, 0, raw, nullptr, nullptr, CAudioParamDist());
  EXPECT_EQ(raw.getCapacity(), 0);
  CAudioParamSync rs(r, nullptr);
  ASSERT_EQ(rs.getStorage().getElementCount(2), 1);
  // The stored value is a raw-data id, turned back into a table key with toId.
  const CByteBuffer& stored = rs.getStorage().getData().getRawData(CAudioParamData::toId(valuesOf(rs.getStorage(), 2)[0]));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.getData()), std::size_t(stored.getCapacity())), "xyz");
}

// Group 4 does not exist, so element 1 falls back to default "b"; element 7 is past both defaults
// and yields "a"; a float parameter gives "".
TEST_F(CAudioParamTest, GetStringElementFallsBackToTheDefaultElement) {
  CAudioParam* t = define("t", textInfo("t", {"a", "b"}));
  CAudioParam* f = defineFloat("f", "1");
  CAudioParamSync ts(t, nullptr), fs(f, nullptr);
  EXPECT_EQ(narrow(t->getStringElement(0, 1, ts)), "b");
  EXPECT_EQ(narrow(t->getStringElement(4, 1, ts)), "b");
  EXPECT_EQ(narrow(t->getStringElement(4, 7, ts)), "a");
  EXPECT_EQ(narrow(f->getStringElement(0, 0, fs)), "");
}

TEST_F(CAudioParamTest, ForceDefinedFindsTheDefinitionUnderTheReplacedPrefix) {
  addCreator("audio:param", &CAudioParamDef::create, &CObject::registerHandlers);
  // The definition "y" lives under "z", while the looked-up parameter is "x.y"; the pair ("x","z")
  // lets forceDefined find it by swapping the prefix.
  CObject* z = make(CObject::SharedObject.get(), "test:plain", "z");
  CEventParams attrs;
  attrs[CString("element-size")] = "1";
  attrs[CString("converter")] = "shared::cvt";
  attrs[CString("min-values")] = "0";
  attrs[CString("max-values")] = "10";
  attrs[CString("def-values")] = "3";
  CAudioParamDef* definition = nullptr;
  CErrorCode err = z->createChild(definition, "audio:param", "y", false, &attrs);
  ASSERT_FALSE(err) << lines(err);

  CStructArray<CPair<CString, CString>, 32> pairs;
  pairs.add(CPair<CString, CString>{"q", "z"});
  pairs.add(CPair<CString, CString>{"x", "z"});
  CAudioParam* found = collector->getParam("x.y");
  CAudioParamSync sync(found, nullptr);
  // Takes the definition's info and its def-values, so group 0 becomes {3}; a second call still
  // reports success.
  EXPECT_TRUE(found->forceDefined(pairs, sync, CAudioParamDist()));
  EXPECT_EQ(found->getInfo(), &definition->getParamInfo());
  EXPECT_EQ(valuesOf(sync.getStorage(), 0), (Values{3}));
  EXPECT_TRUE(found->forceDefined(pairs, sync, CAudioParamDist()));

  CAudioParam* lost = collector->getParam("w.y");
  CAudioParamSync lostSync(lost, nullptr);
  // No pair replaces "w", so the parameter stays without info and its storage stays undefined.
  EXPECT_FALSE(lost->forceDefined(pairs, lostSync, CAudioParamDist()));
  EXPECT_EQ(lost->getInfo(), nullptr);
  EXPECT_FALSE(lostSync.getStorage().getIsDefined());
}

TEST_F(CAudioParamTest, AnnouncesEachChangeWithItsSourceAndLockScope) {
  CAudioParam* p = defineFloat("p", "1");
  // Also records, for each update, the parameter of the sync scope it came from and the sender
  // pointer.
  struct CScopeListener : CRecordingListener {
    using CRecordingListener::CRecordingListener;
    void onUpdate(const CUpdateData* data) override {
      CRecordingListener::onUpdate(data);
      const auto* update = static_cast<const CAudioParamUpdateData*>(data);
      scopes.push_back(update->sync->getParam());
      senders.push_back(update->sender);
    }
    std::vector<CAudioParam*> scopes;
    std::vector<const void*> senders;
  } listener(collector, p);
  int tag = 0;
  Change change(0, 0, {4}, true);
  // The record's source is what the update reports as its sender.
  change.record.source = &tag;
  apply(p, change);
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.scopes[0], p);
  EXPECT_EQ(listener.senders[0], &tag);
  EXPECT_EQ(listener.seen[0].values, (Values{4}));
}

TEST_F(CAudioParamTest, RecordsUndoOnlyForStorableOrPersistentParameters) {
  // The fourth argument marks the parameter storable; "k" is made persistent instead, and "n" is
  // neither.
  CAudioParam* stored = defineFloat("s", "1", 1, true);
  CAudioParamInfo& persistentInfo = floatInfo("k", "1", 1, false);
  persistentInfo.isPersistent = true;
  CAudioParam* persistent = define("k", persistentInfo);
  CAudioParam* plain = defineFloat("n", "1", 1, false);
  CAudioParamUndoData record;
  Change change(0, 0, {2}, true);
  for (CAudioParam* p : {stored, persistent, plain}) apply(p, change, CAudioParamDist(&record, nullptr, false));
  std::vector<std::string> names;
  // Only "k" and "s" appear, with "k" listed first even though "s" was changed first.
  for (auto it = record.parameters.begin(); it != record.parameters.end(); ++it) names.push_back(narrow(it.key()));
  EXPECT_EQ(names, (std::vector<std::string>{"k", "s"}));
  const auto& slice = record.parameters.find(CString("s")).value().slices[0];
  EXPECT_EQ(slice.oldCount, 1);
  EXPECT_EQ(slice.oldValues[0], 1);
  EXPECT_EQ(slice.newValues[0], 2);
}

TEST_F(CAudioParamTest, ChangesGoToTheDistributionsEventList) {
  CAudioParam* p = defineFloat("p", "1");
  settle();
  CAudioEventList list;
  Change change(0, 0, {2}, true);
  // With an event list in the distribution, the event goes into that list and nothing is left
  // pending in the collector.
  apply(p, change, CAudioParamDist(nullptr, &list, false));
  EXPECT_EQ(list.getEventCount(), 1);
  EXPECT_EQ(pendingCount(), 0);
}

TEST_F(CAudioParamTest, RootScopeDeliversHostUpdatesAfterUnlocking) {
  CAudioParam* p = defineFloat("p", "1");
  CRecordingBridge bridge, other;
  std::vector<bool> lockFree;
  // Each call probes the lock from another thread; the join would block if a scope still held it.
  bridge.onCall = [&] {
    // Another thread can take the parameter's lock only when no scope of ours holds it.
    std::thread([&] { CAudioParamSync probe(p, nullptr); }).join();
    lockFree.push_back(true);
  };
  {
    CAudioParamSync root(p, nullptr);
    {
      CAudioParamSync joined(p, &root);
      CAudioParamSync deeper(p, &joined);
      EXPECT_EQ(deeper.getRoot(), &root);
      // Items given to nested scopes collect on the root. A second item for the same bridge and id
      // replaces the value but keeps its place, so the order is (3,0.3) then (1,0.2). The same id
      // on another bridge is a separate item.
      deeper.addAutomationItem(&bridge, 3, 0.1);
      joined.addAutomationItem(&bridge, 1, 0.2);
      deeper.addAutomationItem(&bridge, 3, 0.3);  // replaces the first
      joined.addAutomationItem(&other, 3, 0.4);
      EXPECT_TRUE(joined.getAutomationItems().getItemCount() == 0);
    }
    EXPECT_TRUE(bridge.calls.empty());  // joined scopes deliver nothing
    EXPECT_EQ(root.getAutomationItems().getItemCount(), 3);
  }
  // The root delivers its items only when it is destroyed, after the lock is released, as the two
  // lock probes confirm.
  EXPECT_EQ(bridge.calls, (std::vector<std::pair<int, double>>{{3, 0.3}, {1, 0.2}}));
  EXPECT_EQ(other.calls, (std::vector<std::pair<int, double>>{{3, 0.4}}));
  EXPECT_EQ(lockFree.size(), 2u);
}

}  // namespace
}  // namespace qen::test
