#pragma once
// Reads whose size comes from stored data. A count in a preset, a bank, a settings item or
// the plug-in state is a claim, not a promise: these reads let memory follow the bytes that
// really arrive, so a damaged or hostile count costs no more than the stream holds.
#include <type_traits>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"

namespace qen {

class CInputStream;

/// Bounded reads for every reader of counts and sizes taken from stored data. The rules for
/// such readers: check a stored count before using it (readCount); never reserve storage for
/// a stored count up front, but let readBytes/readItems/readArray grow it, or add items one at
/// a time as they are read; compute byte sizes through readItems or readArray, which check the
/// multiplication. Every function returns an error code and never throws.
class CBoundedRead {
 public:
  /// The storage a read takes first; every later step at most doubles what has arrived, so
  /// a read never holds more than twice the bytes it received plus this.
  static constexpr int FirstStepBytes = 4096;

  /// Reads a 32-bit little-endian count and checks 0 <= count <= maxCount; count is unchanged
  /// on failure.
  static CErrorCode readCount(CInputStream& stream, int maxCount, int& count);

  /// Reads exactly count bytes into data; on success data has exactly that capacity. The
  /// buffer grows in steps as bytes arrive. A negative count fails with data unchanged; any
  /// later failure (the stream ends or fails, the heap refuses) leaves data empty (capacity 0).
  static CErrorCode readBytes(CInputStream& stream, int count, CByteBuffer& data);

  /// Reads count items of itemSize bytes each into data, as readBytes does with their total;
  /// fails, data unchanged, when either is negative or the total passes the largest int.
  static CErrorCode readItems(CInputStream& stream, int count, int itemSize, CByteBuffer& data);

  /// Reads count plain values of T, stored as their bytes (little-endian on this target), into
  /// items; on success items has exactly count items. Otherwise as readItems with sizeof(T).
  template <class T, int N, class A>
  static CErrorCode readArray(CInputStream& stream, int count, CBuffer<T, N, A>& items);

 private:
  static CErrorCode checkSize(int count, int itemSize);
  static CErrorCode readChunk(CInputStream& stream, void* data, int bytes);
  static CErrorCode outOfMemory(int bytes);
};

template <class T, int N, class A>
CErrorCode CBoundedRead::readArray(CInputStream& stream, int count, CBuffer<T, N, A>& items) {
  static_assert(std::is_trivially_copyable_v<T>, "only plain values can be read as bytes");
  constexpr int itemSize = int(sizeof(T));
  if (auto err = checkSize(count, itemSize)) return err;
  const int total = count * itemSize;  // checkSize rules out an overflow
  items.adopt(nullptr, 0);
  const int firstStep = FirstStepBytes / itemSize > 0 ? FirstStepBytes / itemSize : 1;
  if (!items.allocinit(count < firstStep ? count : firstStep)) return outOfMemory(total);
  int done = 0;
  for (;;) {
    const int held = items.getCapacity();
    if (held > done) {
      if (auto err = readChunk(stream, items.getData() + done, (held - done) * itemSize)) {
        items.adopt(nullptr, 0);
        return err;
      }
    }
    done = held;
    if (done == count) return {};
    // At most double, so the storage never runs far ahead of the bytes that came.
    if (!items.increaseCapacity(count - done <= done ? count : 2 * done)) {
      items.adopt(nullptr, 0);
      return outOfMemory(total);
    }
  }
}

}  // namespace qen
