#include "Platform/X11/CX11Window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "Core/CConsole.h"
#include "Platform/CMainLoop.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11DialogHints.h"
#include "Platform/X11/CX11ErrorTrap.h"
#include "Platform/X11/CX11ProgramWindows.h"

namespace qen {

namespace {

constexpr int MaxSide = CX11Surface::MaxSide;
// Paint requests kept apart before they are joined into one: a frame seldom redraws more
// sectors than this, and each costs one image request.
constexpr std::size_t MaxSeparateAreas = 16;
// Sent areas kept for takePaintedAreas: the latest ones, so a window nobody asks does not grow.
constexpr std::size_t MaxRecordedAreas = 64;
// XEmbed: protocol version 0, the client wants to be mapped.
constexpr long XEmbedVersion = 0;
constexpr long XEmbedMapped = 1;

constexpr long WindowEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | StructureNotifyMask;

// The button bits of the pointer's state.
constexpr unsigned PointerButtonMasks = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// The modifier and button bits raw input carries, which have X's own values.
constexpr unsigned InputStateBits = ShiftMask | LockMask | ControlMask | Mod1Mask | Button1Mask | Button2Mask |
                                    Button3Mask;
static_assert(ShiftMask == PlatformShiftMask && LockMask == PlatformLockMask && ControlMask == PlatformControlMask &&
                  Mod1Mask == PlatformMod1Mask && Button1Mask == PlatformButton1Mask &&
                  Button2Mask == PlatformButton2Mask && Button3Mask == PlatformButton3Mask,
              "raw input state bits are X's");

bool contains(const CX11Window::CArea& outer, const CX11Window::CArea& inner) noexcept {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

CX11Window::CArea join(const CX11Window::CArea& a, const CX11Window::CArea& b) noexcept {
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

}  // namespace

std::unique_ptr<CX11Window> CX11Window::create(CX11Connection& connection, CPlatformWindowClient& client,
                                               void* parent, int x, int y, int width, int height) {
  if (connection.isBroken() || width < 1 || height < 1 || width > MaxSide || height > MaxSide) return nullptr;
  std::unique_ptr<CX11Window> created(new (std::nothrow) CX11Window(connection, client, parent, x, y));
  if (!created) return nullptr;
  created->surface = CX11Surface::create(connection, width, height);
  if (!created->surface || !created->createWindow(width, height)) return nullptr;
  created->serverWidth = width;
  created->serverHeight = height;
  return created;
}

CX11Window::CX11Window(CX11Connection& connection, CPlatformWindowClient& client, void* parent, int x, int y)
    : CPlatformWindow(client, parent), connection(&connection), self(std::make_shared<CX11Window*>(this)), x(x), y(y) {}

bool CX11Window::createWindow(int width, int height) {
  Display* display = connection->getDisplay();
  CX11ErrorTrap trap;
  const unsigned long errorsBefore = connection->getErrorCount();
  XSetWindowAttributes attributes{};
  // No background: the server leaves exposed pixels alone until our paint sends them.
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.colormap = connection->getColormap();
  attributes.event_mask = WindowEvents;
  attributes.override_redirect = isTopLevel() ? True : False;
  attributes.cursor = connection->isCursorHidden() ? connection->getEmptyCursor() : None;
  const Window parentWindow =
      isTopLevel() ? connection->getRootWindow() : Window(reinterpret_cast<std::uintptr_t>(getParent()));
  window = XCreateWindow(display, parentWindow, x, y, unsigned(width), unsigned(height), 0, connection->getDepth(),
                         InputOutput, connection->getVisual(),
                         CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect | CWCursor,
                         &attributes);
  if (!isTopLevel()) {
    const long info[2] = {XEmbedVersion, XEmbedMapped};
    const Atom embedInfo = connection->getAtom(CX11Connection::XEmbedInfo);
    XChangeProperty(display, window, embedInfo, embedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
  }
  // A parent that does not exist shows here, as an error of these requests.
  XSync(display, False);
  if (connection->getErrorCount() != errorsBefore || connection->isBroken()) {
    window = 0;
    return false;
  }
  gc = XCreateGC(display, window, 0, nullptr);
  XSetGraphicsExposures(display, gc, False);
  connection->addWindow(window, this);
  if (!isTopLevel())
    connection->followHostTopLevel(
        CX11DialogHints::findClientTopLevel(*connection, Window(reinterpret_cast<std::uintptr_t>(getParent()))));
  XMapWindow(display, window);
  if (isTopLevel()) raiseStayingOnTop();
  XFlush(display);
  return true;
}

CX11Window::~CX11Window() {
  isDestroying = true;
  if (!connection) return;
  if (isKeyboardTaken) giveKeyboardFocusBack();
  if (window && !isWindowLost) connection->removeWindow(window);
  if (isPointerGrabbed && !connection->isBroken()) {
    CX11ErrorTrap trap;
    XUngrabPointer(connection->getDisplay(), CurrentTime);
    if (isKeyboardGrabbed) XUngrabKeyboard(connection->getDisplay(), CurrentTime);
    // The list a sub-list came from watches again.
    for (const auto& entry : connection->getWindows())
      if (entry.second->watchesPressesOutside && entry.second->isViewable() && entry.second->grabPointer()) break;
  }
  CX11ErrorTrap trap;
  Display* display = connection->getDisplay();
  // Frees our memory of the GC also on a broken connection, which then sends nothing.
  if (gc) XFreeGC(display, gc);
  if (connection->isBroken()) return;
  if (window && !isWindowLost) XDestroyWindow(display, window);
  surface.reset();
  XFlush(display);
}

bool CX11Window::canSend() const noexcept { return connection && !connection->isBroken() && !isWindowLost && window; }

bool CX11Window::setFrame(int newX, int newY, int width, int height) {
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide || !connection) return false;
  if (!surface || width != surface->getWidth() || height != surface->getHeight()) {
    std::unique_ptr<CX11Surface> resized = CX11Surface::create(*connection, width, height);
    if (!resized) return false;
    surface = std::move(resized);
  }
  x = newX;
  y = newY;
  if (!canSend()) return true;
  CX11ErrorTrap trap;
  // The window manager learns the new fixed size first, or it would refuse the request.
  if (isDialogWindow) CX11DialogHints::setFrame(*connection, window, x, y, width, height);
  XMoveResizeWindow(connection->getDisplay(), window, x, y, unsigned(width), unsigned(height));
  XFlush(connection->getDisplay());
  return true;
}

void CX11Window::getScreenPosition(int& screenX, int& screenY) const {
  screenX = x;
  screenY = y;
  if (!canSend()) return;
  CX11ErrorTrap trap;
  int rootX = 0, rootY = 0;
  Window child = 0;
  if (XTranslateCoordinates(connection->getDisplay(), window, connection->getRootWindow(), 0, 0, &rootX, &rootY,
                            &child)) {
    screenX = rootX;
    screenY = rootY;
  }
}

void CX11Window::raise() {
  if (!canSend()) return;
  CX11ErrorTrap trap;
  XRaiseWindow(connection->getDisplay(), window);
  raiseStayingOnTop();
  XFlush(connection->getDisplay());
}

void CX11Window::setStaysOnTop() {
  staysOnTop = true;
  raise();
}

void CX11Window::grabKeys(const std::vector<CPlatformKeyInput>& keys) {
  if (isTopLevel() || !canSend()) return;
  Display* display = connection->getDisplay();
  CX11ErrorTrap trap;
  XUngrabKey(display, AnyKey, AnyModifier, window);
  // The lock keys change the state a press carries: each combination is grabbed with them too.
  const unsigned lockStates[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (const CPlatformKeyInput& key : keys) {
    const KeyCode code = XKeysymToKeycode(display, KeySym(key.keysym));
    if (code == 0) continue;
    for (unsigned lock : lockStates)
      XGrabKey(display, code, key.state | lock, window, False, GrabModeAsync, GrabModeAsync);
  }
  XFlush(display);
}

void CX11Window::makeDialog(const CPlatformDialogInfo& info) {
  if (!isTopLevel() || isDialogWindow || !canSend()) return;
  Display* display = connection->getDisplay();
  CX11ErrorTrap trap;
  owner = findHostTopLevel();
  opener = Window(info.openerId);
  // A window manager takes a window only when it is mapped without override-redirect: the
  // window leaves the screen for the change, before anything was painted on it.
  XUnmapWindow(display, window);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = False;
  XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
  CX11DialogHints::describe(*connection, window, info, owner, x, y, getWidth(), getHeight());
  isDialogWindow = true;
  selectInput();
  XMapWindow(display, window);
  raiseStayingOnTop();
  XFlush(display);
}

void CX11Window::hideWithHost() {
  if (!isTopLevel() || hiddenWithHost || !isViewable()) return;
  getScreenPosition(hiddenX, hiddenY);
  hiddenWithHost = true;
  CX11ErrorTrap trap;
  Display* display = connection->getDisplay();
  if (isDialogWindow)
    XWithdrawWindow(display, window, connection->getScreenNumber());
  else
    XUnmapWindow(display, window);
  XFlush(display);
}

void CX11Window::showWithHost() {
  if (!hiddenWithHost) return;
  hiddenWithHost = false;
  if (!canSend()) return;
  CX11ErrorTrap trap;
  Display* display = connection->getDisplay();
  // A window manager places a window mapped again anew unless it is told where.
  if (isDialogWindow) CX11DialogHints::setFrame(*connection, window, hiddenX, hiddenY, getWidth(), getHeight());
  XMoveWindow(display, window, hiddenX, hiddenY);
  XMapWindow(display, window);
  raiseStayingOnTop();
  XFlush(display);
}

void CX11Window::watchPressesOutside() {
  if (!isTopLevel() || watchesPressesOutside) return;
  watchesPressesOutside = true;
  grabPointer();
}

bool CX11Window::grabPointer() {
  if (!canSend()) return false;
  CX11ErrorTrap trap;
  // Owner events: the connection's own windows get their input as ever; only what would go to
  // other programs comes here.
  const int status = XGrabPointer(connection->getDisplay(), window, True, ButtonPressMask | ButtonReleaseMask,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  isPointerGrabbed = status == GrabSuccess;
  // The keys too, as a menu has them while it is open: with the pointer over the list, where
  // the host's window does not contain it, Escape would go to the host instead of closing the
  // list. Keys meant for a window of ours (a dialog with the focus) still go there.
  isKeyboardGrabbed = isPointerGrabbed && XGrabKeyboard(connection->getDisplay(), window, True, GrabModeAsync,
                                                        GrabModeAsync, CurrentTime) == GrabSuccess;
  XFlush(connection->getDisplay());
  return isPointerGrabbed;
}

unsigned long CX11Window::getDesktopWindowId() const {
  if (!canSend()) return 0;
  if (isTopLevel()) return window;
  CX11ErrorTrap trap;
  return CX11DialogHints::findClientTopLevel(*connection, window);
}

Window CX11Window::findHostTopLevel() const {
  for (const auto& entry : connection->getWindows()) {
    const CX11Window* other = entry.second;
    if (!other->isTopLevel() && other->canSend())
      return CX11DialogHints::findClientTopLevel(*connection, Window(reinterpret_cast<std::uintptr_t>(other->getParent())));
  }
  return 0;
}

bool CX11Window::isViewable() const {
  XWindowAttributes attributes{};
  CX11ErrorTrap trap;
  return canSend() && XGetWindowAttributes(connection->getDisplay(), window, &attributes) &&
         attributes.map_state == IsViewable;
}

void CX11Window::raiseStayingOnTop() {
  for (const auto& entry : connection->getWindows()) {
    CX11Window* other = entry.second;
    if (other != this && other->staysOnTop && other->isTopLevel() && other->canSend())
      XRaiseWindow(connection->getDisplay(), other->window);
  }
}

void CX11Window::invalidate(double left, double top, double width, double height) {
  if (!(width > 0) || !(height > 0) || !surface) return;
  const double right = std::min(std::ceil(left + width), double(surface->getWidth()));
  const double bottom = std::min(std::ceil(top + height), double(surface->getHeight()));
  const double x0 = std::max(std::floor(left), 0.0), y0 = std::max(std::floor(top), 0.0);
  // Also false for a NaN.
  if (!(right > x0) || !(bottom > y0)) return;
  requestPaint({int(x0), int(y0), int(right - x0), int(bottom - y0)});
}

void CX11Window::requestPaint(const CArea& asked) {
  // Cut to the pixels: an Expose may still name the size the window had before.
  const int right = std::min(asked.x + asked.width, getWidth()), bottom = std::min(asked.y + asked.height, getHeight());
  const int left = std::max(asked.x, 0), top = std::max(asked.y, 0);
  if (right <= left || bottom <= top) return;
  const CArea area{left, top, right - left, bottom - top};
  const bool covered =
      std::any_of(pendingAreas.begin(), pendingAreas.end(), [&](const CArea& pending) { return contains(pending, area); });
  if (!covered) {
    pendingAreas.erase(std::remove_if(pendingAreas.begin(), pendingAreas.end(),
                                      [&](const CArea& pending) { return contains(area, pending); }),
                       pendingAreas.end());
    pendingAreas.push_back(area);
    if (pendingAreas.size() > MaxSeparateAreas) {
      CArea all = pendingAreas.front();
      for (const CArea& pending : pendingAreas) all = join(all, pending);
      pendingAreas.assign(1, all);
    }
  }
  if (isPaintPosted) return;
  isPaintPosted = true;
  CMainLoop::getMain().post([alive = std::weak_ptr<CX11Window*>(self)] {
    if (const std::shared_ptr<CX11Window*> window = alive.lock()) (*window)->runPaint();
  });
}

void CX11Window::runPaint() {
  // Requests made by the paint itself ask for the next one.
  isPaintPosted = false;
  std::vector<CArea> areas;
  areas.swap(pendingAreas);
  const std::weak_ptr<CX11Window*> alive = self;
  for (const CArea& area : areas) {
    getClient().paintPlatformWindow(area.x, area.y, area.width, area.height);
    if (alive.expired()) return;  // the paint closed the window
    if (canSend() && surface) surface->blit(window, gc, area.x, area.y, area.width, area.height);
    if (paintedAreas.size() == MaxRecordedAreas) paintedAreas.erase(paintedAreas.begin());
    paintedAreas.push_back(area);
  }
  // Shared pixels must be read before the next paint changes them; errors arrive here too.
  if (canSend() && !areas.empty()) connection->sync();
  // A frame follows focus changes the keyboard does not cause (a view focused by the program).
  CX11Connection::followKeyboardWishes();
}

std::vector<CX11Window::CArea> CX11Window::takePaintedAreas() {
  std::vector<CArea> areas;
  areas.swap(paintedAreas);
  return areas;
}

void CX11Window::handleEvent(const XEvent& event) {
  switch (event.type) {
    case Expose:
      fillOutsideSurface({event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
      requestPaint({event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window && !isDestroying) handleWindowLost();
      break;
    case ButtonPress:
      // A window that another program's window holds (a file chooser) waits for it: a press
      // brings that window up, with the keys, and does nothing else.
      if (canSend() && CX11ProgramWindows::bringUpWindowHolding(Window(getDesktopWindowId()), event.xbutton.time))
        break;
      // A press asks for the keys again, also after the host took them away; a dialog takes
      // them at once, as any window the user clicks into.
      isFocusDeclined = false;
      if (isDialogWindow && canSend()) takeKeyboardFocus(event.xbutton.time);
      handleButton(event.xbutton);
      break;
    case ButtonRelease:
      handleButton(event.xbutton);
      break;
    case ClientMessage:
      if (event.xclient.message_type == connection->getAtom(CX11Connection::XEmbed) && event.xclient.format == 32)
        handleXEmbed(event.xclient);
      else if (event.xclient.message_type == connection->getAtom(CX11Connection::WMProtocols) &&
               event.xclient.format == 32)
        handleProtocol(event.xclient);
      break;
    case FocusIn:
    case FocusOut:
      handleFocusChange(event.xfocus);
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == window) {
        serverWidth = event.xconfigure.width;
        serverHeight = event.xconfigure.height;
        // A host that keeps the window larger leaves the part beyond the surface to us.
        fillOutsideSurface({0, 0, serverWidth, serverHeight});
        keepOwnSize(event.xconfigure);
      }
      break;
    case MotionNotify: {
      const XMotionEvent& motion = event.xmotion;
      getClient().platformPointerMotion(
          CPlatformPointerInput{0, motion.state & InputStateBits, std::uint32_t(motion.time), motion.x, motion.y});
      break;
    }
    case UnmapNotify:
      // Unmapped (by the host, or an own window hidden): no release reaches it any more.
      if (event.xunmap.window == window) getClient().platformButtonsLost(std::uint32_t(CurrentTime));
      break;
    case LeaveNotify:
      if (losesRelease(event.xcrossing)) getClient().platformButtonsLost(std::uint32_t(event.xcrossing.time));
      // Grabs starting or ending make crossings of their own, the pointer staying where it is.
      getClient().platformPointerLeft(event.xcrossing.mode != NotifyNormal, std::uint32_t(event.xcrossing.time));
      break;
    case KeyPress:
      handleKey(event.xkey);
      break;
    default:
      break;
  }
}

bool CX11Window::losesRelease(const XCrossingEvent& event) const {
  if (!(event.state & PointerButtonMasks)) return false;
  // The grab a press started ended with the button still down (the window became unviewable
  // while the pointer was outside it): the release goes to whatever window the pointer is over.
  if (event.mode == NotifyUngrab) return true;
  // Another program took the pointer; a grab of our own (a popup's) goes on handing us the
  // release.
  if (event.mode == NotifyGrab) {
    for (const auto& entry : connection->getWindows())
      if (entry.second->isPointerGrabbed) return false;
    return true;
  }
  // A drag that leaves the window keeps its grab; the window hidden with an ancestor (the host's
  // window unmapped, minimised, moved to another desktop) takes the pointer out without one.
  if (!isViewable()) return true;
  // The window may have been shown again since (a host that makes no idle call while its window
  // is hidden leaves the crossing unread until then): what the window shows now does not tell.
  return isReleasedElsewhere(event.state);
}

bool CX11Window::isReleasedElsewhere(unsigned heldState) const {
  Display* display = connection->getDisplay();
  CX11ErrorTrap trap;
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned now = 0;
  // The reply comes after every event the server sent before it: a release sent to this window
  // waits in the queue by now.
  if (!XQueryPointer(display, connection->getRootWindow(), &rootReturn, &child, &rootX, &rootY, &windowX, &windowY,
                     &now))
    return false;
  struct CReleaseSearch {
    Window window;
    unsigned released;  // the masks of the buttons held then and up now
    bool isQueued;
  } search{window, heldState & ~now & PointerButtonMasks, false};
  if (!search.released) return false;
  // Looks at each queued event and takes none.
  const auto lookAt = [](Display*, XEvent* queued, XPointer arg) -> Bool {
    auto& search = *reinterpret_cast<CReleaseSearch*>(arg);
    const XButtonEvent& button = queued->xbutton;
    if (queued->type == ButtonRelease && button.window == search.window && button.button >= Button1 &&
        button.button <= Button5 && (search.released & (Button1Mask << (button.button - Button1))))
      search.isQueued = true;
    return False;
  };
  XEvent unused;
  (void)XCheckIfEvent(display, &unused, lookAt, reinterpret_cast<XPointer>(&search));
  return !search.isQueued;
}

void CX11Window::handleButton(const XButtonEvent& event) {
  // Under the grab, a press outside the window came from outside the connection's windows.
  const bool isOutside = event.x < 0 || event.y < 0 || event.x >= getWidth() || event.y >= getHeight();
  if (isPointerGrabbed && event.type == ButtonPress && isOutside) {
    getClient().platformPressOutside();
    return;
  }
  const CPlatformPointerInput input{event.button, event.state & InputStateBits, std::uint32_t(event.time), event.x,
                                    event.y};
  if (event.type == ButtonPress)
    getClient().platformButtonPress(input);
  else
    getClient().platformButtonRelease(input);
}

void CX11Window::handleKey(const XKeyEvent& event) {
  // Without Ctrl, so that Ctrl+A stays the key "a" (the Command key of the framework).
  XKeyEvent plain = event;
  plain.state &= ~unsigned(ControlMask);
  char text[16];
  KeySym keysym = NoSymbol;
  XLookupString(&plain, text, sizeof text, &keysym, nullptr);
  const char32_t character = keysym == NoSymbol ? 0 : char32_t(xkb_keysym_to_utf32(std::uint32_t(keysym)));
  getClient().platformKeyPress(
      CPlatformKeyInput{std::uint32_t(keysym), character, event.state & InputStateBits, std::uint32_t(event.time)});
}

void CX11Window::followKeyboardWish(bool giving) {
  if (!canSend()) return;
  const bool wanted = getClient().platformWantsKeyboard();
  if (!wanted) isFocusDeclined = false;
  // A dialog keeps the keyboard while the user is in it, as other dialogs do; it gives it back
  // when it closes.
  if (giving && isKeyboardTaken && !wanted && !isDialogWindow) giveKeyboardFocusBack();
  if (!giving && !isKeyboardTaken && wanted && !isFocusDeclined && (!isDialogWindow || isViewable()))
    takeKeyboardFocus(CurrentTime);
}

void CX11Window::selectInput() {
  // Keys are asked for only while ours: otherwise they travel on to the host's windows. A
  // dialog has them only while it has the focus, and follows the focus.
  const long keys = isDialogWindow                         ? KeyPressMask | FocusChangeMask
                    : isKeyboardTaken || hasEmbedFocus ? KeyPressMask
                                                           : 0;
  XSelectInput(connection->getDisplay(), window, WindowEvents | keys);
}

void CX11Window::takeKeyboardFocus(Time time) {
  Display* display = connection->getDisplay();
  CX11ErrorTrap trap;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // Taken again while held: the window that had it before stays the one to hand it back to.
  if (focus != window) {
    focusBefore = focus;
    focusRevertBefore = revert;
  }
  isKeyboardTaken = true;
  selectInput();
  XSetInputFocus(display, window, RevertToParent, time);
  // A host that speaks XEmbed keeps its own focus chain: it is told that we took the keys,
  // unless it has just handed them to us.
  if (embedder && !hasEmbedFocus) sendXEmbed(XEmbedRequestFocus);
  XFlush(display);
}

void CX11Window::giveKeyboardFocusBack() {
  isKeyboardTaken = false;
  if (!canSend()) return;
  Display* display = connection->getDisplay();
  CX11ErrorTrap trap;
  selectInput();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // Someone who took the focus meanwhile keeps it.
  if (focus == window) {
    const bool hadWindow = focusBefore != None && focusBefore != PointerRoot && focusBefore != window;
    // A dialog the window manager gave the focus to hands it to the window that opened it (the
    // user goes on where the dialog interrupted), else to the host's window; one of them may be
    // gone or hidden meanwhile, and the focus then goes on to the next.
    const struct {
      Window target;
      int revert;
    } targets[] = {{hadWindow ? focusBefore : Window(0), focusRevertBefore},
                   {opener, RevertToParent},
                   {owner, RevertToParent}};
    bool isGiven = false;
    for (const auto& candidate : targets) {
      if (!candidate.target || candidate.target == window || isGiven) continue;
      const unsigned long errorsBefore = connection->getErrorCount();
      XSetInputFocus(display, candidate.target, candidate.revert, CurrentTime);
      XSync(display, False);
      isGiven = connection->getErrorCount() == errorsBefore;
    }
    // Without any: the root's pointer rule.
    if (!isGiven) XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  }
  XFlush(display);
}

void CX11Window::handleXEmbed(const XClientMessageEvent& message) {
  if (isTopLevel() || !canSend()) return;
  Display* display = connection->getDisplay();
  CX11ErrorTrap trap;
  switch (message.data.l[1]) {
    case XEmbedEmbeddedNotify:
      embedder = Window(message.data.l[3]);
      if (!embedder) embedder = Window(reinterpret_cast<std::uintptr_t>(getParent()));
      break;
    case XEmbedWindowActivate:
      // The host's window was given the focus back: keys we hold come to us again.
      if (isKeyboardTaken && getClient().platformWantsKeyboard())
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
      getClient().platformActivation(true);
      break;
    case XEmbedWindowDeactivate:
      getClient().platformActivation(false);
      break;
    case XEmbedFocusIn:
      hasEmbedFocus = true;
      isFocusDeclined = false;
      selectInput();
      CX11Connection::followKeyboardWishes();
      break;
    case XEmbedFocusOut: {
      hasEmbedFocus = false;
      // The host has moved the focus where it wants it: ours is not handed back.
      const bool held = isKeyboardTaken;
      isKeyboardTaken = false;
      isFocusDeclined = getClient().platformWantsKeyboard();
      selectInput();
      if (held || isFocusDeclined) getClient().platformFocusOut();
      break;
    }
    default:
      break;
  }
  XFlush(display);
}

void CX11Window::handleProtocol(const XClientMessageEvent& message) {
  if (!isDialogWindow || !canSend()) return;
  const Atom protocol = Atom(message.data.l[0]);
  if (protocol == connection->getAtom(CX11Connection::WMTakeFocus)) {
    CX11ErrorTrap trap;
    XSetInputFocus(connection->getDisplay(), window, RevertToParent, Time(message.data.l[1]));
    XFlush(connection->getDisplay());
  } else if (protocol == connection->getAtom(CX11Connection::WMDeleteWindow)) {
    getClient().platformCloseRequested();
  }
}

void CX11Window::handleFocusChange(const XFocusChangeEvent& event) {
  // Grabs (a window manager's key bindings) and the pointer's own focus rule move nothing.
  if (!isDialogWindow || event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyPointer ||
      event.detail == NotifyInferior || event.detail == NotifyPointerRoot || event.detail == NotifyDetailNone)
    return;
  if (event.type == FocusIn) {
    isKeyboardTaken = true;
    isFocusDeclined = false;
    return;
  }
  isKeyboardTaken = false;
  // The focus went to a window not ours (the user clicked elsewhere) while the client wanted
  // keys: it lets go of them and does not take them back until a click or a new wish.
  isFocusDeclined = getClient().platformWantsKeyboard();
  if (isFocusDeclined) getClient().platformFocusOut();
}

void CX11Window::setBackgroundColor(std::uint32_t rgb) {
  if (hasBackgroundColor && rgb == backgroundColor) return;
  hasBackgroundColor = true;
  backgroundColor = rgb;
  fillOutsideSurface({0, 0, serverWidth, serverHeight});
}

void CX11Window::fillOutsideSurface(const CArea& area) {
  if (!hasBackgroundColor || !canSend() || !surface) return;
  const int width = surface->getWidth(), height = surface->getHeight();
  const int right = area.x + area.width, bottom = area.y + area.height;
  if (right <= width && bottom <= height) return;
  CX11ErrorTrap trap;
  Display* display = connection->getDisplay();
  const Visual* visual = connection->getVisual();
  // The colour as a pixel of the window's TrueColor visual.
  const auto channel = [](std::uint32_t value, unsigned long mask) {
    if (!mask) return 0ul;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    int bits = 0;
    while (mask >> (shift + bits) & 1) ++bits;
    return (static_cast<unsigned long>(value) >> (8 - std::min(bits, 8))) << shift & mask;
  };
  XSetForeground(display, gc,
                 channel(backgroundColor >> 16 & 0xFF, visual->red_mask) |
                     channel(backgroundColor >> 8 & 0xFF, visual->green_mask) |
                     channel(backgroundColor & 0xFF, visual->blue_mask));
  // Right of the surface, then below it.
  if (right > width) {
    const int left = std::max(area.x, width);
    XFillRectangle(display, window, gc, left, area.y, unsigned(right - left), unsigned(area.height));
  }
  if (bottom > height) {
    const int top = std::max(area.y, height), end = std::min(right, width);
    if (end > area.x) XFillRectangle(display, window, gc, area.x, top, unsigned(end - area.x), unsigned(bottom - top));
  }
  XFlush(display);
}

void CX11Window::keepOwnSize(const XConfigureEvent& event) {
  if (isTopLevel() || !canSend() || !surface) return;
  const int width = surface->getWidth(), height = surface->getHeight();
  if (event.width == width && event.height == height) {
    refusedWidth = refusedHeight = -1;
    return;
  }
  // Asked once: an embedder that keeps its size answers every request with it (a GtkSocket sends
  // its allocation back), and asking again would go on for as long as the window is open. The
  // part beyond the surface is filled instead.
  if (event.width == refusedWidth && event.height == refusedHeight && width == askedWidth && height == askedHeight)
    return;
  refusedWidth = event.width;
  refusedHeight = event.height;
  askedWidth = width;
  askedHeight = height;
  CX11ErrorTrap trap;
  XResizeWindow(connection->getDisplay(), window, unsigned(width), unsigned(height));
  XFlush(connection->getDisplay());
}

void CX11Window::sendXEmbed(long message) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = embedder;
  event.xclient.message_type = connection->getAtom(CX11Connection::XEmbed);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = message;
  XSendEvent(connection->getDisplay(), embedder, False, NoEventMask, &event);
}

void CX11Window::handleWindowLost() {
  if (isWindowLost) return;
  isWindowLost = true;
  if (connection) connection->removeWindow(window);
  isKeyboardTaken = false;
  char line[160];
  std::snprintf(line, sizeof line, "X window 0x%lx is gone: its parent window was destroyed or the server left",
                static_cast<unsigned long>(window));
  CConsole::writeToLog(line);
  getClient().platformParentDestroyed();
}

void CX11Window::applyCursor() {
  if (!canSend()) return;
  CX11ErrorTrap trap;
  if (connection->isCursorHidden())
    XDefineCursor(connection->getDisplay(), window, connection->getEmptyCursor());
  else
    XUndefineCursor(connection->getDisplay(), window);
}

void CX11Window::forgetConnection() noexcept {
  if (gc) {
    CX11ErrorTrap trap;
    XFreeGC(connection->getDisplay(), gc);
    gc = nullptr;
  }
  if (surface) surface->forgetConnection();
  connection = nullptr;
  isWindowLost = true;
}

}  // namespace qen
