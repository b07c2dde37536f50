#pragma once
// An output stream in front of another one that collects small writes in a buffer and
// passes them on in large pieces.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/COutputStream.h"

namespace qen {

/// Buffers writes for a target stream it does not own. Made for a target, or empty and then
/// given one by open. The destructor flushes (an error goes to the log) but neither flushes
/// nor closes the target. Used by one thread at a time.
class COutputBufStream : public COutputStream {
 public:
  /// No target and no buffer; call open before writing.
  COutputBufStream() noexcept = default;
  /// Writes to target through a buffer of size bytes; when the heap refuses the buffer, every
  /// write goes to the target directly.
  COutputBufStream(COutputStream& target, int size) noexcept;
  ~COutputBufStream() override;
  COutputBufStream(const COutputBufStream&) = delete;
  COutputBufStream& operator=(const COutputBufStream&) = delete;

  /// Gives the stream its target and buffer size; fails while bytes are pending (flush first),
  /// for a negative size and when the heap refuses the buffer (the stream is then unchanged).
  CErrorCode open(COutputStream& target, int size);
  /// Buffers count bytes, passing full buffers on; a rest at least as large as the buffer goes
  /// to the target directly. Fails for a negative count or when the target fails (the bytes
  /// it was given are then dropped).
  CErrorCode write(const void* data, int count) override;
  /// Passes the pending bytes on; they are dropped even when the target fails.
  CErrorCode flush();

  /// Bytes waiting in the buffer.
  int getPendingCount() const noexcept { return fill; }

 private:
  COutputStream* target = nullptr;
  CByteBuffer buffer;
  /// The buffer size in use; the storage may be larger after a reopen with a smaller size.
  std::int32_t size = 0;
  std::int32_t fill = 0;
};

}  // namespace qen
