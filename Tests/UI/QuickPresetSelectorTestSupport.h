#pragma once
// The quick preset selector's fixture: the interface tree of the parameter tests joined to the
// master registry (id "50d3"), a selector under a root view with the colour-scheme selector's
// attributes over items of its own ("qps-shared", "qps-user" in the global store), a title
// parameter bound to a test parameter, and readers of its title and popup results.
#include <string>
#include <utility>
#include <vector>

#include "PresetListTestSupport.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CViewCommand.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CQuickPresetSelector.h"

namespace qen::test {

/// Presets of the test items: "Off", "Gray" and "Night" shared, "Mine" the user's, "Hidden" only
/// in second banks.
const CStoredPresetSpec Off = {"50d3:Off", {{"period", 21}}};
const CStoredPresetSpec Gray = {"50d3:Gray", {{"period", 22}}};
const CStoredPresetSpec Night = {"50d3:Night", {{"period", 23}}};
const CStoredPresetSpec Mine = {"50d3:Mine", {{"period", 31}}};
const CStoredPresetSpec Hidden = {"50d3:Hidden", {{"period", 39}}};

class QuickPresetSelectorTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:quick-preset-selector", &CQuickPresetSelector::create, &CQuickPresetSelector::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:view-command", &CViewCommand::create, &CObject::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "test:plain", "palette");
    reg = master();
    for (const char* key : {"qps-shared", "qps-user"}) storeRaw(AppDataGlobal, key, {});
    bridge("b-title", "plugin.text");
    bridge("b-multi", "plugin.multi");
    bridge("b-single", "plugin.single");
    bridge("b-nothing", "plugin.nothing");
    results = make<CEventTally>(ui, "test:tally", "results");
    connector->clearTaps();
  }

  /// Builds "ui.root.sel" (an earlier root view is released first) with the colour-scheme
  /// selector's attributes, replaced or extended by more, a title parameter bound to the test
  /// parameter titleParam (none when null), and siblings beside it; its popup results are
  /// forwarded to the tally "ui.results".
  CQuickPresetSelector* build(const Attributes& more = {}, const char* titleParam = "plugin.text",
                              std::vector<markup::Node> siblings = {}) {
    if (CObject* earlier = ui->findObject(".root")) earlier->release();
    Attributes attributes = {{"interface-client", "ui.interface-client"},
                             {"param-registry", "param-registry"},
                             {"store-name", "qps-shared"},
                             {"store-name-user", "qps-user"},
                             {"is-global-data", "true"},
                             {"forced-title-filter", "Off*"},
                             {"preset-file-ext", "ccf"},
                             {"preset-file-descr", "Quenvar compressed color file"},
                             {"preset-file-defpath", "/defpath-colors"},
                             {"width", "60"},
                             {"height", "20"}};
    for (const auto& entry : more) {
      bool replaced = false;
      for (auto& own : attributes)
        if (own.first == entry.first) own.second = entry.second, replaced = true;
      if (!replaced) attributes.push_back(entry);
    }
    std::vector<markup::Node> children = {
        command("cmd-result", "popup-result",
                {{"run-event", "count"},
                 {"run-event-target", "ui.results"},
                 {"run-event-forward-params", "index combine-changes selected-list selected-index"}})};
    if (titleParam) {
      const std::string bridgeName = std::string("ui.b-") + (std::string(titleParam) == "plugin.text" ? "title"
                                                             : std::string(titleParam).substr(7));
      children.push_back(node("ui:ui-param", "ui-param-title", {{"bridge", bridgeName}}));
    }
    siblings.insert(siblings.begin(), node("ui:quick-preset-selector", "sel", attributes, std::move(children)));
    CErrorCode err = loadViews(*ui, document,
                               {node("ui:view", "root", {{"is-root-view", "true"}, {"width", "400"}, {"height", "200"}},
                                     std::move(siblings))});
    EXPECT_FALSE(err) << lines(err);
    loop.pump();
    results->seen.clear();
    return dynamic_cast<CQuickPresetSelector*>(ui->findObject(".root.sel"));
  }

  CQuickPresetSelector* selector() const { return dynamic_cast<CQuickPresetSelector*>(ui->findObject(".root.sel")); }
  /// The selector's "title".
  std::string title() const { return narrow(selector()->getStringAttribute("title")); }
  /// Writes text into the text parameter the title follows, and lets the answer arrive.
  void setTitleText(const char* text) {
    auto* p = dynamic_cast<CUIParam*>(ui->findObject(".root.sel.ui-param-title"));
    ASSERT_TRUE(p);
    p->setStringValue(0, CString(text));
    loop.pump();
  }
  /// Chooses item index of the selector's popup list as the popup does.
  static void choose(CQuickPresetSelector* sel, int index) {
    CMap<CString, CString> attrs;
    ASSERT_FALSE(sel->getListItemAttrs(0, index, attrs));
    CEventParams params;
    for (auto it = attrs.begin(); it != attrs.end(); ++it) params[it.key()].assignOptimal(it.value());
    params[CString("list-id")] = 0;
    params[CString("index")] = index;
    CErrorCode err = sel->runEvent("popup-result", params);
    EXPECT_FALSE(err) << lines(err);
  }
  /// The popup results the selector's commands saw since the last call.
  std::vector<std::string> popupResults() { return std::exchange(results->seen, {}); }

  CAudioParamRegistry* reg = nullptr;
  CEventTally* results = nullptr;
  std::unique_ptr<CScopedResource> document;
};

}  // namespace qen::test
