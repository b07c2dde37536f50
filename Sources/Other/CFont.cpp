/*
 * Loads and stores a font as a version word, the inherited image set, then ascent, descent and
 * cap-height offset; both methods use this same order, so they must change together.
 */
#include "Other/CFont.h"

#include <utility>

namespace qen {

CErrorCode CFont::loadSetFromStream(CInputStream* stream) {
  int version = 0;
  if (auto err = stream->readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  // Another version returns success having read only the version, leaving the font as it was.
  if (version != 1) return {};
  if (auto err = CImageSet::loadSetFromStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  for (std::int32_t* metric : {&ascent, &descent, &capHeightOffset})
    if (auto err = stream->readInt32(*metric)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CFont::storeSetToStream(COutputStream* stream) const {
  if (auto err = stream->writeDWord32LE(1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CImageSet::storeSetToStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  for (std::int32_t metric : {ascent, descent, capHeightOffset})
    if (auto err = stream->writeDWord32LE(metric)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
