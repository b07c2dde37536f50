#pragma once
// Plain-text access to the system clipboard for the interface (copy and paste in text fields).
#include <vector>

#include "Core/CString.h"

namespace qen {

class CPasteboard;
struct CPasteboardFlavor;

/// Static access to the general clipboard. Text is exchanged as UTF-8, UTF-16 or 8-bit plain
/// text; nothing is reported: without a clipboard a read gives an empty text and a write does
/// nothing. Called from the interface thread.
class CClipboard {
 public:
  /// Connects to the general clipboard when not connected yet.
  static void init();
  /// Sets text to the text of the first item that offers a text flavour (decoded by the kind
  /// of that flavour), or to the empty string when there is none.
  static void getText(CString& text);
  /// As getText, from the store as it stands, without bringing it up to date with the desktop's
  /// clipboard first: how the desktop side itself reads what to serve. False when no item
  /// offers a text flavour (text is then empty).
  static bool getStoredText(CString& text);
  /// The stored text (see getStoredText) encoded as setText encodes it, without terminator.
  /// False when no item offers a text flavour.
  static bool getStoredUTF8(std::vector<unsigned char>& bytes);
  /// Replaces the clipboard's content by one item holding text as UTF-8; a zero character ends
  /// the text, surrogates and values above U+10FFFF are left out.
  static void setText(CString const& text);

  /// The connected clipboard, null until init succeeded. Not owned.
  static CPasteboard* theClipboard;

 private:
  // Copies the first flavour that conforms to plain text, of the first item that has one.
  static bool findTextFlavor(CPasteboardFlavor& found);
};

}  // namespace qen
