/*
 * Reads and writes an image as a 16-bit layer count followed by each layer's own stream form,
 * leaving the layer format to CImageLayer.
 */
#include "Other/CImage.h"

#include <utility>

#include "Other/CSetStream.h"

namespace qen {

CImageLayer* CImage::addLayer() {
  auto* layer = new CImageLayer;
  if (!layer) return nullptr;
  layer->setTextureMode(textureMode);
  layers.add() = layer;
  return layer;
}

CErrorCode CImage::readFromStream(CInputStream& stream) {
  // Reset first so that a re-read replaces the layers instead of appending to them.
  reset();
  int count = 0;
  if (auto err = stream.readInt16(count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < count; ++i) {
    auto* layer = new CImageLayer;
    if (!layer)
      return QEN_ERR({}, getFullName(), "@qenstr_CImage_readFromStream_OutOfMemory Unable to allocate an image layer.");
    // Added before it is read, so a layer that fails is still owned by the array and freed with
    // it.
    layers.add() = layer;
    if (auto err = layer->readFromStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CImage::writeToStream(COutputStream& stream) const {
  if (auto err = CSetStream::writeInt16(stream, layers.getItemCount()))
    return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < layers.getItemCount(); ++i)
    if (auto err = layers[i]->writeToStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
