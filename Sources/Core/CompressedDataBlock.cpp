// Reading and writing compressed data blocks on any stream (layout in CompressedDataBlock.h).
#include "Core/CompressedDataBlock.h"

#include <zlib.h>

#include "Core/CBoundedRead.h"
#include "Core/CInputStream.h"
#include "Core/CInputZipStream.h"
#include "Core/COutputStream.h"
#include "Core/COutputZipStream.h"

namespace qen {

namespace {

void putLE32(std::uint32_t value, unsigned char* bytes) noexcept {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t getLE32(const unsigned char* bytes) noexcept {
  return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
         (std::uint32_t(bytes[3]) << 24);
}

std::uint32_t sizeChecksum(const unsigned char* sizeBytes) noexcept {
  return std::uint32_t(adler32(adler32(0, nullptr, 0), sizeBytes, 4));
}

}  // namespace

CErrorCode COutputStream::writeCompressedData(const CByteBuffer& data, int tag) {
  unsigned char header[12];
  putLE32(std::uint32_t(tag), header);
  putLE32(std::uint32_t(data.getCapacity()), header + 4);
  putLE32(sizeChecksum(header + 4), header + 8);
  if (auto err = write(header, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = write(header + 4, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = write(header + 8, 4)) return QEN_ERR(std::move(err), getFullName(), "");

  COutputZipStream zip;
  if (auto err = zip.open(this, Z_DEFAULT_COMPRESSION)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = zip.write(data.getData(), data.getCapacity())) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = zip.close()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CInputStream::readCompressedData(CByteBuffer& data, int expectedTag, int maxSize) {
  unsigned char header[12];
  if (auto err = read(header, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  const int tag = int(getLE32(header));
  if (tag != expectedTag)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
                   "compressed data (expected %1, read %2).",
                   CString::itos(expectedTag, 0, 10), CString::itos(tag, 0, 10));
  if (auto err = read(header + 4, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = read(header + 8, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  const std::uint32_t stored = getLE32(header + 8);
  const std::uint32_t computed = sizeChecksum(header + 4);
  if (stored != computed)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
                   "compressed data (expected %1, read %2).",
                   CString::itos(int(stored), 0, 10), CString::itos(int(computed), 0, 10));
  const int size = int(getLE32(header + 4));
  // A negative size passes both tests above; it must never reach the allocation.
  if (size < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStream_readCompressedData_InvalidSize Invalid size %1 encountered when reading "
                   "compressed data.",
                   CString::itos(size, 0, 10));
  // Refused before a byte is inflated: a hostile claim costs neither memory nor time.
  if (size > maxSize)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStream_readCompressedData_TooLarge Compressed data of %1 bytes is larger than the "
                   "%2 bytes allowed here.",
                   CString::itos(size, 0, 10), CString::itos(maxSize, 0, 10));

  CInputZipStream zip;
  if (auto err = zip.open(this)) return QEN_ERR(std::move(err), getFullName(), "");
  // The size field is a claim anyone can make with a valid checksum: the buffer grows with the
  // bytes that really inflate, so a short payload never costs the memory it claims.
  if (auto err = CBoundedRead::readBytes(zip, size, data)) return QEN_ERR(std::move(err), getFullName(), "");
  // Going on to the zlib stream's end checks its Adler-32 over the whole payload, so a damaged
  // or cut block fails instead of handing out wrong bytes. A stream longer than its size field
  // says is inflated no further than the ceiling, so a small claim cannot hide a huge stream.
  CErrorCode err = zip.readToEnd(static_cast<long long>(maxSize) - size);
  if (!err) err = zip.close();
  if (err) {
    data.adopt(nullptr, 0);  // bytes of a damaged block are not handed out
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
