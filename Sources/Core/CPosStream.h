#pragma once
// A stream's 64-bit byte position and size, and the positioned input and output streams.
// The interfaces are inherited virtually, so a class that is both a positioned stream and a
// file holds one single CPosStream part.
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"

namespace qen {

/// Byte position and size of a stream, as offsets from its start.
class CPosStream : public CCheckedObject {
 public:
  virtual ~CPosStream() = default;

  /// The current position.
  virtual CErrorCode getPosition(long long& position) = 0;
  /// Moves to position; fails when the stream cannot go there.
  virtual CErrorCode setPosition(long long position) = 0;
  /// The stream's size in bytes.
  virtual CErrorCode getSize(long long& size) = 0;

  /// The position as an int; a position of 2^31 or more fails.
  CErrorCode getPositionInt32(int& position);
  /// The size as an int; a size of 2^31 or more fails.
  CErrorCode getSizeInt32(int& size);
};

/// A source with a position: the base of the memory, resource and file readers.
class CPosInputStream : public virtual CInputStream, public virtual CPosStream {
 public:
  ~CPosInputStream() override = default;
};

/// A sink with a position: the base of the file writer.
class CPosOutputStream : public virtual COutputStream, public virtual CPosStream {
 public:
  ~CPosOutputStream() override = default;
};

}  // namespace qen
