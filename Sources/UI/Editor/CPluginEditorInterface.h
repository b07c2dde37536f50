#pragma once
// The plug-in's editor whatever host face shows it (a VST3 view, an LV2 UI): the whole interface
// built from the embedded mark-up "UserInterface.xml" as a private object tree whose main window
// becomes a child of the host's X window, the process's main loop leased to the host while it
// lives, and everything released together.
#include <memory>

#include "Core/CErrorCode.h"
#include "Core/CString.h"

namespace qen {

class CAudioExtParam;
class CMainLoopLease;
class CObject;
class CPlatformDisplay;
class CWindowRenderer;

/// One open interface of one plug-in instance. Main thread (the interface thread) only; the
/// caller opens the floating-point guard.
class CPluginEditorInterface {
 public:
  /// What opens the display of one interface tree (the root's "PlatformDisplay"): by default an
  /// X connection to $DISPLAY. Null leaves the tree without one, its windows then come from the
  /// installed window factory (the headless windows of tests).
  using DisplayOpener = CErrorCode (*)(std::unique_ptr<CPlatformDisplay>& display);
  /// Installs the opener of later openings and returns the one installed before.
  static DisplayOpener setDisplayOpener(DisplayOpener opener) noexcept;

  /// What the host face tells the interface about itself through the root's attributes.
  struct CHostFace {
    bool isVST3;             // "IsVST3"
    const char* pluginTech;  // "plugin-tech"
  };
  /// Told the main window's new size (see CWindowRenderer::setSizeListener).
  using SizeListener = void (*)(void* context, int width, int height);

  /// A closed interface for the instance whose root object is audioRoot (not owned; the tree
  /// reaches the instance through it).
  explicit CPluginEditorInterface(CObject* audioRoot) noexcept;
  /// Closes what is still open.
  ~CPluginEditorInterface();
  CPluginEditorInterface(const CPluginEditorInterface&) = delete;
  CPluginEditorInterface& operator=(const CPluginEditorInterface&) = delete;

  /// Builds the interface inside the host's X window parent, holding lease (the main loop on the
  /// host's driver) until close. False, nothing kept, when it is already open, the display cannot
  /// be opened or the interface cannot be built (the error goes to CSystem::echoErrorCodeInfo),
  /// or it has no main window (a log line).
  bool open(void* parent, const CHostFace& face, std::unique_ptr<CMainLoopLease> lease);
  /// Releases the interface tree, with every window of it (popups, own windows, choosers), then
  /// its display, then the lease. Nothing when closed.
  void close();

  /// The host's content scale factor (2 on a screen at 200 %): the next open builds the
  /// interface at the user's interface scale times this factor (without one, the desktop's), so
  /// that it keeps its size on the screen; an open interface keeps its scale. False, nothing
  /// kept, for a factor that is not a finite positive number; one out of range is kept as
  /// usableContentScale makes it.
  bool setHostScale(double factor) noexcept;
  /// The host's factor as kept; 0 until the host gave one.
  double getHostScale() const noexcept { return hostScale; }
  /// The factor the open interface was scaled by on top of the user's scale (1 while closed).
  double getAppliedContentScale() const noexcept { return appliedScale; }

  /// Has listener told of the main window's size from now on (null: nobody).
  void setSizeListener(SizeListener listener, void* context) noexcept;
  /// The main window's size in pixels; false while closed or without a platform window.
  bool getWindowSize(int& width, int& height) const noexcept;

  /// The root of the interface tree; null while closed.
  CObject* getRoot() const noexcept { return root; }
  /// The interface's main window, "ui.main-window.window-renderer"; null while closed or once
  /// the window closed itself and went (it is looked up each time, never kept, because a
  /// window that closes itself is released by the main loop's posted work).
  CWindowRenderer* getMainWindow() const;
  /// Shows automation value value of host parameter param wherever the interface shows its
  /// element, without the parameter taking it: a host's word on a control whose value the
  /// instance takes elsewhere. The parameter's next change is shown as ever. Nothing while
  /// closed, without the interface's client "ui.interface-client", or for a value param cannot
  /// describe.
  void showHostValue(CAudioExtParam& param, double value);
  /// The display the interface's windows live on; null while closed or without one.
  CPlatformDisplay* getDisplay() const noexcept { return display.get(); }

 private:
  // Opens the display, creates the root, sets its attributes and loads the mark-up.
  CErrorCode build(void* parent, const CHostFace& face);
  // Before the interface is built: the scale of the interface becomes the user's times the
  // host's factor (else the desktop's), with the shared resources loaded again for it, unless
  // another interface is open at the scale there is.
  CErrorCode applyContentScale();
  // After the interface went: the user's scale again, for whoever opens next.
  void restoreContentScale();

  CObject* audioRoot;
  CObject* root = nullptr;
  const CString mainWindowName{"ui.main-window.window-renderer"};
  const CString interfaceClientName{"ui.interface-client"};
  std::unique_ptr<CPlatformDisplay> display;
  std::unique_ptr<CMainLoopLease> lease;
  // The host's content scale factor; 0 until the host gives one.
  double hostScale = 0.0;
  // The factor this interface was opened with on top of the user's scale.
  double appliedScale = 1.0;
  // This interface counts among the open ones (applyContentScale ran, restore did not).
  bool isScaleCounted = false;
};

}  // namespace qen
