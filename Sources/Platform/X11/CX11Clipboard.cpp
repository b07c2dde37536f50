/*
 * Keeps the general pasteboard and the X CLIPBOARD selection in step across every open connection,
 * each with one CX11Selection. connectionOpened and connectionClosed add and remove selections and
 * install or remove this object as the pasteboard's system side. Writes reach claim on the main
 * thread, and reads ask the preferred connection's selection in pasteboardWillRead. Two flags
 * carry state between calls: isStoreOurs says whether the store's text came from this process, and
 * isLossExpected makes selectionLost ignore losses that are not a peer taking the text.
 */
#include "Platform/X11/CX11Clipboard.h"

#include <algorithm>

#include "Core/CClipboard.h"
#include "Core/CHostHeldCount.h"
#include "Platform/CMainLoop.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11ErrorTrap.h"

namespace qen {

CX11Clipboard& CX11Clipboard::get() noexcept {
  // Kept while host-held objects live, for an editor released after the module's static objects.
  static CX11Clipboard* clipboard;
  static const CKeptWhileHostHeld<CX11Clipboard> owner(clipboard);
  return *clipboard;
}

void CX11Clipboard::connectionOpened(CX11Connection& connection) {
  CX11Clipboard& self = get();
  CX11Selection::CClient& client = self;
  self.selections.push_back(std::make_unique<CX11Selection>(connection, client));
  if (!self.isInstalled) {
    self.previousSide = CPasteboard::general().setSystemSide(&self);
    self.isInstalled = true;
  }
  // A new connection claims CLIPBOARD only for a text this process copied, only on a working
  // connection, and only when none of ours owns it already.
  if (!self.isStoreOurs || connection.isBroken()) return;
  for (const auto& selection : self.selections)
    if (selection->isOwner()) return;
  std::vector<unsigned char> text;
  if (!CClipboard::getStoredUTF8(text)) return;
  CX11ErrorTrap trap;
  CX11Selection& opened = *self.selections.back();
  // It takes ownership only when no other client holds CLIPBOARD on this display, so a peer's
  // newer copy stays.
  if (opened.queryOwner() == None) (void)opened.own(false);
}

void CX11Clipboard::connectionClosed(CX11Connection& connection) {
  CX11Clipboard& self = get();
  const auto found = std::find_if(self.selections.begin(), self.selections.end(),
                                  [&](const auto& selection) { return &selection->getConnection() == &connection; });
  if (found == self.selections.end()) return;
  // Taken out of the list before the hand-off, so byPreference cannot choose the closing
  // connection.
  std::unique_ptr<CX11Selection> closing = std::move(*found);
  self.selections.erase(found);
  {
    CX11ErrorTrap trap;
    if (closing->isOwner()) {
      // Keeps selectionLost from emptying the store while ownership moves between our connections.
      self.isLossExpected = true;
      bool isTakenOver = false;
      for (CX11Selection* other : self.byPreference())
        if ((isTakenOver = other->own(false))) break;
      // The manager is asked only when no other connection took over, this was the last selection,
      // and the server can still be reached.
      if (!isTakenOver && self.selections.empty() && !connection.isBroken()) closing->saveToManager();
      self.isLossExpected = false;
    }
    // The selection is destroyed while the trap is still active, so errors from its X calls are
    // caught.
    closing.reset();
  }
  if (!self.selections.empty() || !self.isInstalled) return;
  // Someone who installed another side meanwhile keeps it.
  CPasteboard& board = CPasteboard::general();
  if (board.getSystemSide() == &self) board.setSystemSide(self.previousSide);
  self.previousSide = nullptr;
  self.isInstalled = false;
}

bool CX11Clipboard::handleEvent(CX11Connection& connection, const XEvent& event) {
  CX11Selection* selection = get().findSelection(connection);
  return selection && selection->handleEvent(event);
}

CX11Selection* CX11Clipboard::findSelection(const CX11Connection& connection) const noexcept {
  for (const auto& selection : selections)
    if (&selection->getConnection() == &connection) return selection.get();
  return nullptr;
}

// Example: input stamps 5, 9, 9 give both 9s in their list order, then the 5. Selections of broken
// connections are left out.
std::vector<CX11Selection*> CX11Clipboard::byPreference() const {
  std::vector<CX11Selection*> usable;
  for (const auto& selection : selections)
    if (!selection->getConnection().isBroken()) usable.push_back(selection.get());
  std::stable_sort(usable.begin(), usable.end(), [](const CX11Selection* a, const CX11Selection* b) {
    return a->getInputStamp() > b->getInputStamp();
  });
  return usable;
}

void CX11Clipboard::pasteboardWritten(CPasteboard&) {
  CMainLoop& loop = CMainLoop::getMain();
  // X work belongs on the main thread, so a write from any other thread is posted there.
  if (loop.isMainThread())
    claim();
  else
    loop.post([] { get().claim(); });
}

void CX11Clipboard::claim() {
  isStoreOurs = true;
  if (selections.empty()) return;
  CX11ErrorTrap trap;
  // A loss the server reported before this write ends the ownership, not the new text.
  isLossExpected = true;
  for (const auto& selection : selections) selection->handleQueuedClear();
  isLossExpected = false;
  // When one of our connections already owns CLIPBOARD, it serves the new text from the store and
  // no claim is needed.
  for (const auto& selection : selections)
    if (selection->isOwner()) return;
  const std::vector<CX11Selection*> candidates = byPreference();
  if (!candidates.empty()) (void)candidates.front()->own(true);
}

void CX11Clipboard::pasteboardWillRead(CPasteboard& board) {
  // Off the main thread nothing is asked of X, and the store answers as it stands.
  if (selections.empty() || !CMainLoop::getMain().isMainThread()) return;
  CX11ErrorTrap trap;
  for (const auto& selection : selections) selection->handleQueuedClear();
  for (const auto& selection : selections)
    if (selection->isOwner()) return;
  const std::vector<CX11Selection*> candidates = byPreference();
  if (candidates.empty()) return;
  std::vector<unsigned char> bytes;
  switch (candidates.front()->read(bytes)) {
    case CX11Selection::EReadResult::UTF8Text:
      board.replaceFromSystem(kPasteboardTypeUTF8Text, bytes.data(), bytes.size());
      isStoreOurs = false;
      break;
    case CX11Selection::EReadResult::Latin1Text:
      board.replaceFromSystem(kPasteboardTypePlainText, bytes.data(), bytes.size());
      isStoreOurs = false;
      break;
    case CX11Selection::EReadResult::NoOwner:
      // Nobody holds CLIPBOARD: a text we copied still counts, one taken from a peer does not.
      if (!isStoreOurs) board.replaceFromSystem(nullptr, nullptr, 0);
      break;
    // A failed read empties the store, and the emptied store no longer counts as ours.
    case CX11Selection::EReadResult::Failed:
      board.replaceFromSystem(nullptr, nullptr, 0);
      isStoreOurs = false;
      break;
  }
}

bool CX11Clipboard::selectionText(std::vector<unsigned char>& utf8) { return CClipboard::getStoredUTF8(utf8); }

void CX11Clipboard::selectionLost(CX11Selection& lost) {
  // When another of our connections still owns CLIPBOARD, the text lives on. Otherwise a peer took
  // it, and the store is emptied.
  if (isLossExpected) return;
  for (const auto& selection : selections)
    if (selection.get() != &lost && selection->isOwner()) return;
  CPasteboard::general().replaceFromSystem(nullptr, nullptr, 0);
  isStoreOurs = false;
}

}  // namespace qen
