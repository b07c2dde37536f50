#include "Core/COutputZipStream.h"

#include "Core/CInputZipStream.h"
#include "Core/CZipStateCache.h"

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
  // A kept state is already initialised at this level and reset; only a new one needs deflateInit.
  CZipState* kept = CZipStateCache::take(level);
  CZipState* made = kept ? kept : new CZipState;
  if (!made)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputZipStream_open_NoState Unable to allocate the zlib stream.");
  z_stream& zlib = made->zlib;
  if (!kept) {
    zlib.zalloc = &CInputZipStream::zliballoc;
    zlib.zfree = &CInputZipStream::zlibfree;
    zlib.opaque = nullptr;
    const int result = deflateInit(&zlib, level);
    if (result != Z_OK) {
      // zlib made no state: the stream stays closed so that close() ends nothing.
      CErrorCode err = QEN_ERR({}, getFullName(),
                               "@qenstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                               CString::itos(result, 0, 10), zlibMessage(zlib));
      delete made;
      return err;
    }
    made->level = level;
  }
  state = made;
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
  z_stream& zlib = state->zlib;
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
  z_stream& zlib = state->zlib;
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
  // A stream that failed half-way is not worth keeping.
  if (err)
    CZipStateCache::end(state);
  else
    CZipStateCache::give(state);
  state = nullptr;
  return err;
}

}  // namespace qen
