// Link, link state and bypass state definitions of containers: the end point, state id and
// bypass id syntax, range texts with quantisation, and the evaluation of the run-time states.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Audio/CAudioProcessBypassState.h"
#include "Audio/CAudioProcessLinkState.h"
#include "ContainerTestSupport.h"

using qen::CAudioParamStorage;
using qen::CAudioProcessBypassState;
using qen::CAudioProcessBypassStateDef;
using qen::CAudioProcessLinkDef;
using qen::CAudioProcessLinkState;
using qen::CErrorCode;
using qen::CObject;
using qen::CString;
using qen::test::Change;
using qen::test::layoutOf;
using qen::test::MarkupAttrs;
using qen::test::messageOf;
using qen::test::narrow;
using Range = qen::CAudioProcessBypassStateDef::CRange;

namespace {

// Fixture that builds definitions into the shared object tree and finds them again by name. The
// serial counter gives each bypass definition built by one test its own name ("state0", "state1",
// ...), so each name lookup returns the definition that was just built.
class CAudioProcessLinkDefTest : public qen::test::ContainerFixture {
 protected:
  // Builds one definition below the shared tree; the building error, if any, goes to err.
  template <class T>
  const T* buildOne(qen::test::MarkupNode node, CErrorCode* err) {
    // The name is copied before the node is moved into build(), because the lookup below still
    // needs it.
    const std::string name = node.name;
    build({std::move(node)}, err);
    // The dynamic_cast yields null when no object of that name exists or when it has another type,
    // for example after a failed build. Callers assert on the pointer before using it.
    return dynamic_cast<const T*>(CObject::SharedObject->findObject(CString(name.c_str())));
  }
  // A bypass state definition built from the attributes; it must build.
  const CAudioProcessBypassStateDef* bypassDef(MarkupAttrs attrs) {
    CErrorCode err;
    const auto* def = buildOne<CAudioProcessBypassStateDef>(
        qen::test::bypassStateDef("state" + std::to_string(serial++), std::move(attrs)), &err);
    // Only attributes that should build are passed here. When they fail, lines(err) prints the
    // whole error text.
    EXPECT_FALSE(err) << lines(err);
    return def;
  }
  int serial = 0;
};

// Sets element `element` of group `group` of a state's copy to value (a layout change first,
// which defines the copy, then the value).
void setValue(CAudioParamStorage& copy, double value, int group = 0, int element = 0) {
  // This layout change puts 0.0 into element 0 of group 0 and marks the copy defined. It is
  // applied only while the copy is still undefined, so a later call writes just its value.
  const Change layout(CAudioParamStorage::NewLayoutGroup, 0, {0.0}, true);
  if (!copy.getIsDefined()) copy.setElements(layout);
  // The vector is padded with zeros up to the element. Element 3 with value 1.0 gives {0, 0, 0,
  // 1.0}, so the lower elements of that group read 0.0.
  std::vector<double> values(std::size_t(element + 1), 0.0);
  values[std::size_t(element)] = value;
  const Change change(group, 0, values, true);
  copy.setElements(change);
}

// In the failing cases the remaining fields are left out, so they are null or 0 and nothing reads
// them.
struct CEndpointCase {
  const char* src;
  const char* dst;
  const char* message;  // null: builds
  const char* srcName;
  int srcPort;
  const char* dstName;
  int dstPort;
};

}  // namespace

// An end point is "name" or "name/port". Without a port, the port is 0. The cases show the ports
// "0x10" as 16, "#1F" as 31 and "$a" as 10. "*" is accepted as a process name. A second slash, an
// empty, non-numeric or negative port, an empty name and an absent attribute all fail, each with
// its own message.
TEST_F(CAudioProcessLinkDefTest, EndPointsGiveNamesAndPorts) {
  const CEndpointCase cases[] = {
      {"proc", "out", nullptr, "proc", 0, "out", 0},
      {"proc/2", "out/1", nullptr, "proc", 2, "out", 1},
      {"proc/0x10", "out/#1F", nullptr, "proc", 16, "out", 31},
      {"*/3", "a/$a", nullptr, "*", 3, "a", 10},
      {"a/b/1", "*", "Invalid port in the 'src' attribute value 'a/b/1' specified."},
      {"proc/", "out", "Invalid port in the 'src' attribute value 'proc/' specified."},
      {"proc/x", "out", "Invalid port in the 'src' attribute value 'proc/x' specified."},
      {"proc/-1", "out", "Invalid port in the 'src' attribute value 'proc/-1' specified."},
      {"/1", "out", "Invalid process in the 'src' attribute value '/1' specified."},
      {"proc", "out/", "Invalid port in the 'dst' attribute value 'out/' specified."},
      {"proc", "/2", "Invalid process in the 'dst' attribute value '/2' specified."},
      {"", "out", "No 'src' attribute defined."},
      {"proc", "", "No 'dst' attribute defined."},
  };
  // n numbers the link names, so each case builds a new definition.
  int n = 0;
  for (const CEndpointCase& c : cases) {
    const std::string what = std::string(c.src) + " -> " + c.dst;
    CErrorCode err;
    const auto* def = buildOne<CAudioProcessLinkDef>(qen::test::linkDef("link" + std::to_string(n++), c.src, c.dst), &err);
    if (c.message) {
      // The full text is taken first because messageOf() consumes err.
      const std::string all = lines(err);
      EXPECT_EQ(messageOf(std::move(err)), c.message) << what;
      // Besides the message, the error text must carry a frame naming the link definition's source
      // file.
      EXPECT_NE(all.find("Sources/Audio/CAudioProcessLinkDef( "), std::string::npos) << all;
      continue;
    }
    ASSERT_FALSE(err) << what << lines(err);
    ASSERT_TRUE(def) << what;
    EXPECT_EQ(narrow(def->getSrcName()), c.srcName) << what;
    EXPECT_EQ(def->getSrcPort(), c.srcPort) << what;
    EXPECT_EQ(narrow(def->getDstName()), c.dstName) << what;
    EXPECT_EQ(def->getDstPort(), c.dstPort) << what;
  }
}

// "state-id" accepts decimal and hex. An absent value, a non-numeric value or -1 leaves -1, and
// only values below -1 are an error. "bypass-state-id" is a whitespace-separated list in which
// tokens that do not parse or are negative are dropped: "3  x 5 -2" gives {3, 5}.
TEST_F(CAudioProcessLinkDefTest, StateIdsAndBypassIds) {
  struct CCase {
    MarkupAttrs attrs;
    const char* message;
    int stateId;
    std::vector<int> bypassIds;
  };
  const CCase cases[] = {
      {{}, nullptr, -1, {}},
      {{{"state-id", "3"}}, nullptr, 3, {}},
      {{{"state-id", "0x4"}}, nullptr, 4, {}},
      {{{"state-id", "x"}}, nullptr, -1, {}},
      {{{"state-id", "-1"}}, nullptr, -1, {}},
      {{{"state-id", "-2"}}, "Invalid state identifier '-2' specified."},
      {{{"bypass-state-id", "3  x 5 -2"}}, nullptr, -1, {3, 5}},
      {{{"bypass-state-id", " 0x10 7 "}}, nullptr, -1, {16, 7}},
      {{{"bypass-state-id", ""}}, nullptr, -1, {}},
  };
  int n = 0;
  for (const CCase& c : cases) {
    CErrorCode err;
    const auto* def = buildOne<CAudioProcessLinkDef>(qen::test::linkDef("link" + std::to_string(n++), "a", "b", c.attrs), &err);
    if (c.message) {
      EXPECT_EQ(messageOf(std::move(err)), c.message);
      continue;
    }
    ASSERT_FALSE(err) << lines(err);
    ASSERT_TRUE(def);
    // n has already been incremented here, so the printed number is one past the case's index.
    EXPECT_EQ(def->getStateId(), c.stateId) << n;
    std::vector<int> ids;
    // The id array is copied into a std::vector so that the whole list is compared with the
    // expectation in one assertion.
    for (int i = 0; i < def->getBypassStateIds().getItemCount(); ++i) ids.push_back(def->getBypassStateIds()[i]);
    EXPECT_EQ(ids, c.bypassIds) << n;
  }
}

// A link state definition must name its parameter. The object built without one fails with the
// parameter-name message.
TEST_F(CAudioProcessLinkDefTest, LinkStateNeedsAParameter) {
  CErrorCode err;
  const auto* def = buildOne<qen::CAudioProcessLinkStateDef>(qen::test::linkStateDef("named", "plugin.sel"), &err);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(narrow(def->getParamName()), "plugin.sel");
  // err is reused, and the second build stores its own error there.
  buildOne<qen::CAudioProcessLinkStateDef>(qen::test::object("test:link-state", "unnamed"), &err);
  EXPECT_EQ(messageOf(std::move(err)), "Invalid parameter name specified.");
}

// Each entry of values pairs a probe value with whether the parsed range should contain it.
struct CRangeCase {
  const char* text;
  bool parses;
  std::vector<std::pair<double, bool>> values;  // value, inside
};

TEST(CAudioProcessBypassRange, ParsesAndAppliesRangeTexts) {
  // The failing texts cover reversed bounds, missing brackets, a zero step, non-numeric fields,
  // too many fields, no separator and a trailing empty field.
  const CRangeCase cases[] = {
      {"[0;1)", true, {{0.994, true}, {0.996, false}, {0.0, true}, {-0.004, true}, {-0.006, false}}},
      {"[0.5;*]", true, {{0.5, true}, {0.49, false}, {1e9, true}}},
      {"(0;1]", true, {{0.0, false}, {0.004, false}, {0.006, true}, {1.0, true}, {1.004, true}, {1.006, false}}},
      {"[1;3;1]", true, {{0.4, false}, {1.0, true}, {2.0, true}, {3.4, true}, {3.6, false}}},
      {"(*;0]", true, {{-1e300, true}, {0.0, true}, {0.006, false}}},
      {"[*;*]", true, {{-5.0, true}, {5.0, true}}},
      {"[ 2 ; 4 ; 2 ]", true, {{0.9, false}, {1.0, true}, {3.0, true}, {4.9, true}, {5.0, false}}},
      {"[;0;;1]", true, {{0.5, true}, {1.5, false}}},
      // Bounds and values beyond the 32-bit range saturate.
      {"[-1e12;1e12;1]", true, {{3e11, true}, {-3e11, true}, {1e300, true}, {-1e300, true}}},
      {"[0;1e12;1)", true, {{1e300, false}, {2147483646.0, true}}},
      {"[2;1]", false},
      {"0.5;1", false},
      {"[0;1", false},
      {"[0;1;0]", false},
      {"[0;1;0.0]", false},
      {"[0;1;x]", false},
      {"[a;1]", false},
      {"[0;b]", false},
      {"[0;1;2;3]", false},
      {"[01]", false},
      {"[1;]", false},
  };
  for (const CRangeCase& c : cases) {
    Range range;
    // The return value and isSet must agree in every case, whether or not the text parses.
    EXPECT_EQ(range.parseRangeStr(c.text), c.parses) << c.text;
    EXPECT_EQ(range.isSet, c.parses) << c.text;
    // Failing cases carry no probes, so contains() runs only on parsed ranges.
    for (const auto& [value, inside] : c.values) EXPECT_EQ(range.contains(value), inside) << c.text << " " << value;
  }
}

TEST(CAudioProcessBypassRange, QuantisesBoundsWithTheStep) {
  Range range;
  ASSERT_TRUE(range.parseRangeStr("(-0.25;0.5]"));
  EXPECT_EQ(range.step, 0.01);
  EXPECT_EQ(range.low, -25);
  EXPECT_EQ(range.high, 50);
  EXPECT_FALSE(range.lowIncluded);
  EXPECT_TRUE(range.highIncluded);
  // Reparsing the same object overwrites the earlier bounds. Both ±1e12 with step 1 saturate to
  // the int limits.
  ASSERT_TRUE(range.parseRangeStr("[-1e12;1e12;1]"));
  EXPECT_EQ(range.low, INT_MIN);
  EXPECT_EQ(range.high, INT_MAX);
  // A failed parse leaves nothing set.
  EXPECT_FALSE(range.parseRangeStr("[3;1;0]"));
  // The failed parse follows a successful one on the same object and still resets isSet and the
  // step to 0.
  EXPECT_FALSE(range.isSet);
  EXPECT_EQ(range.step, 0.0);
}

// The first definition gives an id, a parameter and a plain value, so no range or second parameter
// is set and it is not inverted.
TEST_F(CAudioProcessLinkDefTest, BypassStateDefinitionReadsValueOrRange) {
  const CAudioProcessBypassStateDef* def = bypassDef({{"id", "35"}, {"param", "group-solo-bypass"}, {"value", "1.0"}});
  ASSERT_TRUE(def);
  EXPECT_EQ(def->getId(), 35);
  EXPECT_EQ(narrow(def->getParamName()), "group-solo-bypass");
  EXPECT_EQ(def->getValue(), 1.0);
  EXPECT_FALSE(def->getRange().isSet);
  EXPECT_TRUE(def->getAndParamName().isEmpty());
  EXPECT_FALSE(def->getIsInverted());

  const CAudioProcessBypassStateDef* ranged =
      bypassDef({{"param", "p"}, {"value", "7"}, {"range", "[0;1]"}, {"and-param", "^q"}, {"and-value", "2"}, {"is-inverted", "true"}});
  ASSERT_TRUE(ranged);
  // Without an "id" attribute, the id reads 0.
  EXPECT_EQ(ranged->getId(), 0);
  EXPECT_EQ(ranged->getValue(), 0.0);  // a range is given: the value is not read
  EXPECT_TRUE(ranged->getRange().isSet);
  // There is no "and-range", so "and-value" is read. The "^q" name is kept exactly as written.
  EXPECT_EQ(ranged->getAndValue(), 2.0);
  EXPECT_FALSE(ranged->getAndRange().isSet);
  EXPECT_EQ(narrow(ranged->getAndParamName()), "^q");
  EXPECT_TRUE(ranged->getIsInverted());
}

// Each case fails on its own attribute: a missing "param", a range that does not parse, or an
// "and-range" that does not parse.
TEST_F(CAudioProcessLinkDefTest, BypassStateDefinitionErrors) {
  const std::pair<MarkupAttrs, const char*> cases[] = {
      {{{"value", "1"}}, "Invalid parameter name specified."},
      {{{"param", "p"}, {"range", "[2;1]"}}, "Invalid 'range' attribute value '[2;1]' specified."},
      {{{"param", "p"}, {"range", "[0;1;0]"}}, "Invalid 'range' attribute value '[0;1;0]' specified."},
      {{{"param", "p"}, {"and-range", "0;1"}}, "Invalid 'and-range' attribute value '0;1' specified."},
  };
  int n = 0;
  for (const auto& [attrs, message] : cases) {
    CErrorCode err;
    buildOne<CAudioProcessBypassStateDef>(qen::test::bypassStateDef("bad" + std::to_string(n++), attrs), &err);
    // The full text is taken before messageOf() consumes err. It must hold a frame naming the
    // bypass definition's source file.
    const std::string all = lines(err);
    EXPECT_EQ(messageOf(std::move(err)), message);
    EXPECT_NE(all.find("Sources/Audio/CAudioProcessBypassStateDef( "), std::string::npos) << all;
  }
}

// v goes to the first parameter copy and w to the second; enabled is the expected result.
struct CBypassCase {
  MarkupAttrs attrs;
  double v;
  double w;  // NaN: the second copy gets no value
  bool enabled;
};

// A plain value matches within a tolerance. With value 1.0, the probes 0.95, 1.05 and (in the
// inverted case) 1.08 count as equal, and 0.85 does not. "is-inverted" flips the result. With a
// second parameter both conditions must hold. In the last case q has no value, reads 0.0, and
// fails the match with 2.
TEST_F(CAudioProcessLinkDefTest, BypassStatesEvaluateTheirCondition) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  const MarkupAttrs value1{{"param", "p"}, {"value", "1.0"}};
  const MarkupAttrs inverted{{"param", "p"}, {"value", "1.0"}, {"is-inverted", "true"}};
  const MarkupAttrs ranged{{"param", "p"}, {"range", "[0;1)"}};
  const MarkupAttrs rangeAndValue{{"param", "p"}, {"range", "[0;1]"}, {"and-param", "q"}, {"and-value", "0.5"}};
  const MarkupAttrs twoRanges{{"param", "p"}, {"range", "[0;1]"}, {"and-param", "q"}, {"and-range", "[2;3]"}};
  const MarkupAttrs twoValues{{"param", "p"}, {"value", "1"}, {"and-param", "q"}, {"and-value", "2"}};
  const CBypassCase cases[] = {
      {value1, 0.95, none, true},         {value1, 1.05, none, true},         {value1, 0.85, none, false},
      {inverted, 0.85, none, true},       {inverted, 1.0, none, false},       {inverted, 1.08, none, false},
      {ranged, 0.994, none, true},        {ranged, 0.996, none, false},
      // A range on one side only: both sides compare with values, the ranged one with 0.0.
      {rangeAndValue, 0.05, 0.5, true},   {rangeAndValue, 0.5, 0.5, false},   {rangeAndValue, 0.0, 0.8, false},
      {twoRanges, 0.5, 2.5, true},        {twoRanges, 0.5, 3.5, false},       {twoRanges, 1.5, 2.5, false},
      {twoValues, 1.0, 2.0, true},        {twoValues, 1.0, 1.5, false},       {twoValues, 1.0, none, false},
  };
  int n = 0;
  for (const CBypassCase& c : cases) {
    const CAudioProcessBypassStateDef* def = bypassDef(c.attrs);
    ASSERT_TRUE(def);
    // The second argument is the group the state reads. The next test shows this with group 2.
    CAudioProcessBypassState state(def, 0);
    setValue(state.storage, c.v);
    // A NaN w leaves the second copy undefined.
    if (!std::isnan(c.w)) setValue(state.andStorage, c.w);
    // The argument of isEnabled() is the element to read within the state's group.
    EXPECT_EQ(state.isEnabled(0), c.enabled) << "case " << n;
    ++n;
  }
}

TEST_F(CAudioProcessLinkDefTest, BypassStateReadsTheContainersGroupAndElement) {
  const CAudioProcessBypassStateDef* def = bypassDef({{"param", "p"}, {"value", "1.0"}});
  ASSERT_TRUE(def);
  // This state reads group 2. Before any value arrives its copy reads 0.0, which does not match
  // 1.0.
  CAudioProcessBypassState state(def, 2);
  // A copy without layout reads 0.0.
  EXPECT_FALSE(state.isEnabled(0));
  // Element 3 of group 2 becomes 1.0, while elements 0 to 2 of that group stay 0.0.
  setValue(state.storage, 1.0, 2, 3);
  EXPECT_TRUE(state.isEnabled(3));
  EXPECT_FALSE(state.isEnabled(1));
  // Group 0 now holds 1.0 in element 0, but the state still reads group 2, where element 0 is 0.0.
  setValue(state.storage, 1.0, 0, 0);
  EXPECT_FALSE(state.isEnabled(0)) << "group 0 is not the container's group";

  // A single-group, single-element parameter reads group 0, element 0 for every container.
  CAudioProcessBypassState single(def, 2);
  // update(change, false) feeds the first copy and update(change, true) the second.
  const Change layout(CAudioParamStorage::NewLayoutGroup, 0, {1.0}, true, layoutOf(1, 0, true, true));
  single.update(layout, false);
  EXPECT_TRUE(single.isEnabled(5));
  const Change andChange(CAudioParamStorage::NewLayoutGroup, 0, {4.0}, true);
  // The second copy takes 4.0, but this definition has no "and-param", so isEnabled() ignores that
  // copy.
  single.update(andChange, true);
  EXPECT_TRUE(single.isEnabled(5)) << "the second copy is read only with a second parameter";
  EXPECT_EQ(single.andStorage.getElementValue(0, 0, 0.0), 4.0);
}

TEST(CAudioProcessLinkStateTest, ReportsAChangeOfItsRoundedValueOnly) {
  // A null definition is accepted here because only update() and value are used.
  CAudioProcessLinkState state(nullptr, 0);
  EXPECT_EQ(state.value, CAudioProcessLinkState::NoValue);
  const Change first(CAudioParamStorage::NewLayoutGroup, 0, {0.4}, true);
  EXPECT_TRUE(state.update(first));
  EXPECT_EQ(state.value, 0);
  const Change second(0, 0, {0.6}, false);
  EXPECT_TRUE(state.update(second));
  EXPECT_EQ(state.value, 1);
  const Change third(0, 0, {0.9}, false);
  EXPECT_FALSE(state.update(third));
  EXPECT_EQ(state.value, 1);
  const Change half(0, 0, {-2.5}, false);
  EXPECT_TRUE(state.update(half));
  EXPECT_EQ(state.value, -3);
  const Change huge(0, 0, {1e20}, false);
  EXPECT_TRUE(state.update(huge));
  EXPECT_EQ(state.value, INT_MAX);
}

// This state reads group 3. Only a layout change defines its copy, and after that only changes
// whose rounded value differs report true.
TEST(CAudioProcessLinkStateTest, ReadsItsGroupOrTheDefaults) {
  CAudioProcessLinkState state(nullptr, 3);
  // A change of another layout leaves the copy undefined: no value yet.
  const Change stray(0, 0, {2.0}, false);
  EXPECT_FALSE(state.update(stray));
  EXPECT_EQ(state.value, CAudioProcessLinkState::NoValue);
  // The layout change fills group 0 and the defaults; group 3 has no values: the first default.
  const Change layout(CAudioParamStorage::NewLayoutGroup, 0, {2.0}, true);
  // The layout gives 2.0, so value becomes 2.
  EXPECT_TRUE(state.update(layout));
  EXPECT_EQ(state.value, 2);
  // 5.2 written to its own group rounds to 5.
  const Change own(3, 0, {5.2}, true);
  EXPECT_TRUE(state.update(own));
  EXPECT_EQ(state.value, 5);
  // A change to group 1 leaves group 3 unchanged, so update() reports false.
  const Change other(1, 0, {9.0}, true);
  EXPECT_FALSE(state.update(other));
  EXPECT_EQ(state.value, 5);
}
