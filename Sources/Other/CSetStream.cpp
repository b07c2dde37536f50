/*
 * Reads and writes the stored forms of the resource sets: fixed-width little-endian values on
 * output, the stored scale nearest the interface scale, and stored blocks on input. takeBlock
 * first tries skipInPlace, which works only on streams that expose a data pointer. Otherwise
 * checkAvailable asks a positioned stream how many bytes remain, and the block is read in one go
 * when the count fits, or through CBoundedRead when the size is unknown.
 */
#include "Other/CSetStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "Core/Application.h"
#include "Core/CBoundedRead.h"
#include "Core/CPosStream.h"

namespace qen {

namespace {
// Leaves the block holding no bytes, so a failed or in-place take hands back nothing stale.
void emptyBlock(CByteBuffer& block) { block.adopt(nullptr, 0); }

CErrorCode negativeSize(int count) {
  return QEN_ERR({}, getFullName(), "@qenstr_CSetStream_NegativeSize Stored block size %1 is negative.",
                 CString::itos(count, 0, 10));
}
}  // namespace

CErrorCode CSetStream::writeInt16(COutputStream& stream, int value) {
  // Example: 0x1234 gives the bytes 0x34, 0x12; -1 gives 0xFF, 0xFF, since only the low 16 bits
  // are kept.
  const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                                  static_cast<unsigned char>((value >> 8) & 0xFF)};
  if (auto err = stream.write(bytes, 2)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CSetStream::writeDouble(COutputStream& stream, double value) {
  // The double's 8 bytes go out as they lie in memory.
  if (auto err = stream.write(&value, 8)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CSetStream::readScaleChoice(CInputStream& stream, int count, int& chosen, double* chosenScale) {
  chosen = -1;
  if (chosenScale) *chosenScale = 0.0;
  // A scale 99999 or more from LocalSettings is never chosen, and a NaN distance never compares
  // below it.
  double bestDistance = 99999.0;
  for (int i = 0; i < count; ++i) {
    double scale = 0.0;
    // Every scale is read, even after a close match, so the stream ends up past the whole list.
    if (auto err = stream.readDouble(scale)) return QEN_ERR(std::move(err), getFullName(), "");
    const double distance = std::fabs(scale - LocalSettings);
    // Strict less-than keeps the first of equals; for example, scales 1.0, 2.0, 1.5 with
    // LocalSettings 1.4 give distances 0.4, 0.6, 0.1, so chosen is 2.
    if (distance < bestDistance) {
      bestDistance = distance;
      chosen = i;
      if (chosenScale) *chosenScale = scale;
    }
  }
  return {};
}

CErrorCode CSetStream::checkAvailable(CInputStream& stream, int count, bool& confirmed) {
  confirmed = false;
  auto* positioned = dynamic_cast<CPosStream*>(&stream);
  // Only a positioned stream can report its size; any other leaves confirmed false.
  if (!positioned) return {};
  long long position = 0, size = 0;
  if (positioned->getPosition(position) || positioned->getSize(size)) return {};  // the reads will tell
  // A position past the size counts as 0 bytes left. For example, size 100 at position 90 with
  // count 20 fails, reporting 10 left.
  const long long left = size > position ? size - position : 0;
  if (count > left)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CSetStream_checkAvailable_PastEnd Stored block of %1 bytes runs past the end of the data "
                   "(%2 bytes left).",
                   CString::itos(count, 0, 10), CString::itos(left, 0, 10));
  confirmed = true;
  return {};
}

CErrorCode CSetStream::skipInPlace(CInputStream& stream, int count, const unsigned char*& inPlace) {
  inPlace = nullptr;
  const unsigned char* start = stream.getDataPtr();
  // Without a data pointer nothing is consumed and inPlace stays null, so the caller reads the
  // bytes instead.
  if (!start) return {};
  if (count < 0) return negativeSize(count);
  if (auto err = stream.skip(count)) return QEN_ERR(std::move(err), getFullName(), "");
  inPlace = start;
  return {};
}

CErrorCode CSetStream::takeBlock(CInputStream& stream, int count, const unsigned char*& inPlace, CByteBuffer& block) {
  emptyBlock(block);
  inPlace = nullptr;
  // Checked here too, because skipInPlace tests the sign only when the stream gives a data
  // pointer.
  if (count < 0) return negativeSize(count);
  if (auto err = skipInPlace(stream, count, inPlace)) return QEN_ERR(std::move(err), getFullName(), "");
  if (inPlace) return {};
  bool confirmed = false;
  if (auto err = checkAvailable(stream, count, confirmed)) return QEN_ERR(std::move(err), getFullName(), "");

  // Unless the stream confirmed that the bytes are there, the block grows in steps as they
  // arrive, so a count that lies costs no more memory than the data holds.
  if (confirmed) {
    if (!block.increaseCapacity(count)) {
      emptyBlock(block);
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CSetStream_takeBlock_OutOfMemory Unable to allocate %1 bytes for a stored block.",
                     CString::itos(count, 0, 10));
    }
    if (auto err = stream.read(block.getData(), count)) {
      emptyBlock(block);
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    return {};
  }
  if (auto err = CBoundedRead::readBytes(stream, count, block)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
