#pragma once
// An image of an image set: a stack of layers drawn first to last.
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"
#include "Core/CPtrKeeper.h"
#include "Other/CImageLayer.h"

namespace qen {

/// An image; owns its layers. Read-only once its set is loaded.
class CImage : public CCheckedObject {
 public:
  CImage() noexcept = default;
  virtual ~CImage() = default;
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  /// Resets, then reads the layer count and the layers (a count below 1 gives no layers). A
  /// layer that fails stays, with its data reset, and the error is returned.
  CErrorCode readFromStream(CInputStream& stream);
  /// Writes the layer count and every layer's variants.
  CErrorCode writeToStream(COutputStream& stream) const;
  /// Frees every layer.
  void reset() noexcept { layers.clear(); }
  /// Switches the image to texture mode; its layers keep theirs.
  void enableTextureMode() noexcept { textureMode = true; }
  /// Appends a new empty layer in the image's texture mode and returns it; null when memory runs out.
  CImageLayer* addLayer();

  /// The first layer, or null.
  CImageLayer* getFirstLayer() const noexcept { return layers.getItemCount() > 0 ? layers[0].get() : nullptr; }
  int getLayerCount() const noexcept { return layers.getItemCount(); }
  CImageLayer* getLayer(int index) const noexcept { return layers[index].get(); }
  bool isTextureMode() const noexcept { return textureMode; }

 private:
  bool textureMode = false;
  CInitArray<CPtrKeeper<CImageLayer*>, 32> layers;
};

}  // namespace qen
