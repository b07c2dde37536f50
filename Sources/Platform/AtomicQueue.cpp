/*
 * Reads the link word at a byte offset inside an item, through a volatile pointer.
 */
#include "Platform/AtomicQueue.h"

namespace qen::atomic_queue_detail {

void* readLink(void* item, std::size_t offset) noexcept {
  return *reinterpret_cast<void* volatile*>(static_cast<char*>(item) + offset);
}

}  // namespace qen::atomic_queue_detail
