#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include <cmath>
#include <cstring>

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/Application.h"
#include "Core/CApplication.h"
#include "Core/CFPUState.h"
#include "Core/CSystem.h"
#include "Platform/CHostRunLoopLease.h"
#include "Platform/CPlatformDisplay.h"
#include "Platform/CPlatformWindow.h"
#include "Platform/X11/CX11Connection.h"
#include "UI/CWindowRenderer.h"
#include "UI/Resources/ReloadResources.h"

using namespace Steinberg;

namespace qen {

namespace {

// The default display of an interface tree: a connection to the X server of $DISPLAY, the one
// the host's window lives on.
CErrorCode openX11Display(std::unique_ptr<CPlatformDisplay>& display) {
  std::unique_ptr<CX11Connection> connection;
  if (auto err = CX11Connection::open(nullptr, connection)) return QEN_ERR(std::move(err), getFullName(), "");
  display = std::move(connection);
  return {};
}

CAudioWrapperVST3Editor::DisplayOpener InstalledDisplayOpener = &openX11Display;

// The interfaces open in this process share the shared tree's resources, and so one scale: the
// first to open sets the content factor, the others open at it, and the last to close gives the
// user's scale back.
int OpenInterfaces = 0;
double OpenContentScale = 1.0;
double UserScale = 1.0;

bool isUsableFactor(double factor) { return std::isfinite(factor) && factor > 0.0; }

CErrorCode reloadSharedResources() {
  CObject* shared = CObject::SharedObject.get();
  if (!shared) return {};
  if (auto err = reloadResourcesAtInterfaceScale(*shared)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace

CAudioWrapperVST3Editor::DisplayOpener CAudioWrapperVST3Editor::setDisplayOpener(DisplayOpener opener) noexcept {
  const DisplayOpener previous = InstalledDisplayOpener;
  InstalledDisplayOpener = opener;
  return previous;
}

IPlugView* CAudioWrapperVST3Editor::create(CAudioWrapperVST3& controller, const ViewRect& rect, CObject* audioRoot) {
  return new CAudioWrapperVST3Editor(controller, rect, audioRoot);
}

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapperVST3& controller, const ViewRect& rect, CObject* audioRoot)
    : EditorView(&controller), wrapper(controller), audioRoot(audioRoot) {
  setRect(rect);
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor() {
  CFPUState guard;
  releaseInterface();
}

tresult PLUGIN_API CAudioWrapperVST3Editor::setContentScaleFactor(ScaleFactor factor) {
  CFPUState guard;
  if (!isUsableFactor(factor)) return kResultFalse;
  hostScale = factor;
  return kResultTrue;
}

CErrorCode CAudioWrapperVST3Editor::applyContentScale() {
  isScaleCounted = true;
  if (OpenInterfaces++ > 0) {
    appliedScale = OpenContentScale;
    return {};
  }
  double factor = hostScale > 0.0 ? hostScale : display ? display->getDesktopScale() : 1.0;
  if (!isUsableFactor(factor)) factor = 1.0;
  UserScale = LocalSettings;
  OpenContentScale = factor;
  appliedScale = factor;
  if (factor == 1.0) return {};
  LocalSettings = UserScale * factor;
  if (auto err = reloadSharedResources()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CAudioWrapperVST3Editor::restoreContentScale() {
  if (!isScaleCounted) return;
  isScaleCounted = false;
  appliedScale = 1.0;
  if (--OpenInterfaces > 0 || OpenContentScale == 1.0) return;
  OpenContentScale = 1.0;
  LocalSettings = UserScale;
  if (auto err = reloadSharedResources()) err->echoLines();
}

tresult PLUGIN_API CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type) {
  CFPUState guard;
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::attached(void* parent, FIDString type) {
  CFPUState guard;
  if (uiRoot) return kResultFalse;
  // The SDK's own attached records a parent of any type: the type is refused here first.
  if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  FUnknownPtr<Linux::IRunLoop> runLoop(plugFrame);
  if (!runLoop) {
    QEN_ERR({}, getFullName(),
            "@qenstr_CAudioWrapperVST3Editor_attached_NoRunLoop The host's frame offers no run loop: the editor "
            "cannot open.")
        ->echoLines();
    return kResultFalse;
  }
  const tresult result = EditorView::attached(parent, type);
  if (result != kResultOk) return result;
  hostRunLoop = std::make_unique<CHostRunLoopLease>(runLoop);
  if (auto err = buildInterface(parent)) {
    CSystem::echoErrorCodeInfo(std::move(err));
    return refuseAttachment();
  }
  mainWindow = dynamic_cast<CWindowRenderer*>(uiRoot->findObject("ui.main-window.window-renderer"));
  if (!mainWindow) {
    // Not a failure to show the user, but worth a line in the log.
    QEN_ERR({}, getFullName(),
            "@qenstr_CAudioWrapperVST3Editor_attached_NoMainWindow The interface has no main window "
            "'ui.main-window.window-renderer'.")
        ->echoLines();
    return refuseAttachment();
  }
  // The host made its window for the size the view had before the interface existed.
  mainWindow->setSizeListener(&onMainWindowSized, this);
  if (const CPlatformWindow* window = mainWindow->getPlatformWindow())
    followWindowSize(window->getWidth(), window->getHeight());
  return kResultOk;
}

void CAudioWrapperVST3Editor::onMainWindowSized(void* editor, int width, int height) {
  static_cast<CAudioWrapperVST3Editor*>(editor)->followWindowSize(width, height);
}

void CAudioWrapperVST3Editor::followWindowSize(int width, int height) {
  if (width < 1 || height < 1 || (rect.getWidth() == width && rect.getHeight() == height)) return;
  ViewRect wanted(rect.left, rect.top, rect.left + width, rect.top + height);
  setRect(wanted);
  // A host that refuses keeps its frame; the view still answers with the window it holds.
  if (plugFrame) plugFrame->resizeView(this, &wanted);
}

tresult CAudioWrapperVST3Editor::refuseAttachment() {
  releaseInterface();
  EditorView::removed();
  return kResultFalse;
}

CErrorCode CAudioWrapperVST3Editor::buildInterface(void* parent) {
  if (InstalledDisplayOpener) {
    if (auto err = InstalledDisplayOpener(display)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = applyContentScale()) return QEN_ERR(std::move(err), getFullName(), "");
  CObject* root = nullptr;
  if (auto err = CApplication::initRootObject(root, CString())) return QEN_ERR(std::move(err), getFullName(), "");
  uiRoot = root;
  // A refused attribute is worth a log line, not the editor.
  if (auto err = uiRoot->setAttribute("IsVST3", 1, true)) err->echoLines();
  if (auto err = uiRoot->setAttribute("BaseConnectorRootPtr", static_cast<void*>(audioRoot), true)) err->echoLines();
  if (auto err = uiRoot->setAttribute("ParentWindow", parent, true)) err->echoLines();
  if (auto err = uiRoot->setAttribute("plugin-tech", "VST3 PlugIn Technology by Steinberg", true)) err->echoLines();
  if (display) {
    if (auto err = uiRoot->setAttribute(CPlatformDisplay::AttributeName, static_cast<void*>(display.get()), true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = uiRoot->loadXMLData(CString("UserInterface.xml"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CAudioWrapperVST3Editor::releaseInterface() {
  if (mainWindow) mainWindow->setSizeListener(nullptr, nullptr);
  mainWindow = nullptr;
  if (CObject* root = uiRoot) {
    uiRoot = nullptr;
    root->release();
  }
  restoreContentScale();
  // The windows have gone with the tree: their display can go now.
  display.reset();
  hostRunLoop.reset();
}

tresult PLUGIN_API CAudioWrapperVST3Editor::removed() {
  CFPUState guard;
  releaseInterface();
  return EditorView::removed();
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onWheel(float distance) {
  CFPUState guard;
  if (!mainWindow) return kResultFalse;
  return mainWindow->handleMouseWheel(distance < 0) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onSize(ViewRect* newSize) {
  CFPUState guard;
  if (wrapper.getUseWindowResizing()) {
    if (newSize) wrapper.setWindowSizeParam(newSize->getWidth(), newSize->getHeight());
    return EditorView::onSize(newSize);
  }
  // A host that gives a fixed-size editor another size paints around it: the window keeps the
  // size of the main window, also where the host has resized it itself.
  if (newSize)
    rect = ViewRect(newSize->left, newSize->top, newSize->left + rect.getWidth(), newSize->top + rect.getHeight());
  if (CPlatformWindow* window = mainWindow ? mainWindow->getPlatformWindow() : nullptr) {
    rect.right = rect.left + window->getWidth();
    rect.bottom = rect.top + window->getHeight();
    // The same size: the window's pixels stay as they are, so this cannot fail.
    (void)window->setFrame(window->getX(), window->getY(), window->getWidth(), window->getHeight());
  }
  return kResultTrue;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::getSize(ViewRect* size) {
  CFPUState guard;
  if (!size) return kInvalidArgument;
  *size = rect;
  if (const CPlatformWindow* window = mainWindow ? mainWindow->getPlatformWindow() : nullptr) {
    size->right = size->left + window->getWidth();
    size->bottom = size->top + window->getHeight();
  }
  return kResultTrue;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::canResize() {
  CFPUState guard;
  return wrapper.getUseWindowResizing() ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* rect) {
  CFPUState guard;
  int width = 0, height = 0;
  if (!rect || !wrapper.getMinWindowSize(width, height)) return kResultFalse;
  if (rect->getWidth() < width) rect->right = rect->left + width;
  if (rect->getHeight() < height) rect->bottom = rect->top + height;
  return kResultTrue;
}

}  // namespace qen
