#pragma once
// The editor view in a test host: a run loop the test pumps, a plug frame that offers it, an
// interface mark-up "UserInterface.xml" of the test's own (a filled main window whose renderer
// records its wheel steps, and a probe that records the root's attributes while the mark-up
// loads), and a fixture with controllers over the wrapper tests' project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../Audio/WrapperTestSupport.h"
#include "../Other/ResourceSetTestSupport.h"
#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Formats/VST3/CAudioWrapperVST3Editor.h"
#include "Core/CConsoleCapture.h"
#include "Other/CColor.h"
#include "Platform/CMainLoop.h"
#include "Platform/CManualMainLoopDriver.h"
#include "UI/CView.h"
#include "TestRunLoop.h"
#include "UI/CWindowRenderer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace qen::test {

/// A view that fills its area with the colour of its attribute "fill" (0xRRGGBB, read at init).
class CFillView : public CView {
 public:
  static CObject* create() { return new CFillView; }
  CErrorCode init() override {
    if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
    const unsigned long rgb = std::stoul(narrow(getStringAttribute("fill")), nullptr, 16);
    color.assignLinear(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
    return {};
  }
  void draw(CSector& sector) const override { drawFilledRect(sector, getDefaultClipRegion(), &color, 255); }

 private:
  CColor color;
};

/// The main window's renderer: records the "delta" of every "mouse-wheel" and the "button" of
/// every press ("mouse-button" with "is-button-down") it receives.
class CRecordingRenderer : public CWindowRenderer {
 public:
  static CObject* create() { return new CRecordingRenderer; }
  CErrorCode onMouseWheel(CEventParams& params) override {
    wheelDeltas.push_back(intParam(params, "delta"));
    return CWindowRenderer::onMouseWheel(params);
  }
  CErrorCode onMouseButton(CEventParams& params) override {
    if (intParam(params, "is-button-down")) pressedButtons.push_back(intParam(params, "button"));
    return CWindowRenderer::onMouseButton(params);
  }
  std::vector<int> wheelDeltas;
  std::vector<int> pressedButtons;

 private:
  static int intParam(CEventParams& params, const char* name) {
    auto found = params.find(name);
    return found != params.end() ? found.value().getInt(0) : 0;
  }
};

/// What the root carried when the probe was built (while the mark-up loads).
struct CRootAttributes {
  bool seen = false;
  int isVST3Type = -1;
  int isVST3 = 0;
  void* baseConnectorRootPtr = nullptr;
  void* parentWindow = nullptr;
  std::string pluginTech;
};

/// Records the root's attributes in RootSeen when it is built; counts the probes alive, so a
/// test sees whether an interface tree is still there.
class CRootProbe : public CObject {
 public:
  static CObject* create() { return new CRootProbe; }
  CRootProbe() { ++Live; }
  ~CRootProbe() override { --Live; }
  CErrorCode init() override {
    if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
    CObject* root = getRoot();
    RootSeen = CRootAttributes{};
    RootSeen.seen = true;
    if (CAttribute* a = root->findAttribute("IsVST3")) {
      RootSeen.isVST3Type = a->getType();
      RootSeen.isVST3 = a->getInt(0);
    }
    if (const CAttribute* a = root->findAttribute("BaseConnectorRootPtr")) RootSeen.baseConnectorRootPtr = a->getPointer();
    if (const CAttribute* a = root->findAttribute("ParentWindow")) RootSeen.parentWindow = a->getPointer();
    RootSeen.pluginTech = narrow(root->getStringAttribute("plugin-tech"));
    return {};
  }
  static inline CRootAttributes RootSeen;
  static inline int Live = 0;
};

/// The filled main window "ui.main-window" of width × height with its recording renderer.
inline MarkupNode mainWindow(int width, int height, const std::string& fill) {
  MarkupNode renderer =
      object("test:window-renderer", "window-renderer",
             {{"num-threads", "0"}, {"fps", "60"}, {"is-main-window", "true"}, {"timer-tag", "ui:update-timer"}},
             {object("ui:update-timer", "render-timer", {{"fps", "{*/^ fps}"}, {"order-asc", "1000"}})});
  return object("test:fill", "main-window",
                {{"is-root-view", "true"},
                 {"width", std::to_string(width)},
                 {"height", std::to_string(height)},
                 {"window-x", "0"},
                 {"window-y", "0"},
                 {"window-alignment", "bottom"},
                 {"fill", fill}},
                {std::move(renderer)});
}

/// An interface document: the probe, the timers' run-time templates, then "ui" (the event
/// bridge) with the shared window data, the palette and the windows.
inline Bytes interfaceDocument(std::vector<MarkupNode> windows) {
  // "palette" stands for the interface's dynamic palette, which a root view without a palette of
  // its own listens to.
  std::vector<MarkupNode> ui = {object("ui:window-shared-data", "window-shared-data"), object("core:object", "palette")};
  for (MarkupNode& window : windows) ui.push_back(std::move(window));
  return MarkupWriter().write(
      object("", "", {},
             {object("test:root-probe", "probe"),
              templ("ui:update-timer-group", "ui:update-timer-group", {{"interval", ""}, {"timer-tag", "core:timer"}}),
              templ("ui:update-timer", "ui:update-timer"), object("ui:ui-event-bridge", "ui", {}, std::move(ui))}));
}

/// The wrapper tests' project with the test interface as "UserInterface.xml", a main loop on a
/// manual driver as the process's main loop, the module's editor factory, editors without a
/// display of their own (so their windows are headless), and controllers made by the test.
class EditorFixture : public WrapperFixture {
 protected:
  void SetUp() override {
    WrapperFixture::SetUp();
    CRootProbe::RootSeen = CRootAttributes{};
    extraCreators = {{"test:fill", &CFillView::create, &CView::registerHandlers},
                     {"test:window-renderer", &CRecordingRenderer::create, &CWindowRenderer::registerHandlers},
                     {"test:root-probe", &CRootProbe::create, &CObject::registerHandlers}};
    previousFactory = CAudioWrapperVST3::setEditorFactory(&CAudioWrapperVST3Editor::create);
    previousOpener = CAudioWrapperVST3Editor::setDisplayOpener(nullptr);
  }
  void TearDown() override {
    for (Steinberg::IPlugView* view : views) view->release();
    views.clear();
    for (CAudioWrapperVST3* controller : controllers) {
      controller->terminate();
      controller->release();
    }
    controllers.clear();
    CAudioWrapperVST3::setEditorFactory(previousFactory);
    CAudioWrapperVST3Editor::setDisplayOpener(previousOpener);
    interface.reset();
    WrapperFixture::TearDown();
  }

  /// Starts the application with the project attributes overrides and more parameters, and
  /// registers the interface document as "UserInterface.xml".
  void startWith(const WrapperAttrs& overrides = {}, std::vector<MarkupNode> moreParams = {},
                 const Bytes& document = interfaceDocument({mainWindow(300, 200, "204060")})) {
    start(overrides, std::move(moreParams));
    interface = std::make_unique<CScopedResource>("UserInterface.xml", document);
  }
  /// A new initialised controller, released by the fixture.
  CAudioWrapperVST3* makeController() {
    auto* controller = new CAudioWrapperVST3;
    controller->setStores(local.get(), global.get());
    EXPECT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
    controllers.push_back(controller);
    return controller;
  }
  /// The controller's editor view (created through createView("editor")), released by the
  /// fixture; its frame offers frame's run loop.
  CAudioWrapperVST3Editor* makeEditor(CAudioWrapperVST3* controller, CTestPlugFrame* frame) {
    Steinberg::IPlugView* view = controller->createView(Steinberg::Vst::ViewType::kEditor);
    EXPECT_TRUE(view);
    if (!view) return nullptr;
    views.push_back(view);
    if (frame) {
      EXPECT_EQ(view->setFrame(frame), Steinberg::kResultTrue);
    }
    return dynamic_cast<CAudioWrapperVST3Editor*>(view);
  }
  /// Releases a view made by makeEditor before the fixture would.
  void releaseEditor(CAudioWrapperVST3Editor* editor) {
    views.erase(std::remove(views.begin(), views.end(), static_cast<Steinberg::IPlugView*>(editor)), views.end());
    editor->release();
  }
  /// The main window's renderer as the test interface makes it.
  static CRecordingRenderer* recorder(const CAudioWrapperVST3Editor* editor) {
    return dynamic_cast<CRecordingRenderer*>(editor->getMainWindow());
  }
  /// Attaches editor to the X window parent; on failure says what the log holds.
  ::testing::AssertionResult attachTo(CAudioWrapperVST3Editor* editor, void* parent) {
    const Steinberg::tresult result = editor->attached(parent, Steinberg::kPlatformTypeX11EmbedWindowID);
    if (result == Steinberg::kResultOk) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "attached answered " << result << "; the log:";
    for (const std::string& line : takeLog()) failure << "\n" << line;
    return failure;
  }
  /// The log lines since the last call.
  std::vector<std::string> takeLog() {
    std::vector<std::string> lines;
    for (int i = 0; i < log.getLineCount(); ++i) lines.push_back(narrow(log.getLine(i)));
    log.clear();
    return lines;
  }

  CManualMainLoopDriver* driver = new CManualMainLoopDriver;  // owned by loop
  CMainLoop loop{std::unique_ptr<CMainLoopDriver>(driver)};
  CMainLoop::CScopedMain scopedMain{loop};
  CConsoleCapture log;
  CTestRunLoop runLoop;
  CTestPlugFrame frame{&runLoop};
  std::vector<CAudioWrapperVST3*> controllers;
  std::vector<Steinberg::IPlugView*> views;
  std::unique_ptr<CScopedResource> interface;
  CAudioWrapperVST3::EditorFactory previousFactory = nullptr;
  CAudioWrapperVST3Editor::DisplayOpener previousOpener = nullptr;
};

}  // namespace qen::test
