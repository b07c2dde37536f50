#pragma once
// The X client libraries the backend calls: Xlib, its shared-memory extension (libXext), RandR
// and xkbcommon's keysym table. The module does not link them, so a host that only scans the
// module or runs its audio never maps them: they are opened when the backend makes its first call
// into them (the first editor opening its display), on whichever thread that is, and stay open
// for the rest of the process. The backend calls the functions by their usual names; the module
// defines each of them as a call into the opened library (CX11LibraryCalls.cpp).

namespace qen {

/// Every function of the X client libraries the backend calls, with the library it lies in.
#define QEN_X11_LIBRARY_FUNCTIONS(F) \
  F(X11, XChangeProperty) \
  F(X11, XChangeWindowAttributes) \
  F(X11, XCheckIfEvent) \
  F(X11, XCheckTypedWindowEvent) \
  F(X11, XCloseDisplay) \
  F(X11, XConvertSelection) \
  F(X11, XCreateBitmapFromData) \
  F(X11, XCreateColormap) \
  F(X11, XCreateGC) \
  F(X11, XCreateImage) \
  F(X11, XCreatePixmapCursor) \
  F(X11, XCreateWindow) \
  F(X11, XDefineCursor) \
  F(X11, XDeleteProperty) \
  F(X11, XDestroyWindow) \
  F(X11, XDisplayName) \
  F(X11, XEventsQueued) \
  F(X11, XFillRectangle) \
  F(X11, XFlush) \
  F(X11, XFree) \
  F(X11, XFreeColormap) \
  F(X11, XFreeCursor) \
  F(X11, XFreeGC) \
  F(X11, XFreePixmap) \
  F(X11, XGetErrorDatabaseText) \
  F(X11, XGetErrorText) \
  F(X11, XGetInputFocus) \
  F(X11, XGetSelectionOwner) \
  F(X11, XGetWindowAttributes) \
  F(X11, XGetWindowProperty) \
  F(X11, XGrabKey) \
  F(X11, XGrabKeyboard) \
  F(X11, XGrabPointer) \
  F(X11, XInternAtoms) \
  F(X11, XKeysymToKeycode) \
  F(X11, XListPixmapFormats) \
  F(X11, XLookupString) \
  F(X11, XMapWindow) \
  F(X11, XMatchVisualInfo) \
  F(X11, XMaxRequestSize) \
  F(X11, XMoveResizeWindow) \
  F(X11, XMoveWindow) \
  F(X11, XNextEvent) \
  F(X11, XNoOp) \
  F(X11, XOpenDisplay) \
  F(X11, XPeekEvent) \
  F(X11, XPending) \
  F(X11, XPutImage) \
  F(X11, XQLength) \
  F(X11, XQueryPointer) \
  F(X11, XQueryTree) \
  F(X11, XRaiseWindow) \
  F(X11, XRefreshKeyboardMapping) \
  F(X11, XResizeWindow) \
  F(X11, XResourceManagerString) \
  F(X11, XSelectInput) \
  F(X11, XSendEvent) \
  F(X11, XSetErrorHandler) \
  F(X11, XSetForeground) \
  F(X11, XSetGraphicsExposures) \
  F(X11, XSetIOErrorExitHandler) \
  F(X11, XSetIOErrorHandler) \
  F(X11, XSetInputFocus) \
  F(X11, XSetSelectionOwner) \
  F(X11, XSetTransientForHint) \
  F(X11, XSetWMNormalHints) \
  F(X11, XSetWMProtocols) \
  F(X11, XSync) \
  F(X11, XTranslateCoordinates) \
  F(X11, XUndefineCursor) \
  F(X11, XUngrabKey) \
  F(X11, XUngrabKeyboard) \
  F(X11, XUngrabPointer) \
  F(X11, XUnmapWindow) \
  F(X11, XWarpPointer) \
  F(X11, XWithdrawWindow) \
  F(X11, Xutf8SetWMProperties) \
  F(Xext, XShmAttach) \
  F(Xext, XShmCreateImage) \
  F(Xext, XShmDetach) \
  F(Xext, XShmGetEventBase) \
  F(Xext, XShmPutImage) \
  F(Xext, XShmQueryExtension) \
  F(Xext, XShmQueryVersion) \
  F(Xrandr, XRRFreeMonitors) \
  F(Xrandr, XRRGetMonitors) \
  F(Xrandr, XRRQueryExtension) \
  F(Xrandr, XRRQueryVersion) \
  F(xkbcommon, xkb_keysym_to_utf32)

/// The X client libraries, opened at the first use of any of their functions.
class CX11Library {
 public:
  enum class Library { X11, Xext, Xrandr, xkbcommon, Count };
  enum class Function {
#define QEN_X11_FUNCTION_ENUM(library, name) name,
    QEN_X11_LIBRARY_FUNCTIONS(QEN_X11_FUNCTION_ENUM)
#undef QEN_X11_FUNCTION_ENUM
        Count
  };

  /// The address of function, the libraries opened first if they are not open yet; null when
  /// its library could not be opened or lacks it (written to the log once). Any thread.
  static void* address(Function function) noexcept;
};

}  // namespace qen
