// Visualisation records: stored forms, framing and copies.
#include "Audio/CAudioVizData.h"

#include <climits>
#include <cstring>

#include "Audio/CAudioBoundedRead.h"

// The doubles below are written and read as their raw in-memory bytes, so the stored form is
// little-endian only on a little-endian host; this assertion keeps the code from building anywhere
// else.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "record values are stored as little-endian doubles");

namespace qen {

namespace {

// Writes the eight bytes of value exactly as they lie in memory. The assertion above makes that
// the little-endian form the readers expect.
CErrorCode writeDouble(COutputStream& stream, double value) { return stream.write(&value, sizeof value); }

/// Skips count bytes (up to 2^32 - 1) in steps the stream's int-sized skip can take.
CErrorCode skipBytes(CInputStream& stream, long long count) {
  // A stream skip takes an int, so larger counts go in steps. For example, 3,000,000,000 bytes
  // skips 2,147,483,647 and then 852,516,353. A count of zero or less skips nothing, and the first
  // failing step ends the loop with its error.
  while (count > 0) {
    const int step = count > INT_MAX ? INT_MAX : int(count);
    if (auto err = stream.skip(step)) return err;
    count -= step;
  }
  return {};
}

}  // namespace

// ---- CAudioVizData: the header, and the plain record ----

CErrorCode CAudioVizData::store(COutputStream& stream) const {
  // Writes the header: channel, group and itemIndex as 32-bit values, the time stamp as a double,
  // then slot. The record type is not part of it. loadPayload reads the fields in this same order.
  // The chained || stops at the first failing write, and err holds that error.
  CErrorCode err;
  if ((err = stream.writeDWord32LE(channel)) || (err = stream.writeDWord32LE(group)) ||
      (err = stream.writeDWord32LE(itemIndex)) || (err = writeDouble(stream, timeStamp)) ||
      (err = stream.writeDWord32LE(slot)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The base payload is the fixed header alone, so the frame length is not needed here. Derived
// kinds read their own fields after calling this.
CErrorCode CAudioVizData::loadPayload(CInputStream& stream, std::int64_t) {
  CErrorCode err;
  if ((err = stream.readInt32(channel)) || (err = stream.readInt32(group)) || (err = stream.readInt32(itemIndex)) ||
      (err = stream.readDouble(timeStamp)) || (err = stream.readInt32(slot)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Copies the kind and the addressing fields, but resets the time stamp to 0 and the slot to -1, so
// a copy carries neither from its source. assign sets both back afterwards when it needs them.
void CAudioVizData::copyHeader(const CAudioVizData& source) noexcept {
  type = source.type;
  channel = source.channel;
  group = source.group;
  itemIndex = source.itemIndex;
  timeStamp = 0.0;
  slot = -1;
}

// Chooses the derived kind by dynamic_cast, trying meter, info, spectrum and RGB in that order.
// Returns null for a null source or when a spectrum's value buffer cannot be had. Every result
// gets its header through copyHeader.
CAudioVizData* CAudioVizData::copy(const CAudioVizData* source) {
  if (!source) return nullptr;
  CAudioVizData* result = nullptr;
  if (const auto* meter = dynamic_cast<const CAudioVizDataMeter*>(source)) {
    auto* made = new CAudioVizDataMeter;
    if (made) {
      made->firstValue = meter->firstValue;
      made->secondValue = meter->secondValue;
    }
    result = made;
  } else if (const auto* info = dynamic_cast<const CAudioVizDataInfo*>(source)) {
    auto* made = new CAudioVizDataInfo;
    if (made) {
      made->text = info->text;
      made->value = info->value;
    }
    result = made;
  } else if (const auto* spectrum = dynamic_cast<const CAudioVizDataSpectrum*>(source)) {
    auto* made = new CAudioVizDataSpectrum;
    // A spectrum whose values could not be allocated is deleted rather than returned half-filled.
    if (made && !made->copyFields(*spectrum)) {
      delete made;
      made = nullptr;
    }
    result = made;
  } else if (const auto* rgb = dynamic_cast<const CAudioVizDataRGB*>(source)) {
    auto* made = new CAudioVizDataRGB;
    if (made) {
      made->red = rgb->red;
      made->green = rgb->green;
      made->blue = rgb->blue;
    }
    result = made;
  } else {
    // Any other kind becomes a plain record. Its type is forced to TypePlain after the header copy
    // so that it is not labelled as a kind whose fields it lacks.
    result = new CAudioVizData;
    if (result) {
      result->copyHeader(*source);
      result->type = TypePlain;
      return result;
    }
  }
  if (result) result->copyHeader(*source);
  return result;
}

// Reads the frame (a 32-bit type, then a 32-bit payload length) and lets the matching kind read
// its payload, bounded by that length. An unknown type returns success with keeper emptied, so
// callers must check keeper. On a payload error keeper keeps what it held.
CErrorCode CAudioVizData::createAndLoad(CInputStream& stream, CPtrKeeper<CAudioVizData*>& keeper) {
  int recordType = 0;
  long long length = 0;
  if (auto err = stream.readInt32(recordType)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readDWord32LE(length)) return QEN_ERR(std::move(err), getFullName(), "");
  CAudioVizData* record = nullptr;
  switch (recordType) {
    case TypeMeter: record = new CAudioVizDataMeter; break;
    case TypeInfo: record = new CAudioVizDataInfo; break;
    case TypeSpectrum: record = new CAudioVizDataSpectrum; break;
    case TypeRGB: record = new CAudioVizDataRGB; break;
    default:
      // A kind this reader does not know: its payload is passed over, so the stream stays in step.
      if (auto err = skipBytes(stream, length)) return QEN_ERR(std::move(err), getFullName(), "");
      keeper.reset();
      return {};
  }
  if (!record)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioVizData_createAndLoad_OutOfMemory Unable to allocate a visualisation record of type %1.",
                   CString::itos(recordType, 0, 10));
  // loaded owns the record while it loads, so an error return frees it. Only a complete record is
  // handed to keeper.
  CPtrKeeper<CAudioVizData*> loaded(record);
  if (auto err = record->loadPayload(stream, length)) return QEN_ERR(std::move(err), getFullName(), "");
  keeper = loaded.detach();
  return {};
}

// ---- Meter ----

CErrorCode CAudioVizDataMeter::store(COutputStream& stream) const {
  // Meter payload: the header, then the two values as doubles.
  CErrorCode err;
  if ((err = CAudioVizData::store(stream)) || (err = writeDouble(stream, firstValue)) ||
      (err = writeDouble(stream, secondValue)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioVizDataMeter::loadPayload(CInputStream& stream, std::int64_t payloadBytes) {
  CErrorCode err;
  if ((err = CAudioVizData::loadPayload(stream, payloadBytes)) || (err = stream.readDouble(firstValue)) ||
      (err = stream.readDouble(secondValue)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// ---- Info ----

CErrorCode CAudioVizDataInfo::store(COutputStream& stream) const {
  // Info payload: the header, the text, then the value as a 32-bit number.
  CErrorCode err;
  if ((err = CAudioVizData::store(stream)) || (err = stream.writeString(text)) || (err = stream.writeDWord32LE(value)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioVizDataInfo::loadPayload(CInputStream& stream, std::int64_t payloadBytes) {
  CErrorCode err;
  if ((err = CAudioVizData::loadPayload(stream, payloadBytes)) || (err = stream.readString(text)) ||
      (err = stream.readInt32(value)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// ---- Spectrum ----

bool CAudioVizDataSpectrum::setValueCount(int n) noexcept {
  // A negative n counts as 0. If the allocation fails, the array is reset to no values and false
  // is returned, so a count never stands without its buffer.
  values.freeData();
  values.allocinit(n < 0 ? 0 : n);
  if (values.getData()) return true;
  values.allocinit(0);
  return false;
}

// Copies n doubles byte for byte; 512 values are 4,096 bytes. When the buffer cannot be made,
// false is returned and the scalar fields keep their old values.
bool CAudioVizDataSpectrum::copyFields(const CAudioVizDataSpectrum& source) noexcept {
  const int n = source.getValueCount();
  if (!setValueCount(n)) return false;
  if (n > 0) std::memcpy(values.getData(), source.values.getData(), std::size_t(n) * sizeof(double));
  sampleRate = source.sampleRate;
  fftSize = source.fftSize;
  spectrumMode = source.spectrumMode;
  duration = source.duration;
  return true;
}

// Assigning to itself changes nothing. copyHeader clears the time stamp and slot, so they are
// copied back before the values. The result is that of copyFields.
bool CAudioVizDataSpectrum::assign(const CAudioVizDataSpectrum& source) noexcept {
  if (this == &source) return true;
  copyHeader(source);
  timeStamp = source.timeStamp;
  slot = source.slot;
  return copyFields(source);
}

// Spectrum payload: the header, the value count, the raw doubles, then sample rate, FFT size, mode
// and duration. loadPayload reads them in this order.
CErrorCode CAudioVizDataSpectrum::store(COutputStream& stream) const {
  const int n = getValueCount();
  CErrorCode err;
  if ((err = CAudioVizData::store(stream)) || (err = stream.writeDWord32LE(n)) ||
      (n > 0 && (err = stream.write(values.getData(), n * int(sizeof(double))))) ||
      (err = writeDouble(stream, sampleRate)) || (err = stream.writeDWord32LE(fftSize)) ||
      (err = stream.writeDWord32LE(spectrumMode)) || (err = writeDouble(stream, duration)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioVizDataSpectrum::loadPayload(CInputStream& stream, std::int64_t payloadBytes) {
  int n = 0;
  CErrorCode err;
  if ((err = CAudioVizData::loadPayload(stream, payloadBytes)) || (err = stream.readInt32(n)))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The count comes from outside: it must be one the frame around the record can hold, and
  // nothing is allocated for it before that is known.
  if (n < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioVizDataSpectrum_load_NegativeCount Negative value count %1 in a spectrum record.",
                   CString::itos(n, 0, 10));
  // Checked by division so that n * 8 cannot overflow. For example, 80 bytes left after the fixed
  // part allow at most 10 values. UnboundedPayload skips this check.
  if (payloadBytes != UnboundedPayload && n > (payloadBytes - FixedPayloadBytes) / std::int64_t(sizeof(double)))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioVizDataSpectrum_load_CountTooLarge Value count %1 does not fit a spectrum record of %2 "
                   "payload bytes.",
                   CString::itos(n, 0, 10), CString::itos(static_cast<long long>(payloadBytes), 0, 10));
  if (n <= values.InlineCount) {
    setValueCount(n);  // inside the record: cannot fail
    if (n > 0 && (err = stream.read(values.getData(), n * int(sizeof(double)))))
      return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    // Without a frame the count is bounded only by what the stream delivers, so the block
    // grows with the bytes that really arrive.
    void* block = nullptr;
    err = CAudioBoundedRead::readBlock(stream, n, int(sizeof(double)), block);
    if (err) {
      // On a failed read the record is left with no values rather than a stale count.
      setValueCount(0);
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    // The array takes over the block read with its n values.
    values.adopt(static_cast<double*>(block), n);
  }
  // The scalar fields follow the values, in the order store writes them.
  if ((err = stream.readDouble(sampleRate)) || (err = stream.readInt32(fftSize)) ||
      (err = stream.readInt32(spectrumMode)) || (err = stream.readDouble(duration)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// ---- RGB ----

CErrorCode CAudioVizDataRGB::store(COutputStream& stream) const {
  // RGB payload: the header, then red, green and blue as doubles.
  CErrorCode err;
  if ((err = CAudioVizData::store(stream)) || (err = writeDouble(stream, red)) || (err = writeDouble(stream, green)) ||
      (err = writeDouble(stream, blue)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioVizDataRGB::loadPayload(CInputStream& stream, std::int64_t payloadBytes) {
  CErrorCode err;
  if ((err = CAudioVizData::loadPayload(stream, payloadBytes)) || (err = stream.readDouble(red)) ||
      (err = stream.readDouble(green)) || (err = stream.readDouble(blue)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
