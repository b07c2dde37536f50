#pragma once
// Deflating writer: turns what is written to it into a zlib stream (RFC 1950) on another
// stream. Compressed data blocks write their payload through it.
#include <zlib.h>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/COutputStream.h"

namespace qen {

struct CZipState;

/// Writes deflated bytes to a destination stream that it neither owns nor positions. The
/// destination receives writes of exactly OutputChunkBytes while data is deflated and one last
/// write of the remainder when the stream is closed. Used by one thread at a time.
class COutputZipStream : public COutputStream {
 public:
  /// Size of the output buffer and of each full write to the destination.
  static constexpr int OutputChunkBytes = 32768;

  /// A closed stream with its output buffer allocated (when the heap refuses it, open asks again).
  COutputZipStream();
  /// Closes the stream, which finishes and writes the zlib stream if it is open; an error of
  /// that close is written to the log.
  ~COutputZipStream() override;
  COutputZipStream(const COutputZipStream&) = delete;
  COutputZipStream& operator=(const COutputZipStream&) = delete;

  /// Closes what is open, then starts deflating at level (-1 is zlib's default) into
  /// destination (not owned; it must outlive the stream's use). On failure the stream is closed.
  CErrorCode open(COutputStream* destination, int level);
  /// Deflates count bytes; fails with no destination, a negative count or a destination error.
  CErrorCode write(const void* data, int count) override;
  /// Finishes the zlib stream, writes what is left and lets go of the destination; the zlib
  /// state is kept for the next stream of the process (ended after a failure). The stream is
  /// closed even when this fails. A closed stream succeeds at once.
  CErrorCode close();

  /// True while a destination is attached and zlib holds a state for it.
  bool isOpen() const noexcept { return destination != nullptr; }

 private:
  CByteBuffer output;
  CZipState* state = nullptr;  // while open: taken from the kept states or made for this stream
  COutputStream* destination = nullptr;
};

}  // namespace qen
