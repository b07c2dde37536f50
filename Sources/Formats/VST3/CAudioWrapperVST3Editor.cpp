#include "Formats/VST3/CAudioWrapperVST3Editor.h"

#include <cmath>
#include <cstring>

#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Core/CFPUState.h"
#include "Platform/CHostRunLoopLease.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPlatformWindow.h"
#include "UI/CWindowRenderer.h"

using namespace Steinberg;

namespace qen {

IPlugView* CAudioWrapperVST3Editor::create(CAudioWrapperVST3& controller, const ViewRect& rect, CObject* audioRoot) {
  return new CAudioWrapperVST3Editor(controller, rect, audioRoot);
}

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapperVST3& controller, const ViewRect& rect, CObject* audioRoot)
    : EditorView(&controller),
      wrapper(controller),
      unscaledWidth(rect.getWidth()),
      unscaledHeight(rect.getHeight()),
      editor(audioRoot) {
  setRect(rect);
  // A factor given to an earlier view of the instance holds for this one too.
  const double factor = controller.getHostContentScale();
  if (factor > 0.0 && editor.setHostScale(factor)) scaleRect(factor);
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor() {
  CFPUState guard;
  editor.close();
}

tresult PLUGIN_API CAudioWrapperVST3Editor::setContentScaleFactor(ScaleFactor factor) {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  if (!editor.setHostScale(factor)) return kResultFalse;
  // The factor as the interface takes it, so that the view's size is the interface's.
  wrapper.setHostContentScale(editor.getHostScale());
  // An open interface keeps its scale (its windows, choosers and shared artwork with it): the
  // host keeps the size it has, and the factor waits for the next opening.
  if (getInterfaceRoot()) return kResultFalse;
  scaleRect(editor.getHostScale());
  return kResultTrue;
}

void CAudioWrapperVST3Editor::scaleRect(double factor) {
  setRect(ViewRect(rect.left, rect.top, rect.left + int(std::lround(unscaledWidth * factor)),
                   rect.top + int(std::lround(unscaledHeight * factor))));
}

tresult PLUGIN_API CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type) {
  CFPUState guard;
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::attached(void* parent, FIDString type) {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  if (getInterfaceRoot()) return kResultFalse;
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
  if (!editor.open(parent, {true, "VST3 PlugIn Technology by Steinberg"}, std::make_unique<CHostRunLoopLease>(runLoop)))
    return refuseAttachment();
  // The host made its window for the size the view had before the interface existed.
  editor.setSizeListener(&onMainWindowSized, this);
  int width = 0, height = 0;
  if (editor.getWindowSize(width, height)) followWindowSize(width, height);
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
  editor.close();
  EditorView::removed();
  return kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::removed() {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  editor.close();
  // A factor refused while open is the size of the next opening.
  const double factor = wrapper.getHostContentScale();
  if (factor > 0.0) scaleRect(factor);
  return EditorView::removed();
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onWheel(float distance) {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  CWindowRenderer* mainWindow = getMainWindow();
  if (!mainWindow) return kResultFalse;
  return mainWindow->handleMouseWheel(distance < 0) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CAudioWrapperVST3Editor::onSize(ViewRect* newSize) {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  if (wrapper.getUseWindowResizing()) {
    if (newSize) wrapper.setWindowSizeParam(newSize->getWidth(), newSize->getHeight());
    return EditorView::onSize(newSize);
  }
  // A host that gives a fixed-size editor another size paints around it: the window keeps the
  // size of the main window, also where the host has resized it itself.
  if (newSize)
    rect = ViewRect(newSize->left, newSize->top, newSize->left + rect.getWidth(), newSize->top + rect.getHeight());
  if (CPlatformWindow* window = getMainWindow() ? getMainWindow()->getPlatformWindow() : nullptr) {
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
  if (const CPlatformWindow* window = getMainWindow() ? getMainWindow()->getPlatformWindow() : nullptr) {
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
