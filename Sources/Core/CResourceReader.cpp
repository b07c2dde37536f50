/*
 * Opens data by name, looking first in the static table of embedded resources and otherwise using
 * a file reader, then passes every stream call to that inner reader and wraps its errors with this
 * reader's name. The table is filled at start-up. Entries registered as blocks keep their byte
 * count in the four bytes before their data, and that count is decoded only when the entry is
 * opened. Every open first drops the previous inner reader. An operation fails with notOpen only
 * while there is no inner reader at all.
 */
#include "Core/CResourceReader.h"

#include <utility>

#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/InitOrder.h"

namespace qen {

// The map gets the System start-up priority, so it is built before any static object that has no
// priority.
__attribute__((init_priority(InitOrder::System)))
CMap<CString, CResourceReader::CResourceInfo> CResourceReader::MemoryResList;

void CResourceReader::registerResource(const CString& name, const unsigned char* data, int size) {
  CResourceInfo& info = MemoryResList[name];
  info.data = data;
  // A negative size is stored as 0, so an embedded resource never reports a negative length.
  info.size = size < 0 ? 0 : size;
}

void CResourceReader::registerResourceBlock(const CString& name, const unsigned char* block) {
  CResourceInfo& info = MemoryResList[name];
  // data points just past the four-byte count, and the size marker makes getSize read that count
  // later, so registering touches no byte of the block.
  info.data = block + 4;
  info.size = CResourceInfo::SizeStoredBefore;
}

std::int32_t CResourceReader::CResourceInfo::getSize() const noexcept {
  if (size != SizeStoredBefore) return size;
  // Little-endian example: the count bytes 10 00 00 00 give 16, and 00 00 00 80 give a negative
  // value, which the check below returns as 0.
  const unsigned char* count = data - 4;
  const auto stored = static_cast<std::int32_t>(std::uint32_t(count[0]) | (std::uint32_t(count[1]) << 8) |
                                                (std::uint32_t(count[2]) << 16) | (std::uint32_t(count[3]) << 24));
  return stored < 0 ? 0 : stored;
}

CErrorCode CResourceReader::notOpen() {
  return QEN_ERR({}, getFullName(), "@qenstr_CResourceReader_NotOpen No resource has been opened.");
}

bool CResourceReader::tryOpenEmbedded(const CString& name) {
  // The reset deletes any earlier reader, so when the name is not embedded nothing is left open.
  inner.reset();
  auto* node = MemoryResList.findNode(name);
  if (!node) return false;
  inner = new CMemoryReaderStatic(node->value.data, node->value.getSize());
  return true;
}

CErrorCode CResourceReader::open(const CString& name) {
  if (tryOpenEmbedded(name)) return {};
  auto* file = new CFileReader();
  // inner owns the file reader before it is opened, so after a failed open later calls go to that
  // reader instead of notOpen.
  inner = file;
  if (auto err = file->open(name, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool CResourceReader::tryOpen(const CString& name) {
  if (tryOpenEmbedded(name)) return true;
  auto* file = new CFileReader();
  inner = file;
  return file->tryOpen(name);
}

// Gives null before the first open and whenever the inner reader gives null.
const unsigned char* CResourceReader::getDataPtr() const { return inner ? inner->getDataPtr() : nullptr; }

CErrorCode CResourceReader::skip(int count) {
  if (!inner) return notOpen();
  if (auto err = inner->skip(count)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CResourceReader::read(void* data, int count) {
  if (!inner) return notOpen();
  if (auto err = inner->read(data, count)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CResourceReader::readStreamed(void* data, int& count) {
  if (!inner) return notOpen();
  if (auto err = inner->readStreamed(data, count)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CResourceReader::getPosition(long long& position) {
  if (!inner) return notOpen();
  if (auto err = inner->getPosition(position)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CResourceReader::setPosition(long long position) {
  if (!inner) return notOpen();
  if (auto err = inner->setPosition(position)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CResourceReader::getSize(long long& size) {
  if (!inner) return notOpen();
  if (auto err = inner->getSize(size)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
