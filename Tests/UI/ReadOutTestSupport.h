#pragma once
// Read-outs in a headless window: the text views' font and defaults, parameter bridges described
// by hand (no audio side), the run-time templates "ui:ui-param" and "ui:ui-param-controller",
// the global settings the drags read, and a listener of the views' events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "PopupTestSupport.h"
#include "TextViewListenerSupport.h"
#include "TextViewTestSupport.h"
#include "UI/CGlobalSettings.h"
#include "UI/Controls/CReadOut.h"

namespace qen::test {

class ReadOutFixture : public TextViewFixture {
 protected:
  void SetUp() override {
    TextViewFixture::SetUp();
    addCreator("test:lin", &CLinearConverter::create, &CObject::registerHandlers);
    addCreator("ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers);
    addCreator("ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers);
    addCreator("ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers);
    addCreator("ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
    addCreator("ui:readout", &CReadOut::create, &CReadOut::registerHandlers);
    addCreator("test:listener", &CTextViewListener::create, &CTextViewListener::registerHandlers);
    makeConverters();
  }
  /// The templates of the read-outs' own children.
  static std::vector<markup::Node> readOutTemplates() {
    return {templateOf("ui:ui-param", node("ui:ui-param", "ui-param")),
            templateOf("ui:ui-param-controller",
                            node("ui:ui-param-controller", "ui-param-controller",
                                 {{"timer-tag", "ui:update-timer"}, {"update-fps", "0"}, {"sensitivity", "1.0"},
                                  {"is-click-through", "true"}}))};
  }
  /// A read-out of width × height at (x, y) with the text views' defaults and more.
  static markup::Node readOut(const std::string& name, int x, int y, int width, int height, Attributes more = {}) {
    markup::Node view = textView(name, x, y, width, height, with({{"ui-param-tag", "ui:ui-param"},
                                                                  {"ui-param-controller-tag", "ui:ui-param-controller"}},
                                                                 std::move(more)));
    view.tag = "ui:readout";
    return view;
  }
  /// The global settings, the bridge "ui.b", the templates, more nodes, then the main window
  /// with the views and a listener "listener".
  void buildReadOuts(std::vector<markup::Node> views, std::vector<markup::Node> more = {}) {
    std::vector<markup::Node> nodes = readOutTemplates();
    nodes.push_back(valueListTemplate());
    char drag[32];
    std::snprintf(drag, sizeof drag, "%.17g", dragPrecisionFor(0.005));
    nodes.push_back(node("ui:global-settings", "global-settings",
                         {{"drag-precision", drag}, {"mouse-wheel-precision", "0"}, {"shift-key-precision", "0.5"}}));
    nodes.push_back(node("ui:param-bridge", "b"));
    nodes.insert(nodes.end(), more.begin(), more.end());
    views.push_back(node("test:listener", "listener"));
    nodes.push_back(windowNode("main", 100, 50, 300, 200, {{"color", "Panel"}}, std::move(views)));
    buildWindows(std::move(nodes));
    loop.pump();
  }
  CParamBridge* bridge() const { return get<CParamBridge>("ui.b"); }
  CReadOut* readOutNamed(const std::string& name = "text") const { return get<CReadOut>("ui.main." + name); }
  CTextViewListener* listener() const { return get<CTextViewListener>("ui.main.listener"); }
  /// Focuses the view, replaces its whole text by typed (character keys) and presses Return.
  void type(CTextView* view, const std::string& typed) {
    ok(view->changeFocus(view->getFullName(), true));
    view->getEditor()->selectAll(true);
    view->getEditor()->clearSelection(false);
    for (char c : typed) ok(key(c));
    ok(key(0x7F06));
  }
};

}  // namespace qen::test
