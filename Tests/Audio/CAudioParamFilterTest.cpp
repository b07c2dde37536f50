/*
 * Tests parameter filters, which compute destination parameters from source parameters held by the
 * collector. A definition reads its comma-separated name lists. A filter's init resolves those
 * names, following remaps, and checks how many there are, and attaching makes the filter compute
 * its destinations at once and again on each source change. The fixture owns every filter it
 * attaches, and TearDown clears them before the runtime goes down. CSumFilter shows how
 * getDstValues is called for each group and element. CLockProbeBridge checks that a host update
 * queued during a change is sent only after the parameters' scopes are released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamUndoData.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

using Names = std::vector<std::string>;

/// A definition of the tests' own that makes bypass/group-solo filters.
class CTestFilterDef : public CAudioParamFilterDef {
 public:
  // Registered under "test:param-filter" in SetUp, so create<CTestFilterDef> can build definitions
  // of that type by name.
  static CObject* create() { return new CTestFilterDef; }
  // Each call returns a new filter that the caller owns; the tests wrap it in a unique_ptr.
  CAudioParamFilter* createParamFilter() const override { return new CAudioParamFilterBypassGroupSolo; }
};

/// Destination 0 gets the sum of element e of every source; further destinations keep theirs.
class CSumFilter : public CAudioParamFilter {
 public:
  int getReqSrcParamCount() const override { return 1; }
  int getReqDstParamCount() const override { return 1; }
  // Called once per group and element, with one acquirer per source in the order of the names.
  // Only values[0] is written, so further destinations keep their own values. For a = 1,2,3 and b
  // = 10,20,30,40, element 3 gives 1 (a's default beyond its end) + 40 = 41.
  int getDstValues(CAudioParamAcquirer* sources, int group, int element, double* values) override {
    double sum = 0;
    for (int i = 0; i < getSources().getItemCount(); ++i)
      sum += sources[i].values->getElementValue(group, element, 0.0);
    values[0] = sum;
    return 1;
  }
};

/// Names as the filter's init takes them.
CStructArray<CString, 32> namesOf(const Names& names) {
  CStructArray<CString, 32> list;
  // Each name is converted in order, and empty names are passed on as they are.
  for (const std::string& name : names) list.add(CString(name.c_str()));
  return list;
}

/// A collector with described parameters and filters made and attached by the test.
class CAudioParamFilterTest : public ParamRuntimeFixture {
 protected:
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    // Without this creator, create<CTestFilterDef> could not build the definitions the tests read.
    addCreator("test:param-filter", &CTestFilterDef::create, &CObject::registerHandlers);
  }
  void TearDown() override {
    // The filters are destroyed before the base teardown, while the collector and its parameters
    // still exist.
    filters.clear();
    ParamRuntimeFixture::TearDown();
  }
  /// A filter of class F, initialised with the names (which must pass) and attached.
  template <class F = CAudioParamFilterBypassGroupSolo>
  F* attached(const Names& sources, const Names& destinations) {
    auto* filter = new F;
    // Ownership moves to filters before init, so the filter is freed even when init fails.
    filters.emplace_back(filter);
    CErrorCode err = filter->init(nullptr, collector, namesOf(sources), namesOf(destinations));
    EXPECT_FALSE(err) << lines(err);
    // Attaching computes the destinations at once, which the bypass tests read straight after this
    // call.
    filter->attach();
    return filter;
  }
  /// The message of a failing init of a filter of class F.
  template <class F>
  std::string initFailure(int sources, int destinations, std::string* all = nullptr) {
    Names src, dst;
    for (int i = 0; i < sources; ++i) src.push_back("s" + std::to_string(i));
    for (int i = 0; i < destinations; ++i) dst.push_back("d" + std::to_string(i));
    // The filter lives on the stack, is never attached and is destroyed on return.
    F filter;
    CErrorCode err = filter.init(nullptr, collector, namesOf(src), namesOf(dst));
    if (all) {
      *all = lines(err);
    }
    EXPECT_FALSE(filter.isAttached());
    return messageOf(std::move(err));
  }

  std::vector<std::unique_ptr<CAudioParamFilter>> filters;
};

TEST_F(CAudioParamFilterTest, DefinitionReadsItsNameLists) {
  // "a,,b" yields the two names a and b, and ",c" yields c alone, so empty entries between commas
  // are dropped.
  auto* def = create<CTestFilterDef>("test:param-filter", "solo-filter", {{"src", "a,,b"}, {"dst", ",c"}});
  ASSERT_TRUE(def);
  ASSERT_EQ(def->getSourceNames().getItemCount(), 2);
  EXPECT_EQ(narrow(def->getSourceNames()[1]), "b");
  ASSERT_EQ(def->getDestinationNames().getItemCount(), 1);
  EXPECT_EQ(narrow(def->getDestinationNames()[0]), "c");
  std::unique_ptr<CAudioParamFilter> made(def->createParamFilter());
  EXPECT_NE(dynamic_cast<CAudioParamFilterBypassGroupSolo*>(made.get()), nullptr);
}

TEST_F(CAudioParamFilterTest, DefinitionWithoutNamesFails) {
  struct Case {
    const char* src;
    const char* dst;
    const char* message;
  };
  // ",," drops to an empty list, just like "", so both report the missing sources.
  const Case cases[] = {{"", "c", "No source parameters defined."},
                        {",,", "c", "No source parameters defined."},
                        {"a", "", "No destination parameters defined."}};
  int n = 0;
  for (const Case& c : cases) {
    // Each definition needs a distinct name, which the error repeats after "//".
    const std::string name = "def" + std::to_string(n++);
    CErrorCode err;
    create<CTestFilterDef>("test:param-filter", name.c_str(), {{"src", c.src}, {"dst", c.dst}}, &err);
    const std::string all = lines(err);
    EXPECT_NE(all.find("Sources/Audio/CAudioParamFilterDef( "), std::string::npos) << all;
    EXPECT_NE(all.find("// " + name), std::string::npos) << all;
    EXPECT_EQ(messageOf(std::move(err)), c.message);
  }
}

TEST_F(CAudioParamFilterTest, InitChecksTheCountsOfNames) {
  struct Case {
    int sources, destinations;
    const char* message;
  };
  // Nine names on each side pass, ten on either side fail, and zero falls below the one required.
  const Case cases[] = {
      {0, 1, "Not enough source parameters 0 defined in the param filter (required 1)."},
      {10, 1, "Too many source parameters 10 defined in the param filter."},
      {1, 0, "Not enough destination parameters 0 defined in the param filter (required 1)."},
      {9, 10, "Too many destination parameters 10 defined in the param filter."},
      {9, 9, "<success>"},
  };
  for (const Case& c : cases) {
    std::string all;
    EXPECT_EQ(initFailure<CAudioParamFilterBypassGroupSolo>(c.sources, c.destinations, &all), c.message);
    // '<' marks the success text, which has no location lines to check.
    if (*c.message != '<') {
      // A filter is not a tree object: its location line names no object.
      EXPECT_NE(all.find("Sources/Audio/CAudioParamFilter( "), std::string::npos) << all;
      EXPECT_EQ(all.find("//"), std::string::npos) << all;
    }
  }
}

TEST_F(CAudioParamFilterTest, InitFollowsTheNameRemaps) {
  // The source name resolves through the remap to io.solo, while the unremapped destination
  // resolves under its own name.
  collector->addParamNameRemap("mod.solo", "io.solo");
  auto* filter = attached({"mod.solo"}, {"mod.bypass"});
  ASSERT_EQ(filter->getSources().getItemCount(), 1);
  EXPECT_EQ(filter->getSources()[0], collector->getParam("io.solo"));
  EXPECT_EQ(filter->getDestinations()[0], collector->getParam("mod.bypass"));
  EXPECT_TRUE(filter->isAttached());
}

TEST_F(CAudioParamFilterTest, BypassIsOneWhileNoGroupIsSoloed) {
  struct Case {
    const char* solo;
    double bypass;
  };
  // Only element 0 of each group counts, and a value of 0.5 or more there makes the bypass 0. For
  // example "0,1;0" gives 1, because the 1 sits in element 1, while "0;0,0;1" gives 0 through
  // group 2's element 0.
  const Case cases[] = {{"0;0;0", 1.0}, {"0;1;0", 0.0}, {"0;0.5", 0.0},  {"0.49;0.49", 1.0},
                        {"0,1;0", 1.0}, {"0;0,0;1", 0.0}, {"0.5,0;0", 0.0}};
  int n = 0;
  for (const Case& c : cases) {
    // Each case defines parameters of its own, so the names carry the case number.
    const std::string solo = "solo" + std::to_string(n), bypass = "bypass" + std::to_string(n++);
    defineFloat(solo.c_str(), c.solo);
    CAudioParam* destination = defineFloat(bypass.c_str(), "1,1,1");
    // Attaching computes the destination at once from the source's current values.
    attached({solo}, {bypass});
    // The destination starts with three elements and ends with one, so the filter's write
    // truncates group 0.
    EXPECT_EQ(current(destination, 0), (Values{c.bypass})) << c.solo;
  }
}

TEST_F(CAudioParamFilterTest, SourceWithoutSoloSwitchesGivesOne) {
  CAudioParam* solo = defineFloat("solo", "1;1");
  CAudioParam* bypass = defineFloat("bypass", "0.5");
  attached({"solo"}, {"bypass"});
  EXPECT_EQ(current(bypass, 0), (Values{0}));
  // Empty groups are skipped.
  for (int g : {0, 1}) {
    // An empty truncating change leaves the group without elements, and such a group counts as
    // unsoloed.
    Change empty(g, 0, {}, true);
    apply(solo, empty);
  }
  EXPECT_EQ(current(bypass, 0), (Values{1}));
  // No groups at all: the values of a stored form without groups.
  Change on(0, 0, {1}, true);
  // Group 0 gets a solo element again, so the bypass drops to 0 before the import below.
  apply(solo, on);
  EXPECT_EQ(current(bypass, 0), (Values{0}));
  CAudioParamStorage none;
  none.setInfo(layoutOf());
  // The stored form is the parameter's name followed by a storage that has the layout but no
  // groups.
  const Bytes bytes = ByteBuilder().str("solo").raw(stored(none)).bytes;
  CByteBuffer in;
  ASSERT_TRUE(in.allocinit(int(bytes.size())));
  std::copy(bytes.begin(), bytes.end(), in.getData());
  // The import reports no error, and it leaves solo with no groups, which puts the bypass back to
  // 1.
  EXPECT_FALSE(solo->importStorage(in, nullptr, false, CAudioParamDist(), -1, -1, false));
  CAudioParamSync sync(solo, nullptr);
  EXPECT_EQ(sync.getStorage().getGroupCount(), 0);
  EXPECT_EQ(current(bypass, 0), (Values{1}));
}

TEST_F(CAudioParamFilterTest, SourceChangesReachTheDestinationWithoutUndo) {
  CAudioParam* solo = defineFloat("solo", "0;0");
  CAudioParam* bypass = defineFloat("bypass", "1");
  attached({"solo"}, {"bypass"});
  settle();
  CRecordingListener listener(collector, bypass);
  CAudioParamUndoData undo;
  // Group 1 is soloed, and that turns the single bypass value of group 0 to 0.
  Change on(1, 0, {1}, false);
  on.record.source = &undo;
  // The change is recorded into undo, and the filter's write to the destination is not.
  apply(solo, on, CAudioParamDist(&undo, nullptr, false));
  EXPECT_EQ(current(bypass, 0), (Values{0}));
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.seen[0].group, 0);
  EXPECT_EQ(listener.seen[0].count, 1);
  EXPECT_TRUE(listener.seen[0].truncating);
  EXPECT_EQ(listener.seen[0].source, &undo);
  EXPECT_NE(undo.parameters.findNode(CString("solo")), nullptr);
  // pendingCount below counts two: the source change and the derived destination change.
  EXPECT_EQ(undo.parameters.findNode(CString("bypass")), nullptr);
  // Both changes go to the audio thread.
  EXPECT_EQ(pendingCount(), 2);
}

TEST_F(CAudioParamFilterTest, UndefinedSourceOrDestinationWritesNothing) {
  CAudioParam* bypass = defineFloat("bypass", "0.5");
  CRecordingListener listener(collector, bypass);
  attached({"undefined-solo"}, {"bypass"});
  // An undefined source gives the filter nothing to compute, so the destination keeps its 0.5 and
  // the listener stays empty.
  EXPECT_EQ(current(bypass, 0), (Values{0.5}));
  CAudioParam* solo = collector->getParam("undefined-solo");
  Change on(0, 0, {1}, true);
  apply(solo, on);
  EXPECT_TRUE(listener.seen.empty());

  defineFloat("solo", "1");
  auto* toUndefined = attached({"solo"}, {"undefined-bypass"});
  // Attaching still succeeds with an undefined destination, which stays undefined.
  EXPECT_TRUE(toUndefined->isAttached());
  CAudioParamSync sync(collector->getParam("undefined-bypass"), nullptr);
  EXPECT_FALSE(sync.getStorage().getIsDefined());
}

TEST_F(CAudioParamFilterTest, DestroyedFilterLeavesItsSources) {
  CAudioParam* solo = defineFloat("solo", "0");
  CAudioParam* bypass = defineFloat("bypass", "1");
  attached({"solo"}, {"bypass"});
  filters.clear();
  Change on(0, 0, {1}, true);
  apply(solo, on);
  // Without the filter, soloing would set the bypass to 0; it keeps its 1.
  EXPECT_EQ(current(bypass, 0), (Values{1}));
}

TEST_F(CAudioParamFilterTest, DerivedElementsReachTheLongestSourceGroup) {
  CAudioParam* a = defineFloat("a", "1,2,3");
  defineFloat("b", "10,20,30,40");
  CAudioParam* sum = defineFloat("sum", "0");
  CAudioParam* kept = defineFloat("kept", "7,8");
  attached<CSumFilter>({"a", "b"}, {"sum", "kept"});
  // The replay reaches the four elements of b's group 0; a reads its defaults beyond its end,
  // and the destination the sum filter leaves out keeps its own (defaults beyond its end).
  EXPECT_EQ(current(sum, 0), (Values{11, 22, 33, 41}));
  // kept reads 7,8 and then defaults beyond its end, because CSumFilter never writes it.
  EXPECT_EQ(current(kept, 0), (Values{7, 8, 7, 7}));
  // Only a's element 1 changes, from 2 to 5, so only sum's element 1 moves, from 22 to 25.
  Change one(0, 1, {5}, false);
  apply(a, one);
  EXPECT_EQ(current(sum, 0), (Values{11, 25, 33, 41}));
  // A truncating change of the first element still reaches the end of the longest group.
  CRecordingListener listener(collector, sum);
  // a is cut to one element, yet the listener sees all four elements of sum, the length of b's
  // group.
  Change truncating(0, 0, {4}, true);
  apply(a, truncating);
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.seen[0].first, 0);
  EXPECT_EQ(listener.seen[0].count, 4);
  EXPECT_EQ(current(sum, 0), (Values{14, 22, 33, 41}));
}

/// Reports host updates and checks that no scope of ours still holds the parameters then.
class CLockProbeBridge : public CAudioExtParamHostBridge {
 public:
  void setAutomationValue(int index, double value) override {
    // Each probe opens a scope from another thread and waits for it. If the calling thread still
    // held that parameter's scope, the probe would block, so a call that gets recorded shows every
    // scope has been released.
    for (CAudioParam* param : probed) std::thread([param] { CAudioParamSync probe(param, nullptr); }).join();
    calls.emplace_back(index, value);
  }
  std::vector<CAudioParam*> probed;
  std::vector<std::pair<int, double>> calls;
};

TEST_F(CAudioParamFilterTest, HostUpdatesOfADestinationWaitForTheSourcesLock) {
  CAudioParam* solo = defineFloat("solo", "0");
  CAudioParam* bypass = defineFloat("bypass", "1");
  attached({"solo"}, {"bypass"});
  CLockProbeBridge bridge;
  bridge.probed = {solo, bypass};
  // A listener of the destination queues a host update on the scope it is given.
  struct CQueueingListener : CUpdateListener {
    void onUpdate(const CUpdateData* data) override {
      // The host update (index 4, value 0.25) is queued on the scope that came with the update,
      // not sent at once.
      static_cast<const CAudioParamUpdateData*>(data)->sync->addAutomationItem(bridge, 4, 0.25);
    }
    CAudioExtParamHostBridge* bridge = nullptr;
  } listener;
  listener.bridge = &bridge;
  // The listener is registered on the destination, and it is removed again before it goes out of
  // scope.
  listener.setUpdateNotifier(collector, bypass);
  {
    CAudioParamSync sync(solo, nullptr);
    Change on(0, 0, {1}, true);
    // The solo change runs inside the source's scope and reaches the bypass and then the listener.
    solo->setElements(on, &sync, CAudioParamDist());
    // Nothing reaches the host while the scope is still open.
    EXPECT_TRUE(bridge.calls.empty());
  }
  listener.setUpdateNotifier(nullptr, nullptr);
  // Once the scope has ended, the queued update is sent exactly once.
  EXPECT_EQ(bridge.calls, (std::vector<std::pair<int, double>>{{4, 0.25}}));
}

}  // namespace
}  // namespace qen::test
