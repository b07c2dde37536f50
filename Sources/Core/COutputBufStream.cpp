/*
 * Collects writes in a buffer and hands them to the target stream in buffer-sized pieces. write
 * fills the buffer and passes it on whole when a write overflows it, while a remainder at least
 * the buffer's size goes straight to the target. flush passes on a partly filled buffer. open may
 * change the target and size only while nothing is pending, so buffered bytes always go to the
 * target they were written for.
 */
#include "Core/COutputBufStream.h"

#include <cstring>
#include <utility>

namespace qen {

COutputBufStream::COutputBufStream(COutputStream& target, int size) noexcept
    : target(&target), size(size > 0 ? size : 0) {
  // Without a buffer every write goes straight to the target.
  if (!buffer.allocinit(this->size)) this->size = 0;
}

COutputBufStream::~COutputBufStream() {
  // The destructor cannot return an error, so a failed final flush can only be echoed to the log.
  if (auto err = flush()) err->echoLines();
}

CErrorCode COutputBufStream::open(COutputStream& newTarget, int newSize) {
  if (fill >= 1)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream was not flushed.");
  if (newSize < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputBufStream_open_NegativeSize Negative buffer size %1.",
                   CString::itos(newSize, 0, 10));
  // Storage only grows: reopening with a smaller size keeps the larger buffer and uses only its
  // first newSize bytes.
  if (buffer.getCapacity() < newSize && !buffer.increaseCapacity(newSize))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_COutputBufStream_open_OutOfMemory Unable to allocate a buffer of %1 bytes.",
                   CString::itos(newSize, 0, 10));
  target = &newTarget;
  size = newSize;
  return {};
}

CErrorCode COutputBufStream::write(const void* data, int count) {
  if (count < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputBufStream_write_NegativeCount Negative write count %1.",
                   CString::itos(count, 0, 10));
  const unsigned char* source = static_cast<const unsigned char*>(data);
  const int room = size - fill;
  if (room >= count) {
    if (count > 0) std::memcpy(buffer.getData() + fill, source, std::size_t(count));
    fill += count;
    return {};
  }
  if (!target)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputBufStream_write_NoTarget Output stream not specified.");
  if (room > 0) std::memcpy(buffer.getData() + fill, source, std::size_t(room));
  fill = 0;
  // With no buffer (size 0) there is nothing to pass on here, and every byte goes to the target
  // directly in the last step.
  if (size > 0)
    if (auto err = target->write(buffer.getData(), size)) return QEN_ERR(std::move(err), getFullName(), "");
  // Example with size 8 and fill 5: count 10 gives room 3, which completes the buffer, then 8
  // bytes go out and rest 7 is buffered; count 20 gives a rest of 17, which is written directly.
  const int rest = count - room;
  if (rest < size) {
    std::memcpy(buffer.getData(), source + room, std::size_t(rest));
    fill = rest;
    return {};
  }
  if (auto err = target->write(source + room, rest)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode COutputBufStream::flush() {
  if (fill <= 0) return {};
  const int pending = fill;
  // fill is zeroed before the write, so a failure cannot leave the same bytes to be sent a second
  // time.
  fill = 0;
  if (auto err = target->write(buffer.getData(), pending)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
