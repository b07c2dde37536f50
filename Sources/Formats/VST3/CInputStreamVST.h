#pragma once
// The host's state stream (IBStream) read as a framework input stream, for loading the
// plug-in's state inside one setState call.
#include "Core/CInputStream.h"

namespace Steinberg {
class IBStream;
}

namespace qen {

/// Reads the host's stream from its current position. The stream is neither owned nor
/// referenced: the adapter lives on the stack of the host call that lends the stream. A host
/// read that fails or delivers less than a read needs is an error, so a cut or unreadable state
/// is never taken for a whole one. Used by one thread at a time.
class CInputStreamVST : public CInputStream {
 public:
  /// Reads from stream; with a null stream every read of at least one byte fails.
  explicit CInputStreamVST(Steinberg::IBStream* stream) noexcept : stream(stream) {}

  /// Exactly count bytes, or an error (host failure, fewer bytes, a negative count). A count
  /// of 0 asks the host for nothing.
  CErrorCode read(void* data, int count) override;
  /// Up to count bytes; count becomes the number the host delivered (0 at the stream's end).
  /// Fails, with count 0, when the host reports a failure and delivers nothing, or reports a
  /// number outside 0 to count; bytes a host delivers with a failure (a stream ending inside
  /// the request) are kept.
  CErrorCode readStreamed(void* data, int& count) override;

 private:
  Steinberg::IBStream* stream;
};

}  // namespace qen
