#include "Platform/Pasteboard.h"

#include <cstring>

#include "Core/CHostHeldCount.h"
#include "Core/InitOrder.h"

namespace qen {

namespace {

// Built at load, before every object that may read or write it, so that it is there while they
// end at unload; ended with the module, so that a host that loads and unloads the module keeps
// nothing of it, but kept while host-held objects live, for an editor released after the
// module's static objects (its clipboard hands the text over then).
CPasteboard* General = nullptr;
__attribute__((init_priority(InitOrder::System))) const CKeptWhileHostHeld<CPasteboard> GeneralOwner(General);

}  // namespace

CPasteboard& CPasteboard::general() { return *General; }

void CPasteboard::clear() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    items.clear();
  }
  written();
}

int CPasteboard::getItemCount() const {
  std::lock_guard<std::mutex> lock(mutex);
  return int(items.size());
}

void CPasteboard::putItemFlavor(std::uint32_t itemId, const char* type, const void* data, std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    storeFlavorLocked(itemId, type, data, size);
  }
  written();
}

void CPasteboard::storeFlavorLocked(std::uint32_t itemId, const char* type, const void* data, std::size_t size) {
  Item* item = nullptr;
  for (Item& candidate : items)
    if (candidate.id == itemId) item = &candidate;
  if (!item) {
    items.push_back(Item{itemId, {}});
    item = &items.back();
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::vector<unsigned char> copy(bytes, bytes + (bytes ? size : 0));
  for (CPasteboardFlavor& flavor : item->flavors) {
    if (flavor.type == type) {
      flavor.data = std::move(copy);
      return;
    }
  }
  item->flavors.push_back(CPasteboardFlavor{type, std::move(copy)});
}

bool CPasteboard::copyItemFlavors(int index, std::vector<CPasteboardFlavor>& flavors) const {
  std::lock_guard<std::mutex> lock(mutex);
  if (index < 1 || index > int(items.size())) return false;
  flavors = items[std::size_t(index - 1)].flavors;
  return true;
}

void CPasteboard::synchronize() {
  if (CPasteboardSystemSide* side = getSystemSide()) side->pasteboardWillRead(*this);
}

void CPasteboard::replaceFromSystem(const char* type, const void* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex);
  items.clear();
  if (type) storeFlavorLocked(1, type, data, size);
}

CPasteboardSystemSide* CPasteboard::setSystemSide(CPasteboardSystemSide* side) noexcept {
  return systemSide.exchange(side, std::memory_order_acq_rel);
}

void CPasteboard::written() {
  if (CPasteboardSystemSide* side = getSystemSide()) side->pasteboardWritten(*this);
}

bool pasteboardTypeConformsTo(const std::string& type, const char* parent) {
  if (type == parent) return true;
  if (std::strcmp(parent, kPasteboardTypePlainText) == 0)
    return type == kPasteboardTypeUTF8Text || type == kPasteboardTypeUTF16Text;
  return false;
}

}  // namespace qen
