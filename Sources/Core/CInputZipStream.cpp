/*
 * Inflates a zlib stream fetched chunk by chunk from a source stream. open takes a zlib state from
 * CZipStateCache or makes one, primes the input buffer with the first chunk, and runs inflateInit
 * only for a new state. read and readToEnd point zlib's output at their room and let inflateOutput
 * run inflate, refilling input through fillInput whenever zlib stalls with none left. close hands
 * the state back to the cache, and zlib allocates from the block pool through zliballoc and
 * zlibfree.
 */
#include "Core/CInputZipStream.h"

#include <cstdint>

#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CZipStateCache.h"

namespace qen {

namespace {

// zlib may leave msg null; the empty text is used then.
CString zlibMessage(const z_stream& zlib) { return CString(zlib.msg ? zlib.msg : ""); }

}  // namespace

CInputZipStream::CInputZipStream() { input.allocinit(InputChunkBytes); }

CInputZipStream::~CInputZipStream() {
  CErrorCode err = close();
  // A destructor cannot return the error, so it is echoed instead.
  if (err) err->echoLines();
}

voidpf CInputZipStream::zliballoc(voidpf, uInt items, uInt size) {
  // Multiplied in 64 bits so items * size cannot wrap in uInt arithmetic.
  return CMemoryBlockPoolAllocator::allocmem(std::uint64_t(items) * size);
}

void CInputZipStream::zlibfree(voidpf, voidpf address) { CMemoryBlockPoolAllocator::freemem(address); }

CErrorCode CInputZipStream::open(CInputStream* newSource) {
  // Any previous state goes back to the cache before a new one is taken.
  if (auto err = close()) return QEN_ERR(std::move(err), getFullName(), "");
  // The constructor's buffer may have been refused; it is asked for once more.
  if (!input.getData() && !input.allocinit(InputChunkBytes))
    return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_open_OutOfMemory Unable to allocate the input buffer.");
  // A kept state is already initialised and reset; only a new one needs inflateInit.
  CZipState* kept = CZipStateCache::take(CZipState::InflateLevel);
  state = kept ? kept : new CZipState;
  if (!state)
    return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_open_NoState Unable to allocate the zlib stream.");
  // Set on kept states too, before inflateInit runs for a new one.
  state->zlib.zalloc = &zliballoc;
  state->zlib.zfree = &zlibfree;
  state->zlib.opaque = nullptr;
  source = newSource;
  // The first chunk is fetched before inflateInit, so next_in and avail_in are already set when it
  // runs.
  CErrorCode err = fillInput();
  if (!err && !kept) {
    const int result = inflateInit(&state->zlib);
    if (result != Z_OK)
      err = QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                    CString::itos(result, 0, 10), zlibMessage(state->zlib));
  }
  if (err) {
    // A new state whose inflateInit failed or never ran holds no zlib state to end.
    if (kept)
      CZipStateCache::give(kept);
    else
      delete state;
    state = nullptr;
    // With source cleared isOpen is false and a later close does nothing.
    source = nullptr;
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CInputZipStream::fillInput() {
  if (!source) return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_read_NoStream Input stream not specified.");
  z_stream& zlib = state->zlib;
  int count = InputChunkBytes;
  zlib.next_in = input.getData();
  // avail_in is zeroed before the fetch, so a failing source leaves zlib no stale input.
  zlib.avail_in = 0;
  if (auto err = source->readStreamed(input.getData(), count))
    return QEN_ERR(std::move(err), getFullName(), "");
  // A misbehaving source must not make zlib read outside the buffer.
  if (count < 0 || count > InputChunkBytes) count = 0;
  zlib.avail_in = uInt(count);
  return {};
}

CErrorCode CInputZipStream::inflateOutput(bool endIsError, bool& streamEnded) {
  streamEnded = false;
  z_stream& zlib = state->zlib;
  // Each pass makes progress, refills the input, or fails, so the loop ends.
  while (zlib.avail_out > 0) {
    const uInt inBefore = zlib.avail_in;
    const uInt outBefore = zlib.avail_out;
    const int result = inflate(&zlib, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) {
      streamEnded = true;
      // Past its end the zlib stream yields nothing more, so missing bytes can never come.
      if (endIsError && zlib.avail_out > 0)
        return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_read_EOF Premature end of file.");
      return {};
    }
    // Z_BUF_ERROR with input still left is not refilled here; it falls through to the inflate
    // error below.
    if (result == Z_BUF_ERROR && zlib.avail_in == 0) {
      // No progress without more input.
      if (auto err = fillInput()) return QEN_ERR(std::move(err), getFullName(), "");
      // A refill of 0 bytes means the source ended before the zlib stream did.
      if (zlib.avail_in == 0)
        return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_read_EOF Premature end of file.");
      continue;
    }
    if (result != Z_OK)
      return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                     CString::itos(result, 0, 10), zlibMessage(zlib));
    // Z_OK that consumed and produced nothing would otherwise loop forever.
    if (zlib.avail_in == inBefore && zlib.avail_out == outBefore)
      return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                     CString::itos(Z_BUF_ERROR, 0, 10), CString("no progress"));
  }
  return {};
}

CErrorCode CInputZipStream::read(void* data, int count) {
  if (!source) return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_read_NoStream Input stream not specified.");
  if (count < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_read_NegativeCount Invalid byte count %1.",
                   CString::itos(count, 0, 10));
  if (count == 0) return {};
  z_stream& zlib = state->zlib;
  zlib.next_out = static_cast<Bytef*>(data);
  zlib.avail_out = uInt(count);
  bool ended = false;
  // true: a zlib end before count bytes arrive is a premature end.
  CErrorCode err = inflateOutput(true, ended);
  // Cleared so zlib keeps no pointer into the caller's data after the call.
  zlib.next_out = nullptr;
  zlib.avail_out = 0;
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CInputZipStream::readToEnd(long long maxBytes) {
  if (!source) return QEN_ERR({}, getFullName(), "@qenstr_CInputZipStream_read_NoStream Input stream not specified.");
  unsigned char scratch[4096];
  z_stream& zlib = state->zlib;
  long long dropped = 0;
  for (;;) {
    zlib.next_out = scratch;
    zlib.avail_out = sizeof scratch;
    bool ended = false;
    // false: the end is what this loop waits for, so a part-filled scratch is no error.
    CErrorCode err = inflateOutput(false, ended);
    // Bytes are counted before the limit check, so up to one scratch beyond maxBytes is inflated:
    // with maxBytes 5000, passes of 4096 and 8192 bytes fail on the second.
    dropped += static_cast<long long>(sizeof scratch - zlib.avail_out);
    zlib.next_out = nullptr;
    zlib.avail_out = 0;
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
    // A negative maxBytes sets no limit.
    if (maxBytes >= 0 && dropped > maxBytes)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CInputZipStream_readToEnd_TooLong The compressed data goes on beyond %1 bytes.",
                     CString::itos(maxBytes, 0, 10));
    if (ended) return {};
  }
}

CErrorCode CInputZipStream::close() {
  if (!source) return {};
  source = nullptr;
  // The state is handed to the cache rather than ended, so the next open can skip inflateInit.
  CZipStateCache::give(state);
  state = nullptr;
  return {};
}

}  // namespace qen
