#pragma once
// The plug-in's editor as the host sees it: a VST3 view that, attached to the host's X window,
// builds the whole interface from the embedded mark-up "UserInterface.xml" as a private object
// tree whose main window becomes a child of the host's window, and releases it when removed.
// It stands above the interface library; the module installs its factory in the VST3 binding.
#include "Core/CHostHeldCount.h"
#include "UI/Editor/CPluginEditorInterface.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace qen {

class CAudioWrapperVST3;

/// One editor view of one plug-in instance. Every entry point runs on the host's main thread,
/// the interface thread, under the floating-point guard. Attached, the process's main loop runs
/// on the run loop of the host's frame (see CHostRunLoopLease), and the interface's windows live
/// on a display connection of the view's own (an X connection), watched by that loop.
class CAudioWrapperVST3Editor : private CHostHeldCount,
                                public Steinberg::Vst::EditorView,
                                public Steinberg::IPlugViewContentScaleSupport {
 public:
  /// What opens the display of an interface tree (see CPluginEditorInterface::DisplayOpener).
  using DisplayOpener = CPluginEditorInterface::DisplayOpener;
  /// Installs the opener of later attachments, of every host face, and returns the one
  /// installed before. Main thread.
  static DisplayOpener setDisplayOpener(DisplayOpener opener) noexcept {
    return CPluginEditorInterface::setDisplayOpener(opener);
  }

  /// The factory the module installs (CAudioWrapperVST3::setEditorFactory): a new detached view
  /// of rect for controller over the instance's root object, with one reference.
  static Steinberg::IPlugView* create(CAudioWrapperVST3& controller, const Steinberg::ViewRect& rect,
                                      CObject* audioRoot);

  /// A detached view; it keeps a reference to the controller while it lives.
  CAudioWrapperVST3Editor(CAudioWrapperVST3& controller, const Steinberg::ViewRect& rect, CObject* audioRoot);

  OBJ_METHODS(CAudioWrapperVST3Editor, Steinberg::Vst::EditorView)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
  END_DEFINE_INTERFACES(Steinberg::Vst::EditorView)
  REFCOUNT_METHODS(Steinberg::Vst::EditorView)

  /// The host's content scale factor (2 on a screen at 200 %): the interface opens at the
  /// user's interface scale times this factor, so that it keeps its size on the screen. Given
  /// before attached it applies to that opening; given while attached, to the next one (an
  /// open interface keeps its scale). Not a finite positive number: false (1), nothing kept.
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  /// True (0) for exactly "X11EmbedWindowID", false (1) for any other type.
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  /// Builds the interface inside the host's X window parent. False (1), nothing built, when
  /// already attached, for another platform type, or without a run loop of the host's frame
  /// (given by setFrame before); false, no tree kept and the view detached again, when the
  /// display cannot be opened or the interface cannot be built (the error goes to
  /// CSystem::echoErrorCodeInfo) or has no main window (a log line).
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  /// Releases the interface tree, with every window of it, then its display, and forgets the
  /// parent.
  Steinberg::tresult PLUGIN_API removed() override;
  /// One wheel step of the main window, downward for a negative distance; false (1) while
  /// detached.
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  /// The host resized the view. A resizable editor: the wrapper keeps the new size, the view its
  /// rectangle. A fixed-size one keeps the main window's size (only the rectangle's left and top
  /// follow) and puts its window back to that size should the host have changed it.
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  /// Attached, the size of the main window the view holds (at the rectangle's left and top);
  /// detached, the view's rectangle. An invalid argument for a null size.
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  /// True (0) when the project uses window resizing.
  Steinberg::tresult PLUGIN_API canResize() override;
  /// Widens and heightens rect to the project's minimum size at the interface scale, keeping
  /// its left and top edges; false (1), rect unchanged, when the project gives none.
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  /// The root of the interface tree; null while detached.
  CObject* getInterfaceRoot() const noexcept { return editor.getRoot(); }
  /// The interface's main window, "ui.main-window.window-renderer"; null while detached.
  CWindowRenderer* getMainWindow() const noexcept { return editor.getMainWindow(); }
  /// The display the interface's windows live on; null while detached or without one.
  CPlatformDisplay* getDisplay() const noexcept { return editor.getDisplay(); }
  /// The factor the open interface was scaled by on top of the user's scale (1 detached).
  double getAppliedContentScale() const noexcept { return editor.getAppliedContentScale(); }

 protected:
  /// Releases a tree that is still there.
  ~CAudioWrapperVST3Editor() override;

 private:
  // Undoes a failed attachment: no tree, display or run loop kept, the parent forgotten. False.
  Steinberg::tresult refuseAttachment();
  // Takes the main window's size as the view's rectangle and, when that changes it, asks the
  // host's frame for it (resizeView).
  void followWindowSize(int width, int height);
  static void onMainWindowSized(void* editor, int width, int height);

  CAudioWrapperVST3& wrapper;
  // The interface over the instance's root object.
  CPluginEditorInterface editor;
};

}  // namespace qen
