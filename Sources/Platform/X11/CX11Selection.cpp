/*
 * Owns and reads the X CLIPBOARD selection through one hidden window that `prepare` creates on
 * first need. `own` takes the selection at the time of the latest key or button input, or else at
 * a time fetched from the server. `serve` then answers peers' requests: small texts go in one
 * property, and larger ones go in INCR transfers that the requestor paces by deleting the
 * property, with a stall timer ending transfers that stop. `read` and `saveToManager` send a
 * conversion and wait in `waitFor`. `waitFor` pumps only selection events and handles the unwanted
 * ones in place, so requests keep being served while this object waits for an answer. `transfers`,
 * `isOwning`, `ownedSince` and `lastInputTime` are the state these paths share.
 */
#include "Platform/X11/CX11Selection.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Core/CConsole.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11ErrorTrap.h"

namespace qen {

namespace {

// Counts key and button inputs of every connection, so the latest one can be told.
std::atomic<std::uint64_t> InputCounter{0};

// True when time a comes before time b on the server's clock (which wraps around).
bool isEarlier(Time a, Time b) noexcept { return std::int32_t(std::uint32_t(a) - std::uint32_t(b)) < 0; }

// The text is cut to fit 256 bytes, the "Clipboard: " prefix included, before it goes to the log.
void logLine(const char* what) {
  char line[256];
  std::snprintf(line, sizeof line, "Clipboard: %s", what);
  CConsole::writeToLog(line);
}

// Frees what XGetWindowProperty handed out.
struct CPropertyData {
  // Filled by XGetWindowProperty; the destructor frees it on every return path of `readProperty`
  // and `readSteps`.
  unsigned char* data = nullptr;
  ~CPropertyData() {
    if (data) XFree(data);
  }
};

}  // namespace

// Nothing is sent to the server here: the window and atoms come lazily from `prepare`, which each
// server-facing method calls first.
CX11Selection::CX11Selection(CX11Connection& connection, CClient& client)
    : connection(connection), client(client), display(connection.getDisplay()) {}

CX11Selection::~CX11Selection() {
  // Removed before anything else, even on a broken connection, so the main loop never calls
  // `onStallTimer` with a pointer to a destroyed object.
  if (stallTimer) timerLoop->removeTimer(stallTimer);
  // With a broken connection no requests are sent. Otherwise transfers are dropped from the back,
  // which also stops watching each requestor window that is not ours.
  if (connection.isBroken()) return;
  while (!transfers.empty()) dropTransfer(transfers.size() - 1, true);
  if (window) XDestroyWindow(display, window);
  XFlush(display);
}

bool CX11Selection::prepare() {
  // Idempotent: once the window exists, atoms are interned too, because a failed intern returns
  // before the window is created and the next call retries.
  if (window) return true;
  if (connection.isBroken()) return false;
  // Each name's position is the index the code reads from `atoms`, so this order and those indices
  // must agree.
  char* names[AtomCount] = {const_cast<char*>("CLIPBOARD"),         const_cast<char*>("TARGETS"),
                            const_cast<char*>("UTF8_STRING"),       const_cast<char*>("TEXT"),
                            const_cast<char*>("INCR"),              const_cast<char*>("CLIPBOARD_MANAGER"),
                            const_cast<char*>("SAVE_TARGETS"),      const_cast<char*>("QEN_SELECTION"),
                            const_cast<char*>("QEN_SELECTION_TIME")};
  if (!XInternAtoms(display, names, AtomCount, False, atoms)) return false;
  // Never mapped: it only owns the selection and receives what peers send.
  XSetWindowAttributes attributes{};
  // Property notices on this window carry the server's time for `fetchServerTime` and announce
  // each INCR piece arriving in the transfer property.
  attributes.event_mask = PropertyChangeMask;
  window = XCreateWindow(display, connection.getRootWindow(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
  return window != 0;
}

// Selection events count only when aimed at our window. Property notices also count for the
// requestor windows of running transfers, whose deletions pace them.
bool CX11Selection::isSelectionEvent(const XEvent& event) const noexcept {
  switch (event.type) {
    case SelectionRequest:
    case SelectionClear:
    case SelectionNotify:
      return window && event.xany.window == window;
    case PropertyNotify:
      if (window && event.xproperty.window == window) return true;
      for (const CTransfer& transfer : transfers)
        if (transfer.requestor == event.xproperty.window) return true;
      return false;
    default:
      return false;
  }
}

// Predicate for XCheckIfEvent; the XPointer is the `CX11Selection` that `waitFor` passed in.
Bool CX11Selection::matchSelectionEvent(Display*, XEvent* event, XPointer selection) {
  return reinterpret_cast<const CX11Selection*>(selection)->isSelectionEvent(*event) ? True : False;
}

// Returns true only for events that belong to the selection. Input and destroy events return false
// after being noted, so other handlers still see them.
bool CX11Selection::handleEvent(const XEvent& event) {
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
      // Kept for `own(true)`, which claims the selection at the time of the user's input rather
      // than at a time fetched afterwards.
      lastInputTime = event.xkey.time;
      inputStamp = ++InputCounter;
      return false;
    case ButtonPress:
    case ButtonRelease:
      lastInputTime = event.xbutton.time;
      inputStamp = ++InputCounter;
      return false;
    case DestroyNotify:
      // A requestor that went: its transfers end. The event may matter to others as well.
      for (std::size_t i = transfers.size(); i-- > 0;)
        if (transfers[i].requestor == event.xdestroywindow.window) dropTransfer(i, false);
      // Runs after drops so the timer goes once the last transfer has ended.
      updateStallTimer();
      return false;
    default:
      break;
  }
  if (!isSelectionEvent(event)) return false;
  if (event.type == SelectionRequest) {
    serve(event.xselectionrequest);
  } else if (event.type == SelectionClear) {
    // A clear for a selection we no longer think we own is ignored, so the client hears of one
    // loss only once.
    if (event.xselectionclear.selection == atoms[Clipboard] && isOwning) {
      isOwning = false;
      client.selectionLost(*this);
    }
  } else if (event.type == PropertyNotify && event.xproperty.window != window) {
    // A deletion means the requestor took the previous piece, so the next one is written. The
    // new-value notices caused by our own writes are ignored.
    if (event.xproperty.state == PropertyDelete) stepTransfer(event.xproperty.window, event.xproperty.atom);
  }
  // Notices on our own window that nobody waits for are late answers: dropped.
  return true;
}

template <typename Wanted>
bool CX11Selection::waitFor(Wanted wanted, XEvent& found, Clock::time_point limit) {
  // A single wait never exceeds StepTimeoutMs, and never passes the caller's overall limit either.
  // In `readSteps`, for example, each piece gets its own step window inside the whole read's
  // limit.
  const Clock::time_point deadline = std::min(limit, Clock::now() + std::chrono::milliseconds(StepTimeoutMs));
  for (;;) {
    XEvent event;
    // Reads what the server sent without blocking and takes only the selection's events.
    while (!connection.isBroken() &&
           XCheckIfEvent(display, &event, &matchSelectionEvent, reinterpret_cast<XPointer>(this))) {
      if (wanted(event)) {
        found = event;
        return true;
      }
      // Handling unwanted events here lets this object answer its own conversion when it owns
      // CLIPBOARD, and lets it serve a clipboard manager's requests during `saveToManager`.
      handleEvent(event);
    }
    if (connection.isBroken()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{ConnectionNumber(display), POLLIN, 0};
    // The return value is not checked: the loop re-reads the queue and recomputes the time left
    // either way.
    poll(&entry, 1, int(left));
  }
}

// Returns 0 when `prepare` fails or no notice comes within StepTimeoutMs; every caller treats 0 as
// failure.
Time CX11Selection::fetchServerTime() {
  if (!prepare()) return 0;
  // An empty append changes nothing but brings a property notice stamped with the server's time.
  XChangeProperty(display, window, atoms[Timestamp], XA_INTEGER, 8, PropModeAppend, nullptr, 0);
  XEvent notice;
  const bool answered = waitFor(
      [this](const XEvent& event) {
        return event.type == PropertyNotify && event.xproperty.window == window &&
               event.xproperty.atom == atoms[Timestamp] && event.xproperty.state == PropertyNewValue;
      },
      notice);
  return answered ? notice.xproperty.time : 0;
}

bool CX11Selection::own(bool useInputTime) {
  if (!prepare()) return false;
  // A real timestamp is needed because the server ignores an ownership change stamped earlier than
  // the owner's last change. Without a recorded input, or with `useInputTime` false, the server's
  // current time is used.
  const Time time = useInputTime && lastInputTime ? lastInputTime : fetchServerTime();
  if (!time) {
    logLine("the X server did not tell its time; CLIPBOARD is not taken");
    return false;
  }
  XSetSelectionOwner(display, atoms[Clipboard], window, time);
  // The owner is read back because XSetSelectionOwner reports no failure. `ownedSince` records the
  // accepted time for `serve`'s staleness check.
  isOwning = XGetSelectionOwner(display, atoms[Clipboard]) == window;
  if (isOwning)
    ownedSince = time;
  else
    logLine("CLIPBOARD could not be taken: another client took it later");
  return isOwning;
}

// Processes the SelectionClear events already queued for our window without waiting, so `isOwning`
// reflects losses the server has already reported.
void CX11Selection::handleQueuedClear() {
  if (!window || connection.isBroken()) return;
  XEvent event;
  while (XCheckTypedWindowEvent(display, window, SelectionClear, &event)) handleEvent(event);
}

// Returns None when `prepare` fails; otherwise returns the current owner, which may be our own
// window.
Window CX11Selection::queryOwner() {
  if (!prepare()) return None;
  return XGetSelectionOwner(display, atoms[Clipboard]);
}

std::size_t CX11Selection::chunkSize() const {
  // XMaxRequestSize counts 4-byte units; the request's own header needs room too.
  const std::size_t serverLimit = std::size_t(XMaxRequestSize(display)) * 4;
  return std::min(ChunkBytes, serverLimit > 1024 ? serverLimit - 1024 : std::size_t(256));
}

// A SelectionNotify is always sent back; a property of None in it tells the requestor the request
// was refused.
void CX11Selection::serve(const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = None;
  reply.xselection.time = request.time;
  // Clients older than the conventions name no property: the target stands for it.
  const Atom property = request.property != None ? request.property : request.target;
  // `isEarlier` compares on the wrapping clock. For example, a = 5 and b = 0xFFFFFFF0 give 5 -
  // 0xFFFFFFF0 = 21 as a signed 32-bit difference, so 5 counts as later and is not refused as
  // stale.
  const bool isCurrent = request.time == CurrentTime || !isEarlier(request.time, ownedSince);
  if (request.selection == atoms[Clipboard] && isOwning && isCurrent) {
    if (request.target == atoms[Targets]) {
      // Format-32 data goes to Xlib as longs, hence the `long` array.
      const long targets[] = {long(atoms[Targets]), long(atoms[UTF8String]), long(atoms[Text])};
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 3);
      reply.xselection.property = property;
    } else if (request.target == atoms[UTF8String] || request.target == atoms[Text]) {
      std::vector<unsigned char> text;
      if (client.selectionText(text)) {
        // Texts up to one chunk are written whole. Larger ones need an INCR transfer, and when
        // MaxTransfers are already running the property stays None and the request is refused.
        if (text.size() <= chunkSize()) {
          XChangeProperty(display, request.requestor, property, atoms[UTF8String], 8, PropModeReplace, text.data(),
                          int(text.size()));
          reply.xselection.property = property;
        } else if (transfers.size() < MaxTransfers) {
          startTransfer(request, property, std::move(text));
          // The reply names the property that holds the INCR announcement; the requestor deleting
          // it asks for the first piece.
          reply.xselection.property = property;
        } else {
          logLine("too many transfers of large texts at once; a request is refused");
        }
      }
    }
  }
  // With an empty event mask the event goes to the client that created the requestor window.
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

// A repeated request for the same requestor and property replaces the transfer already running for
// it. The deadline starts now, so a requestor that never deletes the announcement is dropped by
// the stall timer.
void CX11Selection::startTransfer(const XSelectionRequestEvent& request, Atom property,
                                  std::vector<unsigned char> bytes) {
  for (std::size_t i = transfers.size(); i-- > 0;)
    if (transfers[i].requestor == request.requestor && transfers[i].property == property) dropTransfer(i, true);
  // The requestor's deletions of the property pace the transfer; its destruction ends it.
  XSelectInput(display, request.requestor, PropertyChangeMask | StructureNotifyMask);
  // Clamped so the announced size fits a signed 32-bit value; it only tells the requestor roughly
  // how much to expect.
  const long size = long(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
  XChangeProperty(display, request.requestor, property, atoms[Incr], 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  transfers.push_back(CTransfer{request.requestor, property, std::move(bytes), 0,
                                Clock::now() + std::chrono::milliseconds(StepTimeoutMs)});
  updateStallTimer();
}

// Deletions for pairs with no transfer are ignored. For example, 600000 bytes at 261116 per chunk
// are sent as 261116, 261116 and 77768 bytes, then an empty piece, one per deletion.
void CX11Selection::stepTransfer(Window requestor, Atom property) {
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    CTransfer& transfer = transfers[i];
    if (transfer.requestor != requestor || transfer.property != property) continue;
    const std::size_t count = std::min(chunkSize(), transfer.bytes.size() - transfer.sent);
    XChangeProperty(display, requestor, property, atoms[UTF8String], 8, PropModeReplace,
                    transfer.bytes.data() + transfer.sent, int(count));
    XFlush(display);
    transfer.sent += count;
    transfer.deadline = Clock::now() + std::chrono::milliseconds(StepTimeoutMs);
    // The empty piece after the last one ends the transfer.
    if (count == 0) {
      dropTransfer(i, true);
      updateStallTimer();
    }
    return;
  }
}

// `windowExists` is false for a destroyed requestor, so no request goes to a window that is gone.
// Callers must call `updateStallTimer` themselves afterwards.
void CX11Selection::dropTransfer(std::size_t index, bool windowExists) {
  const Window requestor = transfers[index].requestor;
  transfers.erase(transfers.begin() + std::ptrdiff_t(index));
  if (!windowExists) return;
  for (const CTransfer& other : transfers)
    if (other.requestor == requestor) return;
  // Our windows keep the events they asked for.
  if (!connection.getWindows().count(requestor)) XSelectInput(display, requestor, NoEventMask);
}

void CX11Selection::dropStalledTransfers() {
  const Clock::time_point now = Clock::now();
  // Walking backwards keeps the lower indices valid while entries are erased.
  for (std::size_t i = transfers.size(); i-- > 0;) {
    if (now < transfers[i].deadline) continue;
    logLine("a requestor stopped reading a large text; its transfer ends");
    dropTransfer(i, true);
  }
  XFlush(display);
  updateStallTimer();
}

void CX11Selection::updateStallTimer() {
  // The timer runs only while transfers exist.
  if (transfers.empty() && stallTimer) {
    timerLoop->removeTimer(stallTimer);
    stallTimer = 0;
  } else if (!transfers.empty() && !stallTimer) {
    timerLoop = &CMainLoop::getMain();
    // A quarter of the step timeout, in seconds. For example, StepTimeoutMs 2000 gives a check
    // every 0.5 s, so a stalled transfer outlives its deadline by at most about that long.
    const double period = StepTimeoutMs / 4000.0;
    // A nonzero result counts as failure and leaves `stallTimer` at 0, so the next call with
    // transfers tries to install the timer again.
    if (timerLoop->installTimer(period, period, &onStallTimer, this, &stallTimer) != 0) stallTimer = 0;
  }
}

void CX11Selection::onStallTimer(CMainLoop::TimerId, void* selection) {
  auto* self = static_cast<CX11Selection*>(selection);
  if (self->connection.isBroken()) return;
  // The error trap wraps the requests sent to requestor windows while stalled transfers are
  // dropped.
  CX11ErrorTrap trap;
  self->dropStalledTransfers();
}

// The whole read, every INCR piece included, must finish before `limit`. STRING answers are
// reported as Latin1Text, all others as UTF8Text.
CX11Selection::EReadResult CX11Selection::read(std::vector<unsigned char>& bytes) {
  bytes.clear();
  if (!prepare()) return EReadResult::Failed;
  if (XGetSelectionOwner(display, atoms[Clipboard]) == None) return EReadResult::NoOwner;
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(ReadTimeoutMs);
  const Time time = fetchServerTime();
  if (!time) {
    logLine("the X server did not tell its time; nothing is pasted");
    return EReadResult::Failed;
  }
  for (const Atom target : {atoms[UTF8String], Atom(XA_STRING)}) {
    Atom type = None;
    // Cleared before each conversion so data left from an earlier answer is not mistaken for this
    // one.
    XDeleteProperty(display, window, atoms[Transfer]);
    XConvertSelection(display, atoms[Clipboard], target, atoms[Transfer], window, time);
    XEvent answer;
    const bool answered = waitFor(
        [this, target, time](const XEvent& event) {
          // Answers to older conversions carry other times and are handled as late notices rather
          // than taken as this answer.
          return event.type == SelectionNotify && event.xselection.selection == atoms[Clipboard] &&
                 event.xselection.target == target &&
                 (event.xselection.time == time || event.xselection.time == CurrentTime);
        },
        answer, limit);
    if (!answered) {
      logLine(connection.isBroken() ? "the X connection broke while pasting"
                                    : "the owner of CLIPBOARD did not answer in time; nothing is pasted");
      return EReadResult::Failed;
    }
    if (answer.xselection.property == None) continue;  // refused: try the next form
    if (!readProperty(bytes, type, target, limit)) {
      // Leftover pieces are removed so the next read starts clean.
      XDeleteProperty(display, window, atoms[Transfer]);
      bytes.clear();
      return EReadResult::Failed;
    }
    return type == XA_STRING ? EReadResult::Latin1Text : EReadResult::UTF8Text;
  }
  logLine("the owner of CLIPBOARD offers no text; nothing is pasted");
  return EReadResult::Failed;
}

bool CX11Selection::readProperty(std::vector<unsigned char>& bytes, Atom& type, Atom expected,
                                 Clock::time_point limit) {
  int format = 0;
  unsigned long count = 0, after = 0;
  CPropertyData property;
  // The read deletes the property. Its length is in 4-byte units, and any bytes left after
  // MaxTextBytes show up in `after`.
  if (XGetWindowProperty(display, window, atoms[Transfer], 0, long(MaxTextBytes / 4), True, AnyPropertyType, &type,
                         &format, &count, &after, &property.data) != Success) {
    logLine("the answer of the owner of CLIPBOARD cannot be read; nothing is pasted");
    return false;
  }
  if (type == atoms[Incr]) {
    // The INCR announcement must be one 32-bit size; any other format ends the read.
    if (format != 32) {
      logLine("the owner of CLIPBOARD announced a transfer in steps of a wrong form; nothing is pasted");
      return false;
    }
    // The announced size is only a hint from a peer: nothing is reserved for it.
    return readSteps(bytes, type, limit);
  }
  // UTF-8 asked for but plain Latin-1 given is still text.
  if ((type != expected && type != XA_STRING) || format != 8) {
    logLine("the owner of CLIPBOARD answered with data of another type; nothing is pasted");
    return false;
  }
  if (after > 0) {
    logLine("the text on the clipboard is too large; nothing is pasted");
    return false;
  }
  if (property.data) bytes.assign(property.data, property.data + count);
  return true;
}

// Each piece is taken with a deleting read, which asks the owner for the next one. Every piece
// must be UTF8_STRING or STRING, and all pieces must share the first piece's type.
bool CX11Selection::readSteps(std::vector<unsigned char>& bytes, Atom& type, Clock::time_point limit) {
  // Deleting the announcement (done by the read) asked for the first piece.
  Atom pieceType = None;
  for (;;) {
    XEvent notice;
    const bool arrived = waitFor(
        [this](const XEvent& event) {
          return event.type == PropertyNotify && event.xproperty.window == window &&
                 event.xproperty.atom == atoms[Transfer] && event.xproperty.state == PropertyNewValue;
        },
        notice, limit);
    if (!arrived) {
      logLine("the owner of CLIPBOARD stopped sending its text; nothing is pasted");
      return false;
    }
    int format = 0;
    unsigned long count = 0, after = 0;
    Atom received = None;
    CPropertyData piece;
    const std::size_t room = MaxTextBytes - bytes.size();
    // One 4-byte unit more than there is room for shows a piece that is too large.
    if (XGetWindowProperty(display, window, atoms[Transfer], 0, long(room / 4 + 1), True, AnyPropertyType,
                           &received, &format, &count, &after, &piece.data) != Success) {
      logLine("a piece of the text on the clipboard cannot be read; nothing is pasted");
      return false;
    }
    if (count == 0 && after == 0) break;  // the empty piece: done
    if (format != 8 || (received != atoms[UTF8String] && received != XA_STRING) ||
        (pieceType != None && received != pieceType)) {
      logLine("a piece of the text on the clipboard has another type; nothing is pasted");
      return false;
    }
    if (after > 0 || count > room) {
      logLine("the text on the clipboard is too large; nothing is pasted");
      return false;
    }
    pieceType = received;
    bytes.insert(bytes.end(), piece.data, piece.data + count);
  }
  // A transfer whose first piece is empty yields no bytes and counts as UTF-8.
  type = pieceType == None ? atoms[UTF8String] : pieceType;
  return true;
}

void CX11Selection::saveToManager() {
  // Only a current owner hands its text over, and only when a clipboard manager owns
  // CLIPBOARD_MANAGER.
  if (!isOwning || !prepare()) return;
  if (XGetSelectionOwner(display, atoms[ClipboardManager]) == None) return;
  const Time time = fetchServerTime();
  if (!time) return;
  // The targets the manager is asked to keep.
  const long targets[] = {long(atoms[UTF8String])};
  // The SAVE_TARGETS request reads its list of wanted targets from this property on our window.
  XChangeProperty(display, window, atoms[Transfer], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(targets), 1);
  XConvertSelection(display, atoms[ClipboardManager], atoms[SaveTargets], atoms[Transfer], window, time);
  // Meanwhile the manager's own requests for the text are served.
  XEvent answer;
  const bool answered = waitFor(
      [this](const XEvent& event) {
        return event.type == SelectionNotify && event.xselection.selection == atoms[ClipboardManager] &&
               event.xselection.target == atoms[SaveTargets];
      },
      answer);
  if (!answered)
    logLine("the clipboard manager did not take the text in time");
  else if (answer.xselection.property == None)
    logLine("the clipboard manager refused to keep the text");
  // Deleted whether the manager answered or not, so `read` finds no stale target list there.
  XDeleteProperty(display, window, atoms[Transfer]);
}

}  // namespace qen
