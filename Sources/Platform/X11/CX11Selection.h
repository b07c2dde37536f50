#pragma once
// The CLIPBOARD selection as one X connection takes part in it: owned through an unmapped window
// of its own, served to other clients (large texts in steps), read from other owners and handed
// to a clipboard manager. Every wait for a peer is bounded and handles only this connection's
// selection events; the rest stays queued for the main loop.
#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/CMainLoop.h"

namespace qen {

class CX11Connection;

/// One connection's part in the CLIPBOARD selection. A peer's data is outside input: sizes,
/// types and formats are checked, and a peer that stalls or goes is given up after
/// StepTimeoutMs. Main thread only; callers run it under CX11ErrorTrap.
class CX11Selection {
 public:
  /// How long one step of an exchange with a peer may take (an answer to a request, one step
  /// of a transfer in pieces) before the peer is given up.
  static constexpr int StepTimeoutMs = 2000;
  /// The largest piece of text sent in one property change (the server's maximum request size
  /// lowers it further); larger texts go in steps (INCR).
  static constexpr std::size_t ChunkBytes = 64 * 1024;
  /// How long reading another owner's text may take in all, however quickly its steps come.
  static constexpr int ReadTimeoutMs = 30000;
  /// The largest text taken from another owner; a larger one is refused.
  static constexpr std::size_t MaxTextBytes = 64 * 1024 * 1024;
  /// The transfers in steps served at once (each holds a copy of the text); a request beyond
  /// them is refused.
  static constexpr std::size_t MaxTransfers = 8;

  /// What the selection asks of the process's clipboard.
  class CClient {
   public:
    virtual ~CClient() = default;
    /// The text to serve as UTF-8; false when there is none.
    virtual bool selectionText(std::vector<unsigned char>& utf8) = 0;
    /// Another client took CLIPBOARD from this connection.
    virtual void selectionLost(CX11Selection& selection) = 0;
  };

  /// How a read of another owner's text ended.
  enum class EReadResult { UTF8Text, Latin1Text, NoOwner, Failed };

  /// The selection of connection (which must outlive it); nothing is sent before it is needed.
  CX11Selection(CX11Connection& connection, CClient& client);
  /// Gives up running transfers and destroys the window (which ends an ownership); sends
  /// nothing when the connection is broken.
  ~CX11Selection();
  CX11Selection(const CX11Selection&) = delete;
  CX11Selection& operator=(const CX11Selection&) = delete;

  /// Handles an event of the connection when it belongs to the selection (true: nobody else
  /// wants it); notes the time of key and button input on the way.
  bool handleEvent(const XEvent& event);
  /// Makes this connection the owner of CLIPBOARD, stamped with the server time of its latest
  /// input (useInputTime, when it had any) or with the server's time now; true when the server
  /// confirms it.
  bool own(bool useInputTime);
  /// True while this connection owns CLIPBOARD as far as the events handled so far tell.
  bool isOwner() const noexcept { return isOwning; }
  /// Handles a notice of lost ownership the server sent already, without waiting.
  void handleQueuedClear();
  /// The window that owns CLIPBOARD now (None when nobody does).
  Window queryOwner();
  /// Asks the owner of CLIPBOARD for its text as UTF8_STRING, else as STRING (Latin-1), and
  /// waits for it, steps included; failures are logged once.
  EReadResult read(std::vector<unsigned char>& bytes);
  /// When this connection owns CLIPBOARD and a clipboard manager runs, asks it to save the
  /// text (SAVE_TARGETS) and serves it until the manager answers or the bound passes.
  void saveToManager();

  /// Grows with every key or button input of any connection: the latest input has the highest.
  std::uint64_t getInputStamp() const noexcept { return inputStamp; }
  /// The transfers in steps still running.
  std::size_t getTransferCount() const noexcept { return transfers.size(); }
  CX11Connection& getConnection() const noexcept { return connection; }

 private:
  using Clock = std::chrono::steady_clock;
  enum EAtom { Clipboard, Targets, UTF8String, Text, Incr, ClipboardManager, SaveTargets, Transfer, Timestamp, AtomCount };
  // A text going to a requestor in steps: each deletion of the property asks for the next.
  struct CTransfer {
    Window requestor;
    Atom property;
    std::vector<unsigned char> bytes;
    std::size_t sent;
    Clock::time_point deadline;
  };

  bool prepare();
  bool isSelectionEvent(const XEvent& event) const noexcept;
  static Bool matchSelectionEvent(Display* display, XEvent* event, XPointer selection);
  // Handles selection events until one satisfies wanted (copied to found), the step bound
  // passes or the time limit (when given) comes.
  template <typename Wanted>
  bool waitFor(Wanted wanted, XEvent& found, Clock::time_point limit = Clock::time_point::max());
  Time fetchServerTime();
  void serve(const XSelectionRequestEvent& request);
  bool convert(Atom target, Time time, std::vector<unsigned char>& bytes, Atom& type);
  bool readProperty(std::vector<unsigned char>& bytes, Atom& type, Atom expected, Clock::time_point limit);
  bool readSteps(std::vector<unsigned char>& bytes, Atom& type, Clock::time_point limit);
  void startTransfer(const XSelectionRequestEvent& request, Atom property, std::vector<unsigned char> bytes);
  void stepTransfer(Window requestor, Atom property);
  void dropTransfer(std::size_t index, bool windowExists);
  void dropStalledTransfers();
  void updateStallTimer();
  static void onStallTimer(CMainLoop::TimerId timer, void* selection);
  std::size_t chunkSize() const;

  CX11Connection& connection;
  CClient& client;
  Display* display;
  Window window = 0;
  Atom atoms[AtomCount] = {};
  bool isOwning = false;
  Time ownedSince = 0;
  Time lastInputTime = 0;
  std::uint64_t inputStamp = 0;
  std::vector<CTransfer> transfers;
  CMainLoop* timerLoop = nullptr;
  CMainLoop::TimerId stallTimer = 0;
};

}  // namespace qen
