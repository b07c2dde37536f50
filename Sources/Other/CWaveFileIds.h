#pragma once
// Chunk ids and small helpers shared by the wave-file codec's sources.
#include "Core/CString.h"

namespace qen::waveids {

/// A four-character chunk id as the little-endian number the file stores.
constexpr long long fourCC(const char (&id)[5]) noexcept {
  return (long long)(unsigned char)id[0] | ((long long)(unsigned char)id[1] << 8) |
         ((long long)(unsigned char)id[2] << 16) | ((long long)(unsigned char)id[3] << 24);
}

constexpr long long IdRIFF = fourCC("RIFF");
constexpr long long IdRF64 = fourCC("RF64");
constexpr long long IdW64 = fourCC("riff");
constexpr long long IdWAVE = fourCC("WAVE");
constexpr long long IdFmt = fourCC("fmt ");
constexpr long long IdData = fourCC("data");
constexpr long long IdDS64 = fourCC("ds64");
constexpr long long IdCue = fourCC("cue ");
constexpr long long IdLIST = fourCC("LIST");
constexpr long long IdSmpl = fourCC("smpl");
constexpr long long IdAdtl = fourCC("adtl");
constexpr long long IdINFO = fourCC("INFO");
constexpr long long IdLabl = fourCC("labl");
constexpr long long IdLtxt = fourCC("ltxt");
constexpr long long IdRgn = fourCC("rgn ");

/// A 32-bit size field's placeholder: RF64's, whose real size is in the ds64 chunk, and a
/// stream's, whose size was not known when it was written.
constexpr long long RF64Placeholder = 0xFFFFFFFFLL;

/// A number in decimal, for messages.
inline CString dec(long long value) { return CString::itos<long long>(value, 0, 10); }

}  // namespace qen::waveids
