// The control array: how many objects it makes and hands back, the values and titles its
// objects show with the state "error", the disabled look, and the values that popup results,
// texts and default toggles write.
#include "ParamBindingTestSupport.h"
#include "UI/CControlArray.h"
#include "UI/CDynListValueList.h"
#include "UI/CStateSwitch.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CWindowSharedData.h"

namespace qen::test {
namespace {

// Fixture for the array tests. It registers a creator for each tag that load() and its templates
// use. It binds the host parameter writer to the multi-element plugin parameter and counter to the
// single count parameter, and it builds the root view "main" that every array is loaded into.
class ControlArrayTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:control-array", &CControlArray::create, &CControlArray::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:view-state", &CViewState::create, &CObject::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers);
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:view-command", &CViewCommand::create, &CObject::registerHandlers);
    // The info lives in infos. The reference stays valid when the vector grows later, because
    // unique_ptr keeps the object at the same address.
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    // The count is one element. The tests rely on it starting at 0, so a fresh array bound to it
    // has no objects, and on it taking a negative write of -2.
    describe(info, 1, "-10", "10", "0");
    info.name = CString("plugin.count");
    define("plugin.count", named(info, "Count"));
    // The layout reaches these bridges as "ui.b" and "ui.c" from valuesParam() and countParam().
    // The host parameters below reach them two levels up, through "^^b" and "^^c".
    bridge("b", "plugin.multi");
    bridge("c", "plugin.count");
    // Before any write, the tests read elements 0, 1 and 2 of the multi parameter back through
    // writer as 10, 20 and 30.
    writer = param(host("writer"), "w", {{"bridge", "^^b"}});
    counter = param(host("counter"), "w", {{"bridge", "^^c"}});
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "core:object", "palette");
    CEventParams attrs;
    // These attributes make "main" a 300 by 100 root view. The item template's 20 by 20 views are
    // created inside it.
    attrs[CString("is-root-view")] = "true";
    attrs[CString("width")] = "300";
    attrs[CString("height")] = "100";
    CErrorCode err = ui->createChild(main, "ui:view", "main", false, &attrs);
    // A fatal failure in SetUp keeps the test body from running, so every test can assume that
    // main is set.
    ASSERT_FALSE(err) << lines(err);
  }
  /// The array "ui.main.arr" over the templates "test:item" (a view whose ".button" has the
  /// state "error"), "test:plain" (no view) and "ui:dynlist-value-list", with the value list
  /// ".values", the given attributes (after the usual ones) and children; the load's error.
  CErrorCode load(Attributes attributes, std::vector<markup::Node> children) {
    // The manual list is appended to every array, so ".values" exists even when a test clears
    // "object-value-list".
    children.push_back(node("ui:value-list-manual", "values"));
    // with() puts the given attributes after the defaults. Tests use this to replace "object-tag",
    // "object-value-list" and "interface-client".
    std::vector<markup::Node> nodes{
        runtimeTemplate("test:item",
                      node("ui:view", "item", {{"object-state-path", ".button"}, {"width", "20"}, {"height", "20"}},
                           {node("ui:view", "button", {},
                                 {node("ui:view-state", "error",
                                       {{"state-name", "error"}, {"state-attrs", "opacity"}, {"opacity", "0.5"}})})})),
        runtimeTemplate("test:plain", node("core:object", "plain")),
        runtimeTemplate("ui:dynlist-value-list", node("ui:dynlist-value-list", "dl")),
        node("ui:control-array", "arr",
             with({{"object-tag", "test:item"},
                   {"unknown-value-char", "?"},
                   {"object-value-list", ".values"},
                   {"dynlist-value-list-tag", "ui:dynlist-value-list"},
                   {"interface-client", "ui.interface-client"}},
                  attributes),
             std::move(children))};
    // The error is returned rather than asserted, so AnEmptyObjectTagFailsTheBuild can search its
    // message text.
    return loadViews(*main, document, std::move(nodes));
  }
  // EXPECT rather than ASSERT lets a failed load still return. The dynamic_cast then yields null
  // when no array was made, and callers check for that with ASSERT_NE where it matters.
  CControlArray* build(Attributes attributes, std::vector<markup::Node> children = {}) {
    CErrorCode err = load(std::move(attributes), std::move(children));
    EXPECT_FALSE(err) << lines(err);
    return dynamic_cast<CControlArray*>(ui->findObject(".main.arr"));
  }
  // Binds the array's objects to the elements of the multi parameter through bridge "b".
  static markup::Node valuesParam() { return node("ui:ui-param", "ui-param-values", {{"bridge", "ui.b"}}); }
  // Binds the array's object count to the count parameter through bridge "c".
  static markup::Node countParam() { return node("ui:ui-param", "ui-param-count", {{"bridge", "ui.c"}}); }
  /// Gives the array's value list its items (the array follows through the dynamic list).
  void setItems(const std::vector<const char*>& items) {
    CStructArray<CString, 32> values;
    for (const char* item : items) values.add(CString(item));
    auto* list = dynamic_cast<CValueList*>(ui->findObject(".main.arr.values"));
    ASSERT_NE(list, nullptr);
    // Item i is the title for value i. For example, with {"zero", "one", "two"}, value 1 shows as
    // "one".
    CErrorCode err = list->setValues(values);
    ASSERT_FALSE(err) << lines(err);
  }
  // The value is bracketed by startChange and finishChange. The checks made right after write()
  // expect the array to have followed the change by the time it returns.
  static void write(CUIParam* p, int element, double value) {
    p->startChange();
    p->setRealValue(element, value);
    p->finishChange();
  }
  static std::string attr(CObject* object, const char* name) { return narrow(object->getStringAttribute(name)); }
  /// The value titles of the objects, and a "!" after each whose button has the state "error".
  static std::string shown(CControlArray* array) {
    std::string line;
    for (int i = 0; i < array->getObjectCount(); ++i) {
      CView* object = array->getObject(i);
      auto* button = dynamic_cast<CViewBaseState*>(object->findObject(".button"));
      // The blank goes only between objects, so two empty titles give a single space. An object
      // without ".button" never gets "!".
      line += (i ? " " : "") + attr(object, "object-value-title") + (button && button->isStateSet("error") ? "!" : "");
    }
    return line;
  }
  // Imitates a popup choice of item index made from object objectIndex. The object's full name is
  // passed as "source", and "combine-changes" asks for a combined change.
  static CErrorCode popup(CControlArray* array, int objectIndex, int index, bool combine = false) {
    CEventParams params;
    params[CString("source")].assignOptimal(array->getObject(objectIndex)->getFullName());
    params[CString("index")] = index;
    if (combine) params[CString("combine-changes")] = 1;
    return array->runEvent("popup-result", params);
  }
  // Out-of-range indexes are expected to return no error and change nothing.
  static CErrorCode toggle(CControlArray* array, int objectIndex) {
    CEventParams params;
    params[CString("object-index")] = objectIndex;
    return array->runEvent("toggle-default-value", params);
  }
  // Reads element i of the multi parameter back through the host parameter.
  double element(int i) { return double(writer->getRealValue(i)); }

  CView* main = nullptr;
  CUIParam* writer = nullptr;
  CUIParam* counter = nullptr;
  // Owned by the fixture, so whatever loadViews keeps in it lives until the fixture is torn down.
  std::unique_ptr<CScopedResource> document;
};

TEST_F(ControlArrayTest, TheModuleMakesSwitchesAndArrays) {
  EXPECT_TRUE(moduleCreates<CControlArray>("ui:control-array"));
  EXPECT_TRUE(moduleCreates<CStateSwitch>("ui:state-switch"));
}

TEST_F(ControlArrayTest, AnEmptyObjectTagFailsTheBuild) {
  // An empty tag must make the load fail with a message, rather than build an array with no
  // template.
  const std::string got = lines(load({{"object-tag", ""}}, {}));
  EXPECT_NE(got.find("Object tag not defined."), std::string::npos) << got;
}

TEST_F(ControlArrayTest, CountsOfMinusOneAndZeroMakeNoObject) {
  for (const char* count : {"-1", "0"}) {
    CControlArray* array = build({{"object-count", count}});
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getObjectCount(), 0) << count;
    // Each array is released before the next iteration builds another array named "arr" in its
    // place.
    array->release();
  }
}

TEST_F(ControlArrayTest, GrowingNumbersTheObjectsAndShrinkingHidesThenReleasesThem) {
  CControlArray* array = build({}, {countParam()});
  EXPECT_EQ(array->getObjectCount(), 0);
  // Growing from 0 to 1 and then to 3 checks that later objects are numbered on from the ones
  // already held.
  write(counter, 0, 1);
  write(counter, 0, 3);
  ASSERT_EQ(array->getObjectCount(), 3);
  for (int i : {1, 2}) {
    CView* object = array->getObject(i);
    EXPECT_EQ(narrow(object->getName()), "object" + std::to_string(i));
    EXPECT_EQ(attr(object, "object-index"), std::to_string(i));
    EXPECT_EQ(attr(object, "object-index-incr"), std::to_string(i + 1));
    // "object-index-incr" is one more than the index; for example, object 2 has index "2" and incr
    // "3". The title is the unknown char "?" because no items are set.
    EXPECT_EQ(attr(object, "object-title"), "?");
  }
  auto* second = dynamic_cast<CView*>(ui->findObject(".main.arr.object2"));
  // Shrinking to 1 hands back object1 and object2. They can still be found but are hidden, and
  // they are gone only after the event loop runs.
  write(counter, 0, 1);
  EXPECT_EQ(array->getObjectCount(), 1);
  ASSERT_EQ(ui->findObject(".main.arr.object2"), second) << "handed back, released later";
  EXPECT_FALSE(second->getViewArea()->getIsVisible());
  loop.pump();
  EXPECT_EQ(ui->findObject(".main.arr.object1"), nullptr);
  EXPECT_EQ(ui->findObject(".main.arr.object2"), nullptr);
  // The count becomes -2, and the array treats it as 0.
  write(counter, 0, -2);
  EXPECT_EQ(array->getObjectCount(), 0) << "a count below 0 counts as 0";
}

TEST_F(ControlArrayTest, AfterAFailedGrowthTheCountEqualsTheObjectsHeld) {
  // "test:plain" makes a core:object rather than a view, so growing to 2 fails. No partly made
  // object0 is left behind, and the count matches what the array holds.
  CControlArray* array = build({{"object-tag", "test:plain"}}, {countParam()});
  write(counter, 0, 2);
  EXPECT_EQ(array->getObjectCount(), 0);
  EXPECT_EQ(ui->findObject(".main.arr.object0"), nullptr);
}

TEST_F(ControlArrayTest, UnknownValuesShowTheUnknownTextAndTheErrorState) {
  CControlArray* array = build({{"object-count", "3"}}, {valuesParam()});
  // Before items exist, every value is unknown, so each object shows "?" and its button gets the
  // "error" state.
  EXPECT_EQ(shown(array), "?! ?! ?!");
  setItems({"zero", "one", "two"});
  EXPECT_EQ(shown(array), "?! ?! ?!") << "10, 20 and 30 have no item";
  // Elements 0 and 2 get the known values 1 and 2. Element 1 keeps 20, which reports
  // "object-value" -1 and stays in error.
  write(writer, 0, 1);
  write(writer, 2, 2);
  EXPECT_EQ(shown(array), "one ?! two");
  EXPECT_EQ(attr(array->getObject(0), "object-value"), "1");
  EXPECT_EQ(attr(array->getObject(1), "object-value"), "-1");
  // 7 has no item among three, so object 0 goes back to unknown.
  write(writer, 0, 7);
  EXPECT_EQ(shown(array), "?! ?! two");
}

TEST_F(ControlArrayTest, TitlesLoseTheDisabledPrefixAndEndBeforeTheLastSeparator) {
  CControlArray* array = build({{"object-count", "3"}, {"value-separator-char", "|"}}, {valuesParam()});
  // Value 1 shows "one" with the "[N/A]" prefix dropped. Value 2's "a|b|c" is cut before its last
  // "|" and shows "a|b".
  setItems({"zero", "[N/A]one", "a|b|c"});
  write(writer, 0, 1);
  write(writer, 1, 2);
  write(writer, 2, 0);
  EXPECT_EQ(shown(array), "one a|b zero");
}

TEST_F(ControlArrayTest, ADisabledArrayShowsEmptyTitles) {
  CControlArray* array = build({{"object-count", "2"}}, {valuesParam()});
  setItems({"zero", "one"});
  write(writer, 0, 1);
  write(writer, 1, 0);
  // Disabling blanks every title even though both values are known, and enabling restores them.
  ASSERT_FALSE(array->setAttribute("is-disabled", "true", true));
  EXPECT_EQ(shown(array), " ");
  ASSERT_FALSE(array->setAttribute("is-disabled", "false", true));
  EXPECT_EQ(shown(array), "one zero");
}

TEST_F(ControlArrayTest, APopupResultWritesTheChosenValueAndKeepsValuesUnique) {
  CControlArray* array = build({{"object-count", "2"}, {"is-unique-values-only", "true"}}, {valuesParam()});
  setItems({"zero", "one", "two"});
  // Object 1 holds 2 first. Object 0 then picks 2, and with unique values the array moves object 1
  // to 0, so the elements end as 2 and 0.
  write(writer, 1, 2);
  CErrorCode err = popup(array, 0, 2);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(element(0), 2.0);
  EXPECT_EQ(element(1), 0.0);
  EXPECT_EQ(shown(array), "two zero");
}

TEST_F(ControlArrayTest, APopupResultFromANegativeObjectIndexChangesNothing) {
  CControlArray* array = build({{"object-count", "2"}}, {valuesParam()});
  setItems({"zero", "one", "two"});
  // Gives object 1 the "object-index" -1. Its popup must then write nothing, so elements 0 and 1
  // keep 10 and 20.
  ASSERT_FALSE(array->getObject(1)->setAttribute("object-index", -1, true));
  CErrorCode err = popup(array, 1, 2);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(element(0), 10.0);
  EXPECT_EQ(element(1), 20.0);
}

TEST_F(ControlArrayTest, WithoutAValueListTheChosenItemIsTheValue) {
  CControlArray* array = build({{"object-count", "2"}, {"object-value-list", ""}}, {valuesParam()});
  // With no value list, item index 4 is written to element 1 as the value 4.
  CErrorCode err = popup(array, 1, 4);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(element(1), 4.0);
  CControlArray* attrMode = nullptr;
  // Released so the attr-mode array can take the name "arr".
  array->release();
  // In attr mode there is no parameter. The chosen index, 3, lands in the "object-value" of both
  // the array and its object.
  attrMode = build({{"object-count", "1"}, {"object-value-list", ""}, {"is-attr-mode", "true"}});
  err = popup(attrMode, 0, 3);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(attr(attrMode, "object-value"), "3");
  EXPECT_EQ(attr(attrMode->getObject(0), "object-value"), "3");
}

TEST_F(ControlArrayTest, CombinedChangesNeedTheInterfaceClient) {
  CControlArray* combined = build({{"object-count", "1"}}, {valuesParam()});
  // Called first to discard what building sent, so the later check sees only the popup's messages.
  sent();
  CErrorCode err = popup(combined, 0, 1, true);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(element(0), 1.0);
  EXPECT_FALSE(sent().empty());
  combined->release();
  // With "interface-client" empty, a combined popup still writes 2, as an ordinary change.
  CControlArray* plain = build({{"object-count", "1"}, {"interface-client", ""}}, {valuesParam()});
  err = popup(plain, 0, 2, true);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(element(0), 2.0) << "made as an ordinary change";
}

TEST_F(ControlArrayTest, TogglingSwitchesBetweenTheDefaultAndTheLastOtherValue) {
  CControlArray* array = build({{"object-count", "2"}}, {valuesParam()});
  // With nothing remembered and element 1 at its default 20, a toggle leaves it at 20.
  ASSERT_FALSE(toggle(array, 1));
  EXPECT_EQ(element(1), 20.0) << "at the default with nothing remembered";
  write(writer, 1, 2);
  // After 2 is written, the first toggle goes to the default 20 and the second returns to the
  // remembered 2.
  ASSERT_FALSE(toggle(array, 1));
  EXPECT_EQ(element(1), 20.0);
  ASSERT_FALSE(toggle(array, 1));
  EXPECT_EQ(element(1), 2.0);
  // The indexes -1, 2 and 1000 lie outside the two objects. Each returns no error and leaves
  // element 2 at 30.
  for (int outside : {-1, 2, 1000}) {
    ASSERT_FALSE(toggle(array, outside));
    EXPECT_EQ(element(2), 30.0) << outside;
  }
}

TEST_F(ControlArrayTest, SettingByTextChoosesTheEqualItem) {
  CControlArray* array = build({{"object-count", "1"}, {"is-attr-mode", "true"}});
  setItems({"zero", "one"});
  // "one" sets 1. "none" matches no item, so the value stays 1. "zero" then sets 0.
  for (const auto& [text, value] : std::vector<std::pair<const char*, const char*>>{{"one", "1"}, {"none", "1"}, {"zero", "0"}}) {
    CEventParams params;
    params[CString("string")] = text;
    ASSERT_FALSE(array->runEvent("set-object-value-by-string", params));
    EXPECT_EQ(attr(array, "object-value"), value) << text;
  }
  EXPECT_EQ(shown(array), "zero");
}

TEST_F(ControlArrayTest, PopupResultCommandsRunOnceAndTwiceInAttrModeWithTheFlag) {
  CEventTally* runs = make<CEventTally>(ui, "test:tally", "runs");
  const markup::Node counting =
      node("ui:view-command", "cmd", {{"on-event", "popup-result"}, {"run-event", "count"}, {"run-event-target", "ui.runs"}});
  // How many times the view-command sees "popup-result": once in attr mode, twice in attr mode
  // with "is-call-popup-result", once with the flag alone, and never with neither.
  const std::vector<std::pair<Attributes, size_t>> cases = {
      {{{"is-attr-mode", "true"}}, 1},
      {{{"is-attr-mode", "true"}, {"is-call-popup-result", "true"}}, 2},
      {{{"is-call-popup-result", "true"}}, 1},
      {{}, 0},
  };
  for (const auto& [attributes, expected] : cases) {
    runs->seen.clear();
    CControlArray* array = build(with({{"object-count", "1"}}, attributes), {valuesParam(), counting});
    CErrorCode err = popup(array, 0, 1);
    ASSERT_FALSE(err) << lines(err);
    // The attribute count is streamed to tell the cases apart when this check fails.
    EXPECT_EQ(runs->seen.size(), expected) << attributes.size();
    array->release();
  }
}

}  // namespace
}  // namespace qen::test
