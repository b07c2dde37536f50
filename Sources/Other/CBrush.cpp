/*
 * Loads one brush from a brush-set stream and writes it back. readFromStream checks the header
 * fields, lets CSetStream::readScaleChoice pick one variant, reads that variant's stamps through
 * readChosenVariant and skips the rest. Only those stamps are held, either referenced where they
 * lie or owned. writeToStream instead writes the variants map that setVariant fills and that
 * reading never touches.
 */
#include "Other/CBrush.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "Other/CSetStream.h"

namespace qen {

namespace {

// The narrowest nominal width above 0: the line drawer stamps every quarter of the width, so a
// narrower brush would put millions of stamps on a short stroke. A width of 0 (or one the drawer
// takes as 0: negative, not a number) stamps only the ends.
constexpr double MinNominalWidth = 1.0 / 16;

CErrorCode damaged(const char* what) {
  return QEN_ERR({}, getFullName(), "@qenstr_CBrush_readFromStream_Damaged Damaged brush: %1.", what);
}

}  // namespace

void CBrush::reset() noexcept {
  ownedStamps.adopt(nullptr, 0);
  stampSize = 0;
  scaledWidth = 0.0;
  nominalWidth = 0.0;
  precision = 0;
}

void CBrush::dropStamps() noexcept {
  ownedStamps.adopt(nullptr, 0);
  referencedStamps = nullptr;
  stampSize = 0;
}

void CBrush::setNominal(double width, int newPrecision) noexcept {
  nominalWidth = width;
  precision = newPrecision;
}

// Creates the entry for a new scale and replaces an existing one; the old stamps are freed first,
// and a count of 0 or below leaves an empty buffer.
void CBrush::setVariant(double scale, int newStampSize, double newScaledWidth, const unsigned char* stamps, int count) {
  CScaledData& variant = variants[scale];
  variant.stampSize = newStampSize;
  variant.scaledWidth = newScaledWidth;
  variant.stamps.adopt(nullptr, 0);
  variant.stamps.allocinit(count > 0 ? count : 0);
  if (count > 0 && variant.stamps.getData()) std::memcpy(variant.stamps.getData(), stamps, std::size_t(count));
}

CErrorCode CBrush::readFromStream(CInputStream& stream) {
  // Both calls are needed: reset zeroes the widths and precision, and only dropStamps also clears
  // referencedStamps, so no earlier stamps survive into a failed read.
  reset();
  dropStamps();
  CErrorCode err = [&]() -> CErrorCode {
    int variantCount = 0;
    if (auto e = stream.readDouble(nominalWidth)) return QEN_ERR(std::move(e), getFullName(), "");
    if (auto e = stream.readInt32(precision)) return QEN_ERR(std::move(e), getFullName(), "");
    if (auto e = stream.readInt32(variantCount)) return QEN_ERR(std::move(e), getFullName(), "");
    if (nominalWidth > 0.0 && nominalWidth < MinNominalWidth)
      return damaged("nominal width above 0 but below 1/16 of a pixel");
    if (precision < 0 || precision > MaxPrecision) return damaged("sub-pixel precision out of range");

    // Stays -1 unless readScaleChoice sets it; then every variant is skipped and the brush keeps
    // stamp size 0.
    int chosen = -1;
    if (auto e = CSetStream::readScaleChoice(stream, variantCount, chosen))
      return QEN_ERR(std::move(e), getFullName(), "");
    for (int i = 0; i < variantCount; ++i) {
      if (i == chosen) {
        if (auto e = readChosenVariant(stream)) return QEN_ERR(std::move(e), getFullName(), "");
        continue;
      }
      // An unchosen variant has the same layout as the chosen one (size, width, data field), but
      // only the data field's length is used, to skip it, and nothing in it is checked.
      int skippedSize = 0;
      double skippedWidth = 0.0;
      if (auto e = stream.readInt32(skippedSize)) return QEN_ERR(std::move(e), getFullName(), "");
      if (auto e = stream.readDouble(skippedWidth)) return QEN_ERR(std::move(e), getFullName(), "");
      if (auto e = stream.skipData()) return QEN_ERR(std::move(e), getFullName(), "");
    }
    return {};
  }();
  // Nominal width and precision keep what was read; only the stamps are dropped.
  if (err) {
    dropStamps();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CBrush::readChosenVariant(CInputStream& stream) {
  int size = 0, count = 0;
  double width = 0.0;
  if (auto err = stream.readInt32(size)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readDouble(width)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  if (size < 1) return damaged("stamp size below 1");
  if (!std::isfinite(width)) return damaged("scaled width not a number");
  // s · s · 4^p, computed without overflow: s · s fits 64 bits, the shift is checked first.
  const unsigned long long area = static_cast<unsigned long long>(size) * static_cast<unsigned long long>(size);
  // Example: s = 16, p = 2 gives area 256, which is at most INT_MAX >> 4, and 256 << 4 = 4096,
  // which count must equal.
  if (area > (static_cast<unsigned long long>(INT_MAX) >> (2 * precision)) ||
      static_cast<long long>(area << (2 * precision)) != count)
    return damaged("stamp block size does not match the stamp size and precision");

  // takeBlock gives either inPlace, pointing at the bytes where they lie, or an owned block. The
  // stamp fields are set only after it succeeds, so a failure leaves them zeroed.
  const unsigned char* inPlace = nullptr;
  CByteBuffer block;
  if (auto err = CSetStream::takeBlock(stream, count, inPlace, block))
    return QEN_ERR(std::move(err), getFullName(), "");
  stampSize = size;
  scaledWidth = width;
  if (inPlace)
    referencedStamps = inPlace;
  else
    ownedStamps.moveFrom(block);
  return {};
}

// This is the layout readFromStream expects: nominal width, precision, variant count, every scale
// key, then for each variant its stamp size, scaled width and stamp data field, with both loops in
// the map's order.
CErrorCode CBrush::writeToStream(COutputStream& stream) const {
  if (auto err = CSetStream::writeDouble(stream, nominalWidth)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.writeDWord32LE(precision)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.writeDWord32LE(variants.count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = variants.begin(); it != variants.end(); ++it)
    if (auto err = CSetStream::writeDouble(stream, it.key())) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = variants.begin(); it != variants.end(); ++it) {
    const CScaledData& variant = it.value();
    if (auto err = stream.writeDWord32LE(variant.stampSize)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = CSetStream::writeDouble(stream, variant.scaledWidth))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream.writeDataField(variant.stamps)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
