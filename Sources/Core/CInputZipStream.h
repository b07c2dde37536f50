#pragma once
// Inflating reader: delivers the bytes of a zlib stream (RFC 1950) that it fetches from
// another stream. Compressed data blocks read their payload through it.
#include <zlib.h>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"

namespace qen {

struct CZipState;

/// Reads inflated bytes from a source stream that it neither owns nor positions. The source
/// is read ahead in chunks of up to InputChunkBytes, so after the zlib stream's end the source
/// stands anywhere up to a chunk beyond it. Used by one thread at a time.
class CInputZipStream : public CInputStream {
 public:
  /// Size of the input buffer and of each fetch from the source.
  static constexpr int InputChunkBytes = 32768;

  /// A closed stream with its input buffer allocated (when the heap refuses it, open asks again).
  CInputZipStream();
  /// Closes the stream; an error of that close is written to the log.
  ~CInputZipStream() override;
  CInputZipStream(const CInputZipStream&) = delete;
  CInputZipStream& operator=(const CInputZipStream&) = delete;

  /// Closes what is open, then starts inflating from source (not owned; it must outlive the
  /// stream's use). On failure the stream is closed.
  CErrorCode open(CInputStream* source);
  /// Inflates exactly count bytes into data, or fails: with no source, a negative count, a
  /// damaged zlib stream, or a zlib stream or source that ends first. On failure data holds
  /// the bytes inflated so far.
  CErrorCode read(void* data, int count) override;
  /// Inflates and drops whatever is left up to the zlib stream's end, which verifies the
  /// stream's checksum over everything it holds; fails when the stream is damaged or cut short,
  /// and as soon as more than maxBytes would be dropped (negative: no limit).
  CErrorCode readToEnd(long long maxBytes = -1);
  /// Fetches the next chunk of the source into the input buffer (0 bytes at its end); fails
  /// without a source.
  CErrorCode fillInput();
  /// Ends inflation and lets go of the source; the zlib state is kept for the next stream
  /// of the process. The stream is closed even when this fails; a closed stream succeeds at once.
  CErrorCode close();

  /// True while a source is attached and zlib holds a state for it.
  bool isOpen() const noexcept { return source != nullptr; }

  /// zlib's allocator: items * size bytes from the block pool.
  static voidpf zliballoc(voidpf opaque, uInt items, uInt size);
  /// zlib's release: returns a block to the pool; null is ignored.
  static void zlibfree(voidpf opaque, voidpf address);

 private:
  /// Runs inflate until the output room is used up or the zlib stream ends; endIsError makes
  /// an end before the room is used up a premature-end error.
  CErrorCode inflateOutput(bool endIsError, bool& streamEnded);

  CByteBuffer input;
  CZipState* state = nullptr;  // while open: taken from the kept states or made for this stream
  CInputStream* source = nullptr;
};

}  // namespace qen
