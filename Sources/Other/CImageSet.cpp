/*
 * Holds a sparse array of images and a map of named index ranges, read from and written to a
 * versioned stream. loadSetFromStream resets the set, reads the ranges, then reads each image with
 * its index. It switches each image to texture mode when the set has a texture array and fits its
 * layers unless isKeepingStoredScale is true; an image takes its slot only once fully read.
 * storeSetToStream writes the same layout, counting present images first. Slots are grown through
 * prepareSlot, which also bounds the index.
 */
#include "Other/CImageSet.h"

#include <cstdio>
#include <utility>

#include "Core/Application.h"
#include "Core/CConsole.h"

namespace qen {

void CImageSet::reset() noexcept {
  images.clear();
  ranges.clear();
}

void CImageSet::initTextureArray() {
  // Images created or loaded later are switched by createImage and loadSetFromStream.
  textureArray = new CImageSetTextureArray;
  for (int i = 0; i < images.getItemCount(); ++i)
    if (images[i]) images[i]->enableTextureMode();
}

int CImageSet::getRangeStartIndex(const CString& name) const {
  if (auto* node = ranges.findNode(name)) return node->value.first;
  if (!name.isEmpty()) {
    // snprintf truncates an overlong name to fit the line; the name is converted to ASCII first.
    char line[1024];
    std::snprintf(line, sizeof line, "Range not found <%s>",
                  reinterpret_cast<const char*>(name.convertToASCII().narrowData()));
    CConsole::writeToLog(line);
  }
  return 0;
}

CImage* CImageSet::getImage(int index) const noexcept {
  return index >= 0 && index < images.getItemCount() ? images[index].get() : nullptr;
}

bool CImageSet::prepareSlot(int index) {
  if (index < 0 || index > MaxImageIndex) return false;
  // Grows the array to index + 1 slots; an index already inside leaves the size as it is.
  if (index >= images.getItemCount()) images.setItemCount(index + 1);
  return true;
}

CImage* CImageSet::createImage(int index) {
  if (!prepareSlot(index)) return nullptr;
  auto* image = new CImage;
  images[index] = image;
  if (image && textureArray) image->enableTextureMode();
  return image;
}

void CImageSet::setRange(const CString& name, int first, int last) { ranges[name] = CRange{first, last}; }

CErrorCode CImageSet::loadSetFromStream(CInputStream* stream) {
  reset();
  int version = 0;
  if (auto err = stream->readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  // Any other version leaves the set empty and reports success.
  if (version != 1) return {};

  int rangeCount = 0;
  if (auto err = stream->readInt32(rangeCount)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < rangeCount; ++i) {
    CString name;
    CRange range;
    if (auto err = stream->readString(name)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream->readInt32(range.first)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream->readInt32(range.last)) return QEN_ERR(std::move(err), getFullName(), "");
    // A name read twice keeps the later range.
    ranges[name] = range;
  }

  int imageCount = 0;
  if (auto err = stream->readInt32(imageCount)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < imageCount; ++i) {
    int index = 0;
    if (auto err = stream->readInt32(index)) return QEN_ERR(std::move(err), getFullName(), "");
    // Checked before allocation, so a bad index fails before its image is read.
    if (index < 0 || index > MaxImageIndex)
      return QEN_ERR({}, getFullName(), "@qenstr_CImageSet_loadSetFromStream_BadIndex Image index %1 out of range.",
                     CString::itos(index, 0, 10));
    // The keeper frees the image on each early return below, so a failed image never reaches a
    // slot.
    CPtrKeeper<CImage*> image(new CImage);
    if (!image)
      return QEN_ERR({}, getFullName(), "@qenstr_CImageSet_loadSetFromStream_OutOfMemory Unable to allocate an image.");
    if (auto err = image->readFromStream(*stream)) return QEN_ERR(std::move(err), getFullName(), "");
    if (textureArray) image->enableTextureMode();
    if (!isKeepingStoredScale())
      for (int layer = 0; layer < image->getLayerCount(); ++layer)
        if (auto err = image->getLayer(layer)->fitToScale(LocalSettings)) return QEN_ERR(std::move(err), getFullName(), "");
    // Cannot fail here, since the index was checked above; a later image at the same index
    // replaces the earlier one.
    prepareSlot(index);
    images[index] = image.detach();
  }
  return {};
}

CErrorCode CImageSet::storeSetToStream(COutputStream* stream) const {
  if (auto err = stream->writeDWord32LE(1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->writeDWord32LE(ranges.count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = ranges.begin(); it != ranges.end(); ++it) {
    if (auto err = stream->writeString(it.key())) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream->writeDWord32LE(it.value().first)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream->writeDWord32LE(it.value().last)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The count precedes the images, so empty slots are skipped in a first pass; each image is then
  // written after its index.
  int present = 0;
  for (int i = 0; i < images.getItemCount(); ++i)
    if (images[i]) ++present;
  if (auto err = stream->writeDWord32LE(present)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < images.getItemCount(); ++i) {
    if (!images[i]) continue;
    if (auto err = stream->writeDWord32LE(i)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = images[i]->writeToStream(*stream)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
