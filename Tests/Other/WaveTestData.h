#pragma once
// Test support for the wave-file codec: byte builders for RIFF, RF64 and Wave64 files and a
// positioned in-memory stream that behaves like a file (reads fail when short, positions may
// lie beyond the end) and can be told to fail its next read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Core/CErrorCode.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"

namespace qen::wavetest {

using Bytes = std::vector<unsigned char>;

inline void put(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back((unsigned char)(v >> (8 * i)));
}
inline void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) append(out, p);
  return out;
}

/// A RIFF chunk: id, 32-bit size (the payload's unless given) and payload, padded to even.
inline Bytes chunk(const char* id, const Bytes& payload, long long sizeField = -1) {
  Bytes b;
  putId(b, id);
  put(b, sizeField < 0 ? payload.size() : std::uint64_t(sizeField), 4);
  append(b, payload);
  if (payload.size() & 1) b.push_back(0);
  return b;
}

/// A data chunk header whose size field holds 0xFFFFFFFF: RF64's pointer to the ds64 chunk, or
/// a size never filled in; the payload follows unpadded.
inline Bytes unsizedDataHeader() {
  Bytes b;
  putId(b, "data");
  put(b, 0xFFFFFFFF, 4);
  return b;
}

/// A RIFF (or RF64) file around chunks; the container size counts them unless given.
inline Bytes riff(const Bytes& chunks, long long sizeField = -1, const char* id = "RIFF",
                  const char* form = "WAVE") {
  Bytes b;
  putId(b, id);
  put(b, sizeField < 0 ? chunks.size() + 4 : std::uint64_t(sizeField), 4);
  putId(b, form);
  append(b, chunks);
  return b;
}

/// A plain format chunk payload (16 bytes, tag 1 or 3).
inline Bytes fmtPayload(int tag, int channels, std::uint32_t rate, int blockAlign, int bits) {
  Bytes b;
  put(b, tag, 2);
  put(b, channels, 2);
  put(b, rate, 4);
  put(b, std::uint64_t(rate) * blockAlign, 4);
  put(b, blockAlign, 2);
  put(b, bits, 2);
  return b;
}

inline Bytes guidBytes(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes) b.push_back((unsigned char)v);
  return b;
}
inline Bytes subtypePCM() { return guidBytes({1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}); }
inline Bytes subtypeFloat() { return guidBytes({3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}); }

/// An extensible format chunk payload (40 bytes unless cbSize says less is there).
inline Bytes fmtExtensible(int channels, std::uint32_t rate, int blockAlign, int bits, int cbSize, int validBits,
                           std::uint32_t mask, const Bytes& subFormat) {
  Bytes b = fmtPayload(0xFFFE, channels, rate, blockAlign, bits);
  put(b, cbSize, 2);
  put(b, validBits, 2);
  put(b, mask, 4);
  append(b, subFormat);
  return b;
}

inline Bytes w64Guid(const char* id) {
  Bytes b;
  putId(b, id);
  const bool riffOrList = std::string(id) == "riff" || std::string(id) == "list";
  if (riffOrList) {
    append(b, std::string(id) == "riff" ? guidBytes({0x2E, 0x91, 0xCF, 0x11}) : guidBytes({0x2F, 0x91, 0xCF, 0x11}));
    append(b, guidBytes({0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}));
  } else {
    append(b, guidBytes({0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}));
  }
  return b;
}

/// A Wave64 chunk: GUID, 64-bit size including the 24 header bytes (unless given), payload,
/// padding to a multiple of 8.
inline Bytes w64Chunk(const char* id, const Bytes& payload, long long sizeField = -1) {
  Bytes b = w64Guid(id);
  put(b, sizeField < 0 ? payload.size() + 24 : std::uint64_t(sizeField), 8);
  append(b, payload);
  while (b.size() % 8) b.push_back(0);
  return b;
}

/// A Wave64 file around chunks; the container size counts the whole file unless given.
inline Bytes w64(const Bytes& chunks, long long sizeField = -1) {
  Bytes b = w64Guid("riff");
  put(b, sizeField < 0 ? chunks.size() + 40 : std::uint64_t(sizeField), 8);
  append(b, w64Guid("wave"));
  append(b, chunks);
  return b;
}

/// A ds64 chunk payload: container size, data size, sample count, empty table.
inline Bytes ds64Payload(std::uint64_t riffSize, std::uint64_t dataSize, std::uint64_t samples = 0) {
  Bytes b;
  put(b, riffSize, 8);
  put(b, dataSize, 8);
  put(b, samples, 8);
  put(b, 0, 4);
  return b;
}

/// 16-bit frames whose sample of channel c at frame i is (i * 7 + c * 1000) mod 65536.
inline Bytes pcm16Frames(int frames, int channels) {
  Bytes b;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) put(b, std::uint16_t(i * 7 + c * 1000), 2);
  return b;
}
inline double pcm16Value(int frame, int channel) {
  return double(std::int16_t(std::uint16_t(frame * 7 + channel * 1000))) / 32768.0;
}

/// An in-memory positioned stream over a copy of bytes. Like a file, it delivers what it holds
/// to readStreamed; it may be declared longer than its bytes, the rest reading as zeros.
class CTestStream : public CPosInputStream {
 public:
  explicit CTestStream(Bytes bytes) : data(std::move(bytes)) {}

  CErrorCode read(void* out, int count) override {
    if (count < 1) return {};
    if (failNextRead) return injectedFailure(count);
    const long long available = held();
    if (available < count) {
      pos += available;
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CTestStream_read_ReadBeyondEnd Unable to read (required %1 bytes, read %2 bytes).",
                     CString::itos<long long>(count), CString::itos<long long>(available));
    }
    copyOut(out, count);
    return {};
  }
  CErrorCode readStreamed(void* out, int& count) override {
    if (count < 1) return {};
    if (failNextRead) return injectedFailure(count);
    if (held() < count) count = int(held());
    copyOut(out, count);
    return {};
  }
  CErrorCode getPosition(long long& position) override {
    position = pos;
    return {};
  }
  CErrorCode setPosition(long long position) override {
    if (position < 0) return QEN_ERR({}, getFullName(), "@qenstr_CTestStream_setPosition_PosError Negative position.");
    pos = position;
    return {};
  }
  CErrorCode getSize(long long& size) override {
    size = end();
    return {};
  }

  Bytes data;
  long long pos = 0;
  bool failNextRead = false;
  /// The declared size when it exceeds the bytes held; the bytes beyond read as zeros.
  long long declaredSize = 0;

 private:
  long long end() const { return declaredSize > (long long)data.size() ? declaredSize : (long long)data.size(); }
  long long held() const { return pos < end() ? end() - pos : 0; }
  void copyOut(void* out, int count) {
    unsigned char* target = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, ++pos) target[i] = pos < (long long)data.size() ? data[std::size_t(pos)] : 0;
  }
  CErrorCode injectedFailure(int count) {
    failNextRead = false;
    pos += count / 2;  // a failing read may consume part of what it was asked for
    return QEN_ERR({}, getFullName(), "@qenstr_CTestStream_read_Failure Injected read failure.");
  }
};

/// Plain text of a string (code points below 256).
inline std::string text(const CString& s) {
  std::string out;
  for (int i = 0; i < s.getLength(); ++i) out.push_back(char(s[i]));
  return out;
}

/// The first line of an error (empty for success); consumes the code.
inline std::string firstLine(CErrorCode&& code) {
  CString lines;
  if (!isError(std::move(code), lines, false)) return std::string();
  std::string out = text(lines);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

/// A fresh folder under /tmp, removed with all it holds when the object goes.
struct TempFolder {
  TempFolder() {
    char pattern[] = "/tmp/kadrin-wave-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string file(const char* name) const { return path + "/" + name; }
  /// Names of the entries in the folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
    return names;
  }
  std::string path;
};

/// The bytes of a file; empty when it cannot be read.
inline Bytes readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// A little-endian number of n bytes at offset.
inline std::uint64_t get(const Bytes& b, std::size_t offset, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(offset + std::size_t(i));
  return v;
}
inline std::string idAt(const Bytes& b, std::size_t offset) {
  return std::string(b.begin() + std::ptrdiff_t(offset), b.begin() + std::ptrdiff_t(offset + 4));
}

}  // namespace qen::wavetest
