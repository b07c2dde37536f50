#pragma once
// The framework's audio-file codec: reads RIFF WAVE, RF64 and Wave64 files and hands their
// samples out as doubles, one buffer per channel; writes RIFF WAVE files with triangular dither.
#include <atomic>
#include <cstdint>

#include "Core/CStructArray.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CFileReader.h"
#include "Core/CReplaceFileWriter.h"
#include "Core/CMap.h"
#include "Core/CPosStream.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CUniversalRandom.h"

namespace qen {

/// One wave file being read or written. Reading: `loadFile`, then any sequence of `readData`,
/// `skipData` and `setSamplePos`, then `closeInFile` for a file loaded by name. Every header
/// field is treated as untrusted: a damaged or hostile file gives an error record, never a
/// crash or a huge allocation. Writing: set the format and metadata members (or inherit them
/// from a loaded file), then `saveFile`, `writeData` any number of times, `finalize`; the file
/// appears under its name only when `finalize` succeeds, unless `saveFile` was asked to write
/// into a target that is no regular file (a device, a pipe). Used by one thread at a time; locks
/// nothing.
class CWaveFile {
 public:
  /// A 16-byte GUID as Wave64 and the extensible format store it.
  struct CGUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    unsigned char data4[8] = {};
    /// True when all 16 bytes are equal.
    bool operator==(const CGUID& other) const noexcept;
    bool operator!=(const CGUID& other) const noexcept { return !(*this == other); }
  };

  /// A marker (length 0) or region on the timeline of the data chunk.
  struct CCuePoint {
    long long id = 0;
    long long position = 0;
    long long chunkId = 0;
    long long length = 0;
    CString label;
  };

  /// One loop of a sampler chunk.
  struct CSampleLoop {
    long long cuePointId = 0;
    long long type = 0;
    long long start = 0;
    long long end = 0;
    long long fraction = 0;
    long long playCount = 0;
  };

  /// The sampler record of a "smpl" chunk.
  struct CSamplerInfo {
    long long manufacturer = 0;
    long long product = 0;
    long long samplePeriod = 0;
    long long midiUnityNote = 0;
    long long midiPitchFraction = 0;
    long long smpteFormat = 0;
    long long smpteOffset = 0;
    CStructArray<CSampleLoop, 32> loops;
    CBuffer<unsigned char, 48> samplerData;
  };

  /// The generator of one channel's dither.
  using CDitherState = CUniversalRandom;

  static constexpr std::int32_t WAVEFormatTagPCM = 1;
  static constexpr std::int32_t WAVEFormatTagIEEE = 3;
  static constexpr std::int32_t WAVEFormatTagEXTENSIBLE = 0xFFFE;
  /// Frames fetched from the stream per block.
  static constexpr int BlockFrames = 8192;

  static const CGUID KSDATAFORMAT_SUBTYPE_PCM;
  static const CGUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  static const CGUID W64CHUNKID_RIFF;
  static const CGUID W64CHUNKID_LIST;
  static const CGUID W64CHUNKID_WAVE;
  static const CGUID W64CHUNKID_FMT;
  static const CGUID W64CHUNKID_DATA;
  static const CGUID W64CHUNKID_BEXT;

  /// Seed source of every dither generator, set from the clock when the program is loaded;
  /// each seeding takes the current value and advances it by one, also across threads.
  static std::atomic<std::int32_t> rndinit;

  CWaveFile() = default;
  /// An unfinished save is abandoned: its temporary file is removed.
  ~CWaveFile();
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  /// Opens the named file in the object's own reader and loads it. On failure the file is
  /// closed again and no samples can be read.
  CErrorCode loadFile(const CString& name);
  /// Loads a file from a stream standing at its first byte. The stream is not owned and must
  /// outlive the reading of samples. Every earlier file's format and metadata are forgotten
  /// first; on success the reader stands at frame 0. A file that ends early (cut short, or
  /// written as a stream with sizes never filled in) loads with the whole frames it holds; a
  /// metadata chunk the end cuts is left out; each is said in a log line.
  CErrorCode loadFile(CPosInputStream* stream);
  /// Closes the object's own file when it is the one being read; a caller's stream is left alone.
  CErrorCode closeInFile();

  /// Walks the chunks of the container body; left is its byte budget.
  CErrorCode readWAVE(long long& left);
  /// Checks the bit depths just read from a format chunk; sets hasFormat when they pass.
  CErrorCode checkFormat();
  /// Reads a format chunk of size payload bytes.
  CErrorCode readWAVEFormat(long long size);
  /// Reads the RF64 ds64 chunk: the 64-bit container size into riffSize, the data size into dataSize.
  CErrorCode readWAVEDS64(long long size, long long& riffSize);
  /// Reads a GUID in its file form.
  CErrorCode readGUID(CGUID& guid);

  /// Charges required bytes to the budget left; fails, leaving left unchanged, when they exceed it.
  CErrorCode checkDataLeft(long long& left, long long required) const;
  /// Reads one chunk header and charges the whole chunk (header, payload, padding) to left.
  /// Gives the four-character id (0 for a Wave64 GUID other than format and data), the payload
  /// size and the offset of the next chunk header. A data size never filled in (0xFFFFFFFF
  /// without a ds64 size) takes the rest of the container.
  CErrorCode readDataHeader(long long& left, long long& chunkId, long long& chunkSize, long long& chunkEnd);

  /// Places the reader before frame pos (0 to sampleCount).
  CErrorCode setSamplePos(long long pos);
  /// Delivers up to frames frames into channelCount buffers of at least frames doubles each;
  /// count gets the frames delivered, or -1 when the data was already exhausted. When the
  /// stream fails after frames of the request were delivered, they are given with success and
  /// the next readData or skipData reports the failure.
  CErrorCode readData(double* const* channels, int frames, int& count);
  /// The same with one buffer per channel; the request is the smallest capacity among the
  /// first channelCount buffers. Fails when there are fewer buffers than channels.
  CErrorCode readData(CStructArray<CBuffer<double, 48>, 32>& channels, int& count);
  /// Passes over up to frames frames; count as for readData.
  CErrorCode skipData(int frames, int& count);

  /// Appends the cue points of a "cue " chunk of size payload bytes (only those in "data").
  CErrorCode readWAVECuePoints(long long size);
  /// Reads a LIST chunk: labels and regions of an "adtl" list, the items of an "INFO" list;
  /// lists of other types are passed over.
  CErrorCode readWAVELIST(long long size);
  /// Reads a "labl" sub-chunk: the label of the first cue point with its id.
  CErrorCode readWAVEListADTLlabl(long long size);
  /// Reads an "ltxt" sub-chunk: a region ("rgn ") gives the first cue point with its id a length.
  CErrorCode readWAVEListADTLltxt(long long size);
  /// Reads a "smpl" chunk into a new sampler record; the last chunk of a file wins.
  CErrorCode readWAVEsmpl(long long size);

  /// Starts writing a RIFF WAVE file to path: checks the format, writes the headers with
  /// placeholder sizes to a temporary file beside path, resets the clip counters and seeds the
  /// dither. A save still open is abandoned first. On failure nothing is left behind.
  /// With nonRegular WriteInto, a path that is no regular file, or that names a descriptor of
  /// the process (/dev/stdout), is written in place, front to back, and never positioned: its
  /// header gets the sizes of frames frames with the metadata set now, or with frames -1 the
  /// sizes a stream of unknown length has (0xFFFFFFFF), which leaves no room for metadata;
  /// finalize fails when the file comes out otherwise.
  CErrorCode saveFile(const CString& path,
                      CReplaceFileWriter::NonRegularTarget nonRegular = CReplaceFileWriter::NonRegularTarget::Replace,
                      long long frames = -1);
  /// Writes the format chunk at the output's position: the plain form, or the extensible one
  /// when extensible is set, channelMask is not 0 or an integer format has fewer real bits than
  /// its container. The extensible form carries the container width in wBitsPerSample and the
  /// real bits in wValidBitsPerSample.
  CErrorCode writeWAVEFormat(bool extensible);
  /// Converts count frames from channelCount buffers of doubles (full scale +-1.0) to the file's
  /// format and writes every buffer of 8192 frames that fills up. A failed write keeps the full
  /// buffer for the next call or finalize; the call's remaining frames are dropped. Written in
  /// place, a failed write ends the save, since what reached the target cannot be taken back.
  CErrorCode writeData(const double* const* data, int count);
  /// Converts count samples of one channel into interleaved frames starting at frames, with the
  /// channel's own dither and the clip counting of writeData; touches no file.
  void writeDataToBufInterleaved(int channel, const double* source, unsigned char* frames, int count);
  /// For integer formats: sets ditherShift and ditherScale and seeds one generator per channel
  /// with consecutive values of rndinit. Float formats need no dither.
  void initDither();
  /// Writes the frames still buffered, the metadata chunks and the final sizes, closes the file
  /// and moves it to the name given to saveFile. On failure the temporary file is removed and
  /// an earlier file of that name stays as it was. Fails when no save is open.
  CErrorCode finalize();
  /// Writes one INFO item (id, size, text, zero byte, pad); an empty text or one with a
  /// character above 255 writes nothing and succeeds.
  CErrorCode writeWAVEINFOString(COutputStream& out, const CString& id, const CString& text);

  /// Copies the sample format of source.
  void inheritFormat(const CWaveFile& source);
  /// Replaces the cue points by copies of source's, and the sampler record when source has
  /// one, moving every frame position from source's sample rate to this file's.
  void inheritCuePoints(const CWaveFile& source);
  /// Copies the INFO texts of source.
  void inheritInfo(const CWaveFile& source);

  // Format of the samples.
  bool isFloat = false;
  double sampleRate = 0.0;
  std::int32_t blockAlign = 0;
  std::int32_t channelCount = 0;
  std::int32_t bitsPerSample = 0;
  std::int32_t realBitsPerSample = 0;
  long long channelMask = 0;
  /// Frames in the data chunk.
  long long sampleCount = 0;

  // Metadata.
  CString infoName;
  CString infoCopyright;
  CString infoComment;
  CMap<CString, CString> infoItems;
  CStructArray<CCuePoint, 32> cuePoints;
  CPtrKeeper<CSamplerInfo*> sampler;

  // Layout of the file being read.
  long long dataOffset = 0;
  long long dataSize = 0;
  bool hasFormat = false;
  bool hasData = false;
  bool isRF64 = false;
  bool isWave64 = false;

  // Writing state.
  /// Samples clipped since saveFile, and the largest magnitude among them.
  long long clipCount = 0;
  double clipPeak = 0.0;
  /// The save being written; it replaces the file named to saveFile only at finalize.
  CReplaceFileWriter outFile;
  CStructArray<CDitherState, 32> ditherStates;
  /// 2^(realBitsPerSample - 1): the quantisation scale of integer output.
  long long ditherScale = 0;
  /// bitsPerSample - realBitsPerSample: the shift that puts the real bits at the container's top.
  std::int32_t ditherShift = 0;

  // Reading state.
  CFileReader inFile;
  CPosInputStream* inStream = nullptr;
  long long parsePos = 0;
  long long framesTransferred = 0;
  CBuffer<unsigned char, 48> sampleBuffer;
  std::int32_t bufferFrames = 0;
  std::int32_t bufferPos = 0;

 private:
  /// Forgets everything an earlier load gathered.
  void resetReading();
  /// Leaves nothing readable after a failed load.
  void abandonSamples() noexcept;
  /// Charges the padding after a chunk that ends at chunkEnd and moves chunkEnd past it.
  /// Padding the file leaves out at its end is not due when the container has no room for it.
  CErrorCode chargePadding(long long& left, long long pad, long long& chunkEnd) const;
  /// The loading steps behind loadFile(stream).
  CErrorCode loadStream(CPosInputStream* stream);
  /// Reads a signed 64-bit little-endian number.
  CErrorCode readInt64LE(long long& value);
  /// Fetches the next block into sampleBuffer; bufferFrames 0 means the data is exhausted.
  CErrorCode fetchBlock();
  /// Converts m frames of channel c from buffer frame bufferPos on into dest.
  void convertFrames(int c, int m, double* dest) const noexcept;
  /// Reads count bytes of chunk data into a narrow string cut at its first zero; fails before
  /// allocating when the stream holds fewer bytes.
  CErrorCode readChunkText(long long count, CString& text);
  /// Fails when the stream holds fewer than count bytes after its position, or count is too
  /// large for one buffer.
  CErrorCode checkStreamHolds(long long count);
  /// Reads a sampler chunk's body into record; left is the chunk's remaining budget.
  CErrorCode readSamplerBody(CSamplerInfo& record, long long& left);
  /// The bit-depth rules that a format read or to be written must meet.
  CErrorCode checkBitDepths() const;
  /// The checks saveFile makes of the format members before anything is written.
  CErrorCode checkWriteFormat() const;
  /// Writes the "cue " chunk, the LIST "adtl" chunk and the LIST "INFO" chunk, each only when
  /// it has something to carry.
  CErrorCode writeMetadata(COutputStream& out);
  /// Writes the "smpl" chunk of the sampler record.
  CErrorCode writeSamplerChunk(COutputStream& out);
  /// The bytes of the "smpl" chunk; 0 without a sampler record.
  long long samplerChunkBytes() const;
  /// Whether the format chunk takes the extensible form (see writeWAVEFormat).
  bool usesExtensibleFormat(bool extensible) const noexcept;
  /// The sizes the header of a save in place carries, for frames frames (-1: unknown).
  CErrorCode announceSizes(long long frames, long long& riffField, long long& dataField);
  /// The steps of finalize up to the renaming; a failure leaves the save for finalize to abandon.
  CErrorCode completeFile();
  /// Fails when a file of the given size could not carry its sizes in 32 bits.
  CErrorCode checkRiffLimit(long long fileSize) const;
  /// File offset of the first frame not yet in the file while writing.
  long long nextFrameOffset() const noexcept { return dataOffset + 8 + framesTransferred * blockAlign; }
  /// Closes the output and removes the temporary file of an unfinished save.
  void abandonSave() noexcept;

  /// The size of a file written in place, as its header announced it; -1 for unknown sizes.
  long long announcedFileSize = -1;
  /// The walk met the ds64 chunk of an RF64 file whose sizes live there.
  bool ds64Read = false;
  /// That ds64 chunk was never filled in (a file written as a stream): the data size is unknown.
  bool ds64DataSizeUnset = false;
  /// The chunk header just read had a data size that was never filled in.
  bool headerSizeUnset = false;
  /// The data chunk's size was never filled in; the data took the rest of its container.
  bool dataSizeUnset = false;
  /// The size the data chunk claims when the file ends inside it, else -1.
  long long dataClaimed = -1;
  /// Size of the stream being loaded.
  long long streamEnd = 0;
  /// A read failure met after frames of the same request were delivered; the next request
  /// reports it.
  CErrorCode pendingReadError;
  /// A load succeeded: format and stream are fit for sample reading.
  bool samplesReady = false;
  /// The stream stands where framesTransferred says; cleared when a read or seek failed.
  bool streamPositioned = false;
  /// Frames per block fetch: 8192, or fewer when the stream holds fewer frames, so a header
  /// can never demand more memory than the file could fill.
  std::int32_t blockFrames = 0;
};

}  // namespace qen
