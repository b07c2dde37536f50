#pragma once
// Visualisation records: one piece of display data (meter values, a text, a spectrum, a colour)
// that the audio side hands to the interface side, with the channel, group, time and export
// slot it belongs to. Every writer and reader of records uses the stored form defined here.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"

namespace qen {

/// Base of the records, and the plain record (type 2) that copy makes of a kind it does not
/// know. A record has one owner at a time and carries no lock. Its payload is stored as the
/// five header fields followed by the kind's fields; the type travels in the frame around it.
class CAudioVizData : public CCheckedObject {
 public:
  /// The record kinds; the number is the type in the frame.
  enum Type : std::int32_t { TypeMeter = 0, TypeInfo = 1, TypePlain = 2, TypeSpectrum = 3, TypeRGB = 4 };
  /// Bytes of the header fields at the start of every payload.
  static constexpr int HeaderBytes = 24;
  /// Frame bytes before the payload: type and payload length.
  static constexpr int FrameBytes = 8;

  /// A plain record with every header field 0.
  CAudioVizData() noexcept = default;
  virtual ~CAudioVizData() = default;
  CAudioVizData(const CAudioVizData&) = delete;
  CAudioVizData& operator=(const CAudioVizData&) = delete;

  /// Writes the payload: the header fields, then the kind's fields. The first write error is
  /// returned with a location line.
  virtual CErrorCode store(COutputStream& stream) const;
  /// Reads a payload that store wrote into this record; the type stays as the constructor set
  /// it. On failure the fields read so far keep their new values.
  CErrorCode load(CInputStream& stream) { return loadPayload(stream, UnboundedPayload); }

  /// A new record of the source's kind with its type, channel, group, item index and kind's
  /// fields (values in storage of its own); the time stamp is 0 and the export slot -1, for the
  /// caller to set. A kind this class does not know gives a plain record of type 2. Null when
  /// the allocator is exhausted. The caller owns the record.
  static CAudioVizData* copy(const CAudioVizData* source);
  /// Reads one framed record (type, payload length, payload). A known kind is loaded and, on
  /// success, replaces what the keeper held. Any other type (2 included) has its payload
  /// skipped and leaves the keeper empty. On failure the keeper keeps what it held.
  static CErrorCode createAndLoad(CInputStream& stream, CPtrKeeper<CAudioVizData*>& keeper);

  /// The record's kind (Type); set by the constructor, not part of the payload.
  std::int32_t type = TypePlain;
  /// Channel within its group; -1 for data of no one channel.
  std::int32_t channel = 0;
  /// Channel group of the data.
  std::int32_t group = 0;
  /// A further index chosen by the producer, carried unchanged.
  std::int32_t itemIndex = 0;
  /// When the record becomes due, in seconds; export copies carry 0.
  double timeStamp = 0.0;
  /// -1 for the instance's own data; 0 or more for a copy published through that export slot.
  std::int32_t slot = 0;

 protected:
  /// A payload length no frame has: the load is not bounded by a frame.
  static constexpr std::int64_t UnboundedPayload = -1;

  /// A record of the given kind with every header field 0.
  explicit CAudioVizData(std::int32_t type) noexcept : type(type) {}

  /// Reads the payload; payloadBytes is the length of the frame around it, or UnboundedPayload.
  /// Kinds whose size comes from the stream refuse a count the frame cannot hold.
  virtual CErrorCode loadPayload(CInputStream& stream, std::int64_t payloadBytes);
  /// Copies channel, group and item index from source; time stamp 0, export slot -1.
  void copyHeader(const CAudioVizData& source) noexcept;
};

/// A pair of meter values (type 0); 40 payload bytes.
class CAudioVizDataMeter : public CAudioVizData {
 public:
  CAudioVizDataMeter() noexcept : CAudioVizData(TypeMeter) {}
  CErrorCode store(COutputStream& stream) const override;

  /// The two values; what they mean is the producer's and its listeners' affair.
  double firstValue = 0.0;
  double secondValue = 0.0;

 protected:
  CErrorCode loadPayload(CInputStream& stream, std::int64_t payloadBytes) override;
};

/// A text and a value (type 1); the text starts empty.
class CAudioVizDataInfo : public CAudioVizData {
 public:
  CAudioVizDataInfo() noexcept : CAudioVizData(TypeInfo) {}
  CErrorCode store(COutputStream& stream) const override;

  /// A text and a value for the listeners of the visualisation.
  CString text;
  std::int32_t value = 0;

 protected:
  CErrorCode loadPayload(CInputStream& stream, std::int64_t payloadBytes) override;
};

/// One spectrum (type 3): a linear magnitude per frequency bin from 0 Hz to half the sample
/// rate (fftSize / 2 + 1 values), six of them inside the record, more in a pool block.
class CAudioVizDataSpectrum : public CAudioVizData {
 public:
  /// Payload bytes besides the values: header, count, sample rate, FFT size, mode, duration.
  static constexpr int FixedPayloadBytes = HeaderBytes + 4 + 8 + 4 + 4 + 8;

  /// No values, every field 0.
  CAudioVizDataSpectrum() noexcept : CAudioVizData(TypeSpectrum) {}
  CErrorCode store(COutputStream& stream) const override;

  /// Makes room for n values (inside the record for n up to 6), dropping the old ones; the new
  /// values are undefined. False when the allocator is exhausted: the record then has none.
  bool setValueCount(int n) noexcept;
  /// Number of values.
  int getValueCount() const noexcept { return values.getCapacity(); }
  /// Replaces every field, header included, with a copy of source's; false when the allocator
  /// refused room for the values (the record then has none).
  bool assign(const CAudioVizDataSpectrum& source) noexcept;

  /// The values; their count is the buffer's capacity.
  CBuffer<double, 48> values;
  /// Sample rate the spectrum was computed at, in Hz.
  double sampleRate = 0.0;
  /// Transform length the values were computed with.
  std::int32_t fftSize = 0;
  /// How the values were gathered: 1 and 3 per-bin maximum, any other value per-bin mean.
  std::int32_t spectrumMode = 0;
  /// Length in seconds of the audio the spectrum covers.
  double duration = 0.0;

 protected:
  CErrorCode loadPayload(CInputStream& stream, std::int64_t payloadBytes) override;

 private:
  friend class CAudioVizData;  // copy
  /// Copies the kind's fields (values in storage of their own); false as for setValueCount.
  bool copyFields(const CAudioVizDataSpectrum& source) noexcept;
};

/// A colour (type 4); 48 payload bytes.
class CAudioVizDataRGB : public CAudioVizData {
 public:
  CAudioVizDataRGB() noexcept : CAudioVizData(TypeRGB) {}
  CErrorCode store(COutputStream& stream) const override;

  /// The colour's channels.
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;

 protected:
  CErrorCode loadPayload(CInputStream& stream, std::int64_t payloadBytes) override;
};

}  // namespace qen
