// The clipboard on X11: the process's clipboard is the CLIPBOARD selection while a connection
// is open. Copied text reads back in xclip, text set by other clients is pasted, large texts go
// in steps both ways, peers that stall or vanish are given up, and the text outlives the
// connection that owned it.
#include "ClipboardTestSupport.h"
// gtest (through the support header) first: Xlib defines None, Bool and Status as macros.
#include "Core/CClipboard.h"
#include "Platform/Pasteboard.h"
#include "Platform/X11/CX11Clipboard.h"
#include "Platform/X11/CX11Selection.h"
#include "X11TestSupport.h"

#include <thread>

namespace qen::test {
namespace {

// Compared byte for byte after each round trip through the store, xclip and the X selection, so a
// lossy conversion on any path shows up as a mismatch.
const std::string NonAsciiText = "Gr\xC3\xBC\xC3\x9F" "e, \xE4\xB8\x96\xE7\x95\x8C \xE2\x82\xAC \xF0\x9F\x98\x80 end";

// The length is passed explicitly, so the bytes need no terminator and a zero byte would not cut
// the text short.
CString fromUTF8(const std::string& bytes) {
  CString text;
  text.assignUTF8(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  return text;
}

// The buffer is read as a C string, so the result ends at the first zero byte in it.
std::string toUTF8(const CString& text) {
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  return reinterpret_cast<const char*>(bytes.getData());
}

// Starts from a non-empty text, so a getText that leaves its argument untouched returns "stale"
// and cannot pass for the empty paste that some tests expect.
std::string pastedText() {
  CString text("stale");
  CClipboard::getText(text);
  return toUTF8(text);
}

// Several megabytes of UTF-8 in varied lines, non-ASCII characters included.
std::string largeText(char seed) {
  std::string text;
  for (int line = 0; text.size() < 5u * 1024 * 1024; ++line)
    text += std::to_string(line * 7919 + seed) + " \xC3\xA9t\xC3\xA9 \xE2\x82\xAC " + std::string(std::size_t(line % 97), char('a' + line % 26)) + "\n";
  return text;
}

class X11Clipboard : public X11Test {
 protected:
  void SetUp() override {
    // Cleared before the base SetUp opens the connection, because a connection that opens with
    // text in the store takes CLIPBOARD for it (see TheTextOutlivesTheConnectionThatOwnedIt).
    CPasteboard::general().clear();
    X11Test::SetUp();
  }
  void TearDown() override {
    // The extra connections close first; the store is cleared only once every connection is gone,
    // because the last connection to close leaves its text in the store.
    others.clear();
    X11Test::TearDown();
    CPasteboard::general().clear();
  }

  Atom atom(const char* name) const { return XInternAtom(display.getHost(), name, False); }
  // Asks the server, not our own selection state, so it also sees owners from other clients; the
  // result is None when nobody owns CLIPBOARD.
  Window clipboardOwner() const { return XGetSelectionOwner(display.getHost(), atom("CLIPBOARD")); }
  // The clipboard singleton keeps one CX11Selection for each open connection; the lookup goes
  // through the connection.
  CX11Selection& selectionOf(const CX11Connection& opened) const {
    CX11Selection* selection = CX11Clipboard::get().findSelection(opened);
    EXPECT_NE(selection, nullptr);
    return *selection;
  }

  /// What xclip prints of CLIPBOARD (with the extra arguments, -t TARGET for instance).
  std::string xclipOutput(const std::vector<std::string>& extra = {}, int* exitCode = nullptr) {
    // xclip's standard output goes to a scratch file, which is read once the child has exited.
    CScratchFile output("output");
    std::vector<std::string> arguments{"xclip", "-selection", "clipboard", "-o"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    CChild xclip(arguments, {}, output.path);
    EXPECT_TRUE(xclip.isStarted()) << "xclip cannot be started: install the Debian package 'xclip'";
    // waitUntil pumps our side while xclip runs, so our connection can answer the requests xclip
    // sends to the owner.
    EXPECT_TRUE(display.waitUntil([&] { return xclip.hasExited(); }));
    // A nonzero code here means the owner refused the target (see
    // TargetsListsTheThreeTextTargetsAndOtherTargetsAreRefused).
    if (exitCode) *exitCode = xclip.getExitCode();
    return output.read();
  }
  /// xclip serving bytes as CLIPBOARD, in the foreground until the test ends or someone takes
  /// CLIPBOARD from it; started once it owns it.
  std::unique_ptr<CChild> xclipServing(const std::string& bytes, const std::vector<std::string>& extra = {}) {
    // The bytes reach xclip through a file, which is passed as the last argument.
    input.write(bytes);
    const Window before = clipboardOwner();
    std::vector<std::string> arguments{"xclip", "-selection", "clipboard", "-i", "-quiet"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(input.path);
    auto xclip = std::make_unique<CChild>(arguments);
    EXPECT_TRUE(xclip->isStarted()) << "xclip cannot be started: install the Debian package 'xclip'";
    EXPECT_TRUE(display.waitUntil([&] {
      const Window owner = clipboardOwner();
      // Comparing with the earlier owner matters when we owned CLIPBOARD before, because then "not
      // None" would hold at once.
      return owner != None && owner != before;
    }));
    return xclip;
  }
  /// Another connection of ours, as a second editor opens one.
  CX11Connection& openAnother() {
    std::unique_ptr<CX11Connection> opened;
    // open returns an error code that is false on success.
    EXPECT_FALSE(CX11Connection::open(display.getDisplayName().c_str(), opened));
    // The vector holds unique_ptrs, so the returned reference stays valid as more connections are
    // added, until TearDown clears the list.
    others.push_back(std::move(opened));
    return *others.back();
  }

  CScratchFile input{"input"};
  std::vector<std::unique_ptr<CX11Connection>> others;
};

TEST_F(X11Clipboard, CopiedTextReadsBackByteForByteAsUTF8AndAsText) {
  CClipboard::setText(fromUTF8(NonAsciiText));
  // On the main thread setText takes ownership at once, before any pump.
  EXPECT_TRUE(selectionOf(*connection).isOwner());
  EXPECT_EQ(xclipOutput(), NonAsciiText);
  EXPECT_EQ(xclipOutput({"-t", "UTF8_STRING"}), NonAsciiText);
  EXPECT_EQ(xclipOutput({"-t", "TEXT"}), NonAsciiText);
  // We answer ourselves from the store.
  EXPECT_EQ(pastedText(), NonAsciiText);
}

TEST_F(X11Clipboard, AWriteOnAnotherThreadIsTakenToTheServerByTheMainLoop) {
  // xclip owns CLIPBOARD first, so the check below can show that the worker's write has not yet
  // reached the server.
  auto xclip = xclipServing("theirs");
  std::string readThere;
  std::thread([&] {
    CClipboard::setText(fromUTF8("from a worker"));
    // Off the main thread the store answers as it stands.
    readThere = pastedText();
  }).join();
  EXPECT_EQ(readThere, "from a worker");
  // No main loop has run since the join, so xclip still owns CLIPBOARD; our connection takes it
  // over only while waitUntil pumps.
  EXPECT_FALSE(selectionOf(*connection).isOwner());
  EXPECT_TRUE(display.waitUntil([&] { return selectionOf(*connection).isOwner(); }));
  EXPECT_EQ(xclipOutput(), "from a worker");
}

TEST_F(X11Clipboard, TargetsListsTheThreeTextTargetsAndOtherTargetsAreRefused) {
  CClipboard::setText(fromUTF8("plain"));
  // The three targets come back in this order, one per line as xclip prints them.
  EXPECT_EQ(xclipOutput({"-t", "TARGETS"}), "TARGETS\nUTF8_STRING\nTEXT\n");
  for (const char* target : {"image/png", "STRING", "MULTIPLE"}) {
    int exitCode = 0;
    EXPECT_EQ(xclipOutput({"-t", target}, &exitCode), "") << target;
    // A refused target leaves xclip with no output and a nonzero exit code.
    EXPECT_NE(exitCode, 0) << target;
  }
}

TEST_F(X11Clipboard, TextSetByAnotherClientIsPasted) {
  auto xclip = xclipServing(NonAsciiText);
  EXPECT_EQ(pastedText(), NonAsciiText);
}

TEST_F(X11Clipboard, TextTakenFromUsByAnotherClientIsWhatIsPasted) {
  CClipboard::setText(fromUTF8("ours"));
  ASSERT_TRUE(selectionOf(*connection).isOwner());
  auto xclip = xclipServing("theirs");
  // Losing ownership reaches us as an event, so the wait has to pump before our selection stops
  // calling itself owner.
  EXPECT_TRUE(display.waitUntil([&] { return !selectionOf(*connection).isOwner(); }));
  // The paste asks the new owner and does not use the store's "ours".
  EXPECT_EQ(pastedText(), "theirs");
  // Once that owner is gone, our old text does not come back.
  xclip->stop();
  EXPECT_TRUE(display.waitUntil([&] { return clipboardOwner() == None; }));
  EXPECT_EQ(pastedText(), "");
}

// The peer logs every target it is asked for, refuses all of them except STRING, and answers
// STRING with Latin-1 bytes.
TEST_F(X11Clipboard, AnOwnerOfferingOnlyStringGivesItsLatin1Text) {
  const std::string name = display.getDisplayName();
  CScratchFile asked("asked");
  CChild peer([&] {
    Window window = 0;
    Display* own = peerOwning(name, "CLIPBOARD", window);
    if (!own) return 2;
    std::string targets;
    for (;;) {
      XEvent event;
      peerWaitFor(own, event, [](const XEvent& e) { return e.type == SelectionRequest; });
      const XSelectionRequestEvent& request = event.xselectionrequest;
      char* name = XGetAtomName(own, request.target);
      targets += std::string(name) + "\n";
      XFree(name);
      // The whole list so far is written after each request, so the file ends up with every target
      // in the order it was asked.
      asked.write(targets);
      if (request.target != XA_STRING) {
        peerAnswer(own, request, None);
        continue;
      }
      const char latin1[] = "caf\xE9 \xE0 la cr\xE8me";
      XChangeProperty(own, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(latin1), int(sizeof latin1 - 1));
      peerAnswer(own, request, request.property);
    }
  });
  ASSERT_TRUE(display.waitUntil([&] { return clipboardOwner() != None; }));
  // The STRING answer is pasted converted from Latin-1 to UTF-8.
  EXPECT_EQ(pastedText(), "caf\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me");
  // The paste asks for UTF8_STRING first and asks for STRING only after that refusal; it asks for
  // no other target.
  EXPECT_EQ(asked.read(), "UTF8_STRING\nSTRING\n");
}

TEST_F(X11Clipboard, SeveralMegabytesGoBothWaysInSteps) {
  const std::string ours = largeText('o');
  // More than four chunks, so serving this text takes several INCR steps.
  ASSERT_GT(ours.size(), 4 * CX11Selection::ChunkBytes);
  CClipboard::setText(fromUTF8(ours));
  // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print megabytes of text.
  EXPECT_TRUE(xclipOutput() == ours) << "the text read back differs";
  // Once xclip has read the last piece, no transfer stays open on our side.
  EXPECT_EQ(selectionOf(*connection).getTransferCount(), 0u);

  const std::string theirs = largeText('t');
  auto xclip = xclipServing(theirs);
  EXPECT_TRUE(pastedText() == theirs) << "the text pasted differs";
}

/// A requestor of ours on a connection of its own: asks for CLIPBOARD as UTF8_STRING (stamped
/// with time) into a window of its own and reads the answer the way the conventions for steps say.
class CStepReader {
 public:
  // A display of its own makes the request come from a client other than our connection.
  explicit CStepReader(CXvfbDisplay& display, Time time = CurrentTime) : display(display) {
    peer = XOpenDisplay(display.getDisplayName().c_str());
    window = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
    // PropertyChangeMask is needed to see the PropertyNotify events that announce each new piece.
    XSelectInput(peer, window, PropertyChangeMask);
    property = XInternAtom(peer, "PEER_PROPERTY", False);
    XConvertSelection(peer, XInternAtom(peer, "CLIPBOARD", False), XInternAtom(peer, "UTF8_STRING", False), property,
                      window, time);
    // Flushes the ConvertSelection, so the owner receives it before anyone waits for the answer.
    XSync(peer, False);
  }
  ~CStepReader() {
    // Closing the display also frees the window, and with it any transfer aimed at the window.
    if (peer) XCloseDisplay(peer);
  }
  /// Waits (pumping our side) for an event of the peer's window that match accepts.
  template <typename Match>
  bool waitFor(Match match) {
    // Events before a match are dropped; events after it stay queued for the next wait.
    return display.waitUntil([&] {
      XEvent event;
      while (XPending(peer) > 0) {
        XNextEvent(peer, &event);
        if (match(event)) return true;
      }
      return false;
    });
  }
  /// Waits for the owner's answer; answered tells whether it gave the property or refused.
  bool waitForAnswer(bool* answered = nullptr) {
    return waitFor([&](const XEvent& event) {
      if (event.type != SelectionNotify) return false;
      // A property of None is the owner's refusal.
      if (answered) *answered = event.xselection.property != None;
      return true;
    });
  }
  bool waitForPiece() {
    return waitFor([this](const XEvent& event) {
      // Only a new value counts; the PropertyDelete that our own take causes is skipped.
      return event.type == PropertyNotify && event.xproperty.atom == property &&
             event.xproperty.state == PropertyNewValue;
    });
  }
  /// Reads and deletes the property, which asks for the next piece.
  std::string take(Atom* type = nullptr) {
    // Under the INCR convention, deleting the property is what tells the owner to write the next
    // piece.
    std::string bytes = peerTakeProperty(peer, window, property, type);
    XSync(peer, False);
    return bytes;
  }
  void destroyWindow() {
    // Once the window is gone the owner can write no further piece to it.
    XDestroyWindow(peer, window);
    XSync(peer, False);
  }

  CXvfbDisplay& display;
  Display* peer = nullptr;
  Window window = 0;
  Atom property = 0;
};

TEST_F(X11Clipboard, ARequestorThatVanishesOrStopsReadingMidTransferIsDropped) {
  CClipboard::setText(fromUTF8(largeText('v')));
  CX11Selection& selection = selectionOf(*connection);
  // In the first pass the reader destroys its window; in the second it only stops taking pieces.
  for (const bool vanishes : {true, false}) {
    CStepReader reader(display);
    ASSERT_TRUE(reader.waitForAnswer());
    Atom type = None;
    // The first answer has type INCR, and taking it asks for the first piece.
    reader.take(&type);
    EXPECT_EQ(type, atom("INCR"));
    ASSERT_TRUE(reader.waitForPiece());
    // Each full piece is exactly ChunkBytes long.
    EXPECT_EQ(reader.take().size(), CX11Selection::ChunkBytes);
    // The second piece is written but never taken, so the transfer stays open.
    ASSERT_TRUE(reader.waitForPiece());
    EXPECT_EQ(selection.getTransferCount(), 1u);
    if (vanishes) reader.destroyWindow();
    // A reader that keeps the piece without deleting it is given up after the step bound.
    EXPECT_TRUE(display.waitUntil([&] { return selection.getTransferCount() == 0; })) << vanishes;
  }
  EXPECT_FALSE(connection->isBroken());
  // Serving goes on as before.
  EXPECT_EQ(xclipOutput({"-t", "TARGETS"}), "TARGETS\nUTF8_STRING\nTEXT\n");
}

TEST_F(X11Clipboard, OnlyALimitedNumberOfLargeTransfersRunAtOnce) {
  // Four chunks force a step transfer, and each one stays open because these readers never take a
  // piece.
  CClipboard::setText(fromUTF8(std::string(4 * CX11Selection::ChunkBytes, 'm')));
  std::vector<std::unique_ptr<CStepReader>> readers;
  int answered = 0;
  // The loop runs MaxTransfers + 1 times, one reader more than the bound allows.
  for (std::size_t i = 0; i <= CX11Selection::MaxTransfers; ++i) {
    readers.push_back(std::make_unique<CStepReader>(display));
    bool given = false;
    ASSERT_TRUE(readers.back()->waitForAnswer(&given));
    answered += given ? 1 : 0;
  }
  // Only the count is checked: exactly MaxTransfers readers were given the property and one was
  // refused.
  EXPECT_EQ(answered, int(CX11Selection::MaxTransfers));
  EXPECT_EQ(selectionOf(*connection).getTransferCount(), CX11Selection::MaxTransfers);
}

TEST_F(X11Clipboard, AnOwnerThatStallsOrVanishesMidTransferGivesTheEmptyText) {
  const std::string name = display.getDisplayName();
  for (const bool vanishes : {true, false}) {
    // The owner child announces an INCR transfer, sends one piece once the announcement has been
    // deleted, and then either exits or stays connected and silent.
    CChild owner([&] {
      Window window = 0;
      Display* own = peerOwning(name, "CLIPBOARD", window);
      if (!own) return 2;
      XEvent event;
      peerWaitFor(own, event, [](const XEvent& e) { return e.type == SelectionRequest; });
      const XSelectionRequestEvent request = event.xselectionrequest;
      // Selecting on the requestor's window lets the owner see the requestor delete the property.
      XSelectInput(own, request.requestor, PropertyChangeMask);
      // The announced 1 MiB is far more than the 11-byte piece that is sent, so the transfer can
      // never complete.
      const long announced = 1 << 20;
      XChangeProperty(own, request.requestor, request.property, XInternAtom(own, "INCR", False), 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&announced), 1);
      peerAnswer(own, request, request.property);
      // One piece when the announcement is read, then nothing more.
      peerWaitFor(own, event, [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.atom == request.property && e.xproperty.state == PropertyDelete;
      });
      XChangeProperty(own, request.requestor, request.property, XInternAtom(own, "UTF8_STRING", False), 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>("first piece"), 11);
      XSync(own, False);
      if (vanishes) return 0;
      // Reading events forever keeps the connection alive, so the stall is ended only by our step
      // bound.
      for (;;) XNextEvent(own, &event);
    });
    ASSERT_TRUE(display.waitUntil([&] { return clipboardOwner() != None; }));
    // Cleared so hasLogged sees only what this paste logged.
    log.clear();
    EXPECT_EQ(pastedText(), "") << vanishes;
    EXPECT_TRUE(hasLogged("stopped sending")) << ::testing::PrintToString(logged());
    EXPECT_FALSE(connection->isBroken());
    owner.stop();
    // Waiting until the server drops the owner, so the next pass's peer takes over a free
    // CLIPBOARD.
    ASSERT_TRUE(display.waitUntil([&] { return clipboardOwner() == None; }));
  }
}

TEST_F(X11Clipboard, ARequestOlderThanTheOwnershipIsRefused) {
  CClipboard::setText(fromUTF8("now"));
  for (const Time time : {Time(1), Time(CurrentTime)}) {
    CStepReader reader(display, time);
    bool answered = false;
    ASSERT_TRUE(reader.waitForAnswer(&answered));
    // Only CurrentTime is answered; Time(1) lies before the moment we took ownership.
    EXPECT_EQ(answered, time == CurrentTime) << time;
    // After a refusal there is no property to take, so take returns empty bytes.
    EXPECT_EQ(reader.take(), time == CurrentTime ? "now" : "") << time;
  }
}

TEST_F(X11Clipboard, EventsArrivingWhilePastingStayForTheMainLoop) {
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 64, 64);
  ASSERT_TRUE(window);
  // Settling and then clearing the paints keeps only the exposure below in the count.
  display.settle();
  client.paints.clear();
  auto xclip = xclipServing("theirs");
  // An exposure reaches our connection before the paste reads the answer.
  XClearArea(display.getHost(), window->getWindowId(), 0, 0, 8, 8, True);
  XSync(display.getHost(), False);
  EXPECT_EQ(pastedText(), "theirs");
  // The paste returned without handling the Expose; the main loop still has it to deliver.
  EXPECT_TRUE(client.paints.empty());
  EXPECT_TRUE(display.waitUntil([&] { return !client.paints.empty(); }));
  EXPECT_EQ(client.paints.front(), (CX11Window::CArea{0, 0, 8, 8}));
}

TEST_F(X11Clipboard, AnOwnerThatNeverAnswersGivesTheEmptyText) {
  CClipboard::setText(fromUTF8("ours"));
  Window window = 0;
  // The silent peer takes CLIPBOARD from us and never answers a request.
  Display* silent = peerOwning(display.getDisplayName(), "CLIPBOARD", window);
  ASSERT_NE(silent, nullptr);
  log.clear();
  // The paste gives up and returns an empty text; it does not fall back to the store's "ours".
  EXPECT_EQ(pastedText(), "");
  EXPECT_TRUE(hasLogged("did not answer")) << ::testing::PrintToString(logged());
  XCloseDisplay(silent);
}

TEST_F(X11Clipboard, TheConnectionWithTheLatestInputTakesClipboard) {
  CX11Connection& second = openAnother();
  CPatternClient client;
  // A window on the second connection, so a click gives that connection the latest input.
  std::unique_ptr<CPlatformWindow> window = second.createWindow(client, display.getParentHandle(), 0, 0, 64, 64);
  ASSERT_TRUE(window);
  second.sync();
  display.settle();
  display.click(10, 10);
  // The input stamp is set only once the click event has been pumped.
  ASSERT_TRUE(display.waitUntil([&] { return selectionOf(second).getInputStamp() > 0; }));
  CClipboard::setText(fromUTF8("from the second"));
  // setText chose the connection with the latest input, not the fixture's first one.
  EXPECT_TRUE(selectionOf(second).isOwner());
  EXPECT_FALSE(selectionOf(*connection).isOwner());
  EXPECT_EQ(xclipOutput(), "from the second");
}

TEST_F(X11Clipboard, TheTextOutlivesTheConnectionThatOwnedIt) {
  CX11Connection& second = openAnother();
  CClipboard::setText(fromUTF8(NonAsciiText));
  ASSERT_TRUE(selectionOf(*connection).isOwner());
  // The owner closes: the other editor's connection takes over.
  connection.reset();
  EXPECT_TRUE(selectionOf(second).isOwner());
  EXPECT_EQ(xclipOutput(), NonAsciiText);
  // The last one closes: the text stays in the store, and the next connection brings it back.
  others.clear();
  // With every connection closed, nothing of ours owns CLIPBOARD.
  EXPECT_TRUE(display.waitUntil([&] { return clipboardOwner() == None; }));
  EXPECT_EQ(pastedText(), NonAsciiText);
  CX11Connection& third = openAnother();
  // A newly opened connection takes CLIPBOARD because the store is not empty.
  EXPECT_TRUE(selectionOf(third).isOwner());
  EXPECT_EQ(pastedText(), NonAsciiText);
  EXPECT_EQ(xclipOutput(), NonAsciiText);
}

TEST_F(X11Clipboard, AClipboardManagerReceivesTheTextBeforeTheLastConnectionCloses) {
  const std::string name = display.getDisplayName();
  CScratchFile saved("saved");
  // The manager owns CLIPBOARD_MANAGER, waits for a SAVE_TARGETS request, copies CLIPBOARD as
  // UTF8_STRING into the saved file, and then answers the save; it exits with 2 if it could not
  // take ownership.
  CChild manager([&] {
    Window window = 0;
    Display* own = peerOwning(name, "CLIPBOARD_MANAGER", window);
    if (!own) return 2;
    const Atom clipboard = XInternAtom(own, "CLIPBOARD", False);
    const Atom property = XInternAtom(own, "MANAGER_PROPERTY", False);
    XEvent event;
    peerWaitFor(own, event, [&](const XEvent& e) {
      return e.type == SelectionRequest && e.xselectionrequest.target == XInternAtom(own, "SAVE_TARGETS", False);
    });
    const XSelectionRequestEvent save = event.xselectionrequest;
    // Stamped with the save request's time, a time at which we still own CLIPBOARD, so our side
    // does not refuse the request as too old.
    XConvertSelection(own, clipboard, XInternAtom(own, "UTF8_STRING", False), property, window, save.time);
    peerWaitFor(own, event, [](const XEvent& e) { return e.type == SelectionNotify; });
    if (event.xselection.property != None) saved.write(peerTakeProperty(own, window, property));
    peerAnswer(own, save, save.property);
    return 0;
  });
  ASSERT_TRUE(display.waitUntil(
      [&] { return XGetSelectionOwner(display.getHost(), atom("CLIPBOARD_MANAGER")) != None; }));
  CClipboard::setText(fromUTF8(NonAsciiText));
  // Closing the last connection is what sends SAVE_TARGETS to the manager.
  connection.reset();
  EXPECT_TRUE(display.waitUntil([&] { return manager.hasExited(); }));
  // Exit code 0 means the manager got through every step.
  EXPECT_EQ(manager.getExitCode(), 0);
  EXPECT_EQ(saved.read(), NonAsciiText);
  // The store keeps the text as well.
  EXPECT_EQ(pastedText(), NonAsciiText);
}

}  // namespace
}  // namespace qen::test
