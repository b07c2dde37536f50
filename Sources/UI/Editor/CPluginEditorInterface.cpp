#include "UI/Editor/CPluginEditorInterface.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Core/Application.h"
#include "Core/CApplication.h"
#include "Core/CSystem.h"
#include "Platform/CMainLoopLease.h"
#include "Platform/CPlatformDisplay.h"
#include "Platform/CPlatformWindow.h"
#include "Platform/X11/CX11Connection.h"
#include "UI/CWindowRenderer.h"
#include "UI/Resources/ReloadResources.h"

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

CPluginEditorInterface::DisplayOpener InstalledDisplayOpener = &openX11Display;

// The interfaces open in this process share the shared tree's resources, and so one scale: the
// first to open sets the content factor, the others open at it, and the last to close gives the
// user's scale back.
int OpenInterfaces = 0;
double OpenContentScale = 1.0;
double UserScale = 1.0;

// The shared sets are read at their next use, at the scale set now.
void reloadSharedResources() noexcept {
  if (CObject* shared = CObject::SharedObject.get()) reloadResourcesOnNextUse(*shared);
}

}  // namespace

CPluginEditorInterface::DisplayOpener CPluginEditorInterface::setDisplayOpener(DisplayOpener opener) noexcept {
  const DisplayOpener previous = InstalledDisplayOpener;
  InstalledDisplayOpener = opener;
  return previous;
}

CPluginEditorInterface::CPluginEditorInterface(CObject* audioRoot) noexcept : audioRoot(audioRoot) {}

CPluginEditorInterface::~CPluginEditorInterface() { close(); }

bool CPluginEditorInterface::open(void* parent, const CHostFace& face, std::unique_ptr<CMainLoopLease> hostLease) {
  if (root) return false;
  lease = std::move(hostLease);
  if (auto err = build(parent, face)) {
    CSystem::echoErrorCodeInfo(std::move(err));
    close();
    return false;
  }
  if (!getMainWindow()) {
    // Not a failure to show the user, but worth a line in the log.
    QEN_ERR({}, getFullName(),
            "@qenstr_CPluginEditorInterface_open_NoMainWindow The interface has no main window "
            "'ui.main-window.window-renderer'.")
        ->echoLines();
    close();
    return false;
  }
  return true;
}

CErrorCode CPluginEditorInterface::build(void* parent, const CHostFace& face) {
  if (InstalledDisplayOpener) {
    if (auto err = InstalledDisplayOpener(display)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = applyContentScale()) return QEN_ERR(std::move(err), getFullName(), "");
  CObject* made = nullptr;
  if (auto err = CApplication::initRootObject(made, CString())) return QEN_ERR(std::move(err), getFullName(), "");
  root = made;
  // A refused attribute is worth a log line, not the editor.
  if (auto err = root->setAttribute("IsVST3", face.isVST3 ? 1 : 0, true)) err->echoLines();
  if (auto err = root->setAttribute("BaseConnectorRootPtr", static_cast<void*>(audioRoot), true)) err->echoLines();
  if (auto err = root->setAttribute("ParentWindow", parent, true)) err->echoLines();
  if (auto err = root->setAttribute("plugin-tech", face.pluginTech, true)) err->echoLines();
  if (display) {
    if (auto err = root->setAttribute(CPlatformDisplay::AttributeName, static_cast<void*>(display.get()), true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = root->loadXMLData(CString("UserInterface.xml"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CPluginEditorInterface::close() {
  if (CWindowRenderer* mainWindow = getMainWindow()) mainWindow->setSizeListener(nullptr, nullptr);
  if (CObject* tree = root) {
    root = nullptr;
    tree->release();
  }
  restoreContentScale();
  // The windows have gone with the tree: their display can go now, then the main loop.
  display.reset();
  lease.reset();
}

bool CPluginEditorInterface::setHostScale(double factor) noexcept {
  const double usable = usableContentScale(factor);
  if (usable == 0.0) return false;
  hostScale = usable;
  return true;
}

CErrorCode CPluginEditorInterface::applyContentScale() {
  isScaleCounted = true;
  if (OpenInterfaces++ > 0) {
    appliedScale = OpenContentScale;
    return {};
  }
  double factor = usableContentScale(hostScale > 0.0 ? hostScale : display ? display->getDesktopScale() : 1.0);
  if (factor == 0.0) factor = 1.0;
  UserScale = LocalSettings;
  OpenContentScale = factor;
  appliedScale = factor;
  if (factor == 1.0) return {};
  LocalSettings = UserScale * factor;
  reloadSharedResources();
  return {};
}

void CPluginEditorInterface::restoreContentScale() {
  if (!isScaleCounted) return;
  isScaleCounted = false;
  appliedScale = 1.0;
  if (--OpenInterfaces > 0 || OpenContentScale == 1.0) return;
  OpenContentScale = 1.0;
  LocalSettings = UserScale;
  reloadSharedResources();
}

CWindowRenderer* CPluginEditorInterface::getMainWindow() const {
  return root ? dynamic_cast<CWindowRenderer*>(root->findObject(mainWindowName)) : nullptr;
}

void CPluginEditorInterface::showHostValue(CAudioExtParam& param, double value) {
  auto* client = root ? dynamic_cast<CAudioInterfaceClient*>(root->findObject(interfaceClientName)) : nullptr;
  double real = 0.0;
  CAudioParamStorageInfo layout;
  if (!client || !param.getParam() || !param.getRealValueOf(value, real, layout)) return;
  const CAudioParamData noItems;
  CAudioParamChangeData change;
  change.group = param.getGroup();
  change.first = param.getElementIndex();
  change.count = 1;
  change.source = this;
  change.storageInfo = layout;
  change.values = &real;
  change.data = &noItems;
  client->showParamChange(param.getParam()->getName(), change);
}

void CPluginEditorInterface::setSizeListener(SizeListener listener, void* context) noexcept {
  if (CWindowRenderer* mainWindow = getMainWindow()) mainWindow->setSizeListener(listener, context);
}

bool CPluginEditorInterface::getWindowSize(int& width, int& height) const noexcept {
  const CWindowRenderer* mainWindow = getMainWindow();
  const CPlatformWindow* window = mainWindow ? mainWindow->getPlatformWindow() : nullptr;
  if (!window) return false;
  width = window->getWidth();
  height = window->getHeight();
  return true;
}

}  // namespace qen
