/*
 * Loads and stores a brush set as version 1, a count and each brush in order, and picks the brush
 * nearest a line width.
 */
#include "Other/CBrushSet.h"

#include <cmath>
#include <utility>

namespace qen {

CErrorCode CBrushSet::loadSetFromStream(CInputStream* stream) {
  clear();
  int version = 0, count = 0;
  if (auto err = stream->readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  // Any other version is no error: the set stays empty after clear.
  if (version != 1) return {};
  if (auto err = stream->readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < count; ++i) {
    // The keeper frees the brush if its read fails; detach then hands it to the array.
    CPtrKeeper<CBrush*> brush(new CBrush);
    if (!brush)
      return QEN_ERR({}, getFullName(), "@qenstr_CBrushSet_loadSetFromStream_OutOfMemory Unable to allocate a brush.");
    if (auto err = brush->readFromStream(*stream)) return QEN_ERR(std::move(err), getFullName(), "");
    brushes.add() = brush.detach();
  }
  return {};
}

CErrorCode CBrushSet::storeSetToStream(COutputStream* stream) const {
  if (auto err = stream->writeDWord32LE(1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->writeDWord32LE(brushes.getItemCount())) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < brushes.getItemCount(); ++i)
    if (auto err = brushes[i]->writeToStream(*stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

const CBrush* CBrushSet::findBrush(double width) const noexcept {
  // Strict < keeps the first of equal distances: with widths 1 and 2, a width of 1.5 gives the
  // brush of width 1. A NaN width matches none and gives null.
  double bestDistance = 99999.0;
  const CBrush* best = nullptr;
  for (int i = 0; i < brushes.getItemCount(); ++i) {
    const double distance = std::fabs(brushes[i]->getNominalWidth() - width);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = brushes[i].get();
    }
  }
  return best;
}

}  // namespace qen
