// Value lists, dynamic lists and the dynamic list over a value list: strings from mark-up
// paragraphs, titles cut at the separator, capacity limits, change events, item caches and the
// wrapping of value lists for owners that take dynamic lists.
#include "ParamBindingTestSupport.h"
#include "UI/CDynListValueList.h"

namespace qen::test {
namespace {

/// A dynamic list of n items "item<i>" that records item 1 as disabled with value 10 and
/// remembers the form flag of each generation.
class CTestDynList : public CDynListObject {
 public:
  static CObject* create() { return new CTestDynList; }
  void generateList(int listId, CStructArray<CString, 32>& items) override {
    // One entry per generation: the tests count generations and check which form each one ran in.
    forms.push_back(getIsShortForm());
    for (int i = 0; i < count; ++i) items.add(CString(("item" + std::to_string(i)).c_str()));
    // Only when item 1 exists and recording is on; each recordListItem call returns the record for
    // that list and index, marked here as disabled with value 10.
    if (count > 1 && recordSecond) {
      recordListItem(listId, 1).isDisabled = true;
      recordListItem(listId, 1).value = 10;
    }
  }
  // The number of items that each generation produces.
  int count = 3;
  // Turned off to check that marks from an earlier generation do not survive.
  bool recordSecond = true;
  std::vector<bool> forms;
};

/// An owner of a dynamic-list reference, counting its handler's calls.
class CListOwner : public CObject {
 public:
  static CObject* create() { return new CListOwner; }
  // Adds the event that assignValueList is told to send to this owner when its list changes.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("list-updated", &_onListUpdated);
  }
  static CErrorCode _onListUpdated(CObject* object) {
    // Counts the calls, so tests can see how often a list change reached the owner.
    ++static_cast<CListOwner*>(object)->updates;
    return {};
  }
  void releaseListeners() override {
    // Drops the list reference before the base class releases its listeners.
    list.reset();
    CObject::releaseListeners();
  }
  // Filled by assignValueList with either a wrapper or the referenced dynamic list itself.
  CTarget<CDynListObject*> list;
  int updates = 0;
};

class ValueListFixture : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers);
    // Paragraphs, line breaks and their contents are plain objects; the value list reads only
    // their children and attributes.
    addCreator("ui:textview-p", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:textview-br", &CObject::create, &CObject::registerHandlers);
    addCreator("content", &CObject::create, &CObject::registerHandlers);
    addCreator("test:dynlist", &CTestDynList::create, &CObject::registerHandlers);
    addCreator("test:list-owner", &CListOwner::create, &CListOwner::registerHandlers);
  }
  /// Loads the nodes below the tree "ui".
  void load(std::vector<markup::Node> nodes) {
    // Passes document to loadViews on every load; a load error fails the test.
    CErrorCode err = loadViews(*ui, document, std::move(nodes));
    ASSERT_FALSE(err) << lines(err);
  }
  /// A value list "ui.<name>" with the attributes and children.
  CValueList* list(const char* name, Attributes attrs, std::vector<markup::Node> children = {}) {
    load({node("ui:value-list-manual", name, std::move(attrs), std::move(children))});
    // Null when nothing of that name exists or the object is not a CValueList.
    return dynamic_cast<CValueList*>(ui->findObject(CString(".") + name));
  }
  /// A paragraph holding one text.
  static markup::Node paragraph(const std::string& text, const std::string& content = "") {
    // A non-empty content attribute becomes a string of its own, ahead of the paragraph's text, as
    // the "joined" case shows.
    return node("ui:textview-p", "", {{"content", content}}, {node("content", "", {{"value", text}})});
  }
  static std::vector<std::string> strings(const CStructArray<CString, 32>& values) {
    std::vector<std::string> result;
    for (int i = 0; i < values.getItemCount(); ++i) result.push_back(narrow(values[i]));
    return result;
  }
  static CStructArray<CString, 32> array(const std::vector<std::string>& texts) {
    CStructArray<CString, 32> result;
    for (const std::string& t : texts) result.add(CString(t.c_str()));
    return result;
  }

  std::unique_ptr<CScopedResource> document;
};

// Three names for one fixture, grouping the tests by the class under test.
class CValueListTest : public ValueListFixture {};
class CDynListTest : public ValueListFixture {};
class CDynListValueListTest : public ValueListFixture {};

TEST(ListCreators, TheModuleCreatesValueListsAndTheirWrapperByTheirTags) {
  EXPECT_TRUE(moduleCreates<CValueList>("ui:value-list-manual"));
  EXPECT_TRUE(moduleCreates<CDynListValueList>("ui:dynlist-value-list"));
}

TEST_F(CValueListTest, TitlesEndBeforeTheLastSeparator) {
  // The title ends before the last separator: ";" cuts "a;b;c" to "a;b" and ";x" to empty, "::"
  // cuts "a:b::c" to "a:b", and text without the separator, or with an empty separator, stays
  // whole.
  struct Case {
    const char* separator;
    const char* item;
    const char* title;
  } cases[] = {
      {";", "word;3", "word"}, {";", "a;b;c", "a;b"}, {";", ";x", ""},      {";", "plain", "plain"},
      {"::", "a:b::c", "a:b"}, {"::", "a:b", "a:b"},  {"", "a;b", "a;b"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "list" + std::to_string(k++);
    CValueList* made = list(name.c_str(), {{"separator-char", c.separator}}, {paragraph(c.item)});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(strings(made->getValues(false)), std::vector<std::string>{c.title}) << c.item;
    // The full strings keep the separator and everything after it.
    EXPECT_EQ(strings(made->getValues(true)), std::vector<std::string>{c.item}) << c.item;
  }
}

TEST_F(CValueListTest, TheEmptyItemAndTheCapacityFrameTheOwnValues) {
  std::vector<markup::Node> five;
  for (const char* t : {"a", "b", "c", "d", "e"}) five.push_back(paragraph(t));
  // The "---" item comes first and does not count against max-capacity, so five paragraphs give
  // "---", a and b.
  CValueList* limited = list("limited", {{"add-empty-value", "true"}, {"max-capacity", "2"}}, five);
  EXPECT_EQ(strings(limited->getValues(false)), (std::vector<std::string>{"---", "a", "b"}));
  // The empty item is the single fixed item.
  EXPECT_EQ(limited->getFixedItemCount(), 1);
  // Zero and negative capacities set no limit, so all five paragraphs stay.
  for (const char* capacity : {"0", "-3"}) {
    CValueList* open = list(capacity[0] == '0' ? "zero" : "negative", {{"max-capacity", capacity}}, five);
    EXPECT_EQ(open->getValues(false).getItemCount(), 5) << capacity;
  }
  CEventTally* changes = tally(limited, "values-changed");
  // Setting the capacity the list already has sends no values-changed.
  CErrorCode err = limited->setAttribute("max-capacity", "2", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_TRUE(changes->seen.empty()) << "the same capacity does nothing";
  // Raising it to 3 admits c and sends one event.
  err = limited->setAttribute("max-capacity", "3", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(strings(limited->getValues(false)), (std::vector<std::string>{"---", "a", "b", "c"}));
  EXPECT_EQ(changes->seen.size(), 1u);
}

TEST_F(CValueListTest, ParagraphsBecomeOneStringEach) {
  // is-add-manual-items true and false give the same three strings here.
  for (const char* manual : {"false", "true"}) {
    CValueList* scale = list(manual[0] == 't' ? "manual" : "plain", {{"is-add-manual-items", manual}},
                             {paragraph("80%"), paragraph("100%"), paragraph("125%")});
    EXPECT_EQ(strings(scale->getValues(true)), (std::vector<std::string>{"80%", "100%", "125%"})) << manual;
  }
  CValueList* joined = list("joined", {}, {paragraph("second", "first")});
  EXPECT_EQ(strings(joined->getValues(true)), (std::vector<std::string>{"first", "second"}));
  CValueList* broken =
      list("broken", {}, {node("ui:textview-p", "", {}, {node("content", "", {{"value", "first"}}),
                                                        node("ui:textview-br", ""),
                                                        node("content", "", {{"value", "second"}})})});
  // A line break inside a paragraph is kept as "[BR]" within one string.
  EXPECT_EQ(strings(broken->getValues(true)), std::vector<std::string>{"first[BR]second"});
}

TEST_F(CValueListTest, UpdatesSendValuesChangedOnlyOnChangeAndReadyOnce) {
  CEventTally* ready = make<CEventTally>(ui, "test:tally", "ready");
  // Listens to "ui.fps" by name before that list exists, so the ready event sent while it is built
  // is counted.
  ready->listenObject("ui.fps", "value-list-ready", "count");
  CValueList* fps = list("fps", {}, {paragraph("20"), paragraph("30")});
  EXPECT_EQ(ready->seen.size(), 1u);
  CEventTally* changes = tally(fps, "values-changed");
  // Regenerating the same strings sends neither values-changed nor a second ready event.
  CErrorCode err = fps->runEvent("update-values");
  EXPECT_FALSE(err) << lines(err);
  EXPECT_TRUE(changes->seen.empty());
  EXPECT_EQ(ready->seen.size(), 1u);
  err = fps->setValues(fps->getValues(true));
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(changes->seen.size(), 1u) << "setValues sends even for the same strings";
}

/// A list whose own values come from a test and whose update can be made to fail.
class CFailingList : public CValueList {
 public:
  static CObject* create() { return new CFailingList; }
  CErrorCode updateValues(CStructArray<CString, 32>& values) override {
    // The error is returned before any value is added, so own is not read on failure.
    if (fail) return QEN_ERR({}, getFullName(), "@qenstr_Test_updateValues Values unavailable.");
    for (const std::string& v : own) values.add(CString(v.c_str()));
    return {};
  }
  // Read by the first update, which gives the list x and y once the separator set at creation cuts
  // the titles.
  std::vector<std::string> own = {"x;1", "y;2"};
  bool fail = false;
};

TEST_F(CValueListTest, AFailedUpdateKeepsTheOldStrings) {
  addCreator("test:failing-list", &CFailingList::create, &CValueList::registerHandlers);
  CEventParams attrs;
  attrs[CString("separator-char")] = ";";
  CFailingList* made = nullptr;
  CErrorCode err = ui->createChild(made, "test:failing-list", "failing", false, &attrs);
  ASSERT_FALSE(err) << lines(err);
  CEventTally* changes = tally(made, "values-changed");
  made->fail = true;
  made->own = {"z;3"};
  // The failing update returns its error, keeps the old titles and sends no values-changed.
  err = made->doUpdateValues();
  ASSERT_TRUE(err);
  // The first error line holds the message text alone.
  EXPECT_EQ(str(err->lines[0]), "Values unavailable.");
  EXPECT_EQ(strings(made->getValues(false)), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(changes->seen.empty());
}

TEST_F(CDynListTest, ItemsOutsideTheListAreEmpty) {
  CTestDynList* d = make<CTestDynList>(ui, "test:dynlist", "d");
  // Indexes below 0 or past the last item read as empty strings.
  EXPECT_EQ(str(d->getListItem(0, -1, false)), "");
  EXPECT_EQ(str(d->getListItem(0, 3, false)), "");
  EXPECT_EQ(str(d->getListItem(0, 2, false)), "item2");
  // Sub-list ids: -1 with 4 gives 0, and 0 with 4 gives -1; no item is active by default.
  EXPECT_EQ(d->getSubListId(-1, 4), 0);
  EXPECT_EQ(d->getSubListId(0, 4), -1);
  EXPECT_EQ(d->getActiveItem(0), -1);
  CMap<CString, CString> attrs;
  attrs[CString("x")] = CString("y");
  // The map is emptied even though it held an entry, and no error is returned.
  CErrorCode err = d->getListItemAttrs(0, 0, attrs);
  EXPECT_FALSE(err);
  EXPECT_EQ(attrs.count, 0);
}

TEST_F(CDynListTest, TheCacheHoldsOnlyTheLastGeneration) {
  CTestDynList* d = make<CTestDynList>(ui, "test:dynlist", "d");
  CStructArray<CString, 32> items;
  // List id 5 is generated on demand, and its marks are cached under that id.
  d->getListItems(5, items, false);
  EXPECT_EQ(items.getItemCount(), 3);
  EXPECT_TRUE(d->findListItem(5, 1).isDisabled);
  d->recordSecond = false;
  d->getListItems(5, items, false);
  EXPECT_EQ(items.getItemCount(), 3) << "the output was emptied first";
  EXPECT_TRUE(d->hasListCache(5));
  EXPECT_FALSE(d->findListItem(5, 1).isDisabled) << "only the last generation's marks";
  EXPECT_EQ(d->findListItem(5, 1).value, -1);
  CEventTally* updates = tally(d, "dynamic-list-updated");
  // notifyDynListChange drops every cached list and sends dynamic-list-updated once.
  CErrorCode err = d->notifyDynListChange();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(d->getCachedListCount(), 0);
  EXPECT_EQ(updates->seen.size(), 1u);
  EXPECT_FALSE(d->findListItem(9, 9).isDisabled) << "unrecorded items read the defaults";
}

TEST_F(CDynListTest, CountsGenerateInTheFormLastAskedFor) {
  CTestDynList* d = make<CTestDynList>(ui, "test:dynlist", "d");
  // Asks for the short form; the count call below generates again in that same form, so forms
  // reads true twice.
  d->getListItem(0, 0, true);
  EXPECT_EQ(d->getListItemCount(0), 3);
  EXPECT_EQ(d->forms, (std::vector<bool>{true, true}));
  // Generating list 2 directly also fills its cache.
  d->updateListValues(2);
  EXPECT_TRUE(d->hasListCache(2));
}

TEST_F(CDynListValueListTest, ItemsTakeTheirValuesFromTheTextAfterTheSeparator) {
  // Titles are cut as in CValueList, and the number after the separator becomes the item's value;
  // without a number, as in "a;x", "b;" and "c", the value is the item's index, and both ";;"
  // cases read 0, the index, even for "a;;5".
  struct Case {
    const char* separator;
    std::vector<std::string> values;
    std::vector<std::string> items;
    std::vector<int> numbers;
  } cases[] = {
      {";", {"a;0", "b;1", "c;2"}, {"a", "b", "c"}, {0, 1, 2}},
      {";", {"a;5", "b;7", "c;9"}, {"a", "b", "c"}, {5, 7, 9}},
      {";", {"a;x", "b;", "c"}, {"a", "b", "c"}, {0, 1, 2}},
      {"", {"a;5", "b;7"}, {"a;5", "b;7"}, {0, 1}},
      {";;", {"a;;5"}, {"a"}, {0}},
      {";;", {"a;;;5"}, {"a;"}, {0}},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "values" + std::to_string(k++);
    CValueList* values = list(name.c_str(), {{"separator-char", c.separator}});
    CErrorCode err = values->setValues(array(c.values));
    ASSERT_FALSE(err) << lines(err);
    CEventParams attrs;
    // The wrapper finds the value list through the value list's full name.
    attrs[CString("value-list")].assignOptimal(values->getFullName());
    CDynListValueList* wrapper = nullptr;
    err = ui->createChild(wrapper, "ui:dynlist-value-list", ("wrapper" + name).c_str(), false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    CStructArray<CString, 32> items;
    // List id 0 is the list the wrapper offers.
    wrapper->getListItems(0, items, false);
    EXPECT_EQ(strings(items), c.items) << name;
    std::vector<int> numbers;
    for (int i = 0; i < items.getItemCount(); ++i) numbers.push_back(wrapper->findListItem(0, i).value);
    EXPECT_EQ(numbers, c.numbers) << name;
  }
}

TEST_F(CDynListValueListTest, AChangedListAnnouncesItselfOnceAndGivesFreshItems) {
  CValueList* values = list("values", {{"separator-char", ";"}});
  ASSERT_FALSE(values->setValues(array({"a;4", "b;5"})));
  CEventParams attrs;
  // A reference relative to ui.
  attrs[CString("value-list")] = "^values";
  CDynListValueList* wrapper = nullptr;
  CErrorCode err = ui->createChild(wrapper, "ui:dynlist-value-list", "wrapper", false, &attrs);
  ASSERT_FALSE(err) << lines(err);
  CStructArray<CString, 32> items;
  wrapper->getListItems(0, items, false);
  // Counts only what the change below causes, after the first generation has filled the cache.
  CEventTally* updates = tally(wrapper, "dynamic-list-updated");
  // One change of the value list sends one dynamic-list-updated and drops the wrapper's cache.
  ASSERT_FALSE(values->setValues(array({"c;8"})));
  EXPECT_EQ(updates->seen.size(), 1u);
  EXPECT_FALSE(wrapper->hasListCache(0)) << "the old marks are gone";
  wrapper->getListItems(0, items, false);
  EXPECT_EQ(strings(items), std::vector<std::string>{"c"});
  // The new value 8 comes from "c;8".
  EXPECT_EQ(wrapper->findListItem(0, 0).value, 8);
}

TEST_F(CDynListValueListTest, AssigningWrapsValueListsAndBindsOtherListsDirectly) {
  CValueList* values = list("values", {{"separator-char", ";"}});
  ASSERT_FALSE(values->setValues(array({"a;4"})));
  make<CTestDynList>(ui, "test:dynlist", "dynamic");
  // The wrapper is made from a run-time template of the owner's tree.
  load({markup::Node{"ui:dynlist-value-list", "wrap-template", {}, {}, true, "ui:dynlist-value-list"}});

  CEventParams attrs;
  attrs[CString("item-list")] = "^values";
  // Names the template that assignValueList uses to make the wrapper.
  attrs[CString("dynlist-value-list-tag")] = "wrap-template";
  CListOwner* owner = nullptr;
  CErrorCode err = ui->createChild(owner, "test:list-owner", "owner", false, &attrs);
  ASSERT_FALSE(err) << lines(err);
  // For a value list, a wrapper is made as a child of the owner, and "list-updated" is named as
  // the owner's event for changes.
  err = CDynListValueList::assignValueList(owner, owner->list, "item-list", "list-updated", true);
  ASSERT_FALSE(err) << lines(err);
  CDynListObject* wrapped = owner->list.get();
  ASSERT_NE(wrapped, nullptr);
  // The wrapper takes the name "dynlist-value-list" under the owner.
  EXPECT_EQ(str(wrapped->getFullName()), "ui.owner.dynlist-value-list");
  EXPECT_EQ(str(wrapped->getListItem(0, 0, false)), "a");
  // Reset so only the update from the next setValues is counted.
  owner->updates = 0;
  ASSERT_FALSE(values->setValues(array({"b;1"})));
  EXPECT_EQ(owner->updates, 1);

  CEventParams direct;
  direct[CString("item-list")] = "^dynamic";
  CListOwner* other = nullptr;
  err = ui->createChild(other, "test:list-owner", "other", false, &direct);
  ASSERT_FALSE(err) << lines(err);
  // A dynamic list needs no wrapper and is bound as it is.
  err = CDynListValueList::assignValueList(other, other->list, "item-list", "", true);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(other->list.get(), ui->findObject(".dynamic"));
  EXPECT_EQ(other->getChilds().getItemCount(), 0) << "no wrapper for a dynamic list";

  CEventParams missing;
  missing[CString("item-list")] = "^nothing";
  CListOwner* lost = nullptr;
  err = ui->createChild(lost, "test:list-owner", "lost", false, &missing);
  ASSERT_FALSE(err) << lines(err);
  // Captures console output while the unresolved reference is assigned.
  CConsoleCapture capture;
  // With required false an unresolved reference is no error and leaves the target empty.
  err = CDynListValueList::assignValueList(lost, lost->list, "item-list", "", false);
  EXPECT_FALSE(err) << "not required: unresolved is fine";
  EXPECT_EQ(lost->list.get(), nullptr);
  // With required true the same reference fails, with a message naming the attribute, the
  // reference and the owner.
  err = CDynListValueList::assignValueList(lost, lost->list, "item-list", "", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Name attribute 'item-list' refers to invalid dynamic/value list '^nothing' (in 'ui.lost').");
}

}  // namespace
}  // namespace qen::test
