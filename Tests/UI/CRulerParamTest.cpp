// The ruler's stepping parameter: its text replaces the step sets; an empty or malformed text
// falls back to the "ruler-stepping" attribute, and when that is malformed too the change
// fails and the ruler keeps no step set.
#include "ParamBindingTestSupport.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CRuler.h"

namespace qen::test {
namespace {

class RulerSteppingParam : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:ruler", &CRuler::create, &CRuler::registerHandlers);
    bridge("steps", "plugin.text");
    CEventParams attrs = paramsOf({{"is-root-view", "true"}, {"hairline-lengths", "4 5 6 8"}, {"ruler-stepping", "1/5"}});
    // A ruler is a view: here the root view of its own, beside the shared window data.
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "core:object", "palette");
    CErrorCode err = ui->createChild(ruler, "ui:ruler", "ruler", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    stepping = param(ruler, "ui-param-ruler-stepping", {{"bridge", "^^steps"}});
    ASSERT_TRUE(stepping);
  }
  /// The step sets as "minor/medium/major" texts.
  std::vector<std::string> steps() const {
    std::vector<std::string> result;
    const auto& items = ruler->getCalc().stepping;
    for (int i = 0; i < items.getItemCount(); ++i)
      result.push_back(str(CString::ftos(items[i].minorStep, 1)) + "/" + str(CString::ftos(items[i].mediumStep, 1)) + "/" +
                       str(CString::ftos(items[i].majorStep, 1)));
    return result;
  }
  /// Writes text into the parameter and hands the change to the ruler as its host does.
  CErrorCode change(const char* text) {
    stepping->setStringValue(0, CString(text));
    CUIParamUpdateHandler::CUIParamChangeData data;
    data.param = stepping;
    data.slot = 0;
    return ruler->handleUIParam(data);
  }

  CRuler* ruler = nullptr;
  CUIParam* stepping = nullptr;
};

TEST_F(RulerSteppingParam, TheParameterTextReplacesTheStepSets) {
  EXPECT_FALSE(change("2/10 1/4/20"));
  EXPECT_EQ(steps(), std::vector<std::string>({"2.0/2.0/10.0", "1.0/4.0/20.0"}));
}

TEST_F(RulerSteppingParam, AnEmptyOrMalformedTextFallsBackToTheAttribute) {
  for (const char* text : {"", "1/0", "steps"}) {
    ASSERT_FALSE(change("2/10"));
    EXPECT_FALSE(change(text)) << text;
    EXPECT_EQ(steps(), std::vector<std::string>({"1.0/1.0/5.0"})) << text;
  }
}

TEST_F(RulerSteppingParam, AMalformedAttributeTooFailsAndLeavesNoStepSet) {
  // Stored without its handler, as a value the handler never saw.
  ASSERT_FALSE(ruler->setAttribute("ruler-stepping", "1/x", false));
  CErrorCode err = change("1/0");
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Invalid ruler-stepping format."), std::string::npos);
  EXPECT_TRUE(steps().empty());
}

TEST_F(RulerSteppingParam, AWriteOfTheParameterReachesTheRulerThroughItsHost) {
  stepping->setStringValue(0, CString("3/30"));
  EXPECT_EQ(steps(), std::vector<std::string>({"3.0/3.0/30.0"}));
}

TEST_F(RulerSteppingParam, ChangesOfOtherSlotsAreIgnored) {
  CUIParamUpdateHandler::CUIParamChangeData data;
  data.param = stepping;
  data.slot = 5;
  EXPECT_FALSE(ruler->handleUIParam(data));
  EXPECT_EQ(steps(), std::vector<std::string>({"1.0/1.0/5.0"}));
}

}  // namespace
}  // namespace qen::test
