#pragma once
// The host's state stream (IBStream) written as a framework output stream, for storing the
// plug-in's state inside one getState call.
#include "Core/COutputStream.h"

namespace Steinberg {
class IBStream;
}

namespace qen {

/// Writes to the host's stream at its current position. The stream is neither owned nor
/// referenced: the adapter lives on the stack of the host call that lends the stream. A host
/// write that fails or takes fewer bytes than given is an error, so a cut state is never
/// reported as stored. Used by one thread at a time.
class COutputStreamVST : public COutputStream {
 public:
  /// Writes to stream; with a null stream every write of at least one byte fails.
  explicit COutputStreamVST(Steinberg::IBStream* stream) noexcept : stream(stream) {}

  /// All count bytes, or an error (host failure, fewer bytes taken, a negative count). A
  /// count of 0 asks the host for nothing.
  CErrorCode write(const void* data, int count) override;

 private:
  Steinberg::IBStream* stream;
};

}  // namespace qen
