// The functions of the X client libraries that the backend calls, defined in the module: each
// passes its call on to its library, opened at the first call (CX11Library). Where the library
// could not be opened, a call does nothing and returns zero (null, False), as the library's own
// functions do when they fail, so that opening a display fails and the editor reports it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <xkbcommon/xkbcommon.h>

#include "Platform/X11/CX11Library.h"

namespace {

// Resolves which through CX11Library::address, which opens the libraries at the first call of any
// forwarder, then calls it with the arguments, taken by value as the C signatures take them.
template <class TFunction, class... TArguments>
auto forward(qen::CX11Library::Function which, TArguments... arguments) {
  using TResult = decltype(static_cast<TFunction>(nullptr)(arguments...));
  // The address comes from dlsym on the library's own handle, so it is the library's definition
  // and never the forwarder of the same name below.
  const auto function = reinterpret_cast<TFunction>(qen::CX11Library::address(which));
  // A missing function yields a value-initialised result: 0, null, False or None; for void,
  // TResult() is void() and both returns still deduce void.
  if (!function) return TResult();
  return function(arguments...);
}

}  // namespace

// decltype(&::name) is the pointer type of the declaration in the X headers, which each definition
// below must match exactly; every use passes at least one argument, as __VA_ARGS__ needs.
#define QEN_X11_FORWARD(name, ...) forward<decltype(&::name)>(qen::CX11Library::Function::name, __VA_ARGS__)

extern "C" {

// Each definition keeps the header's signature and C linkage, so each call of these names in the
// module lands here rather than in the library.
int XChangeProperty(Display* display, Window w, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int nelements) {
  return QEN_X11_FORWARD(XChangeProperty, display, w, property, type, format, mode, data, nelements);
}
// Without libX11 nothing reaches the server and the call returns 0.
int XChangeWindowAttributes(Display* display, Window w, unsigned long valuemask, XSetWindowAttributes* attributes) {
  return QEN_X11_FORWARD(XChangeWindowAttributes, display, w, valuemask, attributes);
}
// predicate is handed on as it is; without the library it is never called, event_return stays
// untouched and False comes back.
Bool XCheckIfEvent(Display* display, XEvent* event_return, Bool (*predicate)(Display*, XEvent*, XPointer),
                   XPointer arg) {
  return QEN_X11_FORWARD(XCheckIfEvent, display, event_return, predicate, arg);
}
// False tells the caller that no matching event was queued.
Bool XCheckTypedWindowEvent(Display* display, Window w, int event_type, XEvent* event_return) {
  return QEN_X11_FORWARD(XCheckTypedWindowEvent, display, w, event_type, event_return);
}
// Only the library closes the connection; without it the call returns 0 and frees nothing.
int XCloseDisplay(Display* display) { return QEN_X11_FORWARD(XCloseDisplay, display); }
// No request is sent, so a caller waiting for the selection's answer gets no event.
int XConvertSelection(Display* display, Atom selection, Atom target, Atom property, Window requestor, Time time) {
  return QEN_X11_FORWARD(XConvertSelection, display, selection, target, property, requestor, time);
}
// A Pixmap of 0 is None, so callers can tell a bitmap that was not made.
Pixmap XCreateBitmapFromData(Display* display, Drawable d, const char* data, unsigned int width, unsigned int height) {
  return QEN_X11_FORWARD(XCreateBitmapFromData, display, d, data, width, height);
}
// 0 is None for a colormap as well.
Colormap XCreateColormap(Display* display, Window w, Visual* visual, int alloc) {
  return QEN_X11_FORWARD(XCreateColormap, display, w, visual, alloc);
}
// GC is a pointer type, so a missing function gives a null GC.
GC XCreateGC(Display* display, Drawable d, unsigned long valuemask, XGCValues* values) {
  return QEN_X11_FORWARD(XCreateGC, display, d, valuemask, values);
}
// A null image comes back, and the data buffer is not attached to anything.
XImage* XCreateImage(Display* display, Visual* visual, unsigned int depth, int format, int offset, char* data,
                     unsigned int width, unsigned int height, int bitmap_pad, int bytes_per_line) {
  return QEN_X11_FORWARD(XCreateImage, display, visual, depth, format, offset, data, width, height, bitmap_pad,
                         bytes_per_line);
}
// None (0) as the cursor.
Cursor XCreatePixmapCursor(Display* display, Pixmap source, Pixmap mask, XColor* foreground_color,
                           XColor* background_color, unsigned int x, unsigned int y) {
  return QEN_X11_FORWARD(XCreatePixmapCursor, display, source, mask, foreground_color, background_color, x, y);
}
// Window 0 is None: no window was created.
Window XCreateWindow(Display* display, Window parent, int x, int y, unsigned int width, unsigned int height,
                     unsigned int border_width, int depth, unsigned int class_, Visual* visual, unsigned long valuemask,
                     XSetWindowAttributes* attributes) {
  return QEN_X11_FORWARD(XCreateWindow, display, parent, x, y, width, height, border_width, depth, class_, visual,
                         valuemask, attributes);
}
int XDefineCursor(Display* display, Window w, Cursor cursor) {
  return QEN_X11_FORWARD(XDefineCursor, display, w, cursor);
}
int XDeleteProperty(Display* display, Window w, Atom property) {
  return QEN_X11_FORWARD(XDeleteProperty, display, w, property);
}
int XDestroyWindow(Display* display, Window w) { return QEN_X11_FORWARD(XDestroyWindow, display, w); }
// Null, where the library would return a pointer to a name.
char* XDisplayName(const char* string) { return QEN_X11_FORWARD(XDisplayName, string); }
// No events queued, so an event loop finds nothing to read; XPending and XQLength below give 0 the
// same way.
int XEventsQueued(Display* display, int mode) { return QEN_X11_FORWARD(XEventsQueued, display, mode); }
int XFillRectangle(Display* display, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height) {
  return QEN_X11_FORWARD(XFillRectangle, display, d, gc, x, y, width, height);
}
int XFlush(Display* display) { return QEN_X11_FORWARD(XFlush, display); }
// Frees only what libX11 allocated; without libX11 it frees nothing, as none of its allocations
// can exist.
int XFree(void* data) { return QEN_X11_FORWARD(XFree, data); }
int XFreeColormap(Display* display, Colormap colormap) { return QEN_X11_FORWARD(XFreeColormap, display, colormap); }
int XFreeCursor(Display* display, Cursor cursor) { return QEN_X11_FORWARD(XFreeCursor, display, cursor); }
int XFreeGC(Display* display, GC gc) { return QEN_X11_FORWARD(XFreeGC, display, gc); }
int XFreePixmap(Display* display, Pixmap pixmap) { return QEN_X11_FORWARD(XFreePixmap, display, pixmap); }
// buffer_return is written only by the library; without it the caller's buffer keeps its content.
int XGetErrorDatabaseText(Display* display, const char* name, const char* message, const char* default_string,
                          char* buffer_return, int length) {
  return QEN_X11_FORWARD(XGetErrorDatabaseText, display, name, message, default_string, buffer_return, length);
}
// The same holds for this buffer: nothing is written when the function is missing.
int XGetErrorText(Display* display, int code, char* buffer_return, int length) {
  return QEN_X11_FORWARD(XGetErrorText, display, code, buffer_return, length);
}
// focus_return and revert_to_return are written only by the library.
int XGetInputFocus(Display* display, Window* focus_return, int* revert_to_return) {
  return QEN_X11_FORWARD(XGetInputFocus, display, focus_return, revert_to_return);
}
// Window 0 reads as no owner of the selection.
Window XGetSelectionOwner(Display* display, Atom selection) {
  return QEN_X11_FORWARD(XGetSelectionOwner, display, selection);
}
// Status 0 means failure, so the attributes are not to be read.
Status XGetWindowAttributes(Display* display, Window w, XWindowAttributes* window_attributes_return) {
  return QEN_X11_FORWARD(XGetWindowAttributes, display, w, window_attributes_return);
}
// Here the zero default equals Success, so the status alone proves nothing: prop_return stays as
// passed, which is why readCardinals in CX11Desktop also checks data and type.
int XGetWindowProperty(Display* display, Window w, Atom property, long long_offset, long long_length, Bool delete_,
                       Atom req_type, Atom* actual_type_return, int* actual_format_return, unsigned long* nitems_return,
                       unsigned long* bytes_after_return, unsigned char** prop_return) {
  return QEN_X11_FORWARD(XGetWindowProperty, display, w, property, long_offset, long_length, delete_, req_type,
                         actual_type_return, actual_format_return, nitems_return, bytes_after_return, prop_return);
}
int XGrabKey(Display* display, int keycode, unsigned int modifiers, Window grab_window, Bool owner_events,
             int pointer_mode, int keyboard_mode) {
  return QEN_X11_FORWARD(XGrabKey, display, keycode, modifiers, grab_window, owner_events, pointer_mode, keyboard_mode);
}
// GrabSuccess is 0, so without the library this result reads as a grab that succeeded.
int XGrabKeyboard(Display* display, Window grab_window, Bool owner_events, int pointer_mode, int keyboard_mode,
                  Time time) {
  return QEN_X11_FORWARD(XGrabKeyboard, display, grab_window, owner_events, pointer_mode, keyboard_mode, time);
}
// Likewise 0 here equals GrabSuccess.
int XGrabPointer(Display* display, Window grab_window, Bool owner_events, unsigned int event_mask, int pointer_mode,
                 int keyboard_mode, Window confine_to, Cursor cursor, Time time) {
  return QEN_X11_FORWARD(XGrabPointer, display, grab_window, owner_events, event_mask, pointer_mode, keyboard_mode,
                         confine_to, cursor, time);
}
// Status 0: no atoms interned, atoms_return left as passed.
Status XInternAtoms(Display* dpy, char** names, int count, Bool onlyIfExists, Atom* atoms_return) {
  return QEN_X11_FORWARD(XInternAtoms, dpy, names, count, onlyIfExists, atoms_return);
}
// KeyCode 0 is no key.
KeyCode XKeysymToKeycode(Display* display, KeySym keysym) { return QEN_X11_FORWARD(XKeysymToKeycode, display, keysym); }
// A null list, with count_return left as passed.
XPixmapFormatValues* XListPixmapFormats(Display* display, int* count_return) {
  return QEN_X11_FORWARD(XListPixmapFormats, display, count_return);
}
// No characters written, and keysym_return left as passed.
int XLookupString(XKeyEvent* event_struct, char* buffer_return, int bytes_buffer, KeySym* keysym_return,
                  XComposeStatus* status_in_out) {
  return QEN_X11_FORWARD(XLookupString, event_struct, buffer_return, bytes_buffer, keysym_return, status_in_out);
}
int XMapWindow(Display* display, Window w) { return QEN_X11_FORWARD(XMapWindow, display, w); }
// Status 0: no visual matched, vinfo_return left as passed.
Status XMatchVisualInfo(Display* display, int screen, int depth, int class_, XVisualInfo* vinfo_return) {
  return QEN_X11_FORWARD(XMatchVisualInfo, display, screen, depth, class_, vinfo_return);
}
long XMaxRequestSize(Display* display) { return QEN_X11_FORWARD(XMaxRequestSize, display); }
int XMoveResizeWindow(Display* display, Window w, int x, int y, unsigned int width, unsigned int height) {
  return QEN_X11_FORWARD(XMoveResizeWindow, display, w, x, y, width, height);
}
int XMoveWindow(Display* display, Window w, int x, int y) { return QEN_X11_FORWARD(XMoveWindow, display, w, x, y); }
// Returns at once without filling event_return, whereas libX11's own version waits until an event
// arrives.
int XNextEvent(Display* display, XEvent* event_return) { return QEN_X11_FORWARD(XNextEvent, display, event_return); }
int XNoOp(Display* display) { return QEN_X11_FORWARD(XNoOp, display); }
// Null, as XOpenDisplay also returns when it cannot connect.
Display* XOpenDisplay(const char* display_name) { return QEN_X11_FORWARD(XOpenDisplay, display_name); }
// Like XNextEvent: no waiting, event_return not filled.
int XPeekEvent(Display* display, XEvent* event_return) { return QEN_X11_FORWARD(XPeekEvent, display, event_return); }
int XPending(Display* display) { return QEN_X11_FORWARD(XPending, display); }
int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x, int dest_y,
              unsigned int width, unsigned int height) {
  return QEN_X11_FORWARD(XPutImage, display, d, gc, image, src_x, src_y, dest_x, dest_y, width, height);
}
int XQLength(Display* display) { return QEN_X11_FORWARD(XQLength, display); }
// False, with the outputs as passed; CX11Desktop::queryPointer zeroes them beforehand.
Bool XQueryPointer(Display* display, Window w, Window* root_return, Window* child_return, int* root_x_return,
                   int* root_y_return, int* win_x_return, int* win_y_return, unsigned int* mask_return) {
  return QEN_X11_FORWARD(XQueryPointer, display, w, root_return, child_return, root_x_return, root_y_return,
                         win_x_return, win_y_return, mask_return);
}
// Status 0, so callers take the query as failed and children_return stays as passed.
Status XQueryTree(Display* display, Window w, Window* root_return, Window* parent_return, Window** children_return,
                  unsigned int* nchildren_return) {
  return QEN_X11_FORWARD(XQueryTree, display, w, root_return, parent_return, children_return, nchildren_return);
}
int XRaiseWindow(Display* display, Window w) { return QEN_X11_FORWARD(XRaiseWindow, display, w); }
int XRefreshKeyboardMapping(XMappingEvent* event_map) { return QEN_X11_FORWARD(XRefreshKeyboardMapping, event_map); }
int XResizeWindow(Display* display, Window w, unsigned int width, unsigned int height) {
  return QEN_X11_FORWARD(XResizeWindow, display, w, width, height);
}
char* XResourceManagerString(Display* display) { return QEN_X11_FORWARD(XResourceManagerString, display); }
int XSelectInput(Display* display, Window w, long event_mask) {
  return QEN_X11_FORWARD(XSelectInput, display, w, event_mask);
}
// Status 0: the event was not sent.
Status XSendEvent(Display* display, Window w, Bool propagate, long event_mask, XEvent* event_send) {
  return QEN_X11_FORWARD(XSendEvent, display, w, propagate, event_mask, event_send);
}
// The previous handler comes back as null, so CX11ErrorTrap stores null as the handler to restore.
XErrorHandler XSetErrorHandler(XErrorHandler handler) { return QEN_X11_FORWARD(XSetErrorHandler, handler); }
int XSetForeground(Display* display, GC gc, unsigned long foreground) {
  return QEN_X11_FORWARD(XSetForeground, display, gc, foreground);
}
int XSetGraphicsExposures(Display* display, GC gc, Bool graphics_exposures) {
  return QEN_X11_FORWARD(XSetGraphicsExposures, display, gc, graphics_exposures);
}
// A void forward: without this symbol nothing is set and nothing is returned.
void XSetIOErrorExitHandler(Display* display, XIOErrorExitHandler handler, void* user_data) {
  return QEN_X11_FORWARD(XSetIOErrorExitHandler, display, handler, user_data);
}
// As with XSetErrorHandler, null is the previous handler CX11ErrorTrap keeps.
XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) { return QEN_X11_FORWARD(XSetIOErrorHandler, handler); }
int XSetInputFocus(Display* display, Window focus, int revert_to, Time time) {
  return QEN_X11_FORWARD(XSetInputFocus, display, focus, revert_to, time);
}
int XSetSelectionOwner(Display* display, Atom selection, Window owner, Time time) {
  return QEN_X11_FORWARD(XSetSelectionOwner, display, selection, owner, time);
}
int XSetTransientForHint(Display* display, Window w, Window prop_window) {
  return QEN_X11_FORWARD(XSetTransientForHint, display, w, prop_window);
}
// A void function: the forward returns nothing either way.
void XSetWMNormalHints(Display* display, Window w, XSizeHints* hints) {
  return QEN_X11_FORWARD(XSetWMNormalHints, display, w, hints);
}
// Status 0: no protocols were set.
Status XSetWMProtocols(Display* display, Window w, Atom* protocols, int count) {
  return QEN_X11_FORWARD(XSetWMProtocols, display, w, protocols, count);
}
int XSync(Display* display, Bool discard) { return QEN_X11_FORWARD(XSync, display, discard); }
// False, with dest_x_return, dest_y_return and child_return as passed.
Bool XTranslateCoordinates(Display* display, Window src_w, Window dest_w, int src_x, int src_y, int* dest_x_return,
                           int* dest_y_return, Window* child_return) {
  return QEN_X11_FORWARD(XTranslateCoordinates, display, src_w, dest_w, src_x, src_y, dest_x_return, dest_y_return,
                         child_return);
}
int XUndefineCursor(Display* display, Window w) { return QEN_X11_FORWARD(XUndefineCursor, display, w); }
int XUngrabKey(Display* display, int keycode, unsigned int modifiers, Window grab_window) {
  return QEN_X11_FORWARD(XUngrabKey, display, keycode, modifiers, grab_window);
}
int XUngrabKeyboard(Display* display, Time time) { return QEN_X11_FORWARD(XUngrabKeyboard, display, time); }
int XUngrabPointer(Display* display, Time time) { return QEN_X11_FORWARD(XUngrabPointer, display, time); }
int XUnmapWindow(Display* display, Window w) { return QEN_X11_FORWARD(XUnmapWindow, display, w); }
// Without the library the pointer stays where it is; the XNoOp and XFlush that CX11Desktop queues
// after it also do nothing.
int XWarpPointer(Display* display, Window src_w, Window dest_w, int src_x, int src_y, unsigned int src_width,
                 unsigned int src_height, int dest_x, int dest_y) {
  return QEN_X11_FORWARD(XWarpPointer, display, src_w, dest_w, src_x, src_y, src_width, src_height, dest_x, dest_y);
}
// Status 0: the window was not withdrawn.
Status XWithdrawWindow(Display* display, Window w, int screen_number) {
  return QEN_X11_FORWARD(XWithdrawWindow, display, w, screen_number);
}
// Nothing is written when the function is missing, and CX11DialogHints::describe goes on with its
// other properties.
void Xutf8SetWMProperties(Display* display, Window w, const char* window_name, const char* icon_name, char** argv,
                          int argc, XSizeHints* normal_hints, XWMHints* wm_hints, XClassHint* class_hints) {
  return QEN_X11_FORWARD(Xutf8SetWMProperties, display, w, window_name, icon_name, argv, argc, normal_hints, wm_hints,
                         class_hints);
}
// The shared-memory calls lie in libXext, which can be missing while libX11 is open;
// XShmQueryExtension then answers False and the others 0 or null.
Bool XShmAttach(Display* dpy, XShmSegmentInfo* shminfo) { return QEN_X11_FORWARD(XShmAttach, dpy, shminfo); }
XImage* XShmCreateImage(Display* dpy, Visual* visual, unsigned int depth, int format, char* data,
                        XShmSegmentInfo* shminfo, unsigned int width, unsigned int height) {
  return QEN_X11_FORWARD(XShmCreateImage, dpy, visual, depth, format, data, shminfo, width, height);
}
Bool XShmDetach(Display* dpy, XShmSegmentInfo* shminfo) { return QEN_X11_FORWARD(XShmDetach, dpy, shminfo); }
// An event base of 0.
int XShmGetEventBase(Display* dpy) { return QEN_X11_FORWARD(XShmGetEventBase, dpy); }
Bool XShmPutImage(Display* dpy, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dst_x, int dst_y,
                  unsigned int src_width, unsigned int src_height, Bool send_event) {
  return QEN_X11_FORWARD(XShmPutImage, dpy, d, gc, image, src_x, src_y, dst_x, dst_y, src_width, src_height,
                         send_event);
}
Bool XShmQueryExtension(Display* dpy) { return QEN_X11_FORWARD(XShmQueryExtension, dpy); }
// False, with the version outputs as passed.
Bool XShmQueryVersion(Display* dpy, int* majorVersion, int* minorVersion, Bool* sharedPixmaps) {
  return QEN_X11_FORWARD(XShmQueryVersion, dpy, majorVersion, minorVersion, sharedPixmaps);
}
// Goes to libXrandr only; without it XRRGetMonitors yielded null, and CX11Desktop frees only a
// list that is not null.
void XRRFreeMonitors(XRRMonitorInfo* monitors) { return QEN_X11_FORWARD(XRRFreeMonitors, monitors); }
// Null, with nmonitors as passed; CX11Desktop starts its count at 0, so its loop does nothing.
XRRMonitorInfo* XRRGetMonitors(Display* dpy, Window window, Bool get_active, int* nmonitors) {
  return QEN_X11_FORWARD(XRRGetMonitors, dpy, window, get_active, nmonitors);
}
// False makes readMonitors in CX11Desktop return no frames before any other RandR call.
Bool XRRQueryExtension(Display* dpy, int* event_base_return, int* error_base_return) {
  return QEN_X11_FORWARD(XRRQueryExtension, dpy, event_base_return, error_base_return);
}
Status XRRQueryVersion(Display* dpy, int* major_version_return, int* minor_version_return) {
  return QEN_X11_FORWARD(XRRQueryVersion, dpy, major_version_return, minor_version_return);
}
// 0 is also what xkbcommon gives for a keysym without a character, so a missing library reads as
// no character.
uint32_t xkb_keysym_to_utf32(xkb_keysym_t keysym) { return QEN_X11_FORWARD(xkb_keysym_to_utf32, keysym); }

}  // extern "C"
