#pragma once
// The system clipboard as the framework sees it: a list of items, each offering its content in
// one or more flavours (a uniform type identifier and the bytes in that form). On Linux this is
// an in-process store, so text copied in one editor can be pasted in another of the same host
// process; while an editor's X connection is open, a system side installed by the X11 backend
// also makes it the desktop's clipboard.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qen {

/// The type identifiers of the text flavours.
inline constexpr const char* kPasteboardTypeUTF16Text = "public.utf16-plain-text";
inline constexpr const char* kPasteboardTypeUTF8Text = "public.utf8-plain-text";
inline constexpr const char* kPasteboardTypePlainText = "public.plain-text";

/// One representation of a clipboard item: its type identifier and its bytes.
struct CPasteboardFlavor {
  std::string type;
  std::vector<unsigned char> data;
};

class CPasteboard;

/// What joins a clipboard to the desktop's one: told of every write, asked before a read.
/// Installed on a board with setSystemSide; without one the board is a plain store.
class CPasteboardSystemSide {
 public:
  virtual ~CPasteboardSystemSide() = default;
  /// The board's content changed through clear or putItemFlavor. Called on the writing thread,
  /// outside the board's lock.
  virtual void pasteboardWritten(CPasteboard& board) = 0;
  /// The board is about to be read (synchronize): the side may replace its content with the
  /// desktop clipboard's through replaceFromSystem. Called on the reading thread.
  virtual void pasteboardWillRead(CPasteboard& board) = 0;
};

/// A clipboard: items in the order they were first written, each with its flavours in the
/// order they were put. Every operation may be called from any thread.
class CPasteboard {
 public:
  CPasteboard() = default;
  CPasteboard(const CPasteboard&) = delete;
  CPasteboard& operator=(const CPasteboard&) = delete;

  /// The process's general clipboard; it lives as long as the module's static objects.
  static CPasteboard& general();

  /// Removes every item.
  void clear();
  /// The number of items; they are numbered from 1 to this count.
  int getItemCount() const;
  /// Gives the item with this identifier (created behind the others when new) a flavour of the
  /// given type holding a copy of the size bytes at data; a flavour of the same type is replaced.
  void putItemFlavor(std::uint32_t itemId, const char* type, const void* data, std::size_t size);
  /// Copies the flavours of the item at index (from 1) into flavors; false when there is no such item.
  bool copyItemFlavors(int index, std::vector<CPasteboardFlavor>& flavors) const;

  /// Brings the content up to date with the desktop's clipboard before it is read: asks the
  /// system side, if one is installed; does nothing otherwise.
  void synchronize();
  /// Replaces the content by one item (identifier 1) with one flavour of the given type, or by
  /// nothing when type is null, without telling the system side: its way of storing what the
  /// desktop's clipboard holds.
  void replaceFromSystem(const char* type, const void* data, std::size_t size);
  /// Installs the system side (null: none; not owned, it must outlive its installation) and
  /// returns the one installed before. Any thread.
  CPasteboardSystemSide* setSystemSide(CPasteboardSystemSide* side) noexcept;
  CPasteboardSystemSide* getSystemSide() const noexcept { return systemSide.load(std::memory_order_acquire); }

 private:
  // Tells the system side of a write.
  void written();
  // putItemFlavor's change, under the lock, without telling anyone.
  void storeFlavorLocked(std::uint32_t itemId, const char* type, const void* data, std::size_t size);

  struct Item {
    std::uint32_t id;
    std::vector<CPasteboardFlavor> flavors;
  };
  mutable std::mutex mutex;
  std::vector<Item> items;
  std::atomic<CPasteboardSystemSide*> systemSide{nullptr};
};

/// True when a flavour of type may be read as parent: every type conforms to itself, and the
/// UTF-8 and UTF-16 text types conform to plain text.
bool pasteboardTypeConformsTo(const std::string& type, const char* parent);

}  // namespace qen
