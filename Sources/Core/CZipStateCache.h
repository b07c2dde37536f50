#pragma once
// Kept zlib stream states. Setting up a deflate stream takes about 270 KB of tables from the
// system heap, and the C library tends to give that memory back to the system when it is
// released; a compressed block of a few kilobytes then costs far more in set-up than in
// compression. The zip streams hand their states back here and take them again, reset.
#include <zlib.h>

#include "Core/CMemoryBlockPoolAllocator.h"
#include "Platform/SpinLock.h"

namespace qen {

/// One zlib stream: deflating at a level, or inflating. zlib's state points back at the
/// z_stream, so the stream lives at a fixed address for as long as its state does.
struct CZipState : public CCheckedObject {
  /// The level of an inflating stream (no deflate level is this large).
  static constexpr int InflateLevel = 1000;

  z_stream zlib{};
  int level = InflateLevel;
  CZipState* next = nullptr;
};

/// The process-wide store of idle zip states: the KeptPerKind deflating and as many inflating
/// ones given back last. Any thread may take and give back; a short spin lock guards the lists and
/// nothing is allocated or freed under it. Kept states are ended when the module unloads.
class CZipStateCache {
 public:
  /// Idle states kept of each kind; a state given back beyond that is ended.
  static constexpr int KeptPerKind = 2;

  ~CZipStateCache();

  /// A kept state of the kind and level, ready to start a new zlib stream exactly as a fresh
  /// deflateInit/inflateInit would; null when none is kept (the caller then makes one).
  static CZipState* take(int level) noexcept;
  /// Takes back a state the caller initialised; it is reset and kept in front of the others
  /// (the one kept longest is ended when the kind holds more than KeptPerKind), or ended and
  /// freed when the reset fails. Null is ignored.
  static void give(CZipState* state) noexcept;
  /// Ends the zlib state and frees it. Null is ignored.
  static void end(CZipState* state) noexcept;

 private:
  CZipState* deflaters = nullptr;
  CZipState* inflaters = nullptr;
  OSSpinLock lock;
};

}  // namespace qen
