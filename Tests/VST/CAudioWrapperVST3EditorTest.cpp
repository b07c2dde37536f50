// The editor view over headless windows: the platform type it accepts, the interface tree it
// builds inside the host's parent and releases again, the process's main loop on the host's run
// loop while editors are attached, and its answers to the host's size and wheel calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CHostMainLoopDriver.h"
#include "Platform/CHostRunLoopLease.h"
#include "Platform/CPlatformDisplay.h"
#include "UI/CSector.h"

using namespace Steinberg;

namespace qen::test {
namespace {

// The only platform type the editor accepts. The cases below show the match is exact and
// case-sensitive.
const char* const X11 = kPlatformTypeX11EmbedWindowID;

class AudioWrapperVST3Editor : public EditorFixture {
 protected:
  /// Starts the default project and makes one controller with an editor on the test's frame.
  CAudioWrapperVST3Editor* startEditor() {
    // The project must be started before a controller is made. The editor is made on the fixture's
    // frame, which offers a run loop.
    startWith();
    controller = makeController();
    return makeEditor(controller, &frame);
  }
  /// A parent window handle of the test (the headless windows only keep it).
  static void* parent(std::uintptr_t id) { return reinterpret_cast<void*>(id); }
  // Returns null when the editor has no main window or its platform window is not a headless one,
  // so callers assert on it before reading pixels.
  static const CMemorySurface* surfaceOf(const CAudioWrapperVST3Editor* editor) {
    auto* window = editor->getMainWindow() ? dynamic_cast<CHeadlessWindow*>(editor->getMainWindow()->getPlatformWindow())
                                           : nullptr;
    return window ? window->getMemorySurface() : nullptr;
  }
  /// True when nothing of an attachment is left: no tree, no run loop in use, no registration.
  void expectDetached(const CAudioWrapperVST3Editor* editor) {
    EXPECT_FALSE(editor->getInterfaceRoot());
    EXPECT_FALSE(editor->getMainWindow());
    EXPECT_FALSE(editor->isAttached());
    EXPECT_EQ(CRootProbe::Live, 0);
    EXPECT_EQ(CHostRunLoopLease::getCount(), 0);
    EXPECT_EQ(&loop.getDriver(), driver) << "the main loop is back on its own driver";
    EXPECT_TRUE(runLoop.watches.empty());
    EXPECT_TRUE(runLoop.timers.empty());
    EXPECT_EQ(runLoop.references, 1u);
  }
  // Matches by substring, since the logged lines carry more than the message itself.
  static bool hasLine(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  CAudioWrapperVST3* controller = nullptr;
};

// Detached, the view reports the default window size, 446 × 163, at the origin. Only the editor
// view type yields a view; a null or other name gives none. Once the factory is cleared, even
// kEditor gives none.
TEST_F(AudioWrapperVST3Editor, CreateViewMakesAnEditorOfTheWindowSizeForEditorOnly) {
  startWith();
  controller = makeController();
  IPlugView* view = controller->createView(Vst::ViewType::kEditor);
  ASSERT_TRUE(dynamic_cast<CAudioWrapperVST3Editor*>(view));
  ViewRect size;
  EXPECT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.left, 0);
  EXPECT_EQ(size.top, 0);
  EXPECT_EQ(size.right, 446);
  EXPECT_EQ(size.bottom, 163);
  view->release();
  EXPECT_FALSE(controller->createView("settings"));
  EXPECT_FALSE(controller->createView(nullptr));
  CAudioWrapperVST3::setEditorFactory(nullptr);
  EXPECT_FALSE(controller->createView(Vst::ViewType::kEditor)) << "no factory installed";
}

TEST_F(AudioWrapperVST3Editor, AcceptsExactlyTheX11EmbedPlatformType) {
  CAudioWrapperVST3Editor* editor = startEditor();
  const struct {
    const char* type;
    tresult expected;
  } cases[] = {{"X11EmbedWindowID", kResultTrue}, {"x11embedwindowid", kResultFalse}, {"NSView", kResultFalse},
               {"HWND", kResultFalse},           {"X11EmbedWindowID ", kResultFalse}, {"", kResultFalse},
               {nullptr, kResultFalse}};
  // The trailing space and the lower-case case show the comparison is neither trimmed nor
  // case-folded. Null is refused rather than dereferenced.
  for (const auto& c : cases) EXPECT_EQ(editor->isPlatformTypeSupported(c.type), c.expected) << (c.type ? c.type : "null");
}

TEST_F(AudioWrapperVST3Editor, OtherPlatformTypesAreRefusedAndBuildNothing) {
  CAudioWrapperVST3Editor* editor = startEditor();
  for (const char* type : {"NSView", "x11embedwindowid", "HWND"}) {
    // A refused type must not load any root: the probe's seen flag stays false, and nothing is
    // left registered.
    EXPECT_EQ(editor->attached(parent(0x400001), type), kResultFalse) << type;
    EXPECT_FALSE(CRootProbe::RootSeen.seen) << type;
    expectDetached(editor);
  }
}

TEST_F(AudioWrapperVST3Editor, WithoutARunLoopOfTheHostsFrameAttachedIsRefusedAndSaysWhy) {
  startWith();
  controller = makeController();
  CTestPlugFrame frameWithoutLoop(nullptr);
  // Both a frame whose run loop is null and no frame at all must refuse, log the reason and leave
  // nothing behind.
  for (CTestPlugFrame* hostFrame : {&frameWithoutLoop, static_cast<CTestPlugFrame*>(nullptr)}) {
    CAudioWrapperVST3Editor* editor = makeEditor(controller, hostFrame);
    takeLog();
    EXPECT_EQ(editor->attached(parent(0x400001), X11), kResultFalse);
    EXPECT_TRUE(hasLine(takeLog(), "The host's frame offers no run loop: the editor cannot open."));
    EXPECT_FALSE(CRootProbe::RootSeen.seen);
    expectDetached(editor);
  }
}

TEST_F(AudioWrapperVST3Editor, TheRootCarriesItsAttributesBeforeTheMarkupLoads) {
  CAudioWrapperVST3Editor* editor = startEditor();
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  // The probe records what the root held when it was built, which shows the attributes were set
  // before the mark-up loaded.
  const CRootAttributes& seen = CRootProbe::RootSeen;
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.isVST3Type, CAttribute::Int);
  EXPECT_EQ(seen.isVST3, 1);
  ASSERT_TRUE(seen.baseConnectorRootPtr);
  // The instance's root itself: the interface's client connector searches the audio tree from it.
  EXPECT_EQ(seen.baseConnectorRootPtr, static_cast<void*>(controller->getRootObject()));
  EXPECT_TRUE(controller->getRootObject());
  EXPECT_EQ(seen.parentWindow, parent(0x400001));
  EXPECT_EQ(seen.pluginTech, "VST3 PlugIn Technology by Steinberg");
  CObject* root = editor->getInterfaceRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->getIntAttribute("IsVST3"), 1);
  EXPECT_EQ(root->findAttribute("ParentWindow")->getPointer(), parent(0x400001));
}

TEST_F(AudioWrapperVST3Editor, AttachedShowsTheMainWindowInsideTheParentWithItsFirstFrame) {
  CAudioWrapperVST3Editor* editor = startEditor();
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  CWindowRenderer* window = editor->getMainWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window, editor->getInterfaceRoot()->findObject("ui.main-window.window-renderer"));
  EXPECT_TRUE(window->getIsEmbedded());
  ASSERT_TRUE(window->getPlatformWindow());
  EXPECT_EQ(window->getPlatformWindow()->getParent(), parent(0x400001));
  EXPECT_EQ(window->getPlatformWindow()->getWidth(), 300);
  EXPECT_EQ(window->getPlatformWindow()->getHeight(), 200);
  // One frame has been made by attachment alone, before any pump.
  EXPECT_EQ(window->getFrameCounter(), 1);

  // The main loop runs on the host's run loop now: the paint of the first frame comes from it.
  EXPECT_EQ(CHostRunLoopLease::getCount(), 1);
  EXPECT_TRUE(dynamic_cast<CHostMainLoopDriver*>(&loop.getDriver()));
  EXPECT_FALSE(runLoop.watches.empty());
  // Pumping the host's run loop delivers the paint. Both a near corner and the far corner, 299 ×
  // 199, show the window's fill colour.
  runLoop.pumpAll();
  const CMemorySurface* surface = surfaceOf(editor);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->getPixel(10, 10), 0x204060u);
  EXPECT_EQ(surface->getPixel(299, 199), 0x204060u);
}

TEST_F(AudioWrapperVST3Editor, AttachedReportsTheSizeOfItsWindowAndAsksTheHostForIt) {
  startWith({}, {}, interfaceDocument({mainWindow(400, 150, "204060")}));
  controller = makeController();
  CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
  ViewRect size;
  ASSERT_EQ(editor->getSize(&size), kResultTrue);
  // Before attachment, the view answers with its creation size, not the mark-up's 400 × 150.
  EXPECT_EQ(size.getWidth(), 446) << "detached: the size the view was made with";
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  ASSERT_EQ(editor->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 400);
  EXPECT_EQ(size.getHeight(), 150);
  // Attaching asks the host once for the window's own size, because it differs from 446 × 163.
  EXPECT_EQ(frame.resizeRequests, 1);
  EXPECT_EQ(frame.lastRequest.getWidth(), 400);
  EXPECT_EQ(frame.lastRequest.getHeight(), 150);
  EXPECT_EQ(editor->getSize(nullptr), kInvalidArgument);

  // The window takes a new size: the host is asked again, once.
  CView* root = editor->getMainWindow()->getRootView();
  // Setting the size alone does not resize anything. The "update-window-bounds" event with
  // is-winsize is what carries it to the platform window and to the host.
  ASSERT_FALSE(root->setAttribute("width", 420, true));
  ASSERT_FALSE(root->setAttribute("height", 180, true));
  CEventParams params;
  params["is-winsize"] = 1;
  ASSERT_FALSE(editor->getMainWindow()->runEvent("update-window-bounds", params));
  EXPECT_EQ(editor->getMainWindow()->getPlatformWindow()->getWidth(), 420);
  EXPECT_EQ(frame.resizeRequests, 2);
  EXPECT_EQ(frame.lastRequest.getWidth(), 420);
  EXPECT_EQ(frame.lastRequest.getHeight(), 180);
  ASSERT_EQ(editor->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 420);
  EXPECT_EQ(size.getHeight(), 180);
  ASSERT_FALSE(editor->getMainWindow()->runEvent("update-window-bounds", params));
  // A second bounds update at 420 × 180 finds nothing changed, so the request count stays at 2.
  EXPECT_EQ(frame.resizeRequests, 2) << "the same size asks nothing";
}

TEST_F(AudioWrapperVST3Editor, AnAttachedViewOfTheHostsSizeAsksNoResize) {
  startWith({}, {}, interfaceDocument({mainWindow(446, 163, "204060")}));
  controller = makeController();
  CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  // The window already matches the host's 446 × 163, so attachment asks for no resize.
  EXPECT_EQ(frame.resizeRequests, 0);
}

TEST_F(AudioWrapperVST3Editor, TheFirstFrameShowsWhatNoViewPaintsInOneColour) {
  // A root view that draws nothing, with a filled child over its left half: the right half is
  // no view's.
  MarkupNode window = mainWindow(300, 200, "204060");
  // The root becomes a plain view that draws nothing, so only the filled child covers any pixels.
  window.tag = "ui:view";
  window.children.push_back(object("test:fill", "left",
                                   {{"placement", "overlay"},
                                    {"outer-border", "L0 T0"},
                                    {"width", "150"},
                                    {"height", "200"},
                                    {"fill", "204060"}}));
  startWith({}, {}, interfaceDocument({std::move(window)}));
  controller = makeController();
  CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
  // Pool blocks of a sector tile's size, scribbled over and handed back, are what tiles get next.
  const std::size_t tileBytes = 4 * std::size_t(CSector::Size) * CSector::Size;
  std::vector<void*> used;
  for (int i = 0; i < 512; ++i) {
    used.push_back(CMemoryBlockPoolAllocator::allocmem(tileBytes));
    ASSERT_NE(used.back(), nullptr);
    std::memset(used.back(), 0x5A, tileBytes);
  }
  for (void* block : used) CMemoryBlockPoolAllocator::freemem(block);
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  runLoop.pumpAll();
  const CMemorySurface* surface = surfaceOf(editor);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->getPixel(10, 10), 0x204060u);
  std::vector<std::uint32_t> colours;
  // Columns 150 to 299 are the half that no view covers. After sort and unique, a single value of
  // 0 must remain.
  for (int y = 0; y < 200; ++y)
    for (int x = 150; x < 300; ++x) colours.push_back(surface->getPixel(x, y));
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  EXPECT_EQ(colours, std::vector<std::uint32_t>{0u});
}

TEST_F(AudioWrapperVST3Editor, ASecondAttachedIsRefusedAndChangesNothing) {
  CAudioWrapperVST3Editor* editor = startEditor();
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  CObject* root = editor->getInterfaceRoot();
  CWindowRenderer* window = editor->getMainWindow();
  // The second attachment, into another parent, is refused. The root, window, parent and lease
  // count stay those of the first.
  EXPECT_EQ(editor->attached(parent(0x500001), X11), kResultFalse);
  EXPECT_EQ(editor->getInterfaceRoot(), root);
  EXPECT_EQ(editor->getMainWindow(), window);
  EXPECT_EQ(window->getPlatformWindow()->getParent(), parent(0x400001));
  EXPECT_EQ(root->findAttribute("ParentWindow")->getPointer(), parent(0x400001));
  EXPECT_EQ(CRootProbe::Live, 1);
  EXPECT_EQ(CHostRunLoopLease::getCount(), 1);
}

TEST_F(AudioWrapperVST3Editor, RemovedReleasesTheTreeAndHandsTheMainLoopBack) {
  CAudioWrapperVST3Editor* editor = startEditor();
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  EXPECT_EQ(CRootProbe::Live, 1);
  EXPECT_GT(runLoop.references, 1u);
  // removed must drop the tree, the lease and the run-loop registrations, handing the loop back to
  // its own driver.
  EXPECT_EQ(editor->removed(), kResultOk);
  expectDetached(editor);
  // With no main window, a wheel step is refused.
  EXPECT_EQ(editor->onWheel(-1.0f), kResultFalse);
}

TEST_F(AudioWrapperVST3Editor, RemovedThenAttachedBuildsAFreshInterfaceInTheNewParent) {
  CAudioWrapperVST3Editor* editor = startEditor();
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  ASSERT_EQ(editor->onWheel(1.0f), kResultTrue);
  ASSERT_EQ(editor->removed(), kResultOk);
  // The probe is reset so the parent checked below comes from the second load.
  CRootProbe::RootSeen = CRootAttributes{};
  ASSERT_TRUE(attachTo(editor, parent(0x500001)));
  EXPECT_EQ(CRootProbe::RootSeen.parentWindow, parent(0x500001));
  EXPECT_EQ(CRootProbe::Live, 1);
  CRecordingRenderer* window = recorder(editor);
  ASSERT_TRUE(window);
  // The first window took a wheel step; an empty list shows a new renderer was built, not the old
  // one reused.
  EXPECT_TRUE(window->wheelDeltas.empty()) << "a fresh main window";
  EXPECT_EQ(window->getFrameCounter(), 1);
  EXPECT_EQ(window->getPlatformWindow()->getParent(), parent(0x500001));
  runLoop.pumpAll();
  ASSERT_TRUE(surfaceOf(editor));
  EXPECT_EQ(surfaceOf(editor)->getPixel(150, 100), 0x204060u);
}

TEST_F(AudioWrapperVST3Editor, MarkupWithoutTheMainWindowFailsAndKeepsNoTree) {
  // An empty interface document loads, but it lacks the main window renderer, so attachment fails
  // after loading and drops the tree.
  startWith({}, {}, interfaceDocument({}));
  controller = makeController();
  CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
  takeLog();
  EXPECT_EQ(editor->attached(parent(0x400001), X11), kResultFalse);
  EXPECT_TRUE(CRootProbe::RootSeen.seen) << "the mark-up was loaded";
  EXPECT_TRUE(hasLine(takeLog(), "The interface has no main window 'ui.main-window.window-renderer'."));
  expectDetached(editor);
}

TEST_F(AudioWrapperVST3Editor, MissingMarkupFailsAndKeepsNoTree) {
  CAudioWrapperVST3Editor* editor = startEditor();
  // With the interface mark-up gone, the load fails and its error goes to the log.
  interface.reset();
  takeLog();
  EXPECT_EQ(editor->attached(parent(0x400001), X11), kResultFalse);
  EXPECT_FALSE(takeLog().empty()) << "the load error is written to the log";
  expectDetached(editor);
}

TEST_F(AudioWrapperVST3Editor, ADisplayThatCannotBeOpenedFailsAndKeepsNothing) {
  CAudioWrapperVST3Editor* editor = startEditor();
  // The display opener runs before any mark-up loads. When it fails, no root is built and no
  // display is kept.
  CAudioWrapperVST3Editor::setDisplayOpener([](std::unique_ptr<CPlatformDisplay>&) -> CErrorCode {
    return QEN_ERR({}, getFullName(), "@qenstr_Test_NoDisplay No display here.");
  });
  takeLog();
  EXPECT_EQ(editor->attached(parent(0x400001), X11), kResultFalse);
  EXPECT_TRUE(hasLine(takeLog(), "No display here."));
  EXPECT_FALSE(CRootProbe::RootSeen.seen);
  EXPECT_FALSE(editor->getDisplay());
  expectDetached(editor);
}

TEST_F(AudioWrapperVST3Editor, AFailedAttributeOfTheRootIsLoggedAndAttachingGoesOn) {
  CAudioWrapperVST3Editor* editor = startEditor();
  // Every root gets this failing setter for "plugin-tech".
  CObject::DefHandlers.regAttr("plugin-tech", [](CObject* object, CAttribute&) -> CErrorCode {
    return QEN_ERR({}, object->getFullName(), "@qenstr_Test_fail The root refused the attribute.");
  });
  takeLog();
  const tresult result = editor->attached(parent(0x400001), X11);
  // The setter is removed right after attaching, so no other test sees it.
  CObject::DefHandlers.setters.erase(CString("plugin-tech"));
  // A refused root attribute is only logged: attachment still succeeds and builds the main window.
  EXPECT_EQ(result, kResultOk);
  EXPECT_TRUE(hasLine(takeLog(), "The root refused the attribute."));
  EXPECT_TRUE(editor->getMainWindow());
}

TEST_F(AudioWrapperVST3Editor, OnWheelAsksTheMainWindowForOneStepDownwardBelowZero) {
  CAudioWrapperVST3Editor* editor = startEditor();
  // Before attachment there is no main window to take the step.
  EXPECT_EQ(editor->onWheel(2.0f), kResultFalse) << "before attachment";
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  // Each call sends exactly one step: below zero gives -1, and zero or above gives +1. So -0.01
  // gives -1 and 0.0 gives +1.
  for (float distance : {-1.5f, 0.0f, 2.0f, -0.01f}) EXPECT_EQ(editor->onWheel(distance), kResultTrue) << distance;
  EXPECT_EQ(recorder(editor)->wheelDeltas, (std::vector<int>{-1, 1, 1, -1}));
}

TEST_F(AudioWrapperVST3Editor, CheckSizeConstraintRaisesTheSizeToTheScaledMinimum) {
  CAudioWrapperVST3Editor* editor = startEditor();
  CObject* project = controller->getProject();
  // The project's minimum size is scaled by the interface scale. Only a side below it is raised,
  // keeping left and top. 300 × 200 at 1.5 needs 450 × 300, so {0, 0, 100, 100} becomes {0, 0,
  // 450, 300}. {10, 20, 400, 80} keeps its width of 390 and gets bottom 20 + 200 = 220. A zero
  // minimum on either side gives kResultFalse and an untouched rect.
  const struct {
    const char* minWidth;
    const char* minHeight;
    double scale;
    ViewRect rect;
    tresult expected;
    ViewRect result;
  } cases[] = {
      {"300", "200", 1.0, {10, 20, 100, 80}, kResultTrue, {10, 20, 310, 220}},
      {"300", "200", 1.0, {0, 0, 800, 600}, kResultTrue, {0, 0, 800, 600}},
      {"300", "200", 1.0, {10, 20, 400, 80}, kResultTrue, {10, 20, 400, 220}},
      {"300", "200", 1.5, {0, 0, 100, 100}, kResultTrue, {0, 0, 450, 300}},
      {"0", "200", 1.0, {10, 20, 100, 80}, kResultFalse, {10, 20, 100, 80}},
      {"300", "0", 1.0, {10, 20, 100, 80}, kResultFalse, {10, 20, 100, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.minWidth) + " x " + c.minHeight + " at " + std::to_string(c.scale));
    // Each case sets its own scale, which lasts only for that iteration.
    CScopedInterfaceScale scale(c.scale);
    ASSERT_FALSE(project->setAttribute("min-window-width", c.minWidth, true));
    ASSERT_FALSE(project->setAttribute("min-window-height", c.minHeight, true));
    ViewRect rect = c.rect;
    EXPECT_EQ(editor->checkSizeConstraint(&rect), c.expected);
    EXPECT_EQ(rect.left, c.result.left);
    EXPECT_EQ(rect.top, c.result.top);
    EXPECT_EQ(rect.right, c.result.right);
    EXPECT_EQ(rect.bottom, c.result.bottom);
  }
  EXPECT_EQ(editor->checkSizeConstraint(nullptr), kResultFalse);
}

TEST_F(AudioWrapperVST3Editor, CanResizeFollowsWindowResizing) {
  CAudioWrapperVST3Editor* editor = startEditor();
  // The default project does not use window resizing, so the view says it cannot resize.
  EXPECT_EQ(editor->canResize(), kResultFalse);
}

TEST_F(AudioWrapperVST3Editor, WithWindowResizingCanResizeAndOnSizeHandsTheSizeToTheWrapper) {
  CScopedInterfaceScale scale(1.5);
  startWith({{"use-window-resizing", "true"}},
            {wrapperParam("main-window-size", "100", "4000", "401,300", {{"is-global", "true"}})});
  controller = makeController();
  CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
  EXPECT_EQ(editor->canResize(), kResultTrue);
  // At scale 1.5 the host's 669 × 245 is stored unscaled: 669 / 1.5 = 446, and 245 / 1.5 = 163.3,
  // stored as 163.
  ViewRect newSize(0, 0, 669, 245);
  EXPECT_EQ(editor->onSize(&newSize), kResultTrue);
  CAudioParamSync sync(controller->getCollector()->getParam("plugin.modMain.main-window-size"), nullptr);
  // Element (0, 0, 0) of the size parameter holds the width and (0, 1, 0) the height.
  EXPECT_EQ(sync.getStorage().getElementValue(0, 0, 0), 446.0) << "stored unscaled";
  EXPECT_EQ(sync.getStorage().getElementValue(0, 1, 0), 163.0);
  ViewRect size;
  ASSERT_EQ(editor->getSize(&size), kResultTrue);
  EXPECT_EQ(size.right, 669);
  EXPECT_EQ(size.bottom, 245);
  // A null size is accepted and changes nothing.
  EXPECT_EQ(editor->onSize(nullptr), kResultTrue) << "nothing to hand on";
  // The host set this size, so the editor sends no resize request back.
  EXPECT_EQ(frame.resizeRequests, 0) << "a size the host gave is not asked back";
}

TEST_F(AudioWrapperVST3Editor, ReleasingAnAttachedViewReleasesItsInterface) {
  CAudioWrapperVST3Editor* editor = startEditor();
  ASSERT_TRUE(attachTo(editor, parent(0x400001)));
  // Releasing the view without calling removed first must still free the tree and the lease, and
  // return the main loop to its driver.
  releaseEditor(editor);
  EXPECT_EQ(CRootProbe::Live, 0);
  EXPECT_EQ(CHostRunLoopLease::getCount(), 0);
  EXPECT_EQ(&loop.getDriver(), driver);
  EXPECT_TRUE(runLoop.watches.empty());
  EXPECT_EQ(runLoop.references, 1u);
}

TEST_F(AudioWrapperVST3Editor, TwoEditorsAttachedAtOnceEachDrawAndTakeWheelSteps) {
  startWith();
  // The two controllers share the fixture's frame and so one host run loop. Each attachment takes
  // a lease of its own.
  CAudioWrapperVST3Editor* first = makeEditor(makeController(), &frame);
  CAudioWrapperVST3Editor* second = makeEditor(makeController(), &frame);
  ASSERT_TRUE(attachTo(first, parent(0x400001)));
  ASSERT_TRUE(attachTo(second, parent(0x500001)));
  EXPECT_EQ(CRootProbe::Live, 2);
  EXPECT_EQ(CHostRunLoopLease::getCount(), 2);
  EXPECT_NE(first->getInterfaceRoot(), second->getInterfaceRoot());
  EXPECT_EQ(first->getMainWindow()->getPlatformWindow()->getParent(), parent(0x400001));
  EXPECT_EQ(second->getMainWindow()->getPlatformWindow()->getParent(), parent(0x500001));
  runLoop.pumpAll();
  for (const CAudioWrapperVST3Editor* editor : {first, second}) {
    ASSERT_TRUE(surfaceOf(editor));
    EXPECT_EQ(surfaceOf(editor)->getPixel(20, 30), 0x204060u);
  }
  // Each editor's wheel step goes only to its own main window.
  EXPECT_EQ(first->onWheel(-1.0f), kResultTrue);
  EXPECT_EQ(second->onWheel(1.0f), kResultTrue);
  EXPECT_EQ(recorder(first)->wheelDeltas, std::vector<int>{-1});
  EXPECT_EQ(recorder(second)->wheelDeltas, std::vector<int>{1});

  // The loop stays on the host's run loop until the last editor goes.
  ASSERT_EQ(first->removed(), kResultOk);
  EXPECT_EQ(CRootProbe::Live, 1);
  EXPECT_TRUE(dynamic_cast<CHostMainLoopDriver*>(&loop.getDriver()));
  EXPECT_EQ(second->onWheel(-2.0f), kResultTrue);
  EXPECT_EQ(recorder(second)->wheelDeltas, (std::vector<int>{1, -1}));
  ASSERT_EQ(second->removed(), kResultOk);
  expectDetached(second);
}

}  // namespace
}  // namespace qen::test
