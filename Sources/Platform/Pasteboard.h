#pragma once
// The system clipboard as the framework sees it: a list of items, each offering its content in
// one or more flavours (a uniform type identifier and the bytes in that form). On Linux this is
// an in-process store, so text copied in one editor can be pasted in another of the same host
// process; the editor connects it to the X11 selection later.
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

/// A clipboard: items in the order they were first written, each with its flavours in the
/// order they were put. Every operation may be called from any thread.
class CPasteboard {
 public:
  CPasteboard() = default;
  CPasteboard(const CPasteboard&) = delete;
  CPasteboard& operator=(const CPasteboard&) = delete;

  /// The process's general clipboard; it lives as long as the process.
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

 private:
  struct Item {
    std::uint32_t id;
    std::vector<CPasteboardFlavor> flavors;
  };
  mutable std::mutex mutex;
  std::vector<Item> items;
};

/// True when a flavour of type may be read as parent: every type conforms to itself, and the
/// UTF-8 and UTF-16 text types conform to plain text.
bool pasteboardTypeConformsTo(const std::string& type, const char* parent);

}  // namespace qen
