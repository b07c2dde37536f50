#pragma once
// One message of the parameter interface being built: its event name, then its arguments,
// little-endian, in chunked memory, ready to be handed to a connector as one byte buffer.
#include <initializer_list>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

namespace qen {

/// Builds a message in 256-byte blocks. A write that fails is written to the log and freed,
/// and the building goes on, so that the message can always be sent as far as it was written.
/// Used by one thread.
class CParamInterfaceMessage {
 public:
  /// A message whose first field is the event name.
  explicit CParamInterfaceMessage(const char* eventName);
  CParamInterfaceMessage(const CParamInterfaceMessage&) = delete;
  CParamInterfaceMessage& operator=(const CParamInterfaceMessage&) = delete;

  /// Appends a 32-bit integer.
  void writeInt(int value);
  /// Appends a flag: the 32-bit integer 1 or 0.
  void writeFlag(bool value);
  /// Appends a 64-bit floating-point value.
  void writeDouble(double value);
  /// Appends a string: its 32-bit byte count, then its UTF-8 bytes.
  void writeString(const CString& text);
  /// The stream behind the message, for records that write themselves (pass their result to check).
  COutputStream& getStream() noexcept { return stream; }
  /// Writes a failed write's error to the log and frees it; nothing on success.
  static void check(CErrorCode err);
  /// Reads 32-bit integers of a received message into values, in order; the first read that
  /// fails ends the reading and its error is returned.
  static CErrorCode readInts(CInputStream& stream, std::initializer_list<int*> values);
  /// Moves the bytes written so far into buffer (its old content released); the message is
  /// empty afterwards. When the joined buffer cannot be had, buffer is left empty (logged).
  void moveTo(CByteBuffer& buffer);

 private:
  CWriteSeqBuffer stream;
};

}  // namespace qen
