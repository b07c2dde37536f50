// The control surface's edits that make undo entries on the audio side (freeform switches,
// filter-type toggles), the reset of all layers as one named record and copying the layers'
// values to another group, seen through the interface client's messages.
#include <regex>

#include "SurfaceOnAudioTestSupport.h"
#include "UI/CValueList.h"

namespace qen::test {
namespace {

class SurfaceCommands : public SurfaceOnAudioFixture {
 protected:
  void SetUp() override {
    SurfaceOnAudioFixture::SetUp();
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    // All groups share these: undo names carry no group.
    shared("curve", "Curve", {0, 0, 50, 2, 100, 0}, 2);
    shared("free", "Freeform", {0}, 1);
    shared("mode", "Mode", {3, 1, 0}, 1);
    shared("prev", "Previous mode", {0, 0, 0}, 1);
    makeNeighbours();
    make(ui, "ui:value-list-manual", "modes");
  }
  /// A parameter "plugin.<name>" that all groups share and its bridge "ui.<name>".
  void shared(const char* name, const char* visualName, const std::vector<double>& defaults, int esize) {
    const std::string full = std::string("plugin.") + name;
    std::string text;
    // Positions of an element apart by blanks, elements by commas.
    for (std::size_t i = 0; i < defaults.size(); ++i)
      text += (i == 0 ? "" : (i % std::size_t(esize) ? " " : ",")) + std::to_string(int(defaults[i]));
    CAudioParamInfo& info = named(floatInfo(full.c_str(), text.c_str(), esize), visualName);
    info.storageInfo.isSingleGroup = true;
    info.defaultStorage.setInfo(info.storageInfo);
    info.defaultStorage.setElements(Change(CAudioParamStorage::NewLayoutGroup, 0, defaults, true, info.storageInfo));
    define(full.c_str(), info);
    bridge(name, full.c_str());
  }
  /// A simple-XY surface "cs" (a root view of its own; with the interface client unless told
  /// otherwise) whose editable layer "curve" keeps its points in "curve", its freeform flag in
  /// "free" and its filter modes in "mode" and "prev".
  CControlSurface* build(bool withClient = true) {
    Attrs attrs = {{"is-simple-xy-param-mode", "true"}};
    if (withClient) attrs.push_back({"interface-client", "^interface-client"});
    CControlSurface* cs = makeSurface(attrs);
    const std::string modes = CRecorder::text(ui->getFullName()) + ".modes";
    CControlSurfaceLayer* layer = makeLayer(cs, "curve", {{"is-editable", "true"}, {"filter-mode-value-list", modes.c_str()}});
    param(layer, "ui-param-xy", {{"bridge", "^^^curve"}});
    param(layer, "ui-param-freeform-drawing", {{"bridge", "^^^free"}});
    param(layer, "ui-param-filter-mode", {{"bridge", "^^^mode"}});
    param(layer, "ui-param-prev-filter-mode", {{"bridge", "^^^prev"}});
    settleSurface(cs);
    return cs;
  }
  /// The history's entries added since before.
  std::vector<std::string> entriesSince(std::size_t before) {
    settle();
    const std::vector<std::string> names = historyNames();
    return std::vector<std::string>(names.begin() + std::ptrdiff_t(std::min(before, names.size())), names.end());
  }
  /// The sent lines that start with prefix.
  static std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> result;
    for (const std::string& line : lines)
      if (line.compare(0, prefix.size(), prefix) == 0) result.push_back(line);
    return result;
  }
};

TEST_F(SurfaceCommands, EachFreeformSwitchIsOneUndoEntry) {
  CControlSurface* cs = build();
  ASSERT_EQ(cs->layers[0].pointCount, 3);
  std::size_t before = historyNames().size();
  ASSERT_FALSE(cs->setFreeformDrawingMode(0, true));
  EXPECT_EQ(entriesSince(before), std::vector<std::string>({"Freeform drawing mode toggle"}));
  EXPECT_TRUE(cs->layers[0].isFreeformDrawing);
  EXPECT_EQ(cs->layers[0].pointCount, 60);
  before = historyNames().size();
  ASSERT_FALSE(cs->setFreeformDrawingMode(0, false));
  EXPECT_EQ(entriesSince(before), std::vector<std::string>({"Freeform drawing mode toggle"}));
  EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
}

TEST_F(SurfaceCommands, EachFilterToggleIsOneUndoEntry) {
  CControlSurface* cs = build();
  std::size_t before = historyNames().size();
  cs->togglePointFilterType(CCSPointIndex(0, 0), false, true);
  EXPECT_EQ(entriesSince(before), std::vector<std::string>({"Filter type change"})) << "mode and previous mode changed";
  before = historyNames().size();
  cs->togglePointFilterType(CCSPointIndex(0, 0), false, true);
  // Only the mode changes: the undo group names the entry after it.
  EXPECT_EQ(entriesSince(before), std::vector<std::string>({"Mode change"}));
  before = historyNames().size();
  cs->togglePointFilterType(CCSPointIndex(0, 0), true, true);
  EXPECT_TRUE(entriesSince(before).empty()) << "only-enable on a band that is on";
}

TEST_F(SurfaceCommands, APopupResultOfATypeIsOneUndoEntryPerSelectedPoint) {
  CControlSurface* cs = build();
  cs->selection->selectPoint(CCSPointIndex(0, 2), true);
  const std::size_t before = historyNames().size();
  CEventParams params = paramsOf({{"index", "4"}});
  ASSERT_FALSE(cs->runEvent("popup-result", params));
  EXPECT_EQ(entriesSince(before), std::vector<std::string>({"Mode change"}));
  EXPECT_DOUBLE_EQ(double(cs->layers[0].paramFilterMode->getRealValue(2, -1)), 4.0);
}

TEST_F(SurfaceCommands, AResetWithoutTitleIsOneControlSurfaceResetRecord) {
  CControlSurface* cs = build();
  CEventParams params = paramsOf({{"title", ""}});
  ASSERT_FALSE(cs->runEvent("reset", params));
  const std::vector<std::string> lines = sent();
  const std::vector<std::string> created = starting(lines, "create-undo-data");
  ASSERT_EQ(created.size(), 1u);
  const std::string id = created[0].substr(std::string("create-undo-data ").size(), created[0].find(' ', 17) - 17);
  EXPECT_EQ(created[0], "create-undo-data " + id + " Control surface reset");
  // The freeform flag's element 0 first, then every element of the others, all in the record.
  EXPECT_EQ(starting(lines, "reset-param"),
            std::vector<std::string>({"reset-param 0 0 " + id + " 0", "reset-param 0 -1 " + id + " 0",
                                      "reset-param 0 -1 " + id + " 0", "reset-param 0 -1 " + id + " 0"}));
  EXPECT_EQ(starting(lines, "submit-undo-data"), std::vector<std::string>({"submit-undo-data " + id + " ''"}));
}

TEST_F(SurfaceCommands, AResetWithATitleNamesTheGroup) {
  CControlSurface* cs = build();
  cs->layers[0].paramFilterMode->setRealValue(0, CSubDouble(5.0), -1);
  settle();
  sent();
  const std::size_t before = historyNames().size();
  CEventParams params = paramsOf({{"title", "Curve"}, {"group", "0"}});
  ASSERT_FALSE(cs->runEvent("reset", params));
  const std::vector<std::string> created = starting(sent(), "create-undo-data");
  ASSERT_EQ(created.size(), 1u);
  const std::string expected = "Curve (" + CRecorder::text(client->getGroupName(0)) + ") reset";
  EXPECT_NE(created[0].find(expected), std::string::npos) << created[0];
  EXPECT_EQ(entriesSince(before), std::vector<std::string>({expected}));
  EXPECT_DOUBLE_EQ(double(cs->layers[0].paramFilterMode->getRealValue(0, -1)), 3.0) << "back to its default";
}

TEST_F(SurfaceCommands, ResetDoesNothingWithoutAnInterfaceClient) {
  CControlSurface* cs = build(false);
  CEventParams params = paramsOf({{"title", ""}});
  ASSERT_FALSE(cs->runEvent("reset", params));
  EXPECT_TRUE(sent().empty());
}

TEST_F(SurfaceCommands, GroupCopyCopiesTheFirstBoundParameterToTheNumberedGroup) {
  CControlSurface* cs = makeSurface({{"interface-client", "^interface-client"}});
  ASSERT_TRUE(cs);
  CControlSurfaceLayer* layer = makeLayer(cs, "band", {{"is-editable", "true"}});
  ASSERT_TRUE(layer);
  bridge("bmulti", "plugin.multi");
  CUIParam* x = param(layer, "ui-param-x", {{"bridge", "^^^bmulti"}});
  CUIParam* y = param(layer, "ui-param-y", {{"bridge", "^^^bmulti"}});
  settle();
  groupChange(x, "1");
  groupChange(y, "1");
  x->setRealValue(0, CSubDouble(77.0), 1);
  settle();
  sent();
  CEventParams params = paramsOf({{"text", "1"}});
  ASSERT_FALSE(cs->runEvent("copy-group", params));
  const std::vector<std::string> changes = starting(sent(), "change-param");
  ASSERT_EQ(changes.size(), 1u) << "only the first bound parameter";
  // "change-param <undo> <group> <first> <count> <values>": group 1's element to group 0.
  EXPECT_TRUE(std::regex_match(changes[0], std::regex("change-param \\S+ 0 0 1 .*"))) << changes[0];
}

}  // namespace
}  // namespace qen::test
