#pragma once
// The desktop side of the process's clipboard while X connections are open: the general
// pasteboard is then also the X CLIPBOARD selection. Writes make one connection own it, reads
// ask the owner when it is another client, and the text outlives the connection that owns it
// (another connection takes over, or a clipboard manager keeps it).
#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "Platform/Pasteboard.h"
#include "Platform/X11/CX11Selection.h"

namespace qen {

template <typename T>
class CKeptWhileHostHeld;

class CX11Connection;

/// The X11 clipboard: one per process, over the selections of the open connections. Installed
/// as the general pasteboard's system side by the first connection to open, removed when the
/// last one closes. X work happens on the main thread only: a write from another thread is
/// taken over by the main loop, a read from another thread gets the store as it stands.
class CX11Clipboard final : public CPasteboardSystemSide, private CX11Selection::CClient {
 public:
  /// The process-wide X11 clipboard.
  static CX11Clipboard& get() noexcept;
  /// Gives the connection its part in the selection; the first one installs the clipboard.
  /// When the store holds a text of ours that nobody else took, a new connection takes
  /// CLIPBOARD for it while nobody holds it.
  static void connectionOpened(CX11Connection& connection);
  /// Before the display closes: when the connection owns CLIPBOARD, another open connection
  /// takes it over; with none left a clipboard manager is asked to keep the text (which stays
  /// in the store as well). The last connection removes the clipboard.
  static void connectionClosed(CX11Connection& connection);
  /// Handles the connection's event when it belongs to the selection (true: nobody else
  /// wants it); the connection's event loop asks before handing events to windows.
  static bool handleEvent(CX11Connection& connection, const XEvent& event);

  /// A write to the store: one connection takes CLIPBOARD unless one of ours holds it.
  void pasteboardWritten(CPasteboard& board) override;
  /// Before a read: when another client owns CLIPBOARD, its text replaces the store's (the
  /// empty store when it cannot be had); when we own it the store answers as it is.
  void pasteboardWillRead(CPasteboard& board) override;

  /// The connection's part in the selection; null for a connection that is not open.
  CX11Selection* findSelection(const CX11Connection& connection) const noexcept;

 private:
  friend class CKeptWhileHostHeld<CX11Clipboard>;
  CX11Clipboard() = default;
  bool selectionText(std::vector<unsigned char>& utf8) override;
  void selectionLost(CX11Selection& selection) override;
  void claim();
  // The usable selections, the one with the latest input first, else the oldest first.
  std::vector<CX11Selection*> byPreference() const;

  std::vector<std::unique_ptr<CX11Selection>> selections;
  CPasteboardSystemSide* previousSide = nullptr;
  bool isInstalled = false;
  // The store holds what this process copied last (not a text taken from another owner).
  bool isStoreOurs = false;
  // Losses of ownership that do not end the store's text: a write is under way, or the
  // ownership moves between our own connections.
  bool isLossExpected = false;
};

}  // namespace qen
