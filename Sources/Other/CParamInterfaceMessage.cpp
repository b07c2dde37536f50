/*
 * Each message is built in order: the constructor writes the event name, the write calls append
 * arguments, and moveTo hands the joined bytes over. A failed write is logged through check and
 * never stops the building. readInts is the one reading helper, for received messages.
 */
#include "Other/CParamInterfaceMessage.h"

#include <utility>

namespace qen {

CParamInterfaceMessage::CParamInterfaceMessage(const char* eventName) : stream(256) {
  check(stream.writeString(CString(eventName)));
}

void CParamInterfaceMessage::writeInt(int value) { check(stream.writeDWord32LE(value)); }

void CParamInterfaceMessage::writeFlag(bool value) { writeInt(value ? 1 : 0); }

void CParamInterfaceMessage::writeDouble(double value) { check(stream.write(&value, sizeof value)); }

void CParamInterfaceMessage::writeString(const CString& text) { check(stream.writeString(text)); }

void CParamInterfaceMessage::check(CErrorCode err) {
  if (err) err->echoLines();
}

CErrorCode CParamInterfaceMessage::readInts(CInputStream& stream, std::initializer_list<int*> values) {
  for (int* value : values)
    if (auto err = stream.readInt32(*value)) return err;
  return {};
}

void CParamInterfaceMessage::moveTo(CByteBuffer& buffer) {
  // On failure the old buffer content is released by moving an empty buffer in, so a message that
  // could not be joined goes out empty rather than partly.
  if (auto err = stream.moveToBuffer(buffer)) {
    err->echoLines();
    CByteBuffer empty;
    buffer.moveFrom(empty);
  }
}

}  // namespace qen
