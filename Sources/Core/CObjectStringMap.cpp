#include "Core/CObjectTemplateData.h"

#include <cstdint>
#include <cstring>

#include "Core/CBoundedRead.h"
#include "Core/CInputStream.h"

namespace qen {

namespace {

std::int32_t readInt32(const unsigned char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(v);  // stored little-endian, as this machine
}

// Finds the zero that ends the text at text (never looking at end or beyond) and tells whether
// every byte before it is plain ASCII. Eight bytes at a time: a pool holds hundreds of short
// names, each scanned once. Null when no zero lies before end.
const unsigned char* findEndOfText(const unsigned char* text, const unsigned char* end, bool& plainASCII) noexcept {
  constexpr std::uint64_t Ones = 0x0101010101010101ull, HighBits = 0x8080808080808080ull;
  std::uint64_t seen = 0;
  const unsigned char* p = text;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);  // bytes in memory order: the first one is the lowest
    // The lowest marked byte is the first zero; marks above it may be false.
    const std::uint64_t zeros = (word - Ones) & ~word & HighBits;
    if (zeros) {
      const int before = __builtin_ctzll(zeros) / 8;
      seen |= before == 0 ? 0 : word & ((std::uint64_t(1) << (8 * before)) - 1);
      plainASCII = (seen & HighBits) == 0;
      return p + before;
    }
    seen |= word;
  }
  for (; p < end; ++p) {
    if (*p == 0) {
      plainASCII = (seen & HighBits) == 0;
      return p;
    }
    seen |= *p;
  }
  return nullptr;
}

CErrorCode malformedPool(const CString& context, const char* reason) {
  return QEN_ERR({}, context, "@qenstr_CObject_CStringMap_Malformed Malformed mark-up string pool: %1.", reason);
}

}  // namespace

CObject::CStringMap::~CStringMap() = default;

CErrorCode CObject::CStringMap::readData(CInputStream& stream) {
  int count = 0, size = 0;
  if (auto err = stream.readInt32(count)) return QEN_ERR(std::move(err), qen::getFullName(), "");
  stringCount = 0;
  if (auto err = stream.readInt32(size)) return QEN_ERR(std::move(err), qen::getFullName(), "");
  if (count < 0 || size < 0 || std::int64_t(count) * 4 > size) return malformedPool(qen::getFullName(), "sizes out of range");

  block = nullptr;
  blockSize = 0;
  // A damaged size field must not make the reader claim memory the stream cannot fill.
  if (auto err = CBoundedRead::readBytes(stream, size, owned)) return QEN_ERR(std::move(err), qen::getFullName(), "");
  block = owned.getData();
  blockSize = size;
  stringCount = count;
  if (auto err = decodeStrings(qen::getFullName())) {
    stringCount = 0;
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  }
  return {};
}

CErrorCode CObject::CStringMap::readInPlace(const unsigned char* data, const unsigned char* end,
                                            const unsigned char*& cursor) {
  if (end - data < 8) return malformedPool(qen::getFullName(), "cut off before its sizes");
  const std::int32_t count = readInt32(data), size = readInt32(data + 4);
  if (count < 0 || size < 0 || size > end - data - 8 || std::int64_t(count) * 4 > size)
    return malformedPool(qen::getFullName(), "sizes out of range");
  owned.adopt(nullptr, 0);
  stringCount = count;
  blockSize = size;
  block = data + 8;
  if (auto err = decodeStrings(qen::getFullName())) {
    stringCount = 0;
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  }
  cursor = data + 8 + size;
  return {};
}

// Every offset must lie inside the block and its string must end there, so a damaged pool can
// never make the decoder read past the block.
CErrorCode CObject::CStringMap::decodeStrings(const CString& context) {
  strings.clear();
  if (!strings.setItemCount(stringCount))
    return QEN_ERR({}, context, "@qenstr_CObject_CStringMap_OutOfMemory Out of memory decoding the mark-up string pool.");
  const unsigned char* blockEnd = block + blockSize;
  for (int i = 0; i < stringCount; ++i) {
    const std::int32_t offset = readInt32(block + 4 * i);
    if (offset < 4 * stringCount || offset >= blockSize) return malformedPool(context, "string offset out of range");
    const unsigned char* text = block + offset;
    bool plainASCII = false;
    const unsigned char* zero = findEndOfText(text, blockEnd, plainASCII);
    if (!zero) return malformedPool(context, "string not terminated");
    const int length = int(zero - text);
    // Names and values are nearly all plain ASCII: stored at their own size (inline when
    // short) rather than in the block a decoded text reserves.
    if (plainASCII)
      strings[i].assign(reinterpret_cast<const char*>(text), length);
    else
      strings[i].assignUTF8(text, length);
  }
  return {};
}

bool CObject::CStringMap::assignString(CString& out, const unsigned char*& cursor) const {
  const unsigned index = unsigned(cursor[0]) | (unsigned(cursor[1]) << 8);
  cursor += 2;
  const CString* source = getString(index);
  if (!source) return false;
  out = *source;
  return true;
}

}  // namespace qen
