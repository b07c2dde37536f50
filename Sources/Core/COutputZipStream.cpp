#include "Core/COutputZipStream.h"

#include "Core/CInputZipStream.h"

namespace qen {

namespace {

CString zlibMessage(const z_stream& zlib) { return CString(zlib.msg ? zlib.msg : ""); }

}  // namespace

COutputZipStream::COutputZipStream() { output.allocinit(OutputChunkBytes); }

COutputZipStream::~COutputZipStream() {
  CErrorCode err = close();
  if (err) err->echoLines();
}

CErrorCode COutputZipStream::open(COutputStream* newDestination, int level) {
  if (auto err = close()) return QEN_ERR(std::move(err), getFullName(), "");
  // The constructor's buffer may have been refused; it is asked for once more.
  if (!output.getData() && !output.allocinit(OutputChunkBytes))
    return QEN_ERR({}, getFullName(), "@qenstr_COutputZipStream_open_OutOfMemory Unable to allocate the output buffer.");
  zlib = z_stream{};
  zlib.zalloc = &CInputZipStream::zliballoc;
  zlib.zfree = &CInputZipStream::zlibfree;
  zlib.opaque = nullptr;
  const int result = deflateInit(&zlib, level);
  if (result != Z_OK) {
    // zlib made no state: the stream stays closed so that close() ends nothing.
    return QEN_ERR({}, getFullName(), "@qenstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                   CString::itos(result, 0, 10), zlibMessage(zlib));
  }
  destination = newDestination;
  zlib.next_in = nullptr;
  zlib.avail_in = 0;
  zlib.next_out = output.getData();
  zlib.avail_out = OutputChunkBytes;
  return {};
}

CErrorCode COutputZipStream::write(const void* data, int count) {
  if (!destination)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputZipStream_write_NoStream Output stream not specified.");
  if (count < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputZipStream_write_NegativeCount Invalid byte count %1.",
                   CString::itos(count, 0, 10));
  zlib.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  zlib.avail_in = uInt(count);
  CErrorCode err;
  while (zlib.avail_in > 0) {
    const int result = deflate(&zlib, Z_NO_FLUSH);
    if (result != Z_OK) {
      err = QEN_ERR({}, getFullName(), "@qenstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).",
                    CString::itos(result, 0, 10), zlibMessage(zlib));
      break;
    }
    if (zlib.avail_out == 0) {
      // The buffer is given back to zlib first, so it never sees a full buffer between calls.
      zlib.next_out = output.getData();
      zlib.avail_out = OutputChunkBytes;
      if (auto werr = destination->write(output.getData(), OutputChunkBytes)) {
        err = QEN_ERR(std::move(werr), getFullName(), "");
        break;
      }
    }
  }
  // zlib must not keep a pointer into the caller's data.
  zlib.next_in = nullptr;
  zlib.avail_in = 0;
  return err;
}

CErrorCode COutputZipStream::close() {
  if (!destination) return {};
  COutputStream* const target = destination;
  destination = nullptr;
  CErrorCode err;
  for (;;) {
    const uLong producedBefore = zlib.total_out;
    const int result = deflate(&zlib, Z_FINISH);
    const int pending = OutputChunkBytes - int(zlib.avail_out);
    if (result == Z_STREAM_END) {
      if (auto werr = target->write(output.getData(), pending)) err = QEN_ERR(std::move(werr), getFullName(), "");
      break;
    }
    if (result != Z_OK || (zlib.avail_out != 0 && zlib.total_out == producedBefore)) {
      err = QEN_ERR({}, getFullName(), "@qenstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
                    CString::itos(result, 0, 10), zlibMessage(zlib));
      break;
    }
    if (zlib.avail_out == 0) {
      zlib.next_out = output.getData();
      zlib.avail_out = OutputChunkBytes;
      if (auto werr = target->write(output.getData(), OutputChunkBytes)) {
        err = QEN_ERR(std::move(werr), getFullName(), "");
        break;
      }
    }
  }
  const int result = deflateEnd(&zlib);
  if (err) return err;
  if (result != Z_OK)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                   CString::itos(result, 0, 10), zlibMessage(zlib));
  return {};
}

}  // namespace qen
